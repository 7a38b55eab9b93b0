#pragma once
// SIGINT, SIGTERM and SIGHUP end the updater in order: `cleanUp` runs on the
// main thread (it stops the sequence, which removes its read-back file), then
// the signal takes its usual course, so the caller still sees it.
#include <functional>

// Call once, after the application object exists.
void Install_Stop_Signals(std::function<void()> cleanUp);
