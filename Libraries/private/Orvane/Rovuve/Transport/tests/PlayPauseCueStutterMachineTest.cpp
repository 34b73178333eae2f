// The play/cue state machine against a recording owner: every row of its
// transition table, the pairs it must ignore, its queue, its flags and its
// saved form.
#include "Rovuve/Transport/PlayPauseCueStutterMachine.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace machine_test {

using Machine = PlayPauseCueStutterMachine;
using S = Machine::State;
using E = Machine::EventId;

// Writes every call as text; guards answer from plain flags.
class RecordingOwner : public PlayCueControlFSMAccess
{
public:
    std::vector<std::string> calls;
    bool pending = false;
    bool scratched = false;
    bool atCue = false;
    bool quickCueWhilePlaying = false;
    Machine* machine = nullptr;
    // Calls made while the machine's flags did not say what they should.
    std::vector<std::string> flagFaults;
    std::function<void(const std::string&)> onCall;

    int deckIndex() override { return 0; }
    void startPlayback(bool quiet) override
    {
        record("startPlayback(" + b(quiet) + ")");
        if (machine && !machine->startingPlayback())
            flagFaults.push_back("startPlayback without startingPlayback");
    }
    void startPlaybackSynced(bool quiet) override { record("startPlaybackSynced(" + b(quiet) + ")"); }
    void stopPlayback(bool immediately) override { record("stopPlayback(" + b(immediately) + ")"); }
    void jumpToTrackStart() override { record("jumpToTrackStart"); }
    void jumpToCuePoint(bool stutter) override { record("jumpToCuePoint(" + b(stutter) + ")"); }
    void stutterFromCuePointSynced() override { record("stutterFromCuePointSynced"); }
    void returnToCuePoint() override { record("returnToCuePoint"); }
    void playFromCuePoint() override { record("playFromCuePoint"); }
    void stopAndReleaseQuickCue(double p) override { record("stopAndReleaseQuickCue(" + d(p) + ")"); }
    void triggerQuickCue(double p) override { record("triggerQuickCue(" + d(p) + ")"); }
    void releaseQuickCue(double p) override { record("releaseQuickCue(" + d(p) + ")"); }
    void requestCue() override { record("requestCue"); }
    void setTransportEditable(bool on) override { record("setTransportEditable(" + b(on) + ")"); }
    void allLedsOff() override
    {
        record("allLedsOff");
        if (machine && !machine->stoppingPlayback())
            flagFaults.push_back("allLedsOff without stoppingPlayback");
    }
    void setPlayStutterLed(bool on) override { record("setPlayStutterLed(" + b(on) + ")"); }
    void setPauseLed(bool on) override { record("setPauseLed(" + b(on) + ")"); }
    void setPlayLeds(bool on) override { record("setPlayLeds(" + b(on) + ")"); }
    void setCueLed(bool on) override { record("setCueLed(" + b(on) + ")"); }
    void setCueLedFlashing(bool on) override { record("setCueLedFlashing(" + b(on) + ")"); }
    void claimMasterIfAlone() override { record("claimMasterIfAlone"); }
    bool startsAtCuePosition() override { return atCue; }
    bool isPlayingOrCueing() override { return machine && machine->isPlayingOrCueing(); }
    bool loadAllowed() override { return pending; }
    void retriggerQuickCue(double p) override { record("retriggerQuickCue(" + d(p) + ")"); }
    void releaseQuickCueFromSlicer(double p) override { record("releaseQuickCueFromSlicer(" + d(p) + ")"); }
    bool scratchedSinceLoad() override { return scratched; }
    bool quickCueFromPlaying() override { return quickCueWhilePlaying; }

private:
    static std::string b(bool v) { return v ? "1" : "0"; }
    static std::string d(double v)
    {
        std::string s = std::to_string(v);
        while (s.size() > 1 && s.back() == '0')
            s.pop_back();
        return s;
    }
    void record(const std::string& call)
    {
        calls.push_back(call);
        if (onCall)
            onCall(call);
    }
};

