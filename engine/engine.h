// The computation engine: one module state behind free functions.
// initComputation sets it up, computeMap sweeps the grid in resumable
// steps, freeComputation releases the working storage.
#pragma once

#include "engine/my_matrix.h"

// Receiver of the sweep's progress calls. The GUI's progress dialog and the
// command-line tool implement it; tests implement it to pause after k cells.
class SweepReceiver {
public:
    virtual ~SweepReceiver() = default;
    virtual void SetProgress(int cell, int line) = 0;
    // Lets pending events run between two cells (wxYield in the GUI).
    virtual void YieldStep() = 0;
    // false: a pause was requested; the sweep stops after this cell.
    virtual bool IsRunning() = 0;
    virtual void SaveResults() = 0;
    virtual void ShowCompleted() = 0;
    virtual void ShowPaused() = 0;
    virtual void Update() = 0;
};

// Receiver of the map reload after every grid row (the main window).
class MapReceiver {
public:
    virtual ~MapReceiver() = default;
    virtual void LoadBandwidthMap() = 0;
};

// km squared per square degree: (pi x pi) x 1255.5211111111112.
extern const double degreeScale;

int initComputation(myMatrix<double>& bandwidthGrid, myMatrix<double>& systemicGrid,
                    myMatrix<double>& coordinates, const myMatrix<double>& genotypes,
                    int engineFlag, MapReceiver* mainWindow, SweepReceiver* progressDialog,
                    int nbPermutations, int maxBandwidthInt, double precision,
                    int nbColumns, int nbLines, double confidenceLevel, double delta,
                    double maxBandwidth, int geographic, int nbIndividuals, int nbLoci,
                    int randomSeed);
// Computes cells from the stored position until a pause is requested or the
// grid is complete. A null receiver is simply not called. Does nothing before
// initComputation, after freeComputation, when the grid is complete, or when
// called again from inside a running sweep; when freeComputation is called
// from an event handler during YieldStep, the sweep returns at once.
void computeMap();
// Releases the working storage and joins the resample threads.
void freeComputation();

// Number of threads that compute the resamples of one test: 0 (the
// default) uses every core this process may use (all of the machine's
// unless restricted by taskset, a job scheduler or a CPU quota), 1
// computes them on the calling thread alone.
// Takes effect at the next tested bandwidth; results do not depend on it.
void setComputationThreads(int n);
// The value last set (0 by default = every core).
int computationThreads();
