#include "Assignments/ScriptThread.h"

#include "Assignments/AssignmentSource.h"
#include "Assignments/QmlMidiDevice.h"
#include "Devices/kivMidiDevice.h"
#include "kivUtils/HandOff.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QLoggingCategory>
#include <QQmlComponent>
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

QMetaMethod findMethod(const QObject* object, const char* signature)
{
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfMethod(QMetaObject::normalizedSignature(signature).constData());
    return index < 0 ? QMetaMethod() : meta->method(index);
}

bool callHandler(QObject* object, const QMetaMethod& method, QVariant a, QVariant b = {}, QVariant c = {},
                 QVariant d = {})
{
    if (!method.isValid())
        return false;
    QVariant result;
    const int count = method.parameterCount();
    bool invoked = false;
    switch (count) {
    case 1:
        invoked = method.invoke(object, Qt::DirectConnection, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
        break;
    case 3:
        invoked = method.invoke(object, Qt::DirectConnection, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                Q_ARG(QVariant, b), Q_ARG(QVariant, c));
        break;
    case 4:
        invoked = method.invoke(object, Qt::DirectConnection, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                Q_ARG(QVariant, b), Q_ARG(QVariant, c), Q_ARG(QVariant, d));
        break;
    default:
        break;
    }
    return invoked && result.toBool();
}
} // namespace

int Thread::nextDeviceSoftId()
{
    return gDeviceSoftId.load();
}

Thread::Thread(Setup setup) : m_setup(std::move(setup))
{
    // Queued calls of the reader threads carry the message by value.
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
    if (ScriptWorker* worker = m_worker.data())
        kiv::invokeQueued(worker, [this] { quit(); });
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

bool Thread::postMidi(const kivMidiMessage& message)
{
    ScriptWorker* worker = m_worker.data();
    if (!worker || !m_gate.tryEnter())
        return false;
    kiv::invokeQueued(worker, [worker, message] { worker->s_midi(message); });
    return true;
}

void Thread::requestLoad(const QUrl& deviceScript, const QUrl& assignmentScript)
{
    if (ScriptWorker* worker = m_worker.data())
        kiv::invokeQueued(worker,
                          [worker, deviceScript, assignmentScript] { worker->loadDevice(deviceScript, assignmentScript); });
}

void Thread::requestSave(const QString& basePath)
{
    if (ScriptWorker* worker = m_worker.data())
        kiv::invokeQueued(worker, [worker, basePath] { worker->saveQml(basePath); });
}

void Thread::requestSend(const kivMidiMessage& message)
{
    if (ScriptWorker* worker = m_worker.data())
        kiv::invokeQueued(worker, [worker, message] { worker->sendMidiMessage(message); });
}

QObject* Thread::deviceObject() const
{
    const ScriptWorker* worker = m_worker.data();
    return worker ? worker->deviceObject() : nullptr;
}

void Thread::runOnScriptThread(std::function<void()> call)
{
    if (ScriptWorker* worker = m_worker.data())
        kiv::invokeQueued(worker, std::move(call));
}

void Thread::run()
{
    setPriority(QThread::HighestPriority);
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral(":/kivAssignments/"));
        for (const QString& path : m_setup.importPaths)
            engine.addImportPath(path);
        ScriptRoot root(m_setup.map, m_setup.nodePath);
        root.setPropertyFactory(m_setup.createCustomProperty);
        QQmlEngine::setObjectOwnership(&root, QQmlEngine::CppOwnership);
        QQmlContext* context = engine.rootContext();
        context->setContextProperty(QStringLiteral("deviceName"), m_setup.deviceName);
        context->setContextProperty(QStringLiteral("devicePath"), m_setup.nodePath);
        context->setContextProperty(QStringLiteral("deviceInquiryResponse"), m_setup.inquiryResponse);
        context->setContextProperty(QStringLiteral("Orvane"), &root);
        QmlMidiDevice midi(m_setup.device, m_setup.out);
        QQmlEngine::setObjectOwnership(&midi, QQmlEngine::CppOwnership);
        context->setContextProperty(QStringLiteral("Midi"), &midi);
        auto* worker = new ScriptWorker(this, &engine, &root);
        m_worker = worker;
        qCDebug(lcMidiThread) << "Thread starting ..." << m_setup.nodePath;
        if (QSemaphore* ready = m_ready) {
            kiv::handOffRelease(ready);
            ready->release();
        }
        exec();
        qCDebug(lcMidiThread) << "Thread stopping ..." << m_setup.nodePath;
        m_worker = nullptr;
        context->setContextProperty(QStringLiteral("device"), nullptr);
        delete worker; // the scripts go before the root and the engine they use
        context->setContextProperty(QStringLiteral("Orvane"), nullptr);
        context->setContextProperty(QStringLiteral("Midi"), nullptr);
    }
    // Messages queued after the event loop ended are never handled.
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

namespace
{
QString localOrResourcePath(const QUrl& url);

// Scripts come from the drives: the engine only ever gets the text printed
// from their parsed structure, never the file as written.
std::unique_ptr<QObject> createFromScript(QQmlEngine* engine, const QUrl& url, QString& error)
{
    QFile in(localOrResourcePath(url));
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return nullptr;
    }
    Serializer::Component tree;
    std::string parseError;
    if (!preprocessAssignmentQml(in.readAll().toStdString(), tree, parseError)) {
        error = QStringLiteral("Parsing failed: ") + QString::fromStdString(parseError);
        return nullptr;
    }
    QQmlComponent component(engine);
    component.setData(QByteArray::fromStdString(formatAssignmentQml(tree)), url);
    std::unique_ptr<QObject> object(component.isReady() ? component.create() : nullptr);
    if (!object)
        error = component.errorString();
    return object;
}
} // namespace

