#include "Orvane/SingleInstanceGuard.h"

#include "Orvane/OrvanePaths.h"

#include <QCryptographicHash>

const QString kSingleInstanceBaseKey = QStringLiteral("KIV.Orvane");
const QString kSingleInstanceRunningWarning = QStringLiteral("A version of Solvar Zelto is already running");

namespace
{
// One byte would do; the segment only marks that an instance is alive.
constexpr int kSharedSegmentBytes = 8;
} // namespace

QString makeSingleInstanceKey(const QString& key, const QString& salt)
{
    QByteArray data = key.toUtf8();
    data.append(salt.toUtf8());
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

QString SingleInstanceGuard::effectiveKey(const QString& defaultKey)
{
    const QString overridden = qEnvironmentVariable(overrideEnvironmentVariable());
    return overridden.isEmpty() ? keyForRoot(defaultKey, OrvanePaths::rootPrefix()) : overridden;
}

QString SingleInstanceGuard::keyForRoot(const QString& defaultKey, const QString& rootPrefix)
{
    return rootPrefix.isEmpty() ? defaultKey : defaultKey + QLatin1Char('@') + rootPrefix;
}

SingleInstanceGuard::SingleInstanceGuard(const QString& key)
    : m_key(key)
    , m_memLockKey(makeSingleInstanceKey(key, QStringLiteral("_memLockKey")))
    , m_sharedMemKey(makeSingleInstanceKey(key, QStringLiteral("_sharedmemKey")))
    , m_sharedMem(m_sharedMemKey)
    , m_memLock(m_memLockKey, 1, QSystemSemaphore::Open)
{
    // A segment of an instance that ended without detaching is removed when its last
    // attachment goes away: attaching and dropping it once here clears it up.
    m_memLock.acquire();
    {
        QSharedMemory fix(m_sharedMemKey);
        fix.attach(QSharedMemory::ReadWrite);
    }
    m_memLock.release();
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    release();
}

bool SingleInstanceGuard::isAnotherRunning()
{
    if (m_sharedMem.isAttached())
        return false;
    m_memLock.acquire();
    const bool attached = m_sharedMem.attach(QSharedMemory::ReadWrite);
    if (attached)
        m_sharedMem.detach();
    m_memLock.release();
    return attached;
}

bool SingleInstanceGuard::tryToRun()
{
    if (isAnotherRunning())
        return false;
    m_memLock.acquire();
    const bool created = m_sharedMem.create(kSharedSegmentBytes, QSharedMemory::ReadWrite);
    m_memLock.release();
    if (!created) {
        release();
        return false;
    }
    return true;
}

void SingleInstanceGuard::release()
{
    m_memLock.acquire();
    if (m_sharedMem.isAttached())
        m_sharedMem.detach();
    m_memLock.release();
}
