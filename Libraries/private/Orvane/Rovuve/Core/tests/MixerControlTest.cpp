// The mixer's state-map controls over a real graph: the nodes a product
// configuration builds, and what their properties change in the gains.
#include "Rovuve/Core/MixerControl.h"

#include "Rovuve/Core/tests/CoreTestSupport.h"

#include "Rovuve/Audio/Dsp/ChannelPad.h"
#include "Rovuve/Audio/Dsp/SideChain.h"
#include "Rovuve/Controls/EqualizerControl.h"
#include "Rovuve/Core/ChannelControls.h"
#include "Rovuve/Core/ControlHelpers.h"
#include "Rovuve/Core/CueChannelControls.h"
#include "Rovuve/Core/MixerChannelControl.h"
#include "Rovuve/Core/SilenceControl.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <gtest/gtest.h>

namespace {

using ChannelBuffer = coretest::StereoBuffer;
using coretest::ToneSource;

struct MixerControlFixture : ::testing::Test
{
    kiv::refptr<StateMap> map;
    kiv::refptr<StateNode> engine;
    kiv::refptr<MixerControl> control;

    void build(int decks, bool internal, std::map<std::string, std::string> extra = {})
    {
        auto config = coretest::consoleConfiguration(decks, internal);
        for (const auto& [k, v] : extra)
            config[k] = v;
        map = coretest::makeMap(config);
        map->getProperty("/Client/Preferences/CueSolo")->set(State::makeTwoStateWithValue(0, 0, "Off", "On", 0), true);
        engine = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
        control = kiv::makeRef<MixerControl>(engine.get(), map);
        engine->addChild(control.get());
        control->mixer()->setSampleRate(44100.0f);
    }
    void setInt(const std::string& path, int v)
    {
        map->getProperty(path)->getTranslator<IntegerTranslator>()->setUnnormalized(v);
    }
    void setOn(const std::string& path, bool on)
    {
        auto t = map->getProperty(path)->getTranslator<TwoStateTranslator>();
        ASSERT_TRUE(t) << path;
        on ? t->sendTrue() : t->sendFalse();
    }
    bool isOn(const std::string& path) { return map->getProperty(path)->getTranslator<TwoStateTranslator>()->state(); }
    MixerChannelControl& channel(unsigned d) { return *control->channelControl(d); }
};

TEST_F(MixerControlFixture, AConsoleConfigurationFillsEveryStripSlot)
{
    build(4, false);
    ASSERT_EQ(control->mixer()->channelCount(), 4u);
    for (unsigned d = 0; d < 4; ++d) {
        MixerChannel& strip = *control->mixer()->channel(d);
        for (int slot : {MixerChannelControl::TrimSlot, MixerChannelControl::EqualizerSlot,
                         MixerChannelControl::CueSendSlot, MixerChannelControl::MeterSlot,
                         MixerChannelControl::VolumeSlot, MixerChannelControl::TapSlot,
                         MixerChannelControl::CrossfaderSlot})
            EXPECT_TRUE(strip.elementAt(slot)) << "deck " << d << " slot " << slot;
        EXPECT_FALSE(strip.elementAt(MixerChannelControl::SourceSlot));
    }
    for (const char* path : {"/Rovuve/Mixer/Channel4/Volume/Level", "/Rovuve/Mixer/Channel1/Equalizer/EqHigh",
                             "/Rovuve/Mixer/Channel2/Crossfader/SendRight", "/Rovuve/Mixer/Cue/CueMix/Blend",
                             "/Rovuve/Mixer/Output/Limiter/Threshold", "/Rovuve/Mixer/Output/Volume/Level",
                             "/Rovuve/Mixer/Channel3/Meter/Peak", "/Rovuve/Mixer/InternalMixerMode"})
        EXPECT_NE(map->getProperty(path)->translatorType(), -1) << path;
    // No internal mixing: no headphone node.
    EXPECT_EQ(map->getProperty("/Rovuve/Mixer/HeadphoneChannel/Preview")->translatorType(), -1);
    EXPECT_TRUE(isOn("/Rovuve/Mixer/Channel1/Crossfader/SendLeft"));
    EXPECT_TRUE(isOn("/Rovuve/Mixer/Channel2/Crossfader/SendRight"));
    EXPECT_TRUE(isOn("/Rovuve/Mixer/Channel3/Crossfader/SendLeft"));
    EXPECT_FALSE(isOn("/Rovuve/Mixer/Channel4/Crossfader/SendLeft"));
}

TEST_F(MixerControlFixture, SpeakerZoneAndPadOnlyWhereConfigured)
{
    build(2, false);
    EXPECT_EQ(map->getProperty("/Rovuve/Mixer/Speaker/Knob")->translatorType(), -1);
    EXPECT_EQ(map->getProperty("/Rovuve/Mixer/Zone/Active")->translatorType(), -1);
    build(2, false, {{"HasSpeakers", "true"}, {"ZoneOut", "true"}});
    EXPECT_NE(map->getProperty("/Rovuve/Mixer/Speaker/Knob")->translatorType(), -1);
    EXPECT_NE(map->getProperty("/Rovuve/Mixer/Zone/SendMainMixToZoneOut")->translatorType(), -1);
    build(2, false, {{"Player", "true"}});
    EXPECT_TRUE(control->mixer()->channel(1)->elementAt(MixerChannelControl::PadSlot));
    EXPECT_TRUE(control->mixer()->preview()->elementAt(3));
}

TEST_F(MixerControlFixture, InternalMixerModeSelectsTheRoutine)
{
    build(4, false);
    EXPECT_EQ(control->mixer()->routine(), Mixer::Routine::Default);
    setOn("/Rovuve/Mixer/InternalMixerMode", true);
    EXPECT_EQ(control->mixer()->routine(), Mixer::Routine::InternalThreaded);
    setOn("/Rovuve/Mixer/InternalMixerMode", false);
    EXPECT_EQ(control->mixer()->routine(), Mixer::Routine::ExternalThreaded);
    build(2, true);
    EXPECT_EQ(control->mixer()->headphone()->elementAt(0), control->mixer()->cue());
    EXPECT_EQ(control->mixer()->headphone()->elementAt(1), control->mixer()->preview());
}

TEST_F(MixerControlFixture, VolumeLevelSetsTheFaderGainFromTheCurveTable)
{
    build(2, false);
    VolumeControl& volume = *channel(0).volume();
    // Created at level 102, the fader stays at 127 until the first write.
    EXPECT_EQ(volume.fader()->position, 127);
    struct Case { int level; int position; };
    for (const Case& c : {Case{127, 127}, Case{102, 102}, Case{64, 64}, Case{1, 0}, Case{0, 0}}) {
        setInt("/Rovuve/Mixer/Channel1/Volume/Level", c.level);
        EXPECT_FLOAT_EQ(volume.fader()->gain.target(), djfx::ChannelFaderCurveProvider::curve(64, c.position))
            << c.level;
    }
}

TEST_F(MixerControlFixture, CrossfaderFollowsPositionCurveAndSides)
{
    build(2, false);
    ChannelCrossfader& left = *channel(0).crossfader()->crossfader();
    ChannelCrossfader& right = *channel(1).crossfader()->crossfader();
    struct Case { int position; int curve; };
    for (const Case& c : {Case{0, 64}, Case{127, 64}, Case{32, 0}, Case{100, 127}}) {
        setInt("/Rovuve/Mixer/CrossfaderCurve", c.curve);
        setInt("/Rovuve/Mixer/CrossfaderPosition", c.position);
        EXPECT_FLOAT_EQ(right.gain.target(), djfx::CrossfaderCurveProvider::curve(c.curve, c.position));
        EXPECT_FLOAT_EQ(left.gain.target(), djfx::CrossfaderCurveProvider::curve(c.curve, 127 - c.position));
    }
    setOn("/Rovuve/Mixer/Channel1/Crossfader/SendLeft", false);
    EXPECT_TRUE(left.passesThrough());
    setOn("/Rovuve/Mixer/EnableXfader", false);
    EXPECT_TRUE(left.bypassRequested());
    setOn("/Rovuve/Mixer/EnableXfader", true);
    EXPECT_FALSE(left.bypassRequested());
}

TEST_F(MixerControlFixture, ChannelGainsReachTheMainOutput)
{
    build(2, false);
    auto mixer = control->mixer();
    auto tone = kiv::makeRef<ToneSource>(0.5f);
    channel(0).registerDsp(MixerChannelControl::Track, tone);
    channel(0).setDspType(MixerChannelControl::Track);
    setInt("/Rovuve/Mixer/CrossfaderPosition", 0); // channel 1 is on the left: fully open
    setInt("/Rovuve/Mixer/Channel1/Volume/Level", 127);
    setInt("/Rovuve/Mixer/Output/Volume/Level", 127);
    setOn("/Rovuve/Mixer/Output/Limiter/Activation", false);
    ChannelBuffer main(256);
    StereoPair pair{{main.left.data(), main.right.data()}};
    Mixer::Block b;
    b.main = &pair;
    b.frames = 256;
    auto run = [&] {
        for (int i = 0; i < 40; ++i) { // let every ramp settle
            std::fill(main.left.begin(), main.left.end(), 0.0f);
            mixer->process(b);
        }
        return main.left[255];
    };
    const float open = run();
    EXPECT_NEAR(open, 0.5f * djfx::TrimCurveProvider::table()[64] * 0.19952624f, 2e-3f);
    setInt("/Rovuve/Mixer/Channel1/Volume/Level", 64);
    EXPECT_NEAR(run(), open * djfx::ChannelFaderCurveProvider::curve(64, 64), 2e-3f);
    setInt("/Rovuve/Mixer/CrossfaderPosition", 127);
    EXPECT_NEAR(run(), open * djfx::ChannelFaderCurveProvider::curve(64, 64) *
                           djfx::CrossfaderCurveProvider::curve(64, 0), 2e-3f);
    map->getProperty("/Rovuve/Mixer/Channel1/Equalizer/EqLow")->getTranslator<NormalizedFloatTranslator>()->setValue(0.0f, 0, 0);
    map->getProperty("/Rovuve/Mixer/Channel1/Equalizer/EqMid")->getTranslator<NormalizedFloatTranslator>()->setValue(0.0f, 0, 0);
    map->getProperty("/Rovuve/Mixer/Channel1/Equalizer/EqHigh")->getTranslator<NormalizedFloatTranslator>()->setValue(0.0f, 0, 0);
    EXPECT_NEAR(run(), 0.0f, 1e-4f); // every Isolate band killed
}

TEST_F(MixerControlFixture, PflWithCueSoloAndAutomaticPfl)
{
    build(4, false);
    setOn("/Rovuve/Mixer/Channel1/PFL", true);
    setOn("/Rovuve/Mixer/Channel3/PFL", true);
    EXPECT_TRUE(isOn("/Rovuve/Mixer/Channel1/PFL")); // several at once without solo
    EXPECT_TRUE(channel(0).cueSendActive());
    EXPECT_TRUE(isOn("/Rovuve/Mixer/Channel3/PFL"));
    setOn("/Client/Preferences/CueSolo", true);
    EXPECT_TRUE(isOn("/Rovuve/Mixer/CueExclusive"));
    setOn("/Rovuve/Mixer/Channel2/PFL", true);
    for (int k : {1, 3, 4})
        EXPECT_FALSE(isOn("/Rovuve/Mixer/Channel" + std::to_string(k) + "/PFL")) << k;
    setInt("/Rovuve/Mixer/AutoPFLDeckIndex", 2);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(isOn("/Rovuve/Mixer/Channel" + std::to_string(k) + "/PFL"), k == 3) << k;
    setInt("/Rovuve/Mixer/AutoPFLDeckIndex", -1);
    for (int k = 1; k <= 4; ++k)
        EXPECT_FALSE(isOn("/Rovuve/Mixer/Channel" + std::to_string(k) + "/PFL")) << k;
}

TEST_F(MixerControlFixture, DspTypeNeedsARegisteredSourceAndLeavesTheTrackWithAnUnload)
{
    build(2, false);
    auto track = kiv::makeRef<ToneSource>(0.1f);
    auto other = kiv::makeRef<ToneSource>(0.2f);
    auto sampler = kiv::makeRef<ToneSource>(0.3f);
    channel(1).registerDsp(MixerChannelControl::Track, track);
    channel(1).registerDsp(MixerChannelControl::Track, other); // the first registration wins
    std::vector<int> seen;
    channel(1).addTypeObserver([&](int t) { seen.push_back(t); });
    auto unload = map->getProperty("/Rovuve/Deck2/Track/Unload");
    unload->set(State::makeAction("Idle", "Action"), true);
    struct Counter : Property::Observer, kiv::refcounted {
        void stateChanged(Property*) override { ++count; }
        int count = 0;
    };
    auto counter = kiv::makeRef<Counter>();
    unload->addObserver(counter.get());
    channel(1).setDspType(MixerChannelControl::Track); // slot empty: leaves the track first
    EXPECT_EQ(channel(1).channel()->elementAt(0), track);
    EXPECT_GT(counter->count, 0);
    map->getProperty("/Rovuve/Mixer/Channel2/DSPType")->getTranslator<StringListTranslator>()->setIndex(1);
    EXPECT_EQ(map->getProperty("/Rovuve/Mixer/Channel2/DSPType")->getTranslator<StringListTranslator>()->index(), 0);
    channel(1).registerDsp(MixerChannelControl::SuperLooper, sampler);
    map->getProperty("/Rovuve/Mixer/Channel2/DSPType")->getTranslator<StringListTranslator>()->setIndex(1);
    EXPECT_EQ(channel(1).channel()->elementAt(0), sampler);
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
    unload->removeObserver(counter.get());
}

TEST_F(MixerControlFixture, AutoGainPicksTheLargestTrimPositionNotAboveTheTarget)
{
    build(2, false);
    const float* table = djfx::TrimCurveProvider::table();
    for (float gain : {1.0f, 0.5f, 2.0f, 0.01f, 100.0f}) {
        const int p = MixerChannelControl::autoGainPosition(gain);
        const float target = 0.3f / gain / 0.19952624f;
        if (p < 127) {
            EXPECT_GT(table[p + 1], target) << gain;
        }
        if (p > 0) {
            EXPECT_LE(table[p], target) << gain;
        }
    }
    EXPECT_LE(table[MixerChannelControl::autoGainPosition(1.0f)], 1.5036f);
    map->getProperty("/Client/Preferences/AutoGain")->set(State::makeTwoStateWithValue(1, 1, "Off", "On", 0), true);
    channel(0).applyAutoGain(1.0f);
    EXPECT_EQ(channel(0).trim()->knob()->getTranslator<IntegerTranslator>()->getUnnormalizedInt(),
              MixerChannelControl::autoGainPosition(1.0f));
}

TEST_F(MixerControlFixture, RecordingClockShowsTheRecordedFrames)
{
    EXPECT_EQ(MixerControl::recordTimeText(3725.46), "01:02:05");
    EXPECT_EQ(MixerControl::recordTimeDecimals(3725.46), 4);
    build(2, false);
    ChannelRecorder& recorder = *control->mixer()->recorder();
    recorder.setState(ChannelRecorder::Recording);
    ChannelBuffer in(441);
    StereoPair input{{in.left.data(), in.right.data()}};
    for (int i = 0; i < 150; ++i) // 1.5 s
        recorder.process(input, 441);
    control->update();
    auto text = map->getProperty("/Rovuve/Mixer/Recorder/RecordTime")->getTranslator<StringTranslator>();
    EXPECT_EQ(text->text(), "00:00:01");
    EXPECT_EQ(map->getProperty("/Rovuve/Mixer/Recorder/RecordTimeDecimals")->getTranslator<IntegerTranslator>()
                  ->getUnnormalizedInt(), 5);
}

TEST_F(MixerControlFixture, CueMixBlendAndSplit)
{
    build(2, false);
    CueMix& mix = *control->cueControl()->cueMix()->mix();
    auto blend = map->getProperty("/Rovuve/Mixer/Cue/CueMix/Blend")->getTranslator<NormalizedFloatTranslator>();
    blend->setValue(0.5f, 0, 0);
    EXPECT_EQ(mix.directLeft.target, 0.5f);
    EXPECT_EQ(mix.sideRight.target, 0.5f);
    setOn("/Rovuve/Mixer/Cue/CueMix/Split", true);
    EXPECT_EQ(mix.directLeft.target, 0.0f);
    EXPECT_EQ(mix.directRight.target, 1.0f);
    EXPECT_EQ(mix.sideLeft.target, 1.0f);
    blend->setValue(1.0f, 0, 0);
    EXPECT_EQ(mix.sideLeft.target, 0.0f);
}

TEST(SilenceControl, FollowsPlayingDecksAndQuietBlocks)
{
    auto map = coretest::makeMap({{"NumberOfDecks", "2"}});
    auto play = map->getProperty("/Rovuve/Deck2/PlayState");
    play->set(State::makeTwoState("Off", "On", 0), true);
    auto silence = kiv::makeRef<SilenceControl>(map);
    auto silent = [&] { return map->getProperty("/Rovuve/Silent")->getTranslator<TwoStateTranslator>()->state(); };
    EXPECT_TRUE(silent());
    std::vector<float> quiet(64, 0.001f), loud(64, 0.0f);
    loud[63] = -0.0011f;
    struct Step { bool playing; const std::vector<float>* block; bool silent; };
    const Step steps[] = {{false, &quiet, true}, {false, &loud, false}, {true, &quiet, false}, {false, &quiet, true}};
    for (const Step& s : steps) {
        s.playing ? play->getTranslator<TwoStateTranslator>()->sendTrue()
                  : play->getTranslator<TwoStateTranslator>()->sendFalse();
        silence->audioBlock(quiet.data(), s.block->data(), 64);
        silence->publish();
        EXPECT_EQ(silent(), s.silent);
    }
}


// The preview channel's chain by product: the player first, the trim and
// volume of a console, the pad of a player.
TEST(PreviewChannel, ItsChainFollowsTheProduct)
{
    const struct
    {
        const char* name;
        std::map<std::string, std::string> keys;
        bool trim, volume, pad;
    } rows[] = {
        {"player", {{"Player", "true"}}, false, false, true},
        {"console without preview trim", {{"Console", "true"}}, false, true, false},
        {"console with preview trim", {{"Console", "true"}, {"PreviewTrim", "true"}}, true, true, false},
    };
    for (const auto& row : rows) {
        auto config = coretest::consoleConfiguration(2, false);
        for (const auto& [k, v] : row.keys)
            config[k] = v;
        auto map = coretest::makeMap(config);
        map->getProperty("/Client/Preferences/CueSolo")->set(State::makeTwoStateWithValue(0, 0, "Off", "On", 0), true);
        auto engine = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
        auto player = kiv::makeRef<coretest::ToneSource>(0.5f);
        auto control = kiv::makeRef<MixerControl>(engine.get(), map, player);
        engine->addChild(control.get());
        const auto& chain = control->mixer()->preview();
        EXPECT_EQ(chain->elementAt(0).get(), player.get()) << row.name;
        EXPECT_EQ(bool(chain->elementAt(1)), row.trim) << row.name;
        EXPECT_EQ(bool(chain->elementAt(2)), row.volume) << row.name;
        EXPECT_EQ(bool(chain->elementAt(3)), row.pad) << row.name;
        if (row.pad) {
            auto* pad = dynamic_cast<ChannelPad*>(chain->elementAt(3).get());
            ASSERT_TRUE(pad) << row.name;
            EXPECT_NEAR(pad->gain, 0.6309570f, 1e-6f);
            EXPECT_TRUE(pad->isEnabled());
        }
        EXPECT_EQ(map->getProperty("/Rovuve/Mixer/Preview/Volume/Level")->translatorType() != -1, row.volume)
            << row.name;
        EXPECT_EQ(map->getProperty("/Rovuve/Mixer/Preview/Trim/Knob")->translatorType() != -1, row.trim) << row.name;
        if (row.volume) {
            EXPECT_EQ(PropertyValues::integer(map->getProperty("/Rovuve/Mixer/Preview/Volume/Level").get()), 127);
        }
    }
}


// The cue chain's positions by configuration: the cue mix and side chain
// always, the metronome, volume, limiter and meter each in its own place
// when configured; "/Constants/LimiterActive" may switch the limiter off.
TEST(CueChannel, ItsChainFollowsTheConfiguration)
{
    const struct
    {
        const char* name;
        std::map<std::string, std::string> keys;
        const char* limiterActive;
        std::vector<bool> positions;
    } rows[] = {
        {"cue mix only", {}, nullptr, {true, true}},
        {"meter only", {{"Meter", "true"}}, nullptr, {true, true, false, false, false, true}},
        {"everything", {{"Metronome", "true"}, {"CueVolume", "true"}, {"Limiter", "true"}, {"Meter", "true"}},
         nullptr, {true, true, true, true, true, true}},
        {"limiter kept by TRUE", {{"Limiter", "true"}}, "TRUE", {true, true, false, false, true}},
        {"limiter removed by false", {{"Limiter", "true"}, {"Meter", "true"}}, "false",
         {true, true, false, false, false, true}},
        {"limiter removed by 0", {{"Limiter", "true"}, {"Meter", "true"}}, "0", {true, true, false, false, false, true}},
    };
    for (const auto& row : rows) {
        std::map<std::string, std::string> config{{"NumberOfDecks", "2"}, {"CueChannel", "true"}};
        for (const auto& [k, v] : row.keys)
            config[k] = v;
        auto map = coretest::makeMap(config);
        if (row.limiterActive)
            map->getProperty("/Constants/LimiterActive")->set(State::makeStringLiteral(row.limiterActive), true);
        auto engine = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
        auto control = kiv::makeRef<MixerControl>(engine.get(), map);
        engine->addChild(control.get());
        const auto& chain = control->mixer()->cue();
        ASSERT_EQ(chain->elementCount(), int32_t(row.positions.size())) << row.name;
        for (std::size_t i = 0; i < row.positions.size(); ++i)
            EXPECT_EQ(bool(chain->elementAt(int32_t(i))), row.positions[i]) << row.name << " position " << i;
        if (row.keys.count("Metronome")) {
            EXPECT_EQ(StateMap::getPropertyString(map.get(), "/Rovuve/Mixer/Cue/Metronome/Pitch").toString(), "1000.00");
        }
    }
    auto map = coretest::makeMap({{"NumberOfDecks", "2"}});
    auto engine = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
    auto control = kiv::makeRef<MixerControl>(engine.get(), map);
    EXPECT_FALSE(control->cueControl());
    EXPECT_EQ(map->getProperty("/Rovuve/Mixer/Cue/CueMix/Split")->translatorType(), -1);
}

} // namespace
