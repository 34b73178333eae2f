#include "Orvane/FreezeDetector.h"

#include "Orvane/OrvaneLogging.h"
#include "kivUtils/HandOff.h"

#include <QCoreApplication>
#include <QRunnable>

#include <atomic>
#include <mutex>

namespace kivFreezeDetector
{
namespace
{
Controller* gController = nullptr;
std::atomic<bool> gTerminateOnFreeze{false};
// A standard mutex, which the thread checker sees (Qt's locks are futexes it
// cannot follow).
std::mutex gHandlerMutex;

void destroyProcessController()
{
    Controller* controller = gController;
    gController = nullptr;
    delete controller;
}

// Runs on a pool thread; the probe outlives the tasks it queued because its pool
// is drained before the probe's owner drops it.
class ProbeTask : public QRunnable
{
public:
    explicit ProbeTask(ThreadPoolProbe* probe)
        : m_probe(probe)
    {
        setAutoDelete(true);
    }
    void run() override
    {
        // The pool hands the task over under its own (futex) lock.
        kiv::handOffAcquire(this);
        m_probe->answer();
        kiv::handOffRelease(m_probe);
    }

private:
    ThreadPoolProbe* m_probe;
};

ProbePtr registerProbe(Controller* controller, Probe* probe, const QString& name)
{
    probe->setObjectName(name + QStringLiteral("_probe"));
    ProbePtr pointer(probe, &QObject::deleteLater);
    if (controller && controller->checker())
        QMetaObject::invokeMethod(controller->checker(), "addProbe", Qt::QueuedConnection,
                                  Q_ARG(kivFreezeDetector::ProbePtr, pointer));
    return pointer;
}
} // namespace

Probe::Probe(int timeoutMs)
    : timeout(timeoutMs)
{
    moveToThread(QThread::currentThread());
}

TimerProbe::TimerProbe(int timeoutMs)
    : Probe(timeoutMs)
{
    m_timer.setInterval(kProbeTimerIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TimerProbe::onTimer);
    m_timer.start();
}

void TimerProbe::onTimer()
{
    answer();
}

ThreadPoolProbe::ThreadPoolProbe(int timeoutMs, QThreadPool* pool)
    : Probe(timeoutMs)
    , m_pool(pool)
{
    m_timer.setInterval(kProbeTimerIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ThreadPoolProbe::onTriggerPing);
    m_timer.start();
}

ThreadPoolProbe::~ThreadPoolProbe()
{
    // Its pool has run every task it queued (see ProbeTask); the pool's wait
    // for them is a futex the thread checker cannot follow.
    kiv::handOffAcquire(this);
}

void ThreadPoolProbe::onTriggerPing()
{
    if (!m_pool)
        return;
    for (int i = 0; i < m_pool->maxThreadCount(); ++i)
    {
        auto* task = new ProbeTask(this);
        kiv::handOffRelease(task);
        m_pool->start(task, kProbeTaskPriority);
    }
}

FreezeChecker::FreezeChecker(Controller* controller)
    : m_controller(controller)
{
}

void FreezeChecker::start()
{
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(kCheckIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &FreezeChecker::onCheckInterval);
    m_timer->start();
}

void FreezeChecker::addProbe(ProbePtr probe)
{
    if (probe)
        m_probes.append(probe.toWeakRef());
}

void FreezeChecker::removeProbe(ProbePtr)
{
    // Probes leave the list when their last ProbePtr is gone.
}

void FreezeChecker::onCheckInterval()
{
    m_elapsed += m_timer ? m_timer->interval() : kCheckIntervalMs;
    ProbeList frozen;
    for (int i = 0; i < m_probes.size();) {
        const ProbePtr probe = m_probes.at(i).toStrongRef();
        if (!probe) {
            m_probes.removeAt(i);
            continue;
        }
        const int counter = probe->counter.loadAcquire();
        if (counter != probe->lastSeen) {
            probe->lastSeen = counter;
            probe->lastChange = m_elapsed;
        } else if (m_elapsed - probe->lastChange > qint64(probe->timeout)) {
            frozen.append(probe);
        }
        ++i;
    }
    if (frozen.isEmpty())
        return;
    const FreezeHandler handler = m_controller ? m_controller->freezeHandler() : FreezeHandler(&Controller::onProbesFrozen);
    if (handler)
        handler(frozen);
}

Controller::Controller()
    : m_freezeHandler(&Controller::onProbesFrozen)
{
    qRegisterMetaType<ProbePtr>("ProbePtr");
    qRegisterMetaType<ProbePtr>("kivFreezeDetector::ProbePtr");
    m_thread.setObjectName(QStringLiteral("Freeze Checker Thread"));
    auto* checker = new FreezeChecker(this);
    m_checker = checker;
    checker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, checker, &QObject::deleteLater);
}

Controller::~Controller()
{
    m_thread.quit();
    m_thread.wait();
    // A checker whose thread never ran was not reached by deleteLater.
    delete m_checker.data();
}

Controller* Controller::instance()
{
    if (!gController) {
        gController = new Controller;
        qAddPostRoutine(&destroyProcessController);
    }
    return gController;
}

void Controller::setFreezeHandler(FreezeHandler handler)
{
    std::lock_guard<std::mutex> lock(gHandlerMutex);
    m_freezeHandler = handler ? std::move(handler) : FreezeHandler(&Controller::onProbesFrozen);
}

FreezeHandler Controller::freezeHandler() const
{
    std::lock_guard<std::mutex> lock(gHandlerMutex);
    return m_freezeHandler;
}

void Controller::startChecking()
{
    if (!m_thread.isRunning())
        m_thread.start(QThread::InheritPriority);
    QMetaObject::invokeMethod(m_checker, "start", Qt::QueuedConnection);
}

void logFrozenProbes(const ProbeList& probes)
{
    qCritical() << probes.size() << "probes have frozen:";
    for (const ProbePtr& probe : probes)
        qCritical() << "*" << probe->objectName();
}

void Controller::onProbesFrozen(const ProbeList& probes)
{
    logFrozenProbes(probes);
    qFatal("Terminating application");
}

void setTerminateOnFreeze(bool terminate)
{
    gTerminateOnFreeze.store(terminate);
}

bool terminateOnFreeze()
{
    return gTerminateOnFreeze.load();
}

void applicationFreezeHandler(const ProbeList& probes)
{
    logFrozenProbes(probes);
    if (terminateOnFreeze())
        qFatal("Terminating application due to freeze");
}

ProbePtr createProbe(Controller* controller, const QString& name, int timeoutMs)
{
    qCInfo(lcKivFreeze()) << "Creating probe:" << name << "(" << timeoutMs << ")";
    return registerProbe(controller, new Probe(timeoutMs), name);
}

ProbePtr createTimerProbe(Controller* controller, const QString& name, int timeoutMs)
{
    qCInfo(lcKivFreeze()) << "Creating timer probe:" << name << "(" << timeoutMs << ")";
    return registerProbe(controller, new TimerProbe(timeoutMs), name);
}

ProbePtr createThreadPoolProbe(Controller* controller, const QString& name, QThreadPool* pool, int timeoutMs)
{
    qCInfo(lcKivFreeze()) << "Creating threadpool probe:" << name << "(" << timeoutMs << ")";
    return registerProbe(controller, new ThreadPoolProbe(timeoutMs, pool), name);
}
} // namespace kivFreezeDetector
