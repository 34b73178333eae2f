#include "Rovuve/Sync/tests/SyncTestSupport.h"

#include "kivUtils/testing/WaitFor.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace synctest;

namespace {

QString text(const kiv::refptr<Property>& property)
{
    const auto t = property ? property->getTranslator<ExternalControllerTranslator>() : nullptr;
    return t ? t->string() : QString("<none>");
}

const QStringList kRanges = {"4", "8", "10", "20", "50", "100"};

QString rangeText(SpeedSliderControl& slider)
{
    return kRanges.value(slider.rangeIndex());
}

struct SliderCase
{
    const char* name;
    bool playerOrConsole;
    int range; // index of the selected range before the step
    double baseTempo;
    std::function<void(SpeedSliderControl&)> step;
    double speed;
    const char* speedState;
    const char* currentBpm;
    const char* mixerBpm;
    const char* rangeAfter;
    double position;
};

void moveSlider(SpeedSliderControl& s, float position)
{
    SyncProperties::setNormalized(s.speedProperty().get(), position);
}

const SliderCase kSliderCases[] = {
    {"range 8 at the top", false, 1, 120.0, [](SpeedSliderControl& s) { moveSlider(s, 1.0f); }, 1.08, "+8.0",
     "129.60", "129.60", "8", 1.0},
    {"range 8 at the top on a player", true, 1, 120.0, [](SpeedSliderControl& s) { moveSlider(s, 1.0f); }, 1.08,
     "+8.00%", "129.6", "129.6", "8", 1.0},
    {"range 8 at the bottom", false, 1, 120.0, [](SpeedSliderControl& s) { moveSlider(s, 0.0f); }, 0.92, "-8.0",
     "110.40", "110.40", "8", 0.0},
    {"range 8 back at the centre", false, 1, 120.0,
     [](SpeedSliderControl& s) {
         moveSlider(s, 0.75f);
         moveSlider(s, 0.5f);
     },
     1.0, "+0.0", "120.00", "120.00", "8", 0.5},
    {"range 100 at three quarters", false, 5, 100.0, [](SpeedSliderControl& s) { moveSlider(s, 0.75f); }, 1.5,
     "+50.0", "150.00", "150.00", "100", 0.75},
    {"a tempo outside the range widens it to the first that holds it", false, 1, 120.0,
     [](SpeedSliderControl& s) { s.setTempo(1.3 * 120.0); }, 1.3, "+30.0", "156.00", "156.00", "50", 0.8},
    {"a tempo inside the range keeps it", false, 1, 120.0, [](SpeedSliderControl& s) { s.setTempo(1.04 * 120.0); },
     1.04, "+4.0", "124.80", "124.80", "8", 0.75},
    {"half speed needs the widest but one", false, 0, 120.0, [](SpeedSliderControl& s) { s.setTempo(60.0); }, 0.5,
     "-50.0", "60.00", "60.00", "50", 0.0},
    {"a slow tempo shows doubled on the mixer", false, 5, 174.0, [](SpeedSliderControl& s) { s.setTempo(52.2); }, 0.3,
     "-70.0", "52.20", "104.40", "100", 0.15},
    {"a fast tempo shows halved on the mixer", false, 5, 160.0, [](SpeedSliderControl& s) { s.setTempo(320.0); }, 2.0,
     "+100.0", "320.00", "160.00", "100", 1.0},
    {"a new track tempo keeps the speed", false, 1, 120.0,
     [](SpeedSliderControl& s) {
         moveSlider(s, 1.0f);
         s.setSliderValue(25.0 / 1.08);
     },
     1.08, "+8.0", "25.00", "100.00", "8", 1.0},
    {"a tempo fuzzy-equal to the current one changes nothing", false, 1, 120.0,
     [](SpeedSliderControl& s) { s.setTempo(120.0 * (1.0 + 1e-6)); }, 1.0, "+0.0", "120.00", "120.00", "8", 0.5},
};

} // namespace

TEST(SpeedSliderControl, RangesPositionsAndTempoTexts)
{
    for (const SliderCase& c : kSliderCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> configuration;
        if (c.playerOrConsole)
            configuration.push_back({"Player", "true"});
        Unit unit(1, configuration);
        FakeDeck& deck = *unit.decks[0];
        SpeedSliderControl& slider = *deck.slider;
        slider.setRangeIndex(c.range);
        slider.setSliderValue(c.baseTempo);

        c.step(slider);

        EXPECT_NEAR(slider.speed(), c.speed, 1e-6);
        EXPECT_EQ(text(slider.speedStateProperty()), c.speedState);
        EXPECT_EQ(text(slider.currentBpmProperty()), c.currentBpm);
        EXPECT_EQ(text(slider.currentMixerBpmProperty()), c.mixerBpm);
        EXPECT_EQ(rangeText(slider), c.rangeAfter);
        EXPECT_NEAR(SyncProperties::normalized(slider.speedProperty().get()), c.position, 1e-6);
        EXPECT_EQ(SyncProperties::twoState(slider.speedNeutralProperty().get()),
                  c.position > 0.499 && c.position < 0.501);
    }
}

