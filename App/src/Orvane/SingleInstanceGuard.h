#pragma once

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

// Makes sure only one Orvane runs on the unit, and off the unit only one per root
// prefix: the prefix is part of the key there, so two Orvanes over different
// roots (two desktop runs, parallel tests) do not refuse each other.
//
// The first instance creates a small System V shared-memory segment and keeps it
// attached for its whole life; a second one finds it and gives up. A segment left
// behind by an instance that died (SIGKILL) has no attachment any more and is
// removed on the next start. A system-wide semaphore serialises every attach,
// detach and create between processes.
//
// Main thread only, created once by program entry. The base key can be overridden
// with ORVANE_SINGLE_INSTANCE_KEY so parallel test runs do not see each other.
class SingleInstanceGuard
{
public:
    explicit SingleInstanceGuard(const QString& key);
    ~SingleInstanceGuard();

    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    bool isAnotherRunning();
    bool tryToRun();
    void release();

    const QString& memLockKey() const { return m_memLockKey; }
    const QString& sharedMemKey() const { return m_sharedMemKey; }

    static const char* overrideEnvironmentVariable() { return "ORVANE_SINGLE_INSTANCE_KEY"; }
    // The base key of this process: the override when set, else
    // keyForRoot(defaultKey, OrvanePaths::rootPrefix()).
    static QString effectiveKey(const QString& defaultKey);
    // defaultKey as it stands for the empty prefix (the unit), else the key and
    // the prefix joined by '@'.
    static QString keyForRoot(const QString& defaultKey, const QString& rootPrefix);

private:
    QString m_key;
    QString m_memLockKey;
    QString m_sharedMemKey;
    QSharedMemory m_sharedMem;
    QSystemSemaphore m_memLock;
};

// Lower-case hexadecimal SHA-1 of the UTF-8 bytes of key followed by those of salt.
QString makeSingleInstanceKey(const QString& key, const QString& salt);

// Process-wide texts of the guard, fixed before main.
extern const QString kSingleInstanceBaseKey;        // "KIV.Orvane"
extern const QString kSingleInstanceRunningWarning; // shown by the second instance
