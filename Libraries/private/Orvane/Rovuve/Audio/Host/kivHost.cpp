#include "Rovuve/Audio/Host/kivHost.h"

#include "Drives/udev/UdevMonitor.h"
#include "Rovuve/Audio/Host/ALSADeviceEnumerator.h"
#include "Rovuve/Audio/Host/DeviceConfigurationFile.h"

#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/StartupUtilities.h"
#include "kivUtils/ThreadAffinity.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <set>
#include <thread>
#include <ctime>

namespace {

constexpr const char* kUserDataDir = "UserDataDir";
constexpr const char* kKnownDeviceList = "KnownDeviceList";
constexpr const char* kLoadFormat = "%.0f %%";
constexpr float kLoadRangeMax = 100.0f;
constexpr int kStringListType = 4;
constexpr int kStringType = 8;
constexpr int64_t kNanosPerSecond = 1000000000;

int64_t monotonicRawNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return int64_t(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

QStringList decimalList(const std::vector<uint32_t>& values)
{
    QStringList list;
    for (uint32_t v : values)
        list << QString::number(v);
    return list;
}

// "Default Device" sorts by name; "Audio::Default" and "Default" come first.
bool deviceNameLess(const QString& a, const QString& b)
{
    auto isDefault = [](const QString& s) { return s == QLatin1String("Audio::Default") || s == QLatin1String("Default"); };
    const bool da = isDefault(a), db = isDefault(b);
    if (da || db)
        return da && !db;
    return a < b;
}

} // namespace

kivHost::kivHost(std::map<std::string, std::string> paths, kiv::refptr<StateMap> map)
    : StateNode(nullptr, "Host", map), m_stateMap(map), m_paths(std::move(paths))
{
}

kivHost::~kivHost()
{
    writeConfiguration();
    if (m_deviceManager) {
        if (auto plugger = m_deviceManager->hotPlugger()) {
            for (const auto& e : m_deviceManager->enumerators())
                if (auto* observer = dynamic_cast<kivDeviceHotPluggerObserver*>(e.get()))
                    plugger->d()->removeObserver(observer);
        }
        m_deviceManager->removeObserver(this);
        if (auto combined = m_deviceManager->combinedDevice())
            combined->stop();
        // No reader thread may call into this host once it is gone.
        for (const auto& device : m_deviceManager->devices(kivDevice::MidiInput))
            if (auto* port = dynamic_cast<kivMidiDevice*>(device.get()))
                port->stop();
    }
    m_identifier.reset();
    m_deviceManager.reset();
}

kiv::refptr<Property> kivHost::property(const std::string& key) const
{
    return m_stateMap ? m_stateMap->getProperty(getPath() + "/" + key) : kiv::refptr<Property>();
}

void kivHost::initialize(const QString& version)
{
    initialize(version, Platform{});
}

void kivHost::initialize(const QString& version, const Platform& platform)
{
    kiv::assertMainThread("kivHost::initialize");
    const QString folder = QString::fromStdString(m_paths[kUserDataDir]);
    m_stateVersion = version;
    m_restoreSource = DeviceConfigurationFile::load(QDir(folder).absoluteFilePath(DeviceConfigurationFile::kFileName), version);

    auto manager = kiv::makeRef<kivDeviceManager>(this);
    auto plugger = kiv::makeRef<kivDeviceHotPlugger>(platform.udev ? kivUdev::makeUdevMonitor() : nullptr);
    manager->setHotPlugger(plugger);
    auto api = platform.alsa ? platform.alsa : kivAlsa::currentApi();
    auto enumerator = kiv::makeRef<ALSADeviceEnumerator>(api);
    plugger->addObserver(enumerator.get());
    manager->addEnumerator(enumerator);
    if (platform.midi) {
        if (auto* observer = dynamic_cast<kivDeviceHotPluggerObserver*>(platform.midi.get()))
            plugger->addObserver(observer);
        manager->addEnumerator(platform.midi);
    }
    auto combined = kiv::makeRef<ALSACombinedDevice>(this);
    combined->setWatcherPeriod(platform.watcherPeriod);
    combined->setInputStartDelay(platform.inputStartDelay);
    manager->setCombinedDevice(combined);
    m_deviceManager = manager;
    for (const auto& e : m_deviceManager->enumerators())
        e->scanDevices();
    m_deviceManager->addObserver(this);

    m_identifier = std::make_unique<kivDeviceIdentifier>(m_deviceManager);
    m_identifier->loadKnownDevices(m_paths[kKnownDeviceList]);

    const QStringList names = audioDeviceNames();
    const int defaultIndex = std::max(0, int(names.indexOf(kDefaultDeviceName)));
    m_audioDevices = makeProperty("AudioDevices", State::fromQStringListWithIndex(names, defaultIndex, defaultIndex, 0),
                                  Observe | Listed, true);
    m_audioDeviceControlPanel = makeProperty("AudioDeviceControlPanel", State::makeAction("Off", "On"), Observe, false);
    updateAudioDeviceChanged(true);

    m_audioInputChannel = makeProperty("AudioInputChannel", State::fromQStringListWithIndex({}, 0, 0, 0), Observe | Listed, true);
    m_midiInDevices = makeProperty("MidiInDevices", State::fromQStringListWithIndex({}, 0, 0, 0),
                                   Observe | ForceDefault | Listed, false);

    const QStringList sizes = decimalList(combined->getSupportedBufferSizes());
    const int sizeIndex = std::max(0, int(sizes.indexOf(QString::number(m_defaultBufferSize))));
    m_audioDeviceBufferSizes = makeProperty("AudioDeviceBufferSizes", State::fromQStringListWithIndex(sizes, sizeIndex, sizeIndex, 0),
                                            Observe | Listed, true);
    const QStringList rates = decimalList(combined->getSupportedSampleRates());
    int rateIndex = int(rates.indexOf(QString::number(combined->getSampleRate())));
    if (rateIndex < 0)
        rateIndex = std::max(0, int(rates.indexOf(QStringLiteral("44100"))));
    m_audioDeviceSampleRates = makeProperty("AudioDeviceSampleRates", State::fromQStringListWithIndex(rates, rateIndex, rateIndex, 0),
                                            Observe | Listed, true);
    m_audioDeviceUpSampleRates = makeProperty("AudioDeviceUpSampleRates",
                                              State::fromQStringListWithIndex(decimalList(combined->getSupportedUpsamplingRates()), -1, -1, 0),
                                              Observe, false);
    applyRestoredAudioSettings();

    m_audioInputWarning = makeProperty("AudioInputWarning", State::makeStringLiteral(""), ForceDefault | Listed, false);
    m_audioThreadLoad = makeProperty("AudioThreadLoad",
                                     State::makeContinuousValue(kLoadFormat, 0, nullptr, 0.0f, 0.0f, 0.0f, kLoadRangeMax, 0.0f),
                                     ForceDefault, false);
    m_restartCurrentAudioDevice = makeProperty("RestartCurrentAudioDevice", State::makeDefaultAction(), Observe, false);
    m_restoreSource = QJsonObject();

    for (auto* side : {&m_outputSplit, &m_inputSplit}) {
        side->in.assign(kPointerCapacity, nullptr);
        side->out.assign(kPointerCapacity, nullptr);
    }
    refreshMidiInDevices();
    m_initialized = true;
}

kiv::refptr<Property> kivHost::makeProperty(const char* key, const State& initial, int flags, bool restore)
{
    // The node observes only after a restored value is in place, so a
    // restore does not run the change handler.
    kiv::refptr<Property> p = createProperty(key, initial, flags & ~Observe);
    if (!p)
        return p;
    if (restore)
        restoreSelection(p, key);
    if (flags & Observe)
        p->addObserver(this);
    if (flags & Listed)
        m_savedKeys.push_back(key);
    return p;
}

void kivHost::restoreSelection(const kiv::refptr<Property>& p, const char* key)
{
    const auto saved = DeviceConfigurationFile::savedString(m_restoreSource, QString::fromLatin1(key));
    if (!saved)
        return;
    if (auto list = p->getTranslator<StringListTranslator>()) {
        // Only an entry the current list holds can be selected.
        const int index = list->entries().indexOf(*saved);
        if (index >= 0)
            list->setIndex(index);
    }
}

void kivHost::applyRestoredAudioSettings()
{
    kivCombinedDevice* combined = currentAudioDevice();
    if (!combined)
        return;
    // A restored buffer size or sample rate is applied to the device; in
    // every case the property then shows what the device really runs with.
    const auto savedSize = DeviceConfigurationFile::savedString(m_restoreSource, "AudioDeviceBufferSizes");
    if (savedSize && selectedText(m_audioDeviceBufferSizes) == *savedSize)
        combined->setBufferSize(savedSize->toUInt());
    const auto savedRate = DeviceConfigurationFile::savedString(m_restoreSource, "AudioDeviceSampleRates");
    if (savedRate && selectedText(m_audioDeviceSampleRates) == *savedRate)
        combined->setSampleRate(savedRate->toUInt());
    if (combined->currentDevice()) {
        selectText(m_audioDeviceBufferSizes, QString::number(combined->getBufferSize()));
        selectText(m_audioDeviceSampleRates, QString::number(combined->getSampleRate()));
    }
}

QString kivHost::selectedText(const kiv::refptr<Property>& p)
{
    auto list = p ? p->getTranslator<StringListTranslator>() : kiv::refptr<StringListTranslator>();
    return list ? list->string() : QString();
}

uint32_t kivHost::selectedNumber(const kiv::refptr<Property>& p)
{
    return selectedText(p).toUInt();
}

void kivHost::selectText(const kiv::refptr<Property>& p, const QString& text)
{
    auto list = p ? p->getTranslator<StringListTranslator>() : kiv::refptr<StringListTranslator>();
    if (!list)
        return;
    const int index = list->entries().indexOf(text);
    if (index >= 0 && index != list->index())
        list->setIndex(index);
}

bool kivHost::triggerOn(const kiv::refptr<Property>& p)
{
    auto t = p->getTranslator<TwoStateTranslator>();
    return t && t->state();
}

void kivHost::sendTriggerOff(const kiv::refptr<Property>& p)
{
    if (auto t = p->getTranslator<TwoStateTranslator>())
        t->sendFalse();
}

kivCombinedDevice* kivHost::currentAudioDevice() const
{
    return m_deviceManager ? m_deviceManager->combinedDevice().get() : nullptr;
}

void kivHost::stateChanged(Property* property)
{
    propertyChanged(property);
}

void kivHost::propertyChanged(Property* property)
{
    kivCombinedDevice* combined = currentAudioDevice();
    if (property == m_audioDeviceBufferSizes.get()) {
        if (combined)
            combined->setBufferSize(selectedNumber(m_audioDeviceBufferSizes));
    } else if (property == m_audioDeviceSampleRates.get()) {
        if (combined)
            combined->setSampleRate(selectedNumber(m_audioDeviceSampleRates));
    } else if (property == m_audioDeviceUpSampleRates.get()) {
        if (combined) {
            kiv::refptr<kivCombinedDevice> hold(combined);
            hold->setUpsamplingRate(selectedNumber(m_audioDeviceUpSampleRates));
        }
    } else if (property == m_audioDevices.get()) {
        updateAudioDeviceChanged(false);
    } else if (property == m_audioInputChannel.get()) {
        if (combined) {
            if (auto list = m_audioDevices->getTranslator<StringListTranslator>())
                list->setIndex(list->index());
            if (auto warning = m_audioInputWarning ? m_audioInputWarning->getTranslator<StringTranslator>() : nullptr)
                warning->setString(QString());
        }
    } else if (property == m_audioDeviceControlPanel.get()) {
        if (triggerOn(m_audioDeviceControlPanel)) {
            if (combined) {
                kiv::refptr<kivCombinedDevice> hold(combined);
                QThreadPool::globalInstance()->start([hold] { hold->showControlPanel(); });
            }
            sendTriggerOff(m_audioDeviceControlPanel);
        }
    } else if (property == m_restartCurrentAudioDevice.get()) {
        if (triggerOn(m_restartCurrentAudioDevice)) {
            if (combined) {
                qCritical() << "Restarting audio ...";
                combined->stop();
                combined->start();
            }
            sendTriggerOff(m_restartCurrentAudioDevice);
        }
    }
}

void kivHost::deviceListChanged(kivDeviceListObserverEventType type, kivDeviceListObservable*)
{
    switch (type) {
    case MidiDevicesChanged:
        if (m_identifier)
            m_identifier->identifiedDevices();
        refreshMidiInDevices();
        break;
    case DefaultInputDeviceChosen:
        if (m_audioDevices && selectedText(m_audioDevices) == kDefaultDeviceName)
            m_defaultInputPending = true;
        break;
    case DefaultOutputDeviceChosen:
        if (m_audioDevices && selectedText(m_audioDevices) == kDefaultDeviceName)
            m_defaultOutputPending = true;
        break;
    case AudioDevicesAdded:
    case AudioDevicesRemoved:
    case AudioDevicesChanged:
        m_deviceListPending = true;
        break;
    default:
        break;
    }
}

void kivHost::idle()
{
    kiv::assertMainThread("kivHost::idle");
    if (!m_deviceManager)
        return;
    if (m_deviceListPending.exchange(false)) {
        updateAudioDeviceChanged(true);
        refreshAudioDeviceList();
    } else if (m_defaultInputPending) {
        updateAudioDeviceChanged(true);
        m_defaultInputPending = false;
    } else if (m_defaultOutputPending) {
        m_defaultOutputPending = false;
    }
    if (m_audioThreadLoad) {
        if (auto load = m_audioThreadLoad->getTranslator<NormalizedFloatTranslator>()) {
            const float now = m_threadLoad.load(std::memory_order_relaxed);
            if (now != load->value())
                load->setValue(now, 0, 0);
        }
    }
}

void kivHost::refreshMidiInDevices()
{
    if (!m_deviceManager || !m_midiInDevices)
        return;
    kivDeviceEnumerator* midi = nullptr;
    for (const auto& e : m_deviceManager->enumerators())
        if (e->isMidiEnumerator()) {
            midi = e.get();
            break;
        }
    // An input started elsewhere (by a controller's adapter) refuses the
    // start and stays out of the list; one this host started before stays in
    // it, though a second start is refused as well.
    QStringList names;
    std::set<std::string> started;
    if (midi)
        for (const std::string& name : m_deviceManager->midiDeviceNames()) {
            kivDevice* device = midi->findDeviceByName(name);
            if (!device || device->getType() != kivDevice::MidiInput)
                continue;
            auto* port = dynamic_cast<kivMidiDevice*>(device);
            if (!port)
                continue;
            if (port->start(this) || m_startedMidiInputs.count(name) != 0) {
                started.insert(name);
                names << QString::fromStdString(name);
            }
        }
    m_startedMidiInputs = std::move(started);
    m_midiInDevices->set(State::fromQStringListWithIndex(names, 0, 0, 0), true);
}

namespace {
struct ClientCall {
    explicit ClientCall(std::atomic<int32_t>& c) : calls(c) { calls.fetch_add(1); }
    ~ClientCall() { calls.fetch_sub(1); }
    std::atomic<int32_t>& calls;
};
} // namespace

void kivHost::setClient(kivClient* client)
{
    m_client.store(client);
    // A thread that counted itself before the store may still use the old
    // client; one that counts itself after it reads the new one.
    while (m_clientCalls.load() != 0)
        std::this_thread::yield();
}

void kivHost::processMidi(kivDevice* device, int32_t count, const kivMidiMessage* message)
{
    ClientCall call(m_clientCalls);
    if (kivClient* c = m_client.load())
        c->processMidi(device, count, message);
}

QStringList kivHost::audioDeviceNames()
{
    if (!m_deviceManager || !m_identifier)
        return {};
    const auto devices = m_identifier->identifiedDevices();
    if (devices.empty())
        return {};
    QStringList list{QString::fromLatin1(kDefaultDeviceName)};
    for (const auto& d : devices)
        if (d->audioDevice)
            list << QString::fromStdString(d->name());
    std::sort(list.begin(), list.end(), deviceNameLess);
    return list;
}

void kivHost::updateAudioDeviceChanged(bool force)
{
    if (!m_deviceManager || !m_audioDevices)
        return;
    auto list = m_audioDevices->getTranslator<StringListTranslator>();
    const int index = list && list->numEntries() > 0 ? list->index() : -1;
    if (!force && index == m_appliedDeviceIndex)
        return;
    const QString name = selectedText(m_audioDevices);
    std::string deviceName;
    kiv::refptr<kivDevice> device;
    if (name == kDefaultDeviceName) {
        device = m_deviceManager->defaultOutputDevice();
    } else {
        for (const auto& id : matchDeviceDescription(m_identifier->data(), *m_deviceManager)) {
            if (QString::fromStdString(id->name()) == name) {
                deviceName = id->audioDevice ? id->audioDevice->getDeviceName() : std::string();
                break;
            }
        }
        if (!deviceName.empty()) {
            for (const auto& d : m_deviceManager->devices(kivDevice::AudioOutput)) {
                if (d->getName() == deviceName) {
                    if (dynamic_cast<kivAudioDevice*>(d.get()))
                        device = d;
                    break;
                }
            }
        }
    }
    kiv::refptr<kivCombinedDevice> combined = m_deviceManager->combinedDevice();
    if (!device || !combined) {
        qWarning() << "void kivHost::updateAudioDeviceChanged(bool)" << "Failed to fetch the audio device "
                   << deviceName.c_str() << " from the device manager.";
        m_appliedDeviceIndex = index;
        return;
    }
    if (combined->isRunning() && combined->hasDevice(device.get())) {
        m_appliedDeviceIndex = index;
        return;
    }
    combined->stop();
    combined->addDevice(device, true);
    const boost::any subsystem = device->getProperty("SUBSYSTEM");
    const std::string* text = boost::any_cast<std::string>(&subsystem);
    if (text && *text == "ALSA") {
        kiv::refptr<kivDevice> partner;
        for (const auto& e : m_deviceManager->enumerators()) {
            for (const auto& d : e->getDevices()) {
                if (d->getName() == device->getName() && d->getType() != device->getType()) {
                    partner = d;
                    break;
                }
            }
        }
        if (partner)
            combined->addDevice(partner, false);
    }
    combined->start();
    m_appliedDeviceIndex = index;
}

void kivHost::refreshAudioDeviceList()
{
    if (!m_deviceManager)
        return;
    const QString bufferText = selectedText(m_audioDeviceBufferSizes);
    const QString rateText = selectedText(m_audioDeviceSampleRates);
    const QStringList names = audioDeviceNames();
    m_appliedDeviceIndex = -1;
    int index = int(names.indexOf(selectedText(m_audioDevices)));
    if (index < 0)
        index = int(names.indexOf(kDefaultDeviceName));
    if (index < 0)
        index = 0;
    m_audioDevices->set(State::fromQStringListWithIndex(names, index, 0, 0), true);
    if (m_appliedDeviceIndex == -1)
        updateAudioDeviceChanged(false);
    selectText(m_audioDeviceSampleRates, rateText);
    selectText(m_audioDeviceBufferSizes, bufferText);
}

// AUDIO THREAD (output)
void kivHost::outputDeadlineMissed()
{
    ClientCall call(m_clientCalls);
    if (kivClient* client = m_client.load())
        client->outputDeadlineMissed();
}

// AUDIO THREAD
void kivHost::processAudio(void* context, int32_t nIn, float** inputs, int32_t nOut, float** outputs, int32_t frames)
{
    for (int32_t ch = 0; ch < nOut && outputs; ++ch)
        std::fill_n(outputs[ch], frames, 0.0f);
    ClientCall call(m_clientCalls);
    kivClient* client = m_client.load();
    if (!client)
        return;
    // The input thread only feeds the client; time stamps, the client's rate
    // and the load belong to the output thread.
    const bool outputSide = outputs != nullptr;
    const int64_t start = monotonicRawNs();
    if (outputSide) {
        m_blockTimestamp.store(start, std::memory_order_relaxed);
        if (kivCombinedDevice* combined = currentAudioDevice()) {
            const uint32_t rate = combined->getSampleRate();
            if (rate != m_clientSampleRate.load(std::memory_order_relaxed) && client->setSampleRate(rate))
                m_clientSampleRate.store(rate, std::memory_order_relaxed);
        }
    }
    if (frames <= m_maxBlockFrames) {
        client->processAudio(context, nIn, inputs, nOut, outputs, frames);
    } else {
        SplitPointers& split = outputSide ? m_outputSplit : m_inputSplit;
        // Channel counts beyond the arrays made up front are not split.
        if (nIn > int32_t(split.in.size()) || nOut > int32_t(split.out.size()))
            return;
        float** in = inputs ? split.in.data() : nullptr;
        float** out = outputs ? split.out.data() : nullptr;
        for (int32_t ch = 0; inputs && ch < nIn; ++ch)
            in[ch] = inputs[ch];
        for (int32_t ch = 0; outputs && ch < nOut; ++ch)
            out[ch] = outputs[ch];
        const uint32_t rate = m_clientSampleRate.load(std::memory_order_relaxed);
        auto advance = [&](int32_t n) {
            // Without an accepted rate there is no time per frame to add.
            if (outputSide && rate > 0)
                m_blockTimestamp.store(m_blockTimestamp.load(std::memory_order_relaxed)
                                           + int64_t(double(n) * double(kNanosPerSecond) / double(rate)),
                                       std::memory_order_relaxed);
        };
        int32_t remaining = frames;
        while (m_maxBlockFrames < remaining) {
            client->processAudio(context, nIn, in, nOut, out, m_maxBlockFrames);
            for (int32_t ch = 0; in && ch < nIn; ++ch)
                in[ch] += m_maxBlockFrames;
            for (int32_t ch = 0; out && ch < nOut; ++ch)
                out[ch] += m_maxBlockFrames;
            advance(m_maxBlockFrames);
            remaining -= m_maxBlockFrames;
        }
        client->processAudio(context, nIn, in, nOut, out, remaining);
        advance(remaining);
    }
    if (outputSide)
        measureLoad(frames, start);
}

// AUDIO THREAD (output)
void kivHost::measureLoad(int32_t frames, int64_t startNs)
{
    if (frames <= 0)
        return;
    const float nowBlockMs = float(frames) / kLoadReferenceRate * 1000.0f;
    if (m_blockMs != nowBlockMs) {
        m_blockMs = nowBlockMs;
        m_loadSumMs = 0.0f;
        m_loadCount = 0;
    }
    if (m_loadCount < int32_t(kLoadReferenceRate) / frames) {
        m_loadSumMs += float(double(monotonicRawNs() - startNs) / 1e6);
        ++m_loadCount;
    } else {
        if (m_loadCount > 0)
            m_threadLoad.store(m_loadSumMs / float(m_loadCount) / m_blockMs, std::memory_order_relaxed);
        m_loadSumMs = 0.0f;
        m_loadCount = 0;
    }
}

void kivHost::writeConfiguration()
{
    if (!m_initialized)
        return;
    const QString folder = QString::fromStdString(m_paths[kUserDataDir]);
    if (folder.isEmpty() || !QDir(folder).exists()) {
        qWarning() << "kivHost ( Line:" << 75 << "):" << "Couldn't save configuration, folder" << folder << "does not exist!";
        return;
    }
    std::vector<DeviceConfigurationFile::Entry> entries;
    for (const std::string& key : m_savedKeys) {
        kiv::refptr<Property> p = property(key);
        if (!p)
            continue;
        if (auto list = p->getTranslator<StringListTranslator>())
            entries.push_back({QString::fromStdString(key), kStringListType, list->string()});
        else if (auto text = p->getTranslator<StringTranslator>())
            entries.push_back({QString::fromStdString(key), kStringType, text->string()});
    }
    DeviceConfigurationFile::write(QDir(folder).absoluteFilePath(DeviceConfigurationFile::kFileName), m_stateVersion, entries);
}
