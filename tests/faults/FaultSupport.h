#pragma once
// What the fault drills need besides the product: work run in a forked
// child under a deadline with its peak memory measured, and mounts (a tiny
// tmpfs, a read-only folder) in a mount namespace of the test's own, so
// nothing is ever mounted on the machine itself.
#include <QByteArray>
#include <QString>

#include <functional>

namespace faults {

struct ChildRun {
    bool finished = false;    // ended by itself before the deadline
    bool normalExit = false;  // returned from `work` (no crash, no abort)
    QByteArray result;        // what `work` returned
    qint64 peakGrowthKiB = 0; // peak resident memory above the child's start
};

// Runs `work` in a forked child; a child still running after `timeoutMs` is
// killed and reported as not finished.
ChildRun runInChild(const std::function<QByteArray()> &work, int timeoutMs);

// Moves this process into a mount namespace of its own whose mounts do not
// propagate to the machine. Call before any thread is started. False with
// the reason when the machine does not allow it.
bool enterPrivateMountNamespace(QString *why);
bool mountsAvailable(QString *why = nullptr);

// A tmpfs of `bytes` on `path` (an existing empty folder).
bool mountTmpfs(const QString &path, qint64 bytes, QString *why);
// `path` bound onto itself, read-only.
bool bindReadOnly(const QString &path, QString *why);
// Undoes a mount made above (lazily, so that open files do not stop it).
void unmount(const QString &path);

// Writes a filler file in `folder` until the file system refuses more.
// Returns the bytes written.
qint64 fillFileSystem(const QString &folder);

} // namespace faults
