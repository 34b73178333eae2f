// The hot-cue properties of a deck following the loaded track's cue data.
#include "Rovuve/Transport/QuickCueControl.h"

#include "Rovuve/Transport/tests/PlayCueDeckFixture.h"
#include "Rovuve/Transport/tests/StubTrackData.h"
#include "Rovuve/Translators/StringTranslator.h"

#include <gtest/gtest.h>

namespace playcue_test {

struct CueRig
{
    CueRig()
    {
        rovuve = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
        deckNode = kiv::makeRef<StateNode>(rovuve.get(), "Deck1", map);
        trackNode = kiv::makeRef<StateNode>(deckNode.get(), "Track", map);
        // 120 BPM from frame 0: 22050 frames a beat.
        deck->grid = kiv::makeRef<BeatGrid>(std::vector<BeatAnchor>{{0.0, 0, 1000}, {22050000.0, 1000, 0}},
                                            44100.0, 22050000.0);
        control = kiv::makeRef<QuickCueControl>(trackNode.get(), map, deck);
        deck->queue.addDeferredHandler(this, &CueRig::stretchingStage);
    }
    ~CueRig() { deck->queue.removeDeferredHandler(this, &CueRig::stretchingStage); }
    // The time-stretching stage takes pre-buffer requests in the idle pass.
    void stretchingStage(const TimeStretchingEvents::CreatePreBufferAt& e) { prepared.push_back(e.purpose); }
    bool exists(int n)
    {
        return map->getProperty("/Rovuve/Deck1/Track/QuickCue" + std::to_string(n) + "Exists")
            ->getTranslator<TwoStateTranslator>()
            ->state();
    }
    int position(int n)
    {
        return map->getProperty("/Rovuve/Deck1/Track/QuickCue" + std::to_string(n) + "Position")
            ->getTranslator<IntegerTranslator>()
            ->getUnnormalizedInt();
    }
    QString icon(int n)
    {
        return map->getProperty("/Rovuve/Deck1/Track/QuickCue" + std::to_string(n) + "Icon")
            ->getTranslator<StringTranslator>()
            ->text();
    }

    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    kiv::refptr<FakeDeck> deck = kiv::makeRef<FakeDeck>();
    EventRecorder recorder{deck->queue};
    kiv::refptr<StateNode> rovuve;
    kiv::refptr<StateNode> deckNode;
    kiv::refptr<StateNode> trackNode;
    kiv::refptr<QuickCueControl> control;
    std::vector<int> prepared;
};

TEST(QuickCueControl, ATrackWithoutCuesShowsEightEmptyPads)
{
    CueRig rig;
    const auto track = kiv::makeRef<StubTrackData>();
    rig.control->setTrackData(track);
    EXPECT_TRUE(rig.control->boundToTrack());
    for (int n = 1; n <= QuickCueControl::kCueCount; ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(rig.exists(n));
        EXPECT_EQ(rig.icon(n), "quickcue");
        const auto trigger = rig.map->getProperty("/Rovuve/Deck1/Track/QuickCue" + std::to_string(n))
                                 ->getTranslator<TwoStateTranslator>();
        EXPECT_TRUE(trigger->editable());
    }
    EXPECT_TRUE(rig.recorder.take().empty()) << "no pre-buffer request";
}

TEST(QuickCueControl, SetCuesShowTheirRoundedPositionAndArePrepared)
{
    struct Case
    {
        double position;
        int shown;
    };
    const Case cases[] = {{1000.4, 1000}, {1000.5, 1001}, {44100.0, 44100}, {1e12, 2147483647}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        CueRig rig;
        const auto track = kiv::makeRef<StubTrackData>();
        track->cues.setQuickCuePosition(2, c.position);
        rig.control->setTrackData(track);
        EXPECT_TRUE(rig.exists(3));
        EXPECT_EQ(rig.icon(3), "");
        EXPECT_EQ(rig.position(3), c.shown);
        EXPECT_EQ(rig.recorder.take(),
                  (std::vector<std::string>{"CreatePreBufferAt(" + num(c.position / 22050.0) + ",6)"}));
        EXPECT_EQ(rig.prepared, std::vector<int>{6}) << "the request reaches the stretching stage's idle pass";
    }
}

TEST(QuickCueControl, DeletingOneCueEmptiesOnlyThatPadAndANewTrackReconnects)
{
    CueRig rig;
    const auto first = kiv::makeRef<StubTrackData>();
    first->cues.setQuickCuePosition(0, 500.0);
    first->cues.setQuickCuePosition(2, 700.0);
    rig.control->setTrackData(first);
    first->cues.setQuickCuePosition(2, -1.0);
    emit first->cues.changed();
    EXPECT_TRUE(rig.exists(1));
    EXPECT_FALSE(rig.exists(3));
    EXPECT_EQ(rig.icon(3), "quickcue");
    EXPECT_EQ(rig.position(3), 700) << "the position keeps its last value";

    const auto second = kiv::makeRef<StubTrackData>();
    rig.control->setTrackData(second);
    EXPECT_FALSE(rig.exists(1));
    first->cues.setQuickCuePosition(5, 900.0);
    emit first->cues.changed();
    EXPECT_FALSE(rig.exists(6)) << "the old track no longer reaches the pads";
}

} // namespace playcue_test