ScriptWorker::ScriptWorker(Thread* thread, QQmlEngine* engine, ScriptRoot* root)
    : m_thread(thread), m_engine(engine), m_root(root)
{
}

ScriptWorker::~ScriptWorker() = default;

bool ScriptWorker::loadDevice(const QUrl& url, const QUrl& assignment)
{
    // No script may keep reaching the device object that is about to go.
    m_engine->rootContext()->setContextProperty(QStringLiteral("device"), nullptr);
    m_assignment.reset();
    m_device.reset();
    m_note = m_cc = m_pitchBend = m_sysEx = QMetaMethod();
    m_deviceInfo = QMetaProperty();
    m_deviceUrl = url;
    m_assignmentUrl = assignment;
    QString error;
    std::unique_ptr<QObject> object = createFromScript(m_engine, url, error);
    if (!object) {
        qCWarning(lcMidiThread) << "Failed parsing" << url << error;
        emit m_thread->loadFinished(false);
        return false;
    }
    QQmlEngine::setObjectOwnership(object.get(), QQmlEngine::CppOwnership);
    m_note = findMethod(object.get(), "note(QVariant,QVariant,QVariant,QVariant)");
    m_cc = findMethod(object.get(), "cc(QVariant,QVariant,QVariant,QVariant)");
    m_pitchBend = findMethod(object.get(), "pitchBend(QVariant,QVariant,QVariant)");
    m_sysEx = findMethod(object.get(), "sysEx(QVariant)");
    const QMetaObject* meta = object->metaObject();
    const int info = meta->indexOfProperty("deviceInfo");
    if (info >= 0) {
        m_deviceInfo = meta->property(info);
        if (m_deviceInfo.hasNotifySignal())
            QObject::connect(object.get(), m_deviceInfo.notifySignal(), this,
                             metaObject()->method(metaObject()->indexOfSlot("onDeviceInfoChanged()")));
    }
    m_device = std::move(object);
    // What the assignment script sees of its device: created after these are set.
    QQmlContext* context = m_engine->rootContext();
    context->setContextProperty(QStringLiteral("_deviceSoftId_"), gDeviceSoftId.fetch_add(1));
    context->setContextProperty(QStringLiteral("device"), m_device.get());
    m_device->setProperty("adapter", QVariant::fromValue<QObject*>(m_thread->setup().adapter));
    emit m_thread->deviceObjectChanged();
    loadAssignment(assignment);
    onDeviceInfoChanged();
    emit m_thread->loadFinished(true);
    return true;
}

void ScriptWorker::loadAssignment(const QUrl& url)
{
    if (url.isEmpty())
        return;
    // A broken assignment file leaves the device script working on its own.
    QString error;
    std::unique_ptr<QObject> object = createFromScript(m_engine, url, error);
    if (!object) {
        qCWarning(lcMidiThread) << "Failed parsing" << url << error;
        return;
    }
    QQmlEngine::setObjectOwnership(object.get(), QQmlEngine::CppOwnership);
    m_assignmentItem = qobject_cast<MidiAssignmentItem*>(object.get());
    if (!m_assignmentItem)
        qCWarning(lcMidiThread) << "Malformed Assignment file, root was not of type MidiAssignmentItem";
    m_assignment = std::move(object);
}

void ScriptWorker::onDeviceInfoChanged()
{
    if (m_device && m_deviceInfo.isReadable())
        emit m_thread->deviceInfoChanged(m_deviceInfo.read(m_device.get()).toString());
}

namespace
{
QString localOrResourcePath(const QUrl& url)
{
    if (url.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + url.path();
    return url.toLocalFile();
}

// The text of a loaded script written to `target`; true when there is none.
bool copyScript(const QUrl& source, const QString& target)
{
    if (source.isEmpty())
        return true;
    QFile in(localOrResourcePath(source));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = in.readAll();
    if (QFileInfo(in.fileName()).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
        return true;
    QSaveFile out(target);
    return out.open(QIODevice::WriteOnly) && out.write(text) == text.size() && out.commit();
}
} // namespace

bool ScriptWorker::saveQml(const QString& basePath)
{
    qCDebug(lcMidiThread) << "Saving to" << basePath + kDeviceFileSuffix << "and" << basePath + kAssignmentFileSuffix;
    const bool ok = copyScript(m_deviceUrl, basePath + kDeviceFileSuffix)
                    && copyScript(m_assignmentUrl, basePath + kAssignmentFileSuffix);
    if (!ok)
        qCWarning(lcMidiThread) << "Could not save the scripts to" << basePath;
    emit m_thread->saveFinished(ok);
    return ok;
}

bool ScriptWorker::dispatch(const kivMidiMessage& m)
{
    QObject* device = m_device.get();
    if (!device || m.bytes.empty())
        return false;
    auto byte = [&m](size_t i) { return i < m.bytes.size() ? int(m.bytes[i]) : 0; };
    const int status = byte(0);
    const int channel = status & 0x0F;
    const double time = m.timestamp;
    if (m_note.isValid() && (m.isNoteOn() || m.isNoteOff()))
        return callHandler(device, m_note, time, channel, byte(1), byte(2));
    if (m_cc.isValid() && m.isControlChange())
        return callHandler(device, m_cc, time, channel, byte(1), byte(2));
    if (m_pitchBend.isValid() && (status & 0xF0) == 0xE0) {
        const float value = float(((byte(2) << 7) & 0x3F80) | (byte(1) & 0x7F)) / 16383.0f;
        return callHandler(device, m_pitchBend, time, channel, value);
    }
    if (m_sysEx.isValid() && status == kivMidi::kSysExStart)
        return callHandler(device, m_sysEx, QString::fromStdString(midiBytesToHexText(m)));
    return false;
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
