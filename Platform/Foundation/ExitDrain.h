#pragma once
// Work that must be finished before the process ends: threads of our own
// whose jobs use libraries with globals that go away at exit (a recogniser
// still reading a page while its library's caches are freed corrupts the
// heap). Each drain blocks until its work is done; the program's entry
// points call drainBeforeExit() before they return.

#include <functional>

namespace pf {

// Adds a drain; drains run in the order they were added.
void addExitDrain(std::function<void()> drain);
// Runs every drain added so far, in passes until work one drain's queue
// handed to another is done too, then waits (a bounded time) for the jobs of
// the shared queues. Never call it from a thread a drain waits for.
void drainBeforeExit();

}  // namespace pf