#include "Rovuve/Transport/tests/PerformanceFixture.h"
#include "Rovuve/Translators/ColorTranslator.h"

#include "kivUtils/testing/LogCapture.h"
#include "kivUtils/testing/WaitFor.h"

#include <QCoreApplication>

#include <atomic>
#include <functional>
#include <thread>

namespace playcue_test {

// A deck with its play/cue control and hot cues; the audio side answers
// every cue request with answerBeat (plus beatsPerPad times the pad's index),
// as the quick-cue modifier answers with the (quantised) play position, and
// marks it answered. With answering off nobody on the audio side sees it.
struct HotCueRig : DeckRig
{
    HotCueRig()
    {
        deck->grid = clickGrid(60.0 * 44100.0);
        cues = kiv::makeRef<QuickCueControl>(trackNode.get(), map, deck, 0);
        cues->setPlayCueControl(control);
        deck->queue.addHandler(this, &HotCueRig::answer);
    }
    ~HotCueRig() { deck->queue.removeHandler(this, &HotCueRig::answer); }
    kiv::refptr<PerformanceTrack> bind(double frames = 60.0 * 44100.0)
    {
        track = kiv::makeRef<PerformanceTrack>(frames);
        cues->setTrackData(track);
        return track;
    }
    void answer(const CueEvents::RequestQuickCue& e)
    {
        if (!answering)
            return;
        const_cast<CueEvents::RequestQuickCue&>(e).position = answerBeat + beatsPerPad * e.index;
        e.accepted = true;
        requests.push_back(e.index);
    }
    std::string path(const std::string& name) { return "/Rovuve/Deck1/Track/" + name; }
    bool is(const std::string& name) { return twoState(path(name))->state(); }
    void set(const std::string& name, bool value) { twoState(path(name))->setIndex(value ? 1 : 0); }
    int integer(const std::string& name)
    {
        return map->getProperty(path(name))->getTranslator<IntegerTranslator>()->getUnnormalizedInt();
    }
    void setInteger(const std::string& name, int v)
    {
        map->getProperty(path(name))->getTranslator<IntegerTranslator>()->setUnnormalized(v);
    }
    QString text(const std::string& name)
    {
        return map->getProperty(path(name))->getTranslator<StringTranslator>()->text();
    }
    void setText(const std::string& name, const QString& v)
    {
        map->getProperty(path(name))->getTranslator<StringTranslator>()->setString(v);
    }
    QString color(const std::string& name)
    {
        return map->getProperty(path(name))->getTranslator<ColorTranslator>()->string();
    }
    // Sets hot cue n (1-based) the way a stored track brings it.
    void storeCue(int n, double frames, const std::string& name)
    {
        track->cues.setQuickCuePosition(uint32_t(n - 1), frames);
        track->cues.setQuickCueName(uint32_t(n - 1), name);
    }