TEST(SpeedSliderControl, ATrackDeckHearsEveryNewTempoOnlyWithATrackLoaded)
{
    Unit unit(1);
    FakeDeck& deck = *unit.decks[0];
    SpeedSliderControl& slider = *deck.slider;

    moveSlider(slider, 1.0f);
    ASSERT_EQ(deck.appliedTempos.size(), 1u);
    EXPECT_NEAR(deck.appliedTempos.back(), 129.6, 1e-9);

    // Without a track the range still sets the speed and the percentage,
    // but nothing reaches the deck or the sync control.
    deck.loaded = false;
    deck.appliedTempos.clear();
    slider.setRangeIndex(3);
    EXPECT_NEAR(slider.speed(), 1.2, 1e-6);
    EXPECT_EQ(text(slider.speedStateProperty()), "+20.0");
    EXPECT_TRUE(deck.appliedTempos.empty());

    // With a track loaded a new range is published unless centred.
    deck.loaded = true;
    slider.setRangeIndex(4);
    EXPECT_EQ(deck.appliedTempos.size(), 1u);
}

TEST(SpeedSliderControl, APreferredRangeNeverChangesThePlayingSpeed)
{
    struct Case
    {
        const char* name;
        bool playing;
        float position; // in range 8
        const char* rangeAfter;
        double speedAfter;
    };
    const Case cases[] = {
        {"playing at +6 % keeps range 8", true, 0.875f, "8", 1.06},
        {"playing at +3 % moves to range 4 and keeps the speed", true, 0.6875f, "4", 1.03},
        {"stopped at +6 % keeps the slider position and rescales", false, 0.875f, "4", 1.03},
        {"centred takes the new range", false, 0.5f, "4", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unit unit(1);
        FakeDeck& deck = *unit.decks[0];
        deck.playing = c.playing;
        SpeedSliderControl& slider = *deck.slider;
        moveSlider(slider, c.position);
        SyncProperties::setListIndex(unit.property("/Client/Preferences/Profile/Application/DefaultSpeedRange").get(),
                                     0);
        EXPECT_EQ(rangeText(slider), c.rangeAfter);
        EXPECT_NEAR(slider.speed(), c.speedAfter, 1e-6);
    }
}

namespace {

class NeutralWatch : public kiv::refcounted, public Property::Observer
{
public:
    void translatorChanged(Property*, kiv::refptr<Translator>) override {}
    void stateChanged(Property* property) override
    {
        const bool neutral = SyncProperties::twoState(property);
        if (neutral && !clock.isValid())
            clock.start();
        if (!neutral && clock.isValid() && offAfterMs < 0)
            offAfterMs = clock.elapsed();
        states.push_back(neutral);
    }
    QElapsedTimer clock;
    qint64 offAfterMs = -1;
    std::vector<bool> states;
};

} // namespace

TEST(SpeedSliderControl, CrossingTheCentreShowsNeutralForAMoment)
{
    Unit unit(1);
    SpeedSliderControl& slider = *unit.decks[0]->slider;
    moveSlider(slider, 0.49f);
    ASSERT_FALSE(SyncProperties::twoState(slider.speedNeutralProperty().get()));
    const kiv::refptr<NeutralWatch> watch = kiv::makeRef<NeutralWatch>();
    slider.speedNeutralProperty()->addObserver(watch.get());
    watch->states.clear(); // the current state, reported on registration

    moveSlider(slider, 0.51f);
    EXPECT_TRUE(kiv::testing::waitFor([&] { return watch->offAfterMs >= 0; }, 2000));
    slider.speedNeutralProperty()->removeObserver(watch.get());

    EXPECT_EQ(watch->states, (std::vector<bool>{true, false}));
    EXPECT_GE(watch->offAfterMs, SpeedSliderControl::kNeutralBlipMs);
}

TEST(SpeedSliderControl, TheFlashBlinksTwicePerBeat)
{
    struct Case
    {
        double bpm;
        int intervalMs;
    };
    for (const Case c : {Case{120.0, 250}, Case{60.0, 500}, Case{175.0, 171}, Case{10.0, 2000}, Case{0.0, 2000}}) {
        SCOPED_TRACE(c.bpm);
        Unit unit(1);
        SpeedSliderControl& slider = *unit.decks[0]->slider;
        EXPECT_EQ(slider.flashIntervalMs(), 250) << "as created";
        slider.setSliderValue(c.bpm);
        const bool before = SyncProperties::twoState(slider.tempoSyncedFlashProperty().get());
        slider.updateTempoSyncedFlash();
        EXPECT_NE(SyncProperties::twoState(slider.tempoSyncedFlashProperty().get()), before);
        EXPECT_EQ(slider.flashIntervalMs(), c.intervalMs);
    }
}
