#include "Rovuve/Core/OrvaneEngine.h"

#include "Rovuve/Core/ControlHelpers.h"
#include "Rovuve/Core/EngineConfiguration.h"
#include "Rovuve/Core/MasterControl.h"
#include "Rovuve/Core/Mixer.h"
#include "Rovuve/Core/MixerControl.h"
#include "Rovuve/Core/SilenceControl.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateSharing/StateFiles.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QDir>
#include <QLoggingCategory>

#include <algorithm>
#include <thread>

namespace {

constexpr unsigned kFormatBlockFrames = 512;
Q_LOGGING_CATEGORY(lcEngine, "orvane.engine")

} // namespace

OrvaneEngine::OrvaneEngine(kiv::refptr<StateMap> map, kiv::refptr<OrvaneTimer> timer)
    : RefcountedStateNode(nullptr, "Rovuve", map), OrvaneTimer::TimeReceiver(timer.get()), m_timer(std::move(timer))
{
    m_deckCount = EngineConfiguration::numberOfDecks(map.get());
    m_initialized = createProperty("OrvaneInitialized", State::makeTwoState("No", "Yes", 0), 0);
    m_saveState = createProperty("SaveState", State::makeAction("Idle", "Action"), Observe);
    m_midiPanic = createProperty("MidiPanic", State::makeTwoState("No", "Yes", 0), 0);
    m_configuration = createProperty("Configuration", State::makeString(), 0);
    ControlHelpers::setText(m_configuration.get(), EngineConfiguration::text(map.get(), "Name"));
    m_idleTimer.setInterval(kIdleIntervalMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &OrvaneEngine::idleSlot);
}

OrvaneEngine::~OrvaneEngine()
{
    QMutexLocker lock(&m_mutex);
    m_idleTimer.stop();
    disconnect(&m_idleTimer, nullptr, this, nullptr);
    lock.unlock();
    if (m_timer)
        m_timer->removeReceiver(this);
    m_masterControl.reset();
    m_mixerControl.reset();
    m_mixer.reset();
    m_silenceControl.reset();
}

void OrvaneEngine::initialize()
{
    kiv::refptr<StateMap> map = stateMap();
    m_timer->initialize(this);
    m_timer->addReceiver(this);
    if (EngineConfiguration::flag(map.get(), "HasMixer") || m_deckCount > 0) {
        m_mixerControl = kiv::makeRef<MixerControl>(this, map);
        addChild(m_mixerControl.get());
        m_mixer = m_mixerControl->mixer();
        m_mixer->setSampleRate(float(m_sampleRate.load()));
        // The mode as configured or restored selects the routine from the
        // start, so a four-deck console renders on its channel workers.
        m_mixer->setRoutine(Mixer::routineFor(
            ControlHelpers::twoState(map->getProperty("/Rovuve/Mixer/InternalMixerMode").get()), m_deckCount));
    }
    m_masterControl = kiv::makeRef<MasterControl>(this, map, this, m_timer.get());
    addChild(m_masterControl.get());
    m_idleTimer.start();
    m_silenceControl = kiv::makeRef<SilenceControl>(map);
    m_timer->setRunTasksEnabled(true);
    m_running = true;
    ControlHelpers::setTwoState(m_initialized.get(), true);
}

void OrvaneEngine::setAudioFormat(unsigned sampleRate, unsigned blockFrames)
{
    if (double(sampleRate) == m_sampleRate.load() && m_maxBlockFrames.load() >= blockFrames)
        return;
    m_sampleRate.store(double(sampleRate));
    m_maxBlockFrames.store(kFormatBlockFrames);
    if (m_mixer)
        m_mixer->setSampleRate(float(sampleRate));
}

void OrvaneEngine::idle()
{
    // A rate the audio thread accepted is applied here, where describing the
    // chains may allocate.
    if (const uint32_t rate = m_pendingRate.exchange(0))
        setAudioFormat(rate, m_maxBlockFrames.load());
    m_timer->publishFlashStates();
    if (!m_running)
        return;
    m_timer->setIdleThread(std::this_thread::get_id());
    if (m_mixerControl)
        m_mixerControl->update();
    stateMap()->processDeferredNotifications();
    if (m_masterControl)
        m_masterControl->publishPendingMasterTempo();
    m_timer->deliver();
    if (m_silenceControl)
        m_silenceControl->publish();
}

