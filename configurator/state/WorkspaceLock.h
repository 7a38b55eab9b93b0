#pragma once
// One configurator per workspace. Each run writes its settings when it
// closes, so two runs on one workspace would silently undo each other's
// changes. A lock file beside Sintaro.xml tells a second run that the
// workspace is in use; the lock names the process that holds it, so the
// lock of a run that crashed or was killed is taken over, not obeyed.
#include <QString>

#include <memory>

class QLockFile;

namespace sintaro {

class WorkspaceLock {
public:
    enum class State {
        Held,        // this run holds the workspace
        InUse,       // another running configurator holds it
        Unavailable, // the lock file cannot be made (a read-only folder): no lock
    };

    // Tries once, without waiting, to take the workspace in `programPath`.
    explicit WorkspaceLock(const QString &programPath);
    ~WorkspaceLock(); // releases the lock (the file goes) when held

    WorkspaceLock(const WorkspaceLock &) = delete;
    WorkspaceLock &operator=(const WorkspaceLock &) = delete;

    State state() const { return m_state; }
    QString filePath() const { return m_path; }

    static QString fileName(); // "Sintaro.lock"

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    State m_state = State::Unavailable;
};

} // namespace sintaro
