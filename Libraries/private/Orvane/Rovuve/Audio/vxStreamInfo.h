// Description of the stream a node or plug-in runs in: sample rate, block
// size, channel counts, tempo with the derived beat rates, the running beat
// position with its phase in the bar, a beat cycle and the time signature.
//
// Owner: the mixer, a control, or a chain that needs its own description; not
// reference-counted. Written by its owner (on the audio thread while running)
// and read by the nodes that point to it, field by field, without locks.
// Never allocates after construction.
#pragma once

#include "kivUtils/Node.h"

#include <cstdint>
#include <string>

namespace kiv {

// A component that answers for one interface id. Only ownership and the id
// are kept; the tree operations of kiv::IObject are inert for components.
class CInterfaceComponent : public IObject
{
public:
    ~CInterfaceComponent() override = default;

    virtual void* queryInterface(const int& id) { return id == m_interfaceId ? this : nullptr; }
    virtual void* componentData() { return nullptr; }
    virtual int componentFlags() const { return 0; }
    virtual int componentVersion() const { return 0; }
    virtual void setOwner(void* owner) { m_owner = owner; }
    virtual bool isOwnerless() const { return m_owner == nullptr || m_owner == this; }
    virtual int interfaceId() const { return m_interfaceId; }
    virtual void setInterfaceId(int id) { m_interfaceId = id; }

    INode* getParent() const override { return nullptr; }
    void setParent(INode*) override {}
    std::string getPath() const override { return {}; }
    std::string getName() const override { return {}; }
    void setName(const std::string&) override {}

private:
    void* m_owner = nullptr;
    int m_interfaceId = 0;
};

} // namespace kiv

namespace kivPlugin {

// What plug-ins see of their stream.
class IStreamInfoInterface
{
public:
    virtual ~IStreamInfoInterface() = default;
    virtual bool setTempo(double tempo) = 0;
    virtual void advance(int32_t samples) = 0;
    virtual float getSampleRate() const = 0;
    virtual void setSampleRate(const float& rate) = 0;
    virtual int32_t getBlockSize() const = 0;
    virtual void setBlockSize(const int32_t& frames) = 0;
    virtual int32_t getInputChannelCount() const = 0;
    virtual void setInputChannelCount(const int32_t& count) = 0;
    virtual int32_t getOutputChannelCount() const = 0;
    virtual void setOutputChannelCount(const int32_t& count) = 0;
    virtual double getBeatPosition() const = 0;
    virtual void setBeatPosition(const double& beat) = 0;
    virtual double getCycleStart() const = 0;
    virtual void setCycleStart(const double& beat) = 0;
    virtual double getCycleLength() const = 0;
    virtual void setCycleLength(const double& beats) = 0;
    virtual double getTempo() const = 0;
    virtual double getBeatsPerSample() const = 0;
    virtual void setBeatsPerSample(const double& value) = 0;
    virtual double getSamplesPerBeat() const = 0;
    virtual void setSamplesPerBeat(const double& value) = 0;
    virtual bool isCycleEnabled() const = 0;
    virtual void setCycleEnabled(const bool& enabled) = 0;
    virtual float* getOwnedArrayA() const = 0;
    virtual float* getOwnedArrayB() const = 0;
    virtual bool getAuxiliaryFlag() const = 0;
    virtual void setAuxiliaryFlag(const bool& flag) = 0;
};

} // namespace kivPlugin

class vxStreamInfo : public kiv::CInterfaceComponent, public kivPlugin::IStreamInfoInterface
{
public:
    static constexpr float kDefaultSampleRate = 44100.0f;
    static constexpr int32_t kDefaultBlockSize = 1024;
    static constexpr double kDefaultTempo = 120.0;
    static constexpr double kSecondsPerMinute = 60.0;

    vxStreamInfo() = default;
    vxStreamInfo(const vxStreamInfo&) = delete;
    vxStreamInfo& operator=(const vxStreamInfo&) = delete;
    ~vxStreamInfo() override;

    bool setTempo(double tempo) override;
    void advance(int32_t samples) override;
    float getSampleRate() const override { return m_sampleRate; }
    void setSampleRate(const float& rate) override;
    int32_t getBlockSize() const override { return m_blockSize; }
    void setBlockSize(const int32_t& frames) override { m_blockSize = frames; }
    int32_t getInputChannelCount() const override { return m_inputChannelCount; }
    void setInputChannelCount(const int32_t& count) override { m_inputChannelCount = count; }
    int32_t getOutputChannelCount() const override { return m_outputChannelCount; }
    void setOutputChannelCount(const int32_t& count) override { m_outputChannelCount = count; }
    double getBeatPosition() const override { return m_beatPosition; }
    void setBeatPosition(const double& beat) override;
    double getCycleStart() const override { return m_cycleStart; }
    void setCycleStart(const double& beat) override { m_cycleStart = beat; }
    double getCycleLength() const override { return m_cycleLength; }
    // Throws std::runtime_error("Bad Value!") for 0 or less.
    void setCycleLength(const double& beats) override;
    double getTempo() const override { return m_tempo; }
    double getBeatsPerSample() const override { return m_beatsPerSample; }
    void setBeatsPerSample(const double& value) override { m_beatsPerSample = value; }
    double getSamplesPerBeat() const override { return m_samplesPerBeat; }
    void setSamplesPerBeat(const double& value) override { m_samplesPerBeat = value; }
    bool isCycleEnabled() const override { return m_cycleEnabled; }
    void setCycleEnabled(const bool& enabled) override { m_cycleEnabled = enabled; }
    float* getOwnedArrayA() const override { return m_ownedArrayA; }
    float* getOwnedArrayB() const override { return m_ownedArrayB; }
    bool getAuxiliaryFlag() const override { return m_auxiliaryFlag; }
    void setAuxiliaryFlag(const bool& flag) override { m_auxiliaryFlag = flag; }

    double beatPhase() const { return m_beatPhase; }
    double timeSignatureNumerator() const { return m_timeSignatureNumerator; }
    double timeSignatureDenominator() const { return m_timeSignatureDenominator; }
    void setTimeSignature(double numerator, double denominator);

    // Musical key of the stream; read directly by plug-ins.
    int32_t keyIndex = 0;
    int32_t keyOption = 0;
    double keyRatio = 1.0;

private:
    void updatePhase();

    float m_sampleRate = kDefaultSampleRate;
    int32_t m_blockSize = kDefaultBlockSize;
    int32_t m_inputChannelCount = 2;
    int32_t m_outputChannelCount = 2;
    double m_beatPosition = 0.0;
    double m_cycleStart = 0.0;
    double m_cycleLength = 4.0;
    double m_tempo = kDefaultTempo;
    double m_beatsPerSample = kDefaultTempo / (double(kDefaultSampleRate) * kSecondsPerMinute);
    double m_samplesPerBeat = 1.0 / (kDefaultTempo / (double(kDefaultSampleRate) * kSecondsPerMinute));
    bool m_cycleEnabled = false;
    bool m_auxiliaryFlag = false;
    double m_timeSignatureNumerator = 4.0;
    double m_timeSignatureDenominator = 4.0;
    float* m_ownedArrayA = nullptr;
    float* m_ownedArrayB = nullptr;
    double m_beatPhase = 0.0;
};
