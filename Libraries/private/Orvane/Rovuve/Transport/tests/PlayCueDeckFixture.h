// A play/cue control over a deck whose queue records what the control pushes:
// a real EventManager with a recorder on its immediate table, a scratch
// interface and a sync link that write down what they are told.
#pragma once

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"
#include "Rovuve/Transport/PlayCueControl.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace playcue_test {

inline std::string num(double v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

class RecordingScratch : public ScratchControlAudioInterface, public kiv::refcounted
{
public:
    void setDeckTempo(double) override {}
    double deckTempo() const override { return 0.0; }
    void setScratchParameter(int32_t, double) override {}
    void setKeyLockActive(bool) override {}
    void setPlayState(int code) override { playStates.push_back(code); }
    std::vector<int> playStates;
};

class FakeDeck : public PlayCueDeck, public kiv::refcounted
{
public:
    EventManager& events() override { return queue; }
    ScratchControlAudioInterface* scratchAudioInterface() override { return scratch.get(); }
    bool isSlipModeOn() override { return slip; }
    kiv::refptr<BeatGrid> currentBeatGrid() override { return grid; }
    void prepareAudioAt(double beat, int code) override { prepared.push_back({beat, code}); }
    void onPlaybackStopped() override { ++stoppedReports; }

    EventManager queue;
    kiv::refptr<RecordingScratch> scratch = kiv::makeRef<RecordingScratch>();
    bool slip = false;
    kiv::refptr<BeatGrid> grid;
    std::vector<std::pair<double, int>> prepared;
    int stoppedReports = 0;
};

class FakeSync : public PlayCueSyncLink, public kiv::refcounted
{
public:
    bool isSynced() override { return synced; }
    int syncState() override { return state; }
    void switchToTempoSync() override { calls.push_back("switchToTempoSync"); }
    bool shouldTakeMasterRole() override { return shouldTakeMaster; }
    void takeMasterRole() override { calls.push_back("takeMasterRole"); }
    void releaseMasterRoleAndElect() override { calls.push_back("releaseMasterRoleAndElect"); }
    void requestGroupPhase(double beat) override { calls.push_back("requestGroupPhase(" + num(beat) + ")"); }
    bool isAnyOtherSyncedDeckPlaying(int) override { return otherPlaying; }
    int masterSource() override { return master; }
    void publishOtherSyncedDeckPlaying() override {}
    void updateNetworkSyncState() override {}
    void updateDeckSyncStates() override
    {
        ++deckStateUpdates;
        if (onDeckStateUpdate)
            onDeckStateUpdate();
    }

    bool synced = false;
    int state = kSyncOff;
    bool shouldTakeMaster = false;
    bool otherPlaying = false;
    int master = 6;
    int deckStateUpdates = 0;
    std::vector<std::string> calls;
    std::function<void()> onDeckStateUpdate;
};

// Writes each transport event the control queues as text, in queue order.
class EventRecorder
{
public:
    explicit EventRecorder(EventManager& events)
        : m_events(events)
    {
        events.addHandler(this, &EventRecorder::play);
        events.addHandler(this, &EventRecorder::stop);
        events.addHandler(this, &EventRecorder::stopImmediately);
        events.addHandler(this, &EventRecorder::triggerCue);
        events.addHandler(this, &EventRecorder::playStutter);
        events.addHandler(this, &EventRecorder::releaseCue);
        events.addHandler(this, &EventRecorder::triggerQuickCue);
        events.addHandler(this, &EventRecorder::releaseQuickCue);
        events.addHandler(this, &EventRecorder::requestCue);
        events.addHandler(this, &EventRecorder::jump);
        events.addHandler(this, &EventRecorder::analyzed);
        events.addHandler(this, &EventRecorder::prebuffer);
    }

    // Delivers the queue (audio pass, then the idle pass the control's own
    // handlers run in) and hands back what was recorded since the last take.
    std::vector<std::string> take()
    {
        m_events.tryProcessEvents();
        m_events.processEvents();
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    std::vector<std::string> log;

private:
    void play(const PlaybackEvents::Play&) { log.push_back("Play"); }
    void stop(const PlaybackEvents::Stop&) { log.push_back("Stop"); }
    void stopImmediately(const PlaybackEvents::StopImmediately&) { log.push_back("StopImmediately"); }
    void triggerCue(const CueEvents::TriggerCue& e) { log.push_back("TriggerCue(" + num(e.value) + ")"); }
    void playStutter(const CueEvents::PlayStutter& e) { log.push_back("PlayStutter(" + num(e.value) + ")"); }
    void releaseCue(const CueEvents::ReleaseCue& e) { log.push_back("ReleaseCue(" + num(e.value) + ")"); }
    void triggerQuickCue(const CueEvents::TriggerQuickCue& e)
    {
        log.push_back("TriggerQuickCue(" + num(e.value) + ")");
    }
    void releaseQuickCue(const CueEvents::ReleaseQuickCue& e)
    {
        log.push_back("ReleaseQuickCue(" + num(e.value) + ")");
    }
    void requestCue(const CueEvents::RequestCue&) { log.push_back("RequestCue"); }
    void jump(const JumpEvents::Jump& e) { log.push_back("Jump(" + num(e.value) + ")"); }
    void analyzed(const BeatGridEvents::Analyzed&) { log.push_back("Analyzed"); }
    void prebuffer(const TimeStretchingEvents::CreatePreBufferAt& e)
    {
        log.push_back("CreatePreBufferAt(" + num(e.beatPosition) + "," + std::to_string(e.purpose) + ")");
    }

    EventManager& m_events;
};

struct DeckRig
{
    explicit DeckRig(int deckIndex = 0)
    {
        const std::string deckPath = "/Rovuve/Deck" + std::to_string(deckIndex + 1);
        map->createProperty(deckPath + "/Sync", State::makeAction("Off", "On"), true);
        map->createProperty(deckPath + "/SyncLEDState", State::makeTwoState("Off", "On", 0), true);
        map->createProperty(deckPath + "/Play", State::makeTwoState("Off", "On", 0), true);
        map->createProperty(deckPath + "/Track/SongLoading", State::makeTwoState("False", "True", 0), true);
        map->createProperty(deckPath + "/Track/LoadButtonPressed", State::makeTwoState("False", "True", 0), true);
        map->createProperty(deckPath + "/Track/Direction", State::makeTwoState("Forward", "Backward", 0), true);
        map->createProperty(deckPath + "/Track/SlipModeActive", State::makeTwoState("False", "True", 0), true);
        map->createProperty(kPrefs + "LockPlayingDeck", State::fromQStringListWithIndex({"On", "Off"}, 1, 1, 0),
                            true);
        map->createProperty(kPrefs + "DefaultPlayBackPosition",
                            State::fromQStringListWithIndex({"Track Start", "Cue Position"}, 0, 0, 0), true);
        map->createProperty(kPrefs + "PausedHotCueBehaviour", State::makeTwoState("Off", "On", 0), true);
        rovuve = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
        deckNode = kiv::makeRef<StateNode>(rovuve.get(), "Deck" + std::to_string(deckIndex + 1), map);
        trackNode = kiv::makeRef<StateNode>(deckNode.get(), "Track", map);
        control = kiv::makeRef<PlayCueControl>(trackNode.get(), map, deckIndex, deck);
        control->setSyncLink(sync.get());
    }

    kiv::refptr<Property> property(const std::string& relative)
    {
        return map->getProperty(trackNode->getPath() + "/" + relative);
    }
    kiv::refptr<TwoStateTranslator> twoState(const std::string& path)
    {
        return map->getProperty(path)->getTranslator<TwoStateTranslator>();
    }
    bool on(const std::string& relative)
    {
        const auto t = property(relative)->getTranslator<TwoStateTranslator>();
        return t && t->state();
    }
    bool flashing(const std::string& relative)
    {
        const auto t = property(relative)->getTranslator<TwoStateTranslator>();
        return t && t->flashing();
    }
    bool editable(const std::string& relative)
    {
        const auto t = property(relative)->getTranslator<TwoStateTranslator>();
        return t && t->editable();
    }
    void write(const std::string& relative, bool on)
    {
        const auto t = property(relative)->getTranslator<TwoStateTranslator>();
        ASSERT_TRUE(t) << relative;
        if (on)
            t->sendTrue();
        else
            t->sendFalse();
    }
    void press(const std::string& relative)
    {
        write(relative, true);
        write(relative, false);
    }
    void setList(const std::string& path, int index)
    {
        map->getProperty(path)->getTranslator<StringListTranslator>()->setIndex(index);
    }
    void setSwitch(const std::string& path, bool on)
    {
        const auto t = twoState(path);
        if (on)
            t->sendTrue();
        else
            t->sendFalse();
    }
    double cuePosition()
    {
        const auto t = property("CuePosition")->getTranslator<DoubleTranslator>();
        return t ? t->value() : -99.0;
    }
    // A loaded, analysed deck, parked by the default playback position.
    void load()
    {
        control->setTrackBounds(0, 1000000);
        control->processEventOnStateMachine(PlayPauseCueStutterMachine::LoadTrack{});
        control->processEventOnStateMachine(PlayPauseCueStutterMachine::AnalysisFinished{});
    }

    inline static const std::string kPrefs = "/Client/Preferences/Profile/Application/";
    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    kiv::refptr<FakeDeck> deck = kiv::makeRef<FakeDeck>();
    kiv::refptr<FakeSync> sync = kiv::makeRef<FakeSync>();
    EventRecorder recorder{deck->queue};
    kiv::refptr<StateNode> rovuve;
    kiv::refptr<StateNode> deckNode;
    kiv::refptr<StateNode> trackNode;
    kiv::refptr<PlayCueControl> control;
};

} // namespace playcue_test
