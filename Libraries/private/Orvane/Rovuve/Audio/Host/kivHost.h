// The device host: the state node "/Host" that owns everything the program
// knows about its audio and MIDI devices. It creates the device manager with
// the hot-plug service, the ALSA and MIDI enumerators and the combined
// device, starts the MIDI inputs (listed in "MidiInDevices"), publishes
// the device choices and audio settings as properties under "/Host/",
// applies their changes to the combined device, runs the engine client from
// the audio threads (processAudio) and keeps the selections in
// "DeviceConfiguration.json".
//
// Threads: construction, initialize, propertyChanged (for changes made on the
// main thread), idle and destruction run on the main thread.
// deviceListChanged runs on the scanning thread and only sets flags that idle
// takes. processAudio runs on the output and input threads: it takes no lock
// and allocates nothing; the client pointer and the load are atomics.
#pragma once

#include "Rovuve/Audio/Host/ALSACombinedDevice.h"
#include "Rovuve/Audio/Host/kivDeviceManager.h"
#include "Rovuve/Audio/Host/kivIdentifiedDevice.h"

#include "Rovuve/StateMap/StateNode.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kivUdev {
class Monitor;
}

// The engine side that the host drives.
class kivClient
{
public:
    virtual ~kivClient() = default;
    virtual void processAudio(void* context, int32_t inputChannels, float** inputs, int32_t outputChannels,
                              float** outputs, int32_t frames) = 0;
    virtual void processMidi(kivDevice* device, int32_t count, const kivMidiMessage* message) = 0;
    virtual bool setSampleRate(uint32_t rate) = 0;
    // AUDIO THREAD (output): the device reports a missed deadline.
    virtual void outputDeadlineMissed() {}
};

class kivHost : public StateNode, public virtual kivDeviceCallback, public kivDeviceListObserver
{
public:
    static constexpr const char* kDefaultDeviceName = "Default Device";
    static constexpr int32_t kMaxBlockFrames = 1024;
    static constexpr int32_t kDefaultBufferSize = 512;
    static constexpr float kLoadReferenceRate = 44100.0f;
    // Channel pointer arrays for split blocks are made this large up front,
    // so that splitting never allocates on an audio thread.
    static constexpr int32_t kPointerCapacity = 32;

    // What the host reaches of the platform; the defaults are the unit's.
    struct Platform {
        std::shared_ptr<kivAlsa::AlsaApi> alsa;   // null: kivAlsa::currentApi()
        bool udev = true;                         // listen to udev for sound cards
        std::chrono::milliseconds watcherPeriod{1000};
        std::chrono::milliseconds inputStartDelay{5000};
        // The MIDI ports, enumerated by the MIDI device layer above this one
        // (the sequencer on the unit); none without it.
        kiv::refptr<kivDeviceEnumerator> midi;
    };

    kivHost(std::map<std::string, std::string> paths, kiv::refptr<StateMap> map);
    ~kivHost() override;

    void initialize(const QString& version);
    void initialize(const QString& version, const Platform& platform);

    virtual kivCombinedDevice* currentAudioDevice() const;
    void deviceListChanged(kivDeviceListObserverEventType type, kivDeviceListObservable* sender) override;
    // AUDIO THREAD
    void processAudio(void* context, int32_t inputChannels, float** inputs, int32_t outputChannels, float** outputs,
                      int32_t frames) override;
    void processMidi(kivDevice* device, int32_t count, const kivMidiMessage* message) override;
    // AUDIO THREAD (output)
    void outputDeadlineMissed() override;
    virtual void refreshAudioDeviceList();
    virtual void refreshMidiInDevices();
    void stateChanged(Property* property) override;
    virtual void propertyChanged(Property* property);

    void updateAudioDeviceChanged(bool force);
    QStringList audioDeviceNames();
    void idle();

    // Returns only once no audio or MIDI thread is inside the previous
    // client any more, so the caller may destroy it. Never from inside a
    // client call.
    void setClient(kivClient* client);
    kivClient* client() const { return m_client.load(); }
    kiv::refptr<kivDeviceManager> deviceManager() const { return m_deviceManager; }
    const std::map<std::string, std::string>& paths() const { return m_paths; }
    int32_t maxBlockFrames() const { return m_maxBlockFrames; }
    int64_t blockTimestamp() const { return m_blockTimestamp.load(std::memory_order_relaxed); }
    float threadLoad() const { return m_threadLoad.load(std::memory_order_relaxed); }
    int32_t appliedDeviceIndex() const { return m_appliedDeviceIndex; }
    kivDeviceIdentifier* identifier() const { return m_identifier.get(); }
    kiv::refptr<Property> property(const std::string& key) const;

private:
    struct SplitPointers {
        std::vector<float*> in, out;
    };
    kiv::refptr<Property> makeProperty(const char* key, const State& initial, int flags, bool restore);
    void restoreSelection(const kiv::refptr<Property>& p, const char* key);
    void applyRestoredAudioSettings();
    uint32_t selectedNumber(const kiv::refptr<Property>& p);
    QString selectedText(const kiv::refptr<Property>& p);
    void selectText(const kiv::refptr<Property>& p, const QString& text);
    void sendTriggerOff(const kiv::refptr<Property>& p);
    bool triggerOn(const kiv::refptr<Property>& p);
    void writeConfiguration();
    void measureLoad(int32_t frames, int64_t startNs);

    kiv::refptr<StateMap> m_stateMap;
    kiv::refptr<kivDeviceManager> m_deviceManager;
    std::atomic<kivClient*> m_client{nullptr};
    // Client calls in progress; counted before the client is read.
    std::atomic<int32_t> m_clientCalls{0};
    std::map<std::string, std::string> m_paths;
    kiv::refptr<Property> m_audioDevices, m_audioInputChannel, m_midiInDevices, m_audioDeviceBufferSizes,
        m_audioDeviceSampleRates, m_audioDeviceUpSampleRates, m_audioDeviceControlPanel, m_restartCurrentAudioDevice,
        m_audioInputWarning, m_audioThreadLoad;
    std::unique_ptr<kivDeviceIdentifier> m_identifier;
    int32_t m_appliedDeviceIndex = -1;
    int32_t m_maxBlockFrames = kMaxBlockFrames;
    SplitPointers m_outputSplit, m_inputSplit;
    std::atomic<float> m_threadLoad{0.0f};
    float m_blockMs = 0.0f;
    float m_loadSumMs = 0.0f;
    int32_t m_loadCount = 0;
    std::atomic<int64_t> m_blockTimestamp{0};
    std::atomic<bool> m_defaultInputPending{false};
    std::atomic<bool> m_defaultOutputPending{false};
    std::atomic<bool> m_deviceListPending{false};
    std::atomic<uint32_t> m_clientSampleRate{0};
    int32_t m_defaultBufferSize = kDefaultBufferSize;
    QString m_stateVersion;
    QJsonObject m_restoreSource;
    std::vector<std::string> m_savedKeys;
    bool m_initialized = false;
    // The MIDI inputs this host started and still holds (the scanning thread).
    std::set<std::string> m_startedMidiInputs;
};
