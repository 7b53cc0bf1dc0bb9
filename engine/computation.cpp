// The computation object: its state, its receiver and its pause request.
#include "engine/computation.h"

#include "engine/computation_state.h"
#include "engine/resampling_test.h"
#include "engine/setup.h"
#include "engine/sweep.h"

Computation::Computation(const EngineSettings& settings, const myMatrix<double>& coordinates,
                         const myMatrix<double>& genotypes, ComputationReceiver* receiver)
    : state_(std::make_unique<ComputationState>()), receiver_(receiver) {
    initComputation(*state_, settings, coordinates, genotypes);
}

Computation::~Computation() { freeComputation(*state_); }

Computation::RunResult Computation::run() {
    if (running_) return RunResult::busy;
    running_ = true;
    const SweepEnd end = computeMap(*state_, receiver_, pauseRequested_);
    running_ = false;
    return end == SweepEnd::completed ? RunResult::completed : RunResult::paused;
}

void Computation::requestPause() { pauseRequested_.store(true); }

GridPosition Computation::position() const {
    GridPosition p;
    p.line = state_->position.xIndex;
    p.cell = state_->position.yIndex;
    return p;
}

bool Computation::complete() const {
    return state_->position.xIndex >= state_->settings.nbColumns;
}

const myMatrix<double>& Computation::bandwidthGrid() const { return state_->grids.bandwidth; }

const myMatrix<double>& Computation::systemicGrid() const { return state_->grids.systemic; }

void Computation::takeGrids(myMatrix<double>& bandwidth, myMatrix<double>& systemic) {
    bandwidth = std::move(state_->grids.bandwidth);
    systemic = std::move(state_->grids.systemic);
    state_->grids = ResultGrids();
    freeComputation(*state_);
}

long long Computation::computedResamples() const { return ::computedResamples(*state_); }
