#pragma once

#include <QAtomicInt>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWeakPointer>

#include <functional>

// The freeze watchdog: every watched thread (or thread pool) advances the counter
// of a probe; the checker, on its own "Freeze Checker Thread", looks at every probe
// once a second and hands the probes whose counter stood still for longer than
// their timeout to the freeze handler.
//
// Only a probe's counter is touched by other threads (atomically). Probes cross to
// the checker as ProbePtr through queued calls; the checker keeps weak references,
// so a probe's owner alone decides how long it is watched.
namespace kivFreezeDetector
{
constexpr int kProbeTimeoutMs = 60000;
constexpr int kCheckIntervalMs = 1000;
constexpr int kProbeTimerIntervalMs = 1000;
// Pool pings go ahead of the library's own tasks.
constexpr int kProbeTaskPriority = 1000;

class Probe : public QObject
{
    Q_OBJECT

public:
    explicit Probe(int timeoutMs);

    // Called by the watched side, any thread.
    void answer() { counter.fetchAndAddRelaxed(1); }

    qint64 lastChange = 0;
    QAtomicInt counter = 0;
    int lastSeen = -1; // so the first check always counts as a change
    int timeout;
};

using ProbePtr = QSharedPointer<Probe>;
using ProbeList = QList<ProbePtr>;
using FreezeHandler = std::function<void(const ProbeList&)>;

// Answered by a timer in the creating thread: alive as long as that thread's
// event loop runs.
class TimerProbe : public Probe
{
    Q_OBJECT

public:
    explicit TimerProbe(int timeoutMs);

public slots:
    void onTimer();

private:
    QTimer m_timer;
};

// Answered by tasks queued on a thread pool: alive as long as the pool gets round
// to running them. The pings come from a timer in the creating thread.
class ThreadPoolProbe : public Probe
{
    Q_OBJECT

public:
    ThreadPoolProbe(int timeoutMs, QThreadPool* pool);
    ~ThreadPoolProbe() override;

public slots:
    void onTriggerPing();

private:
    QTimer m_timer;
    QPointer<QThreadPool> m_pool;
};

class Controller;

// Lives in the checker thread; everything here runs there.
class FreezeChecker : public QObject
{
    Q_OBJECT

public:
    explicit FreezeChecker(Controller* controller);

    Q_INVOKABLE void start();
    Q_INVOKABLE void addProbe(kivFreezeDetector::ProbePtr probe);
    Q_INVOKABLE void removeProbe(kivFreezeDetector::ProbePtr probe);

    int probeCount() const { return m_probes.size(); }

public slots:
    void onCheckInterval();

private:
    Controller* m_controller;
    QTimer* m_timer = nullptr;
    QList<QWeakPointer<Probe>> m_probes;
    qint64 m_elapsed = 0;
};

// One per process (instance()); tests may make their own.
class Controller : public QObject
{
    Q_OBJECT

public:
    Controller();
    ~Controller() override;

    static Controller* instance();

    void setFreezeHandler(FreezeHandler handler);
    FreezeHandler freezeHandler() const;

    QThread* thread() { return &m_thread; }
    FreezeChecker* checker() const { return m_checker; }

    // Starts the checker thread with the inherited priority and its check timer.
    void startChecking();

    // The default handler: logs the frozen probes and ends the process.
    static void onProbesFrozen(const ProbeList& probes);

private:
    QThread m_thread;
    QPointer<FreezeChecker> m_checker;
    FreezeHandler m_freezeHandler;
};

// The process-wide switch of the application's freeze handler (the preference
// "CrashOnFreeze"): on, a freeze ends the program; off, it is only logged.
void setTerminateOnFreeze(bool terminate);
bool terminateOnFreeze();

// The application's handler: logs like the default one and ends the program with
// "Terminating application due to freeze" only while terminateOnFreeze() is on.
void applicationFreezeHandler(const ProbeList& probes);

ProbePtr createProbe(Controller* controller, const QString& name, int timeoutMs = kProbeTimeoutMs);
ProbePtr createTimerProbe(Controller* controller, const QString& name, int timeoutMs = kProbeTimeoutMs);
ProbePtr createThreadPoolProbe(Controller* controller, const QString& name, QThreadPool* pool,
                               int timeoutMs = kProbeTimeoutMs);

// Logs the frozen probes the way the default handler does (critical, "default").
void logFrozenProbes(const ProbeList& probes);
} // namespace kivFreezeDetector

Q_DECLARE_METATYPE(kivFreezeDetector::ProbePtr)
