// The pad operations of the sampler deck and the drum deck that turn pad
// presses and the plug-in's state into plug-in parameters and pad lights.
// The sampler deck ("/Rovuve/Deck%1/Sampler") holds sixteen pads in a 4 x 4
// grid: pad p sits in row p / 4 and column (bus) p % 4. The plug-in is
// reached by parameter number through PadPluginInstance.
//
// Threads: main thread (pad handlers and the decks' idle updates).
// Owner: the deck slot holds the decks (kiv::refptr); a sampler deck holds its
// pads; every control shares its plug-in instance.
#pragma once

#include "Rovuve/Audio/vx/vxDSP.h"
#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateNode.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// What the pads ask of a sampler or pattern plug-in instance.
class PadPluginInstance
{
public:
    virtual ~PadPluginInstance() = default;
    virtual void setParameter(int32_t index, float value) = 0;
    virtual float getParameter(int32_t index) = 0;
    // An empty block is a null pointer with size 0.
    virtual void setChunk(int32_t id, const char* data, int32_t size) = 0;
    // Null with size 0 when the plug-in has no such block.
    virtual const char* getChunk(int32_t id, int32_t* size) = 0;
};

// A plug-in module running in the engine as the pads' instance.
class DSPPadInstance final : public PadPluginInstance
{
public:
    explicit DSPPadInstance(kivPlugin::IDSPInterface* dsp) : m_dsp(dsp) {}
    void setParameter(int32_t index, float value) override { m_dsp->setParameter(index, value); }
    float getParameter(int32_t index) override { return m_dsp->getParameter(index); }
    void setChunk(int32_t id, const char* data, int32_t size) override { m_dsp->setChunk(id, data, size); }
    const char* getChunk(int32_t id, int32_t* size) override { return m_dsp->getChunk(id, size); }

private:
    kivPlugin::IDSPInterface* m_dsp;
};

namespace SamplerParameters {
constexpr int32_t kRunning = 0;
constexpr int32_t kGate = 27;
constexpr int32_t kLoopState = 91;
constexpr int32_t kHold = 107;
constexpr int32_t kTriggerA = 171;
constexpr int32_t kTriggerB = 187;
constexpr int32_t kLevel = 203;
constexpr int32_t kPlayingLevel = 267;
constexpr int32_t kPadData = 348;
constexpr int32_t kPadStatus = 364;
constexpr int32_t kColumnData = 428;
// The pattern plug-in's play byte: "play" as a 32-bit identifier.
constexpr int32_t kPatternPlay = 0x706C6179;
} // namespace SamplerParameters

class DJSamplerControl;

class SamplerPadControl : public RefcountedStateNode
{
public:
    // Node "Pad%1" (padIndex + 1) under the sampler deck's node.
    SamplerPadControl(StateNode* sampler, kiv::refptr<StateMap> map, int padIndex);
    ~SamplerPadControl() override;

    void setInstance(std::shared_ptr<PadPluginInstance> instance) { m_instance = std::move(instance); }

    int padIndex() const { return m_pad; }
    int row() const { return m_pad / 4; }
    int column() const { return m_pad % 4; }

    // The pad holds its sample (loop playing) and, with useLevel, stretches
    // at the given level (0 to 2).
    void setPadHold(bool on, int level, bool useLevel);
    // A press (velocity 0 to 127) or release. With an exclusive column a
    // press stops the other three pads of its column.
    void setPadGate(bool on, int velocity);
    void setTriggerMode(bool a, bool b);
    // PlayState's light and flashing from the plug-in's state.
    void updatePadLed();

    bool looping() const { return m_looping; }
    void setLooping(bool on) { m_looping = on; }
    bool filled() const { return m_filled; }
    void setFilled(bool on) { m_filled = on; }
    bool exclusiveColumn() const { return m_exclusiveColumn; }
    void setExclusiveColumn(bool on) { m_exclusiveColumn = on; }

    kiv::refptr<Property> playState() const { return m_playState; }
    kiv::refptr<Property> velocitySensitive() const { return m_velocitySensitive; }

private:
    // The pad's status byte; false when the plug-in has none.
    bool statusByte();

    int m_pad;
    std::shared_ptr<PadPluginInstance> m_instance;
    kiv::refptr<Property> m_playState;
    kiv::refptr<Property> m_velocitySensitive;
    bool m_looping = false;
    bool m_filled = false;
    bool m_exclusiveColumn = false;
};

class DJSamplerControl : public RefcountedStateNode
{
public:
    static constexpr int kPadCount = 16;
    static constexpr int kRowCount = 4;

    // Node "Sampler" under the deck slot's node.
    DJSamplerControl(StateNode* deckNode, kiv::refptr<StateMap> map);
    ~DJSamplerControl() override;

    void setInstance(std::shared_ptr<PadPluginInstance> instance);
    kiv::refptr<SamplerPadControl> pad(int index) const { return m_pads.at(std::size_t(index)); }

    // True unless a pad other than the given one holds a sample.
    bool isOnlyFilledPad(int pad) const;
    // A row's light goes out once none of its pads is pressed.
    void updateBankLeds();
    // Takes the pads' looping from the plug-in, clears their pending data
    // and puts the rows' lights and actions out.
    void refreshPads();
    bool refreshing() const { return m_refreshing; }

private:
    std::shared_ptr<PadPluginInstance> m_instance;
    std::array<kiv::refptr<SamplerPadControl>, kPadCount> m_pads;
    std::array<kiv::refptr<Property>, kRowCount> m_bankStates;
    std::array<kiv::refptr<Property>, kRowCount> m_bankActions;
    bool m_refreshing = false;
};

class BPCControl : public RefcountedStateNode
{
public:
    // Node "BPC" under the deck slot's node.
    BPCControl(StateNode* deckNode, kiv::refptr<StateMap> map);
    ~BPCControl() override;

    void setInstance(std::shared_ptr<PadPluginInstance> instance) { m_instance = std::move(instance); }
    // While the pattern plays, edits go through only with this on.
    void setEditWhilePlaying(bool on) { m_editWhilePlaying = on; }
    // True while the pattern is stopped (or its play byte cannot be read),
    // and while it plays without editing allowed.
    bool isStoppedOrLocked();

private:
    std::shared_ptr<PadPluginInstance> m_instance;
    bool m_editWhilePlaying = false;
};
