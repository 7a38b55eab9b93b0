#include "WorkspaceLock.h"

#include <QLockFile>

namespace sintaro {

QString WorkspaceLock::fileName()
{
    return QStringLiteral("Sintaro.lock");
}

WorkspaceLock::WorkspaceLock(const QString &programPath)
    : m_path(programPath + QLatin1Char('/') + fileName())
    , m_lock(std::make_unique<QLockFile>(m_path))
{
    // A configurator runs for hours: the lock is stale only when the process
    // named in it is gone (same host), never because of its age.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        m_state = State::Held;
        return;
    }
    m_state = m_lock->error() == QLockFile::LockFailedError ? State::InUse : State::Unavailable;
    m_lock.reset();
}

WorkspaceLock::~WorkspaceLock() = default;

} // namespace sintaro