    kiv::refptr<QuickCueControl> cues;
    kiv::refptr<PerformanceTrack> track;
    double answerBeat = 0.0;
    double beatsPerPad = 0.0;
    bool answering = true;
    std::vector<int> requests;
};

TEST(QuickCueControl, PressingAPadSetsOrPlaysItsCue)
{
    struct Case
    {
        const char* name;
        std::function<void(HotCueRig&)> setUp;
        double answerBeat;
        int requests;
        bool exists;
        double stored; // -1: none
        const char* storedName;
    };
    const Case cases[] = {
        {"an empty deck asks for nothing", [](HotCueRig&) {}, 10.0, 0, false, -1.0, ""},
        {"an empty pad, not quantised", [](HotCueRig& r) { r.bind(); }, 10.37, 1, true, 10.37 * kBeatFrames,
         "Cue 2"},
        {"an empty pad, quantised", [](HotCueRig& r) { r.bind(); }, 12.0, 1, true, 12.0 * kBeatFrames, "Cue 2"},
        {"a named pad keeps its name",
         [](HotCueRig& r) {
             r.bind();
             r.setText("QuickCue2Name", "Drop");
         },
         4.0, 1, true, 4.0 * kBeatFrames, "Drop"},
        {"at the track's end the cue stays on the track", [](HotCueRig& r) { r.bind(10.0 * 44100.0); }, 20.4, 1,
         true, 10.0 * 44100.0, "Cue 2"},
        {"another deck type leaves the pads alone",
         [](HotCueRig& r) {
             r.bind();
             r.map->createProperty("/Rovuve/Mixer/Channel1/DSPType",
                                   State::fromQStringListWithIndex({"Track", "Sampler"}, 1, 0, 0), true);
         },
         4.0, 0, false, -1.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HotCueRig rig;
        c.setUp(rig);
        rig.answerBeat = c.answerBeat;
        rig.set("QuickCue2", true);
        rig.set("QuickCue2", false);
        rig.recorder.take();
        EXPECT_EQ(int(rig.requests.size()), c.requests);
        if (c.requests == 1) {
            EXPECT_EQ(rig.requests[0], 1);
        }
        EXPECT_EQ(rig.is("QuickCue2Exists"), c.exists);
        if (!rig.track)
            continue;
        EXPECT_DOUBLE_EQ(rig.track->cues.quickCuePosition(1), c.stored);
        EXPECT_EQ(rig.track->cues.quickCues[1].name, c.storedName);
        if (c.exists) {
            EXPECT_EQ(rig.integer("QuickCue2Position"), int(rig.track->cues.quickCuePosition(1) + 0.5));
            EXPECT_EQ(rig.text("QuickCue2Icon"), "");
            EXPECT_EQ(rig.text("QuickCue2Name"), c.storedName);
        }
    }
}

TEST(QuickCueControl, AnExistingCueIsTriggeredAndReleasedThroughThePlayCueMachine)
{
    HotCueRig rig;
    rig.load();
    rig.bind();
    rig.storeCue(3, 8.0 * kBeatFrames, "Intro");
    emit rig.track->cues.changed();
    rig.recorder.take();
    ASSERT_TRUE(rig.is("QuickCue3Exists"));
    rig.set("QuickCue3", true);
    EXPECT_EQ(rig.cues->heldCueIndex(), 2);
    EXPECT_EQ(rig.recorder.take(), (std::vector<std::string>{"TriggerQuickCue(8)"}));
    EXPECT_TRUE(rig.requests.empty()) << "a set cue asks the audio side nothing";
    // A release of another pad is not this one's.
    rig.set("QuickCue4", true);
    rig.set("QuickCue4", false);
    rig.recorder.take();
    rig.set("QuickCue3", false);
    const std::vector<std::string> released = rig.recorder.take();
    ASSERT_FALSE(released.empty());
    EXPECT_EQ(released.back(), "ReleaseQuickCue(8)");
}

TEST(QuickCueControl, ARequestAnsweredAfterTheTrackLeftIsDroppedWithOneLine)
{
    struct Case
    {
        const char* name;
        bool nextTrack;
    };
    for (const Case c : {Case{"unloaded", false}, Case{"the next track loaded", true}}) {
        SCOPED_TRACE(c.name);
        HotCueRig rig;
        const auto first = rig.bind();
        rig.answerBeat = 6.0;
        rig.set("QuickCue1", true);
        rig.set("QuickCue1", false);
        // The deck's track changes before the audio side answers.
        kiv::refptr<PerformanceTrack> next;
        if (c.nextTrack)
            next = rig.bind();
        else
            rig.cues->detachTrackData();
        kiv::testing::LogCapture log;
        rig.recorder.take();
        EXPECT_EQ(log.count("dropped hot cue 1"), 1);
        EXPECT_FALSE(rig.is("QuickCue1Exists"));
        EXPECT_FALSE(first->cues.exists(0));
        if (next) {
            EXPECT_FALSE(next->cues.exists(0));
        }
    }
}

// A request the audio side never answered (no modifier saw it) sets no cue,
// says so once, and leaves nothing behind: the next press is answered and
// taken as if it were the first.
TEST(QuickCueControl, ARequestNobodyAnsweredSetsNoCueAndTheNextAnswerIsTaken)
{
    HotCueRig rig;
    rig.bind();
    rig.answering = false;
    kiv::testing::LogCapture log;
    for (int press = 0; press < 3; ++press) {
        rig.set("QuickCue2", true);
        rig.set("QuickCue2", false);
    }
    rig.recorder.take();
    EXPECT_EQ(log.count("set no hot cue 2"), 3);
    EXPECT_FALSE(rig.is("QuickCue2Exists"));
    EXPECT_FALSE(rig.track->cues.exists(1)) << "no cue at beat 0 from an empty answer";

    rig.answering = true;
    rig.answerBeat = 6.0;
    rig.set("QuickCue2", true);
    rig.set("QuickCue2", false);
    rig.recorder.take();
    EXPECT_TRUE(rig.is("QuickCue2Exists"));
    EXPECT_EQ(rig.track->cues.quickCuePosition(1), 6.0 * kBeatFrames);
    EXPECT_EQ(log.count("dropped hot cue"), 0);
}

TEST(QuickCueControl, MovesSwapOrEmptyTheSourceAndOutOfRangeIndexesAreRefused)
{
    struct Case
    {
        const char* name;
        int source;
        int destination;
        bool destinationSet;
        double sourceAfter; // CueData positions after the move
        double destinationAfter;
        int logged;
    };
    const Case cases[] = {
        {"onto an empty slot", 0, 2, false, -1.0, 1000.0, 0},
        {"onto a set slot: a swap", 0, 2, true, 3000.0, 1000.0, 0},
        {"no source", -1, 2, true, 1000.0, 3000.0, 0},
        {"a source past the last cue", 8, 2, true, 1000.0, 3000.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HotCueRig rig;
        rig.bind();
        rig.storeCue(1, 1000.0, "One");
        if (c.destinationSet)
            rig.storeCue(3, 3000.0, "Three");
        emit rig.track->cues.changed();
        emit rig.track->cues.nameChanged();
        rig.setInteger("QuickCueMoveSource", c.source);
        rig.setInteger("QuickCueMoveDestination", c.destination);
        kiv::testing::LogCapture log;
        rig.set("QuickCueMove", true);
        EXPECT_FALSE(rig.is("QuickCueMove"));
        EXPECT_EQ(log.count("refused a hot cue move"), c.logged);
        EXPECT_EQ(rig.track->cues.quickCuePosition(0), c.sourceAfter);
        EXPECT_EQ(rig.track->cues.quickCuePosition(2), c.destinationAfter);
        EXPECT_EQ(rig.is("QuickCue1Exists"), c.sourceAfter != -1.0);
        EXPECT_EQ(rig.is("QuickCue3Exists"), c.destinationAfter != -1.0);
        if (c.destinationAfter == 1000.0) {
            EXPECT_EQ(rig.text("QuickCue3Name"), "One");
            EXPECT_EQ(rig.integer("QuickCue3Position"), 1000);
        }
    }
}

TEST(QuickCueControl, DeleteAndResetEmptyThePads)
{
    HotCueRig rig;
    rig.bind();
    rig.storeCue(1, 1000.0, "One");
    rig.storeCue(2, 2000.0, "Two");
    emit rig.track->cues.changed();
    emit rig.track->cues.nameChanged();

    rig.set("DeleteQuickCue5", true); // an empty pad: only the action resets
    EXPECT_FALSE(rig.is("DeleteQuickCue5"));
    rig.set("DeleteQuickCue1", true);
    EXPECT_FALSE(rig.is("DeleteQuickCue1"));
    EXPECT_FALSE(rig.is("QuickCue1Exists"));
    EXPECT_EQ(rig.track->cues.quickCuePosition(0), -1.0);
    EXPECT_EQ(rig.track->cues.quickCues[0].name, "");
    EXPECT_EQ(rig.text("QuickCue1Icon"), "quickcue");
    EXPECT_EQ(rig.color("QuickCue1Color"), "#00000000");
    EXPECT_TRUE(rig.is("QuickCue2Exists"));

    rig.set("ResetQuickCues", true);
    EXPECT_FALSE(rig.is("ResetQuickCues"));
    for (int n = 1; n <= QuickCueControl::kCueCount; ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(rig.is("QuickCue" + std::to_string(n) + "Exists"));
        EXPECT_EQ(rig.text("QuickCue" + std::to_string(n) + "Name"), "");
        EXPECT_EQ(rig.text("QuickCue" + std::to_string(n) + "Icon"), "quickcue");
    }
}

TEST(QuickCueControl, AChangeFromAnotherThreadIsHandledOnceOnTheMainThread)
{
    HotCueRig rig;
    rig.bind();
    rig.storeCue(1, 1000.0, "One");
    emit rig.track->cues.changed();
    std::thread writer([&] { rig.setText("QuickCue1Name", "Renamed"); });
    writer.join();
    EXPECT_EQ(rig.track->cues.quickCues[0].name, "One") << "not yet: the main thread has not run";
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.track->cues.quickCues[0].name, "Renamed");
}

// The deck's queue runs on threads of its own: the audio thread answers the
// requests, the idle pass hands the answers back, while the main thread
// presses the pads and takes the answers. Every pad gets its own answer,
// once, round after round. Under ThreadSanitizer (scripts/sanitize.sh tsan)
// this shows the hand-over free of races.
TEST(QuickCueControl, AnswersFromTheDeckThreadsAreTakenOnceEachOnTheMainThread)
{
    HotCueRig rig;
    rig.bind();
    rig.answerBeat = 3.0;
    rig.beatsPerPad = 2.0;
    std::atomic<bool> running{true};
    std::thread audio([&] {
        while (running.load()) {
            rig.deck->queue.tryProcessEvents();
            std::this_thread::yield();
        }
    });
    std::thread idle([&] {
        while (running.load()) {
            rig.deck->queue.processEvents();
            std::this_thread::yield();
        }
    });
    const auto allSet = [&](bool set) {
        for (int n = 1; n <= QuickCueControl::kCueCount; ++n) {
            if (rig.track->cues.exists(uint32_t(n - 1)) != set)
                return false;
        }
        return true;
    };
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        for (int n = 1; n <= QuickCueControl::kCueCount; ++n) {
            rig.set("QuickCue" + std::to_string(n), true);
            rig.set("QuickCue" + std::to_string(n), false);
        }
        ASSERT_TRUE(kiv::testing::waitFor([&] { return allSet(true); }, 10000));
        for (int n = 1; n <= QuickCueControl::kCueCount; ++n) {
            EXPECT_EQ(rig.track->cues.quickCuePosition(uint32_t(n - 1)), (3.0 + 2.0 * (n - 1)) * kBeatFrames)
                << "pad " << n;
            rig.set("DeleteQuickCue" + std::to_string(n), true);
        }
        ASSERT_TRUE(allSet(false));
    }
    running = false;
    audio.join();
    idle.join();
    EXPECT_EQ(int(rig.requests.size()), kRounds * QuickCueControl::kCueCount) << "one request a press";
}

} // namespace playcue_test
