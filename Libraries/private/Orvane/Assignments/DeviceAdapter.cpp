#include "Assignments/DeviceAdapter.h"

#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "kivUtils/HandOff.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <condition_variable>
#include <mutex>

Q_LOGGING_CATEGORY(lcDeviceAdapter, "kiv.assignments.deviceadapter", QtWarningMsg)

namespace kivAssignments::Midi
{
void ThreadAdapter::onDeviceInfoChanged(QString deviceInfo)
{
    m_adapter->writeDeviceInfo(deviceInfo);
}

DeviceAdapter::DeviceAdapter(kiv::refptr<kivIdentifiedMidiDevice> device, AssignmentFolders folders,
                             StateNode* parent, const QString& deviceName, kiv::refptr<StateMap> map,
                             int registration)
    : StateNode(parent, cleanDeviceFileName(deviceName).toStdString(), std::move(map), registration)
    , m_device(std::move(device))
    , m_folders(std::move(folders))
    , m_deviceName(deviceName)
    , m_threadAdapter(std::make_unique<ThreadAdapter>(this))
    , m_log(std::make_unique<MidiLog>([this](const QString& text) { setString(m_midiLog, text); }))
{
    setObjectName(deviceName);
    if (m_device && !m_device->inputs.empty())
        m_readerInput = m_device->inputs.front()->device().get();
    m_logInbox.listen([this](const kivMidiMessage& message) { m_log->midi(message); });
    if (!m_folders.recordFile.isEmpty())
        m_recorder = std::make_unique<RecordAndPlayback>(this, m_folders.recordFile);
    m_reset = createProperty("Reset", State::makeAction("", ""), Observe);
    m_load = createProperty("Load", State::makeString(), Observe);
    m_save = createProperty("Save", State::makeString(), Observe);
    m_midiLog = createProperty("MidiLog", State::makeString(), 0);
    m_enableMidiLog = createProperty("EnableMidiLog", State::makeTwoStateWithValue(1, 1, "OFF", "ON", 0), Observe);
    m_clearMidiLog = createProperty("ClearMidiLog", State::makeAction("OFF", "ON"), Observe);
    m_sendMessage = createProperty("SendMessage", State::makeString(), Observe);
    m_deviceInfo = createProperty("DeviceInfo", State::makeString(), 0);
    m_deviceNameProperty = createProperty("DeviceName", State::makeString(), 0);
    setString(m_deviceNameProperty, deviceName);
    m_recordAndPlayback = createProperty(
        "RecordAndPlayback",
        State::fromQStringList({QStringLiteral("Stopped"), QStringLiteral("Record"), QStringLiteral("Play")}, 0),
        Observe);
    m_logEnabled = isOn(m_enableMidiLog.get());
}

DeviceAdapter::~DeviceAdapter()
{
    shutdown();
    if (QThread::currentThread() == QObject::thread())
        m_logInbox.stopListening();
    for (const auto& p : {m_reset, m_load, m_save, m_enableMidiLog, m_clearMidiLog, m_sendMessage,
                          m_recordAndPlayback})
        if (p)
            p->removeObserver(this);
}

QString DeviceAdapter::assignmentBaseName() const
{
    return Midi::assignmentBaseName(m_device ? m_device->attributes : std::map<std::string, std::string>{},
                                    m_deviceName);
}

QUrl DeviceAdapter::deviceFileUrl(bool useUserFolder) const
{
    return findScriptFile(m_folders, assignmentBaseName() + kDeviceFileSuffix, kDefaultDeviceFile, useUserFolder);
}

QUrl DeviceAdapter::assignmentFileUrl(bool useUserFolder) const
{
    return findScriptFile(m_folders, assignmentBaseName() + kAssignmentFileSuffix, kDefaultAssignmentFile,
                          useUserFolder);
}

void DeviceAdapter::attachThread(std::unique_ptr<Thread> thread)
{
    if (m_thread)
        shutdown();
    m_thread = std::move(thread);
    if (!m_thread)
        return;
    QObject::connect(m_thread.get(), &Thread::deviceInfoChanged, m_threadAdapter.get(),
                     &ThreadAdapter::onDeviceInfoChanged, Qt::QueuedConnection);
    QObject::connect(m_thread.get(), &Thread::deviceObjectChanged, m_threadAdapter.get(),
                     &ThreadAdapter::onDeviceObjectChanged, Qt::QueuedConnection);
    QObject::connect(
        m_thread.get(), &Thread::loadFinished, this,
        [this](bool ok) {
            qCInfo(lcDeviceAdapter) << "Loading result:" << ok;
            emit loadFinished(ok);
        },
        Qt::QueuedConnection);
    m_thread->startAndWait();
    m_thread->requestLoad(deviceFileUrl(true), assignmentFileUrl(true));
    m_liveThread = m_thread.get();
}

void DeviceAdapter::startScriptThread(const QStringList& importPaths)
{
    const QString path = QString::fromStdString(getPath());
    Thread::Setup setup{stateMap(), m_deviceName, path, QString(), importPaths, nullptr, m_device, {}, nullptr, {}, {}};
    if (m_device) {
        setup.inquiryResponse = QString::fromStdString(m_device->inquiryResponse());
        if (!m_device->outputs.empty())
            setup.out = m_device->outputs.front()->device();
    }
    setup.createCustomProperty = [this](const QString& name, int type) { return createCustomProperty(name, type); };
    setup.adapter = this;
    setup.fileFolders = m_folders.scriptFileFolders();
    attachThread(std::make_unique<Thread>(std::move(setup)));
}

bool DeviceAdapter::load(const QString& value)
{
    // Queued, not waited for: a script that creates a property while it
    // loads needs this thread free. "Loading result:" follows on arrival.
    const QString name = value.mid(value.lastIndexOf('/') + 1);
    if (!name.endsWith(kAssignmentFileSuffix) && !name.endsWith(kDeviceFileSuffix))
        return false;
    qCInfo(lcDeviceAdapter) << "Loading assignment from:" << value.left(value.lastIndexOf('_'));
    const auto urls = resolveLoad(m_folders, value, assignmentBaseName());
    if (!urls) {
        qCWarning(lcDeviceAdapter) << "Refusing to load scripts outside the assignment folders:" << value;
        return false;
    }
    qCDebug(lcDeviceAdapter) << "Assignment URL:" << urls->assignment << "Device URL:" << urls->device;
    if (!m_thread)
        return false;
    m_thread->requestLoad(urls->device, urls->assignment);
    return true;
}

bool DeviceAdapter::reset()
{
    if (!m_thread)
        return false;
    m_thread->requestLoad(deviceFileUrl(false), assignmentFileUrl(false));
    return true;
}

// READER THREAD of the input (or the recorder's playback thread)
void DeviceAdapter::processMidi(kivDevice* device, int32_t count, const kivMidiMessage* messages)
{
    Thread* thread = m_liveThread.load();
    if (!thread)
        return;
    if (m_recorder)
        m_recorder->recordMessages(count, messages);
    const bool logEnabled = m_logEnabled.load(std::memory_order_relaxed);
    // The rings take one producer: the input the adapter was made for.
    const bool reader = device && device == m_readerInput;
    for (int32_t i = 0; i < count; ++i) {
        const bool queued = reader ? thread->postMidi(messages[i]) : thread->queueMidi(messages[i]);
        if (!queued)
            m_dropped.fetch_add(1);
        if (!logEnabled)
            continue;
        if (reader) {
            m_logInbox.post(messages[i]); // a full log ring loses the line, never the reader's time
        } else {
            MidiLog* log = m_log.get();
            kiv::invokeQueued(log, [log, message = messages[i]] { log->midi(message); });
        }
    }
}

kiv::refptr<Property> DeviceAdapter::createCustomProperty(const QString& name, int type)
{
    if (name.contains('/'))
        return {};
    if (QThread::currentThread() == QObject::thread())
        return makeCustomProperty(name, type);

    // Not a blocking queued call: a script thread asked to stop while the
    // main thread waits for it must be able to give up.
    struct Pending
    {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        kiv::refptr<Property> result;
    };
    auto pending = std::make_shared<Pending>();
    kiv::invokeQueued(this, [this, pending, name, type] {
        kiv::refptr<Property> made = makeCustomProperty(name, type);
        std::lock_guard<std::mutex> guard(pending->lock);
        pending->result = std::move(made);
        pending->finished = true;
        pending->done.notify_all();
    });
    std::unique_lock<std::mutex> guard(pending->lock);
    while (!pending->finished) {
        if (QThread::currentThread()->isInterruptionRequested())
            return {};
        pending->done.wait_for(guard, std::chrono::milliseconds(20));
    }
    return pending->result;
}

kiv::refptr<Property> DeviceAdapter::makeCustomProperty(const QString& name, int type)
{
    kiv::refptr<StateMap> map = stateMap();
    if (!map || isDetached())
        return {};
    kiv::refptr<Property> property = map->getProperty(getPath() + "/Custom/" + name.toStdString());
    if (!property->getTranslator() || property->stateType() == type)
        property->set(map->factory()->defaultState(type), true);
    return property->stateType() == type ? property : kiv::refptr<Property>();
}

QString DeviceAdapter::stringOf(Property* property)
{
    const auto t = property ? property->getTranslator<StringTranslator>() : kiv::refptr<StringTranslator>();
    return t ? t->string() : QString();
}

bool DeviceAdapter::isOn(Property* property)
{
    const auto t = property ? property->getTranslator<TwoStateTranslator>() : kiv::refptr<TwoStateTranslator>();
    return t && t->state();
}

void DeviceAdapter::setString(const kiv::refptr<Property>& property, const QString& text)
{
    if (const auto t = property ? property->getTranslator<StringTranslator>() : kiv::refptr<StringTranslator>())
        t->setString(text);
}

void DeviceAdapter::setOff(const kiv::refptr<Property>& property)
{
    if (const auto t = property ? property->getTranslator<TwoStateTranslator>() : kiv::refptr<TwoStateTranslator>())
        t->toggle(false);
}

void DeviceAdapter::writeDeviceInfo(const QString& info)
{
    setString(m_deviceInfo, info);
}

void DeviceAdapter::stateChanged(Property* property)
{
    if (isDetached())
        return;
    if (property == m_enableMidiLog.get()) {
        m_logEnabled = isOn(property);
    } else if (property == m_load.get()) {
        load(stringOf(property));
    } else if (property == m_save.get()) {
        const QString value = stringOf(property);
        if (value.isEmpty())
            return;
        const auto base = resolveSaveBase(m_folders, value);
        if (!base)
            return;
        qCInfo(lcDeviceAdapter) << "Saving device:" << m_deviceName << "at" << *base;
        if (m_thread)
            m_thread->requestSave(*base);
    } else if (property == m_reset.get()) {
        if (!isOn(property))
            return;
        reset();
        setOff(m_reset);
    } else if (property == m_clearMidiLog.get()) {
        if (!isOn(property))
            return;
        m_log->clear();
        setOff(m_clearMidiLog);
    } else if (property == m_recordAndPlayback.get()) {
        const auto list = property->getTranslator<StringListTranslator>();
        if (!m_recorder || !list)
            return;
        switch (list->index()) {
        case RecordAndPlayback::Stopped: m_recorder->stop(); break;
        case RecordAndPlayback::Recording: m_recorder->startRecording(); break;
        case RecordAndPlayback::Playing: m_recorder->startPlayback(); break;
        default: break;
        }
    } else if (property == m_sendMessage.get()) {
        const QString text = stringOf(property);
        if (text.isEmpty())
            return;
        const auto bytes = parseSendMessageText(text);
        if (!bytes) {
            qCWarning(lcDeviceAdapter) << "Not a MIDI message:" << text;
            return;
        }
        kivMidiMessage message;
        message.bytes = *bytes;
        if (m_thread)
            m_thread->requestSend(message);
    }
}

void DeviceAdapter::shutdown()
{
    // Playback feeds this adapter; it ends before the adapter does.
    if (m_recorder)
        m_recorder->stop();
    if (m_device) {
        for (const auto& p : m_device->inputs)
            if (auto in = p->device())
                in->stop();
        for (const auto& p : m_device->outputs)
            if (auto out = p->device())
                out->stop();
    }
    m_liveThread = nullptr;
    if (!m_thread)
        return;
    if (!m_folders.user.isEmpty()) {
        const QString base = QDir(m_folders.user).absoluteFilePath(cleanDeviceFileName(m_deviceName));
        m_thread->requestSave(base);
    }
    if (!m_thread->stop()) {
        // Never destroyed under its running scripts: it deletes itself once it ends.
        Thread* stuck = m_thread.release();
        QObject::connect(stuck, &QThread::finished, stuck, &QObject::deleteLater);
    }
    m_thread.reset();
}

void DeviceAdapter::detach(bool recursive)
{
    shutdown();
    // The log's wake-up belongs to the main thread, where the adapter is detached.
    m_logInbox.stopListening();
    StateNode::detach(recursive);
}
} // namespace kivAssignments::Midi
