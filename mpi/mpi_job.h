// What the two jobs of the cluster program share: the exit statuses, the
// stop signal, and the patient wait for a message.
#pragma once

#include <mpi.h>

#include <csignal>
#include <string>

#include "project/map_wide_check_job.h"

enum ExitStatus { kExitOk = 0, kExitBadInput = 1, kExitUsage = 2, kExitInterrupted = 130 };

// The signal (SIGINT, SIGTERM) that asked the job to stop; 0 for none.
extern volatile std::sig_atomic_t stopSignal;
// The exit status of a job a signal stopped.
int stoppedStatus();

// Waits for a request without spinning: a process waiting for its next
// piece of work leaves the processor to the others (the job may hold more
// processes than the machine has cores).
void waitQuietly(MPI_Request& request, MPI_Status* status);

// The map-wide check of the project at path, the null maps shared out
// among the job's processes; every process calls it. Returns the job's exit
// status.
int runNullJob(const std::string& path, const MapWideCheckRequest& request, bool resume, int rank,
               int processes);
