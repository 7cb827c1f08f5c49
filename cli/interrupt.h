// Ctrl-C: raises a flag that the operation polls through its reporter, the same path as the
// window's Cancel button. No signal handler runs: SIGINT is blocked in every thread and taken
// by a thread of its own, so that it never interrupts a read from the dumper half-way (which
// would fail the read, as if the dumper had stopped answering).
#pragma once

// Blocks SIGINT and starts the thread that takes it; from then on, Ctrl-C raises the flag
// instead of ending the process. Call before any other thread is started.
void catch_interrupt();

// True once Ctrl-C was pressed after catch_interrupt().
bool interrupt_requested();