constexpr double kHotCueBeat = 2.5;

void fire(Machine& m, E event)
{
    switch (event) {
    case E::PlayPause: m.processEvent(Machine::PlayPause{}); return;
    case E::PlayPauseImmediately: m.processEvent(Machine::PlayPauseImmediately{}); return;
    case E::Pause: m.processEvent(Machine::Pause{}); return;
    case E::CueDown: m.processEvent(Machine::CueDown{}); return;
    case E::CueUp: m.processEvent(Machine::CueUp{}); return;
    case E::PlayStutter: m.processEvent(Machine::PlayStutter{}); return;
    case E::QuickCueDown: m.processEvent(Machine::QuickCueDown{3, kHotCueBeat}); return;
    case E::QuickCueUp: m.processEvent(Machine::QuickCueUp{3, kHotCueBeat}); return;
    case E::SetCuePoint: m.processEvent(Machine::SetCuePoint{}); return;
    case E::MovePaused: m.processEvent(Machine::MovePaused{}); return;
    case E::CloseToCue: m.processEvent(Machine::CloseToCue{}); return;
    case E::LoadTrack: m.processEvent(Machine::LoadTrack{}); return;
    case E::UnloadTrack: m.processEvent(Machine::UnloadTrack{}); return;
    case E::AnalysisFinished: m.processEvent(Machine::AnalysisFinished{}); return;
    case E::EndOfFile: m.processEvent(Machine::EndOfFile{}); return;
    case E::NewCuePointFromOtherDeck: m.processEvent(Machine::NewCuePointFromOtherDeck{}); return;
    case E::LeaveCurrentState: m.processEvent(Machine::LeaveCurrentState{}); return;
    case E::ReEnterCurrentState: m.processEvent(Machine::ReEnterCurrentState{}); return;
    }
}

std::unique_ptr<Machine> machineIn(S state, RecordingOwner& owner)
{
    auto m = Machine::restore("PlayPauseCueStutterMachine " + std::to_string(static_cast<int>(state)), &owner);
    owner.machine = m.get();
    return m;
}

using Calls = std::vector<std::string>;

// What entering and leaving each state does, read off the state list rather
// than the code.
Calls entryOf(S s)
{
    switch (s) {
    case S::Unloaded: return {"setTransportEditable(0)", "allLedsOff"};
    case S::Primed: return {};
    case S::Analyzing: return {"setCueLedFlashing(1)", "setPlayLeds(0)"};
    case S::Paused: return {"setPauseLed(1)", "setPlayLeds(0)"};
    case S::Playing: return {"setPlayLeds(1)", "startPlayback(0)"};
    case S::PausedOnCuePoint: return {"setPlayLeds(0)", "setPauseLed(1)", "setCueLedFlashing(1)"};
    case S::Cueing: return {"setCueLed(1)", "setPlayLeds(0)"};
    }
    return {};
}

Calls exitOf(S s)
{
    switch (s) {
    case S::Unloaded: return {"setTransportEditable(1)"};
    case S::Primed: return {};
    case S::Analyzing: return {"setCueLedFlashing(0)"};
    case S::Paused: return {"setPauseLed(0)"};
    case S::Playing: return {};
    case S::PausedOnCuePoint: return {"setPauseLed(0)", "setCueLedFlashing(0)"};
    case S::Cueing: return {"setCueLed(0)"};
    }
    return {};
}

const Calls kStart = {"claimMasterIfAlone", "startPlayback(0)"};
const Calls kStartSynced = {"claimMasterIfAlone", "startPlaybackSynced(0)"};
const Calls kStartStutter = {"claimMasterIfAlone", "playFromCuePoint"};
const Calls kHotCuePreview = {"retriggerQuickCue(2.5)", "claimMasterIfAlone", "startPlayback(1)"};

