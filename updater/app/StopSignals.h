#pragma once
// SIGINT, SIGTERM and SIGHUP end the updater in order: `cleanUp` runs on the
// main thread (it stops the sequences, whose workers close their ports),
// then the signal takes its usual course, so the caller still sees it. A
// signal that the caller set to be ignored is left ignored.
#include <functional>

// Call once, after the application object exists.
void Install_Stop_Signals(std::function<void()> cleanUp);
