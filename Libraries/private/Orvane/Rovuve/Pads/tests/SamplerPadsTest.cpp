// The sampler and drum decks' pad operations, against a plug-in that records
// what it is told and answers what a test sets.
#include "Rovuve/Pads/SamplerPads.h"
#include "Rovuve/Pads/tests/PadsTestSupport.h"
#include "Rovuve/Translators/PropertyValues.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

class FakePlugin final : public PadPluginInstance
{
public:
    void setParameter(int32_t index, float value) override
    {
        writes.push_back("p" + std::to_string(index) + "=" + std::to_string(value));
        parameters[index] = value;
    }
    float getParameter(int32_t index) override
    {
        const auto it = parameters.find(index);
        return it == parameters.end() ? 0.0f : it->second;
    }
    void setChunk(int32_t id, const char* data, int32_t size) override
    {
        writes.push_back("c" + std::to_string(id) + (data == nullptr && size == 0 ? "=empty" : "=data"));
    }
    const char* getChunk(int32_t id, int32_t* size) override
    {
        const auto it = chunks.find(id);
        if (it == chunks.end()) {
            *size = 0;
            return nullptr;
        }
        *size = int32_t(it->second.size());
        return it->second.data();
    }

    std::vector<std::string> writes;
    std::map<int32_t, float> parameters;
    std::map<int32_t, std::string> chunks;
};

std::string param(int index, float value)
{
    return "p" + std::to_string(index) + "=" + std::to_string(value);
}

struct SamplerRig
{
    SamplerRig()
    {
        sampler->setInstance(plugin);
    }
    kiv::refptr<StateMap> map = padstest::makeMap({});
    kiv::refptr<StateNode> rovuve = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
    kiv::refptr<StateNode> deck = kiv::makeRef<StateNode>(rovuve.get(), "Deck1", map);
    kiv::refptr<DJSamplerControl> sampler = kiv::makeRef<DJSamplerControl>(deck.get(), map);
    std::shared_ptr<FakePlugin> plugin = std::make_shared<FakePlugin>();
    kiv::refptr<TwoStateTranslator> led(int pad)
    {
        return map->getProperty("/Rovuve/Deck1/Sampler/Pad" + std::to_string(pad + 1) + "/PlayState")
            ->getTranslator<TwoStateTranslator>();
    }
    bool on(const std::string& name)
    {
        return PropertyValues::twoState(map->getProperty("/Rovuve/Deck1/Sampler/" + name).get());
    }
    void set(const std::string& name, bool value)
    {
        PropertyValues::setTwoState(map->getProperty("/Rovuve/Deck1/Sampler/" + name).get(), value);
    }
};