void OrvaneEngine::stateChanged(Property* property)
{
    if (property == m_saveState.get() && ControlHelpers::twoState(property))
        saveState();
}

bool OrvaneEngine::saveState()
{
    const QVariant folder = StateMap::getPropertyString(stateMap().get(), "/Client/Locations/StatePath");
    if (!folder.isValid() || folder.toString().isEmpty()) {
        qCWarning(lcEngine) << "No state location: the engine state is not written";
        return false;
    }
    StateSerializer serializer(stateMap());
    const QString file = QDir(folder.toString()).filePath(QString::fromLatin1(kStateFileName));
    return serializer.writeFile(file, {QString::fromStdString(getPath() + "/")}, QCoreApplication::applicationVersion());
}

void OrvaneEngine::idleAndProcessEvents()
{
    idle();
    QCoreApplication::processEvents();
}

kiv::refptr<RefcountedStateNode> OrvaneEngine::makeChildStateNode(StateNode* parent, const std::string& name,
                                                                  kiv::refptr<StateMap> map)
{
    auto node = kiv::makeRef<RefcountedStateNode>(parent, name, std::move(map));
    if (parent)
        parent->addChild(node.get());
    return node;
}

void OrvaneEngine::timeUpdated(OrvaneTimer*, double, double delta)
{
    m_smoothedDelta = 0.6 * m_smoothedDelta + 0.4 * delta;
    ControlHelpers::setTwoState(m_midiPanic.get(), m_panicThreshold <= m_smoothedDelta);
}

// AUDIO THREAD
bool OrvaneEngine::setSampleRate(uint32_t rate)
{
    if (rate == 0)
        return false;
    m_pendingRate.store(rate);
    return true;
}

void OrvaneEngine::deviceListChanged(kivDeviceListObserverEventType type, kivDeviceListObservable*)
{
    constexpr int kDeviceListReplaced = 6;
    if (int(type) != kDeviceListReplaced)
        return;
    // The job holds the engine, so a late run never meets a destroyed one.
    kiv::refptr<OrvaneEngine> self(this);
    QThreadPool::globalInstance()->start([self] {
        QMutexLocker lock(&self->m_mutex);
        while (self->m_deviceChangePending.load() >= 1)
            self->m_deviceChangePending.store(0);
    });
    m_deviceChangePending.store(1);
}

// AUDIO THREAD
void OrvaneEngine::processMidi(kivDevice*, int32_t, const kivMidiMessage*) {}

// AUDIO THREAD
void OrvaneEngine::processAudio(void*, int32_t, float**, int32_t outputChannels, float** outputs, int32_t frames)
{
    // The input side has its own call; the engine's routines take no card input.
    if (!outputs || outputChannels <= 0 || frames <= 0)
        return;
    if (unsigned(frames) > m_maxBlockFrames.load(std::memory_order_relaxed))
        m_maxBlockFrames.store(unsigned(frames), std::memory_order_relaxed);
    if (m_mixer) {
        float* left = outputs[0];
        float* right = outputChannels > 1 ? outputs[1] : outputs[0];
        const StereoPair mainPair{{left, right}};
        const StereoPair headphonePair =
            outputChannels >= 4 ? StereoPair{{outputs[2], outputs[3]}} : StereoPair{};
        StereoPair deckPairs[Mixer::kMaxDecks];
        for (unsigned d = 0; d < m_mixer->channelCount(); ++d) {
            if (int32_t(2 * d + 1) < outputChannels)
                deckPairs[d] = StereoPair{{outputs[2 * d], outputs[2 * d + 1]}};
        }
        Mixer::Block block;
        block.main = &mainPair;
        block.outputPairs = deckPairs;
        block.headphone = &headphonePair;
        block.frames = frames;
        m_mixer->process(block);
        if (m_silenceControl)
            m_silenceControl->audioBlock(left, right, frames);
    }
    m_timer->audioBlockDone(frames, m_sampleRate.load(std::memory_order_relaxed));
}
