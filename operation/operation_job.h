// One run of an operation (a dump, the firmware update): what a worker thread runs, and what the
// command-line tool runs on its own thread. The job owns everything its run needs, the dumper
// included, and keeps what the run found out for whoever reads it after the run.
#pragma once

#include "operation_reporter.h"

class OperationJob {
  public:
    virtual ~OperationJob() = default;

    // Takes the dumper for the run; false, with the reason reported, when another operation
    // holds it. The job keeps it until its run has returned.
    virtual bool take_dumper(OperationReporter &out) = 0;
    // The line that tells that the run has started.
    virtual void announce(OperationReporter &out) = 0;
    // Runs to the end on the calling thread, with the dumper taken, or taking it itself. Its
    // last report is the closing progress step.
    virtual OperationResult run(OperationReporter &out) = 0;
};
