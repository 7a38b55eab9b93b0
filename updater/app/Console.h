#pragma once
// The program's own lines on standard output and standard error. A closed
// output (a reader such as `head` that has gone) never ends or stops a
// transfer: what cannot be written is dropped, and the result of the run
// is in the exit status.
#include <QString>

namespace console {

// Ignores SIGPIPE, so that writing to a closed pipe fails with EPIPE
// instead of ending the process. Call first thing in main.
void Ignore_Broken_Pipes();

// One line (a line end is added). False once the stream can no longer be
// written; nothing is tried on it after that.
bool Out(const QString &line);
bool Err(const QString &line);

} // namespace console