enum class Runs { Both, ExitOnly, EntryOnly };

struct Guards
{
    bool pending = false;
    bool scratched = false;
    bool atCue = false;
};

struct TableRow
{
    S from;
    E event;
    Guards guards;
    S to;
    Calls action;
    Runs runs = Runs::Both;
};

const Guards kNone{};
const Guards kPending{true, false, false};
const Guards kAtCue{false, false, true};
const Guards kScratched{false, true, false};

const std::vector<TableRow> kTable = {
    {S::Unloaded, E::PlayPause, kPending, S::Primed, {}},
    {S::Unloaded, E::LoadTrack, kNone, S::Analyzing, {}},
    {S::Primed, E::PlayPause, kNone, S::Analyzing, {}},
    {S::Primed, E::LoadTrack, kNone, S::Playing, kStart},
    {S::Paused, E::PlayPause, kPending, S::Primed, {}},
    {S::Paused, E::PlayPause, kNone, S::Playing, kStart},
    {S::Paused, E::PlayStutter, kPending, S::Primed, {}},
    {S::Paused, E::PlayStutter, kNone, S::Playing, kStartStutter},
    {S::Paused, E::CueDown, kNone, S::PausedOnCuePoint, {"requestCue"}},
    {S::Paused, E::SetCuePoint, kNone, S::PausedOnCuePoint, {"requestCue"}},
    {S::Paused, E::CloseToCue, kNone, S::PausedOnCuePoint, {}},
    {S::Paused, E::QuickCueDown, kNone, S::Cueing, kHotCuePreview},
    {S::Paused, E::QuickCueUp, kNone, S::Paused, {"stopAndReleaseQuickCue(2.5)"}},
    {S::Paused, E::UnloadTrack, kNone, S::Unloaded, {}},
    {S::Paused, E::LeaveCurrentState, kNone, S::Paused, {}, Runs::ExitOnly},
    {S::Paused, E::ReEnterCurrentState, kNone, S::Paused, {}, Runs::EntryOnly},
    {S::Analyzing, E::PlayPause, kNone, S::Playing, kStart},
    {S::Analyzing, E::PlayStutter, kNone, S::Playing, kStart},
    {S::Analyzing, E::CueDown, kNone, S::Cueing, kStartSynced},
    {S::Analyzing, E::QuickCueDown, kNone, S::Cueing, kHotCuePreview},
    {S::Analyzing, E::MovePaused, kNone, S::Paused, {}},
    {S::Analyzing, E::AnalysisFinished, kNone, S::Paused, {"jumpToTrackStart"}},
    {S::Analyzing, E::AnalysisFinished, kAtCue, S::PausedOnCuePoint, {"jumpToCuePoint(1)"}},
    {S::Analyzing, E::NewCuePointFromOtherDeck, kNone, S::PausedOnCuePoint, {"jumpToCuePoint(1)"}},
    {S::Analyzing, E::UnloadTrack, kNone, S::Unloaded, {}},
    {S::Playing, E::PlayPause, kPending, S::Primed, {"stopPlayback(0)"}},
    {S::Playing, E::PlayPause, kNone, S::Paused, {"stopPlayback(0)"}},
    {S::Playing, E::PlayPauseImmediately, kNone, S::Paused, {"stopPlayback(1)"}},
    {S::Playing, E::Pause, kNone, S::Paused, {"stopPlayback(0)"}},
    {S::Playing, E::EndOfFile, kNone, S::Paused, {"stopPlayback(0)"}},
    {S::Playing, E::CueDown, kNone, S::PausedOnCuePoint, {"returnToCuePoint"}},
    {S::Playing, E::PlayStutter, kNone, S::Playing, {"stutterFromCuePointSynced"}},
    {S::Playing, E::SetCuePoint, kNone, S::Playing, {"requestCue"}},
    {S::Playing, E::QuickCueDown, kNone, S::Playing, {"triggerQuickCue(2.5)"}},
    {S::Playing, E::QuickCueUp, kNone, S::Playing, {"releaseQuickCue(2.5)"}},
    {S::Playing, E::UnloadTrack, kNone, S::Unloaded, {"stopPlayback(0)"}},
    {S::Playing, E::LeaveCurrentState, kNone, S::Playing, {}, Runs::ExitOnly},
    {S::Playing, E::ReEnterCurrentState, kNone, S::Playing, {}, Runs::Both},
    {S::PausedOnCuePoint, E::PlayPause, kPending, S::Primed, {}},
    {S::PausedOnCuePoint, E::PlayPause, kNone, S::Playing, kStart},
    {S::PausedOnCuePoint, E::PlayStutter, kNone, S::Playing, kStartSynced},
    {S::PausedOnCuePoint, E::CueDown, kNone, S::Cueing, kStartSynced},
    {S::PausedOnCuePoint, E::QuickCueDown, kNone, S::Cueing, kHotCuePreview},
    {S::PausedOnCuePoint, E::MovePaused, kNone, S::Paused, {}},
    {S::PausedOnCuePoint, E::NewCuePointFromOtherDeck, kNone, S::Paused, {}},
    {S::PausedOnCuePoint, E::UnloadTrack, kNone, S::Unloaded, {}},
    {S::PausedOnCuePoint, E::LeaveCurrentState, kNone, S::PausedOnCuePoint, {}, Runs::ExitOnly},
    {S::PausedOnCuePoint, E::ReEnterCurrentState, kNone, S::PausedOnCuePoint, {}, Runs::EntryOnly},
    {S::Cueing, E::PlayPause, kNone, S::Playing, {}},
    {S::Cueing, E::PlayStutter, kNone, S::Playing, {}},
    {S::Cueing, E::CueUp, kNone, S::PausedOnCuePoint, {"returnToCuePoint"}},
    {S::Cueing, E::Pause, kNone, S::Paused, {"stopPlayback(0)"}},
    {S::Cueing, E::EndOfFile, kNone, S::Paused, {"stopPlayback(0)"}},
    {S::Cueing, E::SetCuePoint, kNone, S::Cueing, {"requestCue"}},
    {S::Cueing, E::QuickCueDown, kNone, S::Cueing, {"triggerQuickCue(2.5)"}},
    {S::Cueing, E::QuickCueUp, kNone, S::Paused, {"stopAndReleaseQuickCue(2.5)"}},
    {S::Cueing, E::UnloadTrack, kNone, S::Unloaded, {"stopPlayback(0)"}},
    {S::Cueing, E::LeaveCurrentState, kNone, S::Cueing, {}, Runs::ExitOnly},
    {S::Cueing, E::ReEnterCurrentState, kNone, S::Cueing, {}, Runs::EntryOnly},
};

