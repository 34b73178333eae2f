#include "Assignments/ScriptThread.h"

#include "Assignments/AssignmentSource.h"
#include "Assignments/DeviceItem.h"
#include "Assignments/QmlMidiDevice.h"
#include "Assignments/ScriptComponent.h"
#include "Devices/kivMidiDevice.h"
#include "kivUtils/HandOff.h"

#include <QLoggingCategory>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSemaphore>

#include <atomic>

Q_LOGGING_CATEGORY(lcMidiThread, "kiv.assignments.midithread", QtWarningMsg)

namespace kivAssignments::Midi
{
namespace
{
// Shared by every script thread: no two device objects of a run get the same id.
std::atomic<int> gDeviceSoftId{0};

} // namespace

int Thread::nextDeviceSoftId()
{
    return gDeviceSoftId.load();
}

Thread::Thread(Setup setup) : m_setup(std::move(setup))
{
    // Queued calls (a recording played back, a send) carry the message by value.
    static const int registered = qRegisterMetaType<kivMidiMessage>("kivMidiMessage");
    Q_UNUSED(registered);
    registerSerializerMetaType();
    setObjectName(QStringLiteral("Midi Thread (%1)").arg(m_setup.deviceName));
}

Thread::~Thread()
{
    stop();
}

void Thread::startAndWait()
{
    if (isRunning())
        return;
    QSemaphore ready;
    m_ready = &ready;
    start(QThread::HighPriority);
    ready.acquire();
    // QSemaphore waits on a futex the thread checker cannot follow.
    kiv::handOffAcquire(&ready);
    m_ready = nullptr;
}

bool Thread::stop(unsigned long timeoutMs)
{
    if (!isRunning())
        return true;
    // A script waiting for this thread (a custom property, say) gives up.
    requestInterruption();
    // Behind what is already queued (a save on the way out, say).
    if (m_worker)
        queue([this](ScriptWorker*) { quit(); });
    else
        quit();
    if (wait(timeoutMs)) {
        // The end of run() as QThread's futex-based wait saw it.
        kiv::handOffAcquire(this);
        return true;
    }
    qCWarning(lcMidiThread) << "Script thread did not end in time:" << objectName();
    return false;
}

void Thread::queue(std::function<void(ScriptWorker*)> call)
{
    ScriptWorker* worker = m_worker.data();
    if (!worker)
        return;
    kiv::invokeQueued(worker, [this, worker, call = std::move(call)] {
        m_inbox.drain();
        call(worker);
    });
}

// READER THREAD
bool Thread::postMidi(const kivMidiMessage& message)
{
    if (!m_takesMidi.load(std::memory_order_acquire) || !m_gate.tryEnter())
        return false;
    if (m_inbox.post(message))
        return true;
    m_gate.leave();
    return false;
}

bool Thread::queueMidi(const kivMidiMessage& message)
{
    if (!m_worker || !m_gate.tryEnter())
        return false;
    queue([message](ScriptWorker* worker) { worker->s_midi(message); });
    return true;
}

void Thread::requestLoad(const QUrl& deviceScript, const QUrl& assignmentScript)
{
    queue([deviceScript, assignmentScript](ScriptWorker* worker) { worker->loadDevice(deviceScript, assignmentScript); });
}

void Thread::requestSave(const QString& basePath)
{
    queue([basePath](ScriptWorker* worker) { worker->saveQml(basePath); });
}

void Thread::requestSend(const kivMidiMessage& message)
{
    queue([message](ScriptWorker* worker) { worker->sendMidiMessage(message); });
}

QObject* Thread::deviceObject() const
{
    const ScriptWorker* worker = m_worker.data();
    return worker ? worker->deviceObject() : nullptr;
}

ScriptComponent* Thread::deviceScript() const
{
    const ScriptWorker* worker = m_worker.data();
    return worker ? worker->deviceScript() : nullptr;
}

ScriptComponent* Thread::assignmentScript() const
{
    const ScriptWorker* worker = m_worker.data();
    return worker ? worker->assignmentScript() : nullptr;
}

void Thread::requestDeviceReload()
{
    queue([](ScriptWorker* worker) { worker->s_updateDeviceComponent(nullptr); });
}

void Thread::requestAssignmentReload()
{
    queue([](ScriptWorker* worker) { worker->s_updateAssignmentComponent(nullptr); });
}

void Thread::runOnScriptThread(std::function<void()> call)
{
    queue([call = std::move(call)](ScriptWorker*) { call(); });
}

void Thread::run()
{
    setPriority(QThread::HighestPriority);
    {
        // Shared with the script holders; the worker and its holders are gone
        // before the end of this block, so the engine goes last as before.
        QSharedPointer<QQmlEngine> engine(new QQmlEngine);
        engine->addImportPath(QStringLiteral(":/kivAssignments/"));
        for (const QString& path : m_setup.importPaths)
            engine->addImportPath(path);
        ScriptRoot root(m_setup.map, m_setup.nodePath);
        root.setPropertyFactory(m_setup.createCustomProperty);
        root.setFileFolders(m_setup.fileFolders);
        if (!m_setup.bootEnvironmentTool.isEmpty())
            root.setBootEnvironmentTool(m_setup.bootEnvironmentTool);
        QQmlEngine::setObjectOwnership(&root, QQmlEngine::CppOwnership);
        QQmlContext* context = engine->rootContext();
        context->setContextProperty(QStringLiteral("deviceName"), m_setup.deviceName);
        context->setContextProperty(QStringLiteral("devicePath"), m_setup.nodePath);
        context->setContextProperty(QStringLiteral("deviceInquiryResponse"), m_setup.inquiryResponse);
        context->setContextProperty(QStringLiteral("Orvane"), &root);
        QmlMidiDevice midi(m_setup.device, m_setup.out);
        QQmlEngine::setObjectOwnership(&midi, QQmlEngine::CppOwnership);
        context->setContextProperty(QStringLiteral("Midi"), &midi);
        auto* worker = new ScriptWorker(this, engine, &root);
        m_worker = worker;
        m_inbox.listen([worker](const kivMidiMessage& message) { worker->s_midi(message); });
        m_takesMidi.store(true, std::memory_order_release);
        qCDebug(lcMidiThread) << "Thread starting ..." << m_setup.nodePath;
        if (QSemaphore* ready = m_ready) {
            kiv::handOffRelease(ready);
            ready->release();
        }
        exec();
        qCDebug(lcMidiThread) << "Thread stopping ..." << m_setup.nodePath;
        m_takesMidi.store(false, std::memory_order_release);
        m_inbox.stopListening();
        m_worker = nullptr;
        context->setContextProperty(QStringLiteral("device"), nullptr);
        delete worker; // the scripts go before the root and the engine they use
        context->setContextProperty(QStringLiteral("Orvane"), nullptr);
        context->setContextProperty(QStringLiteral("Midi"), nullptr);
    }
    // Messages queued after the event loop ended are never handled.
    m_inbox.drain({});
    while (m_gate.pending() > 0)
        m_gate.leave();
    kiv::handOffRelease(this); // seen by stop() once wait() returns
}

void ScriptInput::processMidi(kivDevice*, int32_t count, const kivMidiMessage* messages)
{
    for (int32_t i = 0; i < count; ++i)
        if (!m_thread->postMidi(messages[i]))
            m_dropped.fetch_add(1);
}

ScriptWorker::ScriptWorker(Thread* thread, QSharedPointer<QQmlEngine> engine, ScriptRoot* root)
    : m_thread(thread), m_engine(std::move(engine)), m_root(root)
{
}

ScriptWorker::~ScriptWorker()
{
    // The assignment reaches its device object: it goes first.
    m_deviceItem.reset();
    m_assignmentItem = nullptr;
    m_assignmentScript.reset();
    m_deviceScript.reset();
}

QObject* ScriptWorker::deviceObject() const
{
    return m_deviceScript ? m_deviceScript->object() : nullptr;
}

bool ScriptWorker::loadDevice(const QUrl& url, const QUrl& assignment)
{
    // No script may keep reaching the device object that is about to go.
    m_engine->rootContext()->setContextProperty(QStringLiteral("device"), nullptr);
    m_deviceItem.reset();
    m_assignmentItem = nullptr;
    m_assignmentScript.reset();
    m_deviceScript.reset();
    qCInfo(lcMidiThread) << "Loading:";
    qCInfo(lcMidiThread) << "\tDevice:" << url;
    qCInfo(lcMidiThread) << "\tAssignment:" << assignment;
    auto script = std::make_unique<ScriptComponent>(m_engine);
    if (!script->load(url)) {
        qCWarning(lcMidiThread) << "Failed parsing" << url;
        emit m_thread->loadFinished(false);
        return false;
    }
    m_deviceScript = std::move(script);
    attachDevice();
    // Only a load gives the device object a new id; a rebuild keeps it.
    m_engine->rootContext()->setContextProperty(QStringLiteral("_deviceSoftId_"), gDeviceSoftId.fetch_add(1));
    emit m_thread->deviceObjectChanged();
    loadAssignment(assignment);
    emit m_thread->loadFinished(true);
    return true;
}

void ScriptWorker::attachDevice()
{
    QObject* device = deviceObject();
    m_deviceItem = std::make_unique<DeviceItem>(device);
    // Both live on this thread; the thread object's signal is emitted from here.
    connect(m_deviceItem.get(), &DeviceItem::deviceInfoChanged, m_thread, &Thread::deviceInfoChanged,
            Qt::DirectConnection);
    m_deviceItem->onDeviceInfoChanged();
    // What the assignment script sees of its device: created after these are set.
    m_engine->rootContext()->setContextProperty(QStringLiteral("devicePath"), m_thread->setup().nodePath);
    device->setProperty("adapter", QVariant::fromValue<QObject*>(m_thread->setup().adapter));
    m_engine->rootContext()->setContextProperty(QStringLiteral("device"), device);
}

void ScriptWorker::loadAssignment(const QUrl& url)
{
    if (url.isEmpty())
        return;
    // A broken assignment file leaves the device script working on its own.
    auto script = std::make_unique<ScriptComponent>(m_engine);
    const bool loaded = script->load(url);
    // A tree that parsed stays, so that a rebuild or a save still has it.
    if (loaded || !script->document().name.empty())
        m_assignmentScript = std::move(script);
    if (!loaded) {
        qCWarning(lcMidiThread) << "Failed parsing" << url;
        return;
    }
    m_assignmentItem = qobject_cast<MidiAssignmentItem*>(m_assignmentScript->object());
    if (!m_assignmentItem) {
        qCWarning(lcMidiThread) << "Malformed Assignment file, root was not of type MidiAssignmentItem";
        return;
    }
    emit m_thread->assignmentObjectChanged();
}

void ScriptWorker::recreateAssignment()
{
    m_assignmentScript->release();
    m_assignmentItem = qobject_cast<MidiAssignmentItem*>(m_assignmentScript->create());
    if (m_assignmentItem)
        emit m_thread->assignmentObjectChanged();
}

void ScriptWorker::s_updateAssignmentComponent(Serializer::Component*)
{
    if (!m_assignmentScript)
        return;
    m_assignmentItem = nullptr;
    recreateAssignment();
}

void ScriptWorker::s_updateDeviceComponent(Serializer::Component*)
{
    if (!m_deviceScript)
        return;
    // The assignment reaches the device object: it goes before it.
    if (m_assignmentScript)
        m_assignmentScript->release();
    m_deviceItem.reset();
    m_assignmentItem = nullptr;
    m_engine->rootContext()->setContextProperty(QStringLiteral("device"), nullptr);
    m_deviceScript->release();
    if (m_deviceScript->create()) {
        attachDevice();
        if (m_assignmentScript)
            recreateAssignment();
    } else {
        qCWarning(lcMidiThread) << "Could not create Device Object for Assignment (" << m_thread->setup().deviceName
                                << ")";
    }
    emit m_thread->deviceObjectChanged();
}

bool ScriptWorker::saveQml(const QString& basePath)
{
    const QUrl device = QUrl::fromLocalFile(basePath + kDeviceFileSuffix);
    const QUrl assignment = QUrl::fromLocalFile(basePath + kAssignmentFileSuffix);
    qCDebug(lcMidiThread) << "Saving to" << device << "and" << assignment;
    const bool ok = (!m_deviceScript || m_deviceScript->save(device))
                    && (!m_assignmentScript || m_assignmentScript->save(assignment));
    if (!ok)
        qCWarning(lcMidiThread) << "Could not save the scripts to" << basePath;
    emit m_thread->saveFinished(ok);
    return ok;
}

bool ScriptWorker::dispatch(const kivMidiMessage& message)
{
    return m_deviceItem && m_deviceItem->dispatch(message);
}

void ScriptWorker::s_midi(const kivMidiMessage& message)
{
    // The device script sees the message first; what it leaves goes on to
    // the assignments.
    if (!dispatch(message) && m_assignmentItem)
        m_assignmentItem->midiIn(message);
    m_thread->gate().leave();
}

void ScriptWorker::sendMidiMessage(const kivMidiMessage& message)
{
    if (m_thread->setup().out)
        m_thread->setup().out->sendMessage(message.bytes);
}
} // namespace kivAssignments::Midi