TEST(SamplerPads, HoldGateAndTriggerModeWriteThePadsParameters)
{
    struct Case
    {
        const char* name;
        int pad;
        std::function<void(SamplerPadControl&)> act;
        std::vector<std::string> writes;
        bool velocitySensitive; // afterwards, from on
    };
    const auto hold = [](bool on, int level, bool useLevel) {
        return [=](SamplerPadControl& p) { p.setPadHold(on, level, useLevel); };
    };
    const auto gate = [](bool on, int velocity, bool exclusive) {
        return [=](SamplerPadControl& p) {
            p.setExclusiveColumn(exclusive);
            p.setPadGate(on, velocity);
        };
    };
    const auto mode = [](bool a, bool b) { return [=](SamplerPadControl& p) { p.setTriggerMode(a, b); }; };
    const Case cases[] = {
        {"hold at level 2 clamps", 3, hold(true, 2, true), {param(110, 1.0f), param(206, 1.0f)}, true},
        {"hold at level 0", 3, hold(true, 0, true), {param(110, 1.0f), param(206, float(1.0 / 3.0 + 0.01))}, true},
        {"hold without level", 3, hold(true, 1, false), {param(110, 1.0f), param(206, 0.0f)}, true},
        {"hold off", 3, hold(false, 2, true), {param(110, 0.0f), param(206, 0.0f)}, true},
        {"gate on", 5, gate(true, 127, false), {param(32, 1.0f)}, true},
        {"gate on, half velocity", 0, gate(true, 64, false), {param(27, 64.0f / 127.0f)}, true},
        {"gate off", 5, gate(false, 127, false), {param(32, 0.0f)}, true},
        {"exclusive column: the other rows' pads stop", 5, gate(true, 127, true),
         {param(32, 1.0f), "c429=empty", "c437=empty", "c441=empty"}, true},
        {"exclusive column, last row", 15, gate(true, 127, true),
         {param(42, 1.0f), "c431=empty", "c435=empty", "c439=empty"}, true},
        {"exclusive column, release", 5, gate(false, 100, true), {param(32, 0.0f)}, true},
        {"mode a", 2, mode(true, false), {param(173, 1.0f), param(189, 0.5f)}, false},
        {"mode a and b", 2, mode(true, true), {param(173, 0.0f), param(189, 0.0f)}, false},
        {"mode neither", 2, mode(false, false), {param(173, 1.0f), param(189, 1.0f)}, true},
        {"mode b", 2, mode(false, true), {param(173, 1.0f), param(189, 0.0f)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SamplerRig rig;
        SamplerPadControl& pad = *rig.sampler->pad(c.pad);
        PropertyValues::setTwoState(pad.velocitySensitive().get(), true);
        c.act(pad);
        EXPECT_EQ(rig.plugin->writes, c.writes);
        EXPECT_EQ(PropertyValues::twoState(pad.velocitySensitive().get()), c.velocitySensitive);
    }

    SamplerRig rig;
    rig.sampler->pad(4)->setInstance(nullptr);
    rig.sampler->pad(4)->setPadGate(true, 127);
    EXPECT_TRUE(rig.plugin->writes.empty()) << "a pad without its plug-in writes nothing";
}

TEST(SamplerPads, ThePadLightFollowsThePluginsState)
{
    struct Case
    {
        const char* name;
        bool running;
        float playingLevel;
        std::optional<std::string> status; // the pad's status block
        bool looping;
        bool ledBefore, flashBefore;
        bool ledAfter, flashAfter;
    };
    const std::string on(1, '\1');
    const std::string off(1, '\0');
    const Case cases[] = {
        {"running, playing", true, 1.0f, off, false, false, false, true, false},
        {"running, waiting to play: lit and flashing", true, 0.0f, on, false, false, false, true, true},
        {"running, silent", true, 0.0f, off, false, true, true, false, false},
        {"running, no status block", true, 0.0f, std::nullopt, false, true, false, false, false},
        {"running, a longer block is no status", true, 0.0f, std::string("\1\1"), false, true, true, false, false},
        {"stopped, looping pad", false, 1.0f, off, true, false, false, true, true},
        {"stopped, status on", false, 0.0f, on, false, false, false, true, true},
        {"stopped, status off", false, 1.0f, off, false, true, true, false, false},
        {"stopped, lit but not flashing goes out", false, 0.0f, std::nullopt, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SamplerRig rig;
        const int p = 6;
        rig.plugin->parameters[SamplerParameters::kRunning] = c.running ? 1.0f : 0.0f;
        rig.plugin->parameters[SamplerParameters::kPlayingLevel + p] = c.playingLevel;
        if (c.status)
            rig.plugin->chunks[SamplerParameters::kPadStatus + p] = *c.status;
        SamplerPadControl& pad = *rig.sampler->pad(p);
        pad.setLooping(c.looping);
        const auto led = rig.led(p);
        led->setIndex(c.ledBefore ? 1 : 0);
        led->setFlashing(c.flashBefore);
        pad.updatePadLed();
        EXPECT_EQ(led->state(), c.ledAfter);
        EXPECT_EQ(led->flashing(), c.flashAfter);
    }
}

TEST(SamplerPads, TheDeckKnowsItsFilledPadsAndRefreshesLoopsAndRows)
{
    SamplerRig rig;
    EXPECT_TRUE(rig.sampler->isOnlyFilledPad(3)) << "no pad filled";
    rig.sampler->pad(3)->setFilled(true);
    EXPECT_TRUE(rig.sampler->isOnlyFilledPad(3)) << "the pad itself, alone";
    EXPECT_FALSE(rig.sampler->isOnlyFilledPad(9));
    rig.sampler->pad(12)->setFilled(true);
    EXPECT_FALSE(rig.sampler->isOnlyFilledPad(3));

    // Pads 3 and 12 hold samples; 3 loops while pressed, 12 is pressed
    // without looping, 7 reports a loop but holds no sample.
    using namespace SamplerParameters;
    for (int p : {3, 7, 12})
        rig.plugin->parameters[kGate + p] = 1.0f;
    for (int p : {3, 7})
        rig.plugin->parameters[kLoopState + p] = 0.5f;
    rig.sampler->pad(7)->setLooping(true);
    for (int k = 1; k <= 4; ++k) {
        rig.set("Row" + std::to_string(k) + "PlayState", true);
        rig.set("Row" + std::to_string(k) + "Play", true);
    }
    rig.sampler->refreshPads();
    EXPECT_TRUE(rig.sampler->pad(3)->looping());
    EXPECT_FALSE(rig.sampler->pad(7)->looping()) << "an empty pad never loops";
    EXPECT_FALSE(rig.sampler->pad(12)->looping());
    std::vector<std::string> emptied;
    for (int i = 0; i < DJSamplerControl::kPadCount; ++i)
        emptied.push_back("c" + std::to_string(kPadData + i) + "=empty");
    EXPECT_EQ(rig.plugin->writes, emptied);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_FALSE(rig.on("Row" + std::to_string(k) + "Play")) << k;
        EXPECT_FALSE(rig.on("Row" + std::to_string(k) + "PlayState")) << k;
    }

    // A row's light stays while one of its pads is pressed.
    for (int k = 1; k <= 4; ++k)
        rig.set("Row" + std::to_string(k) + "PlayState", true);
    rig.sampler->updateBankLeds();
    const bool lit[] = {true, true, false, true}; // pads 3, 7 and 12 pressed
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(rig.on("Row" + std::to_string(k + 1) + "PlayState"), lit[k]) << "row " << k + 1;
}

TEST(SamplerPads, ThePatternDeckIsStoppedOrLockedUnlessItPlaysAndMayBeEdited)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> play;
        bool editWhilePlaying;
        bool expected;
    };
    const Case cases[] = {
        {"no play block", std::nullopt, true, true},
        {"stopped", std::string(1, '\0'), true, true},
        {"playing, locked", std::string(1, '\1'), false, true},
        {"playing, editable", std::string(1, '\1'), true, false},
        {"a block of two bytes is no play byte", std::string("\1\1"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SamplerRig rig;
        const kiv::refptr<BPCControl> bpc = kiv::makeRef<BPCControl>(rig.deck.get(), rig.map);
        EXPECT_EQ(bpc->getPath(), "/Rovuve/Deck1/BPC");
        EXPECT_TRUE(bpc->isStoppedOrLocked()) << "without its plug-in";
        bpc->setInstance(rig.plugin);
        if (c.play)
            rig.plugin->chunks[0x706C6179] = *c.play;
        bpc->setEditWhilePlaying(c.editWhilePlaying);
        EXPECT_EQ(bpc->isStoppedOrLocked(), c.expected);
    }
}

} // namespace