// Pairs that have rows, but whose guards all fail under these settings.
struct RefusedRow
{
    S from;
    E event;
    Guards guards;
};
const std::vector<RefusedRow> kRefused = {
    {S::Unloaded, E::PlayPause, kNone},
    {S::Playing, E::PlayPauseImmediately, kPending},
    {S::PausedOnCuePoint, E::CueDown, kScratched},
    {S::Analyzing, E::AnalysisFinished, kScratched},
};

std::string describe(S s, E e)
{
    return std::string(Machine::stateName(s)) + " + " + Machine::eventName(e);
}

TEST(PlayPauseCueStutterMachine, EveryRowOfTheTransitionTable)
{
    std::set<std::pair<S, E>> covered;
    for (const TableRow& row : kTable) {
        SCOPED_TRACE(describe(row.from, row.event) + (row.guards.pending ? " (load pending)" : "") +
                     (row.guards.atCue ? " (starts at cue)" : ""));
        covered.insert({row.from, row.event});
        RecordingOwner owner;
        owner.pending = row.guards.pending;
        owner.scratched = row.guards.scratched;
        owner.atCue = row.guards.atCue;
        auto m = machineIn(row.from, owner);
        fire(*m, row.event);

        Calls expected;
        if (row.runs != Runs::EntryOnly)
            expected = exitOf(row.from);
        expected.insert(expected.end(), row.action.begin(), row.action.end());
        if (row.runs != Runs::ExitOnly) {
            const Calls entry = entryOf(row.to);
            expected.insert(expected.end(), entry.begin(), entry.end());
        }
        EXPECT_EQ(owner.calls, expected);
        EXPECT_EQ(m->currentState(), row.to);
        EXPECT_FALSE(m->isProcessing());
        EXPECT_TRUE(owner.flagFaults.empty()) << owner.flagFaults.front();
    }

    for (const RefusedRow& row : kRefused) {
        SCOPED_TRACE("refused: " + describe(row.from, row.event));
        RecordingOwner owner;
        owner.pending = row.guards.pending;
        owner.scratched = row.guards.scratched;
        owner.atCue = row.guards.atCue;
        auto m = machineIn(row.from, owner);
        fire(*m, row.event);
        EXPECT_TRUE(owner.calls.empty());
        EXPECT_EQ(m->currentState(), row.from);
    }

    // Every pair without a row is ignored, whatever the guards would say.
    for (int s = 0; s < Machine::kStateCount; ++s) {
        for (int e = 0; e < Machine::kEventCount; ++e) {
            const S state = static_cast<S>(s);
            const E event = static_cast<E>(e);
            if (covered.count({state, event}))
                continue;
            for (const Guards& g : {kNone, Guards{true, true, true}}) {
                SCOPED_TRACE("no row: " + describe(state, event));
                RecordingOwner owner;
                owner.pending = g.pending;
                owner.scratched = g.scratched;
                owner.atCue = g.atCue;
                auto m = machineIn(state, owner);
                fire(*m, event);
                EXPECT_TRUE(owner.calls.empty());
                EXPECT_EQ(m->currentState(), state);
            }
        }
    }
}

TEST(PlayPauseCueStutterMachine, ANewMachineIsUnloadedWithTransportLockedAndLedsOff)
{
    RecordingOwner owner;
    Machine m(&owner);
    EXPECT_EQ(m.currentState(), S::Unloaded);
    EXPECT_EQ(owner.calls, (Calls{"setTransportEditable(0)", "allLedsOff"}));
    EXPECT_FALSE(m.stoppingPlayback());
    EXPECT_FALSE(m.startingPlayback());
}

TEST(PlayPauseCueStutterMachine, AHotCueOnARunningDeckOnlyJumps)
{
    QLoggingCategory::setFilterRules("kiv.orvane.engine.playstatemachine.debug=true");
    kiv::testing::LogCapture log;
    RecordingOwner owner;
    owner.quickCueWhilePlaying = true;
    auto m = machineIn(S::Playing, owner);
    fire(*m, E::QuickCueDown);
    EXPECT_EQ(owner.calls, (Calls{"triggerQuickCue(2.5)"}));
    EXPECT_FALSE(log.contains("WantsToStopPlaying"));
    EXPECT_FALSE(log.contains("Playing"));

    owner.quickCueWhilePlaying = false;
    owner.calls.clear();
    fire(*m, E::SetCuePoint);
    EXPECT_EQ(owner.calls, (Calls{"requestCue", "setPlayLeds(1)", "startPlayback(0)"}));
    EXPECT_EQ(log.count("[ Deck 1 ] WantsToStopPlaying"), 1);
    EXPECT_EQ(log.count("[ Deck 1 ] Playing"), 1);
    QLoggingCategory::setFilterRules(QString());
}

TEST(PlayPauseCueStutterMachine, AnEventArrivingDuringATransitionRunsAfterItInOrder)
{
    RecordingOwner owner;
    auto m = machineIn(S::Cueing, owner);
    owner.onCall = [&](const std::string& call) {
        if (call == "returnToCuePoint") {
            m->processEvent(Machine::CueDown{});
            m->processEvent(Machine::MovePaused{});
            EXPECT_EQ(m->currentState(), S::Cueing) << "queued, not run inside the transition";
        }
    };
    fire(*m, E::CueUp);
    // CueUp parks on the cue; the queued CueDown then cues from there, and
    // MovePaused finds Cueing, which ignores it.
    EXPECT_EQ(m->currentState(), S::Cueing);
    EXPECT_EQ(owner.calls, (Calls{"setCueLed(0)", "returnToCuePoint", "setPlayLeds(0)", "setPauseLed(1)",
                                  "setCueLedFlashing(1)", "setPauseLed(0)", "setCueLedFlashing(0)",
                                  "claimMasterIfAlone", "startPlaybackSynced(0)", "setCueLed(1)",
                                  "setPlayLeds(0)"}));
}

TEST(PlayPauseCueStutterMachine, AThrowingActionLeavesTheStateAndTheMachineUsable)
{
    RecordingOwner owner;
    auto m = machineIn(S::Paused, owner);
    owner.onCall = [](const std::string& call) {
        if (call == "requestCue")
            throw std::runtime_error("cue refused");
    };
    fire(*m, E::CueDown);
    EXPECT_EQ(m->currentState(), S::Paused);
    EXPECT_FALSE(m->isProcessing());
    owner.onCall = nullptr;
    owner.calls.clear();
    fire(*m, E::PlayPause);
    EXPECT_EQ(m->currentState(), S::Playing);
}

TEST(PlayPauseCueStutterMachine, StartAndStopFlagsCoverTheirSteps)
{
    RecordingOwner owner;
    auto m = machineIn(S::Paused, owner);
    std::vector<std::pair<std::string, std::pair<bool, bool>>> seen;
    owner.onCall = [&](const std::string& call) {
        seen.push_back({call, {m->startingPlayback(), m->stoppingPlayback()}});
    };
    fire(*m, E::PlayPause);
    fire(*m, E::PlayPause);
    for (const auto& [call, flags] : seen) {
        SCOPED_TRACE(call);
        if (call == "claimMasterIfAlone" || call.rfind("startPlayback", 0) == 0 || call == "setPlayLeds(1)") {
            EXPECT_TRUE(flags.first);
        }
        if (call == "setPauseLed(1)") {
            EXPECT_TRUE(flags.second);
        }
        if (call == "setPauseLed(0)" || call == "stopPlayback(0)") {
            EXPECT_FALSE(flags.first || flags.second);
        }
    }
    EXPECT_FALSE(m->startingPlayback());
    EXPECT_FALSE(m->stoppingPlayback());
}

TEST(PlayPauseCueStutterMachine, SavedFormCarriesTheStateToAnotherDeck)
{
    RecordingOwner source;
    auto playing = machineIn(S::Playing, source);
    RecordingOwner target;
    Machine replaced(&target);
    target.calls.clear();
    fire(replaced, E::LeaveCurrentState); // Unloaded has no such row
    EXPECT_TRUE(target.calls.empty());

    auto copy = Machine::restore(playing->save(), &target);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->currentState(), S::Playing);
    EXPECT_TRUE(target.calls.empty()) << "restoring runs no actions";
    target.machine = copy.get();
    copy->processEvent(Machine::ReEnterCurrentState{});
    EXPECT_EQ(target.calls, (Calls{"setPlayLeds(1)", "startPlayback(0)"}));

    for (const char* bad : {"", "PlayPauseCueStutterMachine", "PlayPauseCueStutterMachine 7",
                            "PlayPauseCueStutterMachine -1", "Other 2", "PlayPauseCueStutterMachine 2 x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Machine::restore(bad, &target));
    }
}

} // namespace machine_test
