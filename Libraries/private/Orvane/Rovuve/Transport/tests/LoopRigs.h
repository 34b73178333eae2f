// One deck as its loop controls see it: a real position-modifier stack over
// a reader that answers from a fixed beat range (120 BPM, 22050 frames a
// beat), the properties of other nodes the controls read and write, the loop,
// auto-loop, loop-roll and slicer controls, and a log of the requests they
// push. pump() plays one block and runs the deck's immediate and deferred
// passes until the queue is empty, as the audio and idle threads would.
#pragma once

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/LoopModifier.h"
#include "Rovuve/TrackData/Modifiers/LoopRollModifier.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Modifiers/SlicerModifier.h"
#include "Rovuve/TrackData/Modifiers/tests/LoopsTestDeck.h"
#include "Rovuve/Translators/DeltaActionTranslator.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"
#include "Rovuve/Transport/AutoLoopControl.h"
#include "Rovuve/Transport/LoopControl.h"
#include "Rovuve/Transport/LoopDeck.h"
#include "Rovuve/Transport/LoopRollControl.h"
#include "Rovuve/Transport/SlicerControl.h"

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace looptest {

constexpr double kFramesPerBeat = 22050.0;

// The requests the controls push, as "Name" or "Name(value)", in the order
// the audio pass delivers them.
class RequestLog
{
public:
    explicit RequestLog(EventManager& events) : m_events(events) { subscribe<true>(); }
    ~RequestLog() { subscribe<false>(); }

    std::vector<std::string> entries;
    void clear() { entries.clear(); }

private:
    template <bool Add>
    void subscribe()
    {
        m_events.setHandlers<Add>(
            this, &RequestLog::onPlaySlice, &RequestLog::onStopSlicing, &RequestLog::onActivate,
            &RequestLog::onDeactivate, &RequestLog::onHalve, &RequestLog::onDouble, &RequestLog::onFixed,
            &RequestLog::onDivider, &RequestLog::onCreateAutoLoop, &RequestLog::onChangeLength,
            &RequestLog::onDelete, &RequestLog::onSetLoopIn, &RequestLog::onSetLoopOut,
            &RequestLog::onDisable, &RequestLog::onEnableClosest, &RequestLog::onCreateLoopAt,
            &RequestLog::onHalveLoop, &RequestLog::onDoubleLoop, &RequestLog::onShiftLeft,
            &RequestLog::onShiftRight, &RequestLog::onReloop);
    }
    void add(std::string text) { entries.push_back(std::move(text)); }
    void onPlaySlice(const SlicerEvents::PlaySlice& e) { add("PlaySlice(" + std::to_string(e.value) + ")"); }
    void onStopSlicing(const SlicerEvents::StopSlicing&) { add("StopSlicing"); }
    void onActivate(const SlicerEvents::Activate&) { add("Activate"); }
    void onDeactivate(const SlicerEvents::Deactivate&) { add("Deactivate"); }
    void onHalve(const SlicerEvents::Halve&) { add("Halve"); }
    void onDouble(const SlicerEvents::Double&) { add("Double"); }
    void onFixed(const SlicerEvents::Fixed& e) { add(e.value ? "Fixed(1)" : "Fixed(0)"); }
    void onDivider(const LoopRollEvents::DividerChange& e) { add("Divider(" + std::to_string(e.divider) + ")"); }
    void onCreateAutoLoop(const LoopEvents::CreateAutoLoop& e)
    {
        add("CreateAutoLoop(" + std::to_string(static_cast<const LoopEvents::IndexAspect&>(e).value) + ")");
    }
    void onChangeLength(const LoopEvents::ChangeAutoLoopLength& e)
    {
        add("ChangeAutoLoopLength(" + std::to_string(static_cast<const LoopEvents::IndexAspect&>(e).value) + ")");
    }
    void onDelete(const LoopEvents::Delete&) { add("Delete"); }
    void onSetLoopIn(const LoopEvents::SetLoopIn&) { add("SetLoopIn"); }
    void onSetLoopOut(const LoopEvents::SetLoopOut& e) { add(e.value ? "SetLoopOut(smart)" : "SetLoopOut"); }
    void onDisable(const LoopEvents::Disable&) { add("Disable"); }
    void onEnableClosest(const LoopEvents::EnableClosest&) { add("EnableClosest"); }
    void onCreateLoopAt(const LoopEvents::CreateLoopAt&) { add("CreateLoopAt"); }
    void onHalveLoop(const LoopEvents::HalveLoop&) { add("HalveLoop"); }
    void onDoubleLoop(const LoopEvents::DoubleLoop&) { add("DoubleLoop"); }
    void onShiftLeft(const LoopEvents::ShiftLeft&) { add("ShiftLeft"); }
    void onShiftRight(const LoopEvents::ShiftRight&) { add("ShiftRight"); }
    void onReloop(const LoopEvents::Reloop&) { add("Reloop"); }

    EventManager& m_events;
};

inline kiv::refptr<BeatGrid> grid120()
{
    return kiv::makeRef<BeatGrid>(std::vector<BeatAnchor>{{0.0, 0, 1000}, {1000 * kFramesPerBeat, 1000, 0}}, 44100.0,
                                  1000 * kFramesPerBeat);
}

class DeckRig
{
public:
    // A track of lastBeat beats; defaultLoopSize is the preference's text.
    explicit DeckRig(double lastBeat = 400.0, const QString& defaultLoopSize = QStringLiteral("4"))
        : m_reader(std::make_shared<loopstest::RangeReader>(0.0, lastBeat))
    {
        rovuve = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
        deckNode = kiv::makeRef<StateNode>(rovuve.get(), "Deck1", map);
        trackNode = kiv::makeRef<StateNode>(deckNode.get(), "Track", map);
        const QStringList views{"HOTCUE", "LOOP", "ROLL", "SLICER", "FIXED"};
        list("/Rovuve/Deck1/Pads/View", views, 0);
        map->createProperty("/Rovuve/Deck1/Track/CuePosition", State::makeDouble(), true);
        map->createProperty("/Rovuve/Deck1/Track/WaveformStaticViewStart", State::makeDouble(), true);
        map->createProperty("/Rovuve/Deck1/Track/WaveformStaticViewLength", State::makeDouble(), true);
        for (const char* path : {"/Rovuve/Deck1/Track/WaveformStaticViewActive", "/Rovuve/Deck1/Track/SlipMode",
                                 "/Rovuve/Deck1/Track/Direction", "/GUI/TrackDeckEditBPM1",
                                 "/GUI/TrackDeckEditLoopIn1", "/GUI/TrackDeckEditLoopOut1",
                                 "/Client/Preferences/Profile/Application/CueToLoopIn",
                                 "/Client/Preferences/QuickloopSize"})
            map->createProperty(path, State::makeTwoState("Off", "On", 0), true);
        map->createProperty("/Rovuve/Deck1/Track/Bleep", State::makeHoldAction("Off", "On", 0), true);
        map->createProperty("/Rovuve/Deck1/Track/Unload", State::makeAction("", "Unload"), true);
        list("/Client/Preferences/Profile/Application/LoopOutMode", {"Off", "On"}, 0);
        QStringList sizes{"1/32", "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16", "32", "64", "3"};
        list("/Client/Preferences/Profile/Application/DefaultLoopSize", sizes, int(sizes.indexOf(defaultLoopSize)));
        list("/Rovuve/Mixer/Channel1/DSPType", {"Track", "SuperLooper"}, 0);

        stack->setSampleRate(44100.0);
        StackEvents::Start start;
        start.reader = m_reader;
        start.beatGrid = grid;
        stack->eventManager().dispatchImmediate(start);

        // As the deck does: a load reaches the stack in queue order and
        // starts every modifier afresh.
        stack->eventManager().addHandler(this, &DeckRig::onLoad);
        loop = kiv::makeRef<LoopControl>(trackNode.get(), map, 0, deck);
        autoLoops = loop->autoLoops();
        roll = kiv::makeRef<LoopRollControl>(trackNode.get(), map, 0, deck);
        slicer = kiv::makeRef<SlicerControl>(trackNode.get(), map, 0, deck);
    }
    ~DeckRig()
    {
        stack->eventManager().removeHandler(this, &DeckRig::onLoad);
        StackEvents::Stop stop;
        stack->eventManager().dispatchImmediate(stop);
        pump(0);
        slicer.reset();
        roll.reset();
        autoLoops.reset();
        loop.reset();
    }
    DeckRig(const DeckRig&) = delete;
    DeckRig& operator=(const DeckRig&) = delete;

    // The track deck control's steps of a load that has put the track's
    // audio into the deck's queue.
    void loadTrack(bool analysed = true)
    {
        stack->eventManager().push(TrackDeckEvents::Load{});
        loop->loadLoopData(nullptr);
        loop->setTrackReady(true);
        autoLoops->setTrackAnalysed(analysed);
        roll->setPadsEditable(true);
        slicer->setTrackLoaded(true);
        pump(0);
    }
    void unloadTrack()
    {
        loop->setTrackReady(false);
        roll->setPadsEditable(false);
        slicer->setTrackLoaded(false);
        stack->eventManager().push(TrackDeckEvents::UnLoad{});
    }

    void pump(int frames = 256)
    {
        EventManager& events = stack->eventManager();
        for (int round = 0; round < 8; ++round) {
            events.tryProcessEvents();
            stack->renderBlock(nullptr, 0, round == 0 ? frames : 0);
            stack->idle();
            events.processEvents();
            if (events.queued() == 0)
                break;
        }
    }
    void play()
    {
        PlaybackEvents::Play play;
        play.forced = true;
        stack->eventManager().push(play);
        pump(0);
    }
    void reverse(bool on)
    {
        PlaybackEvents::DirectionChange change;
        change.direction = on ? 1 : 0;
        stack->eventManager().push(change);
        pump(0);
    }
    // Value 8: a step of one beat; 0 switches the quantiser off. The step
    // travels in the deck's queue as the deck control sends it; the enabled
    // flag stands for the analysed grid (value 0: a track without one).
    void quantize(double value)
    {
        StackEvents::QuantizeChanged step;
        step.grid = value;
        step.span = value > 23.0 ? double(int(value) / 8) : 2.0;
        stack->eventManager().push(step);
        pump(0);
        stack->beatQuantizer().enabled = value != 0.0;
    }
    void jumpTo(double beat)
    {
        stack->eventManager().push(JumpEvents::Jump(beat));
        pump(0);
    }
    // Plays until the play head has moved by beats (forward play).
    void playBeats(double beats)
    {
        pump(int(beats * kFramesPerBeat));
    }
    double position() const { return stack->position(); }

    kiv::refptr<Property> at(const std::string& path) { return map->getProperty(path); }
    kiv::refptr<Property> track(const std::string& name) { return at("/Rovuve/Deck1/Track/" + name); }
    bool on(const kiv::refptr<Property>& p)
    {
        const auto t = p->getTranslator<TwoStateTranslator>();
        return t && t->state();
    }
    bool editable(const kiv::refptr<Property>& p)
    {
        const auto t = p->getTranslator<ExternalControllerTranslator>();
        return t && t->editable();
    }
    void set(const kiv::refptr<Property>& p, bool value)
    {
        p->getTranslator<TwoStateTranslator>()->setIndex(value ? 1 : 0);
    }
    // A press of an action button, then the answers of the audio side.
    void press(const std::string& name)
    {
        set(track(name), true);
        pump(0);
    }
    double number(const kiv::refptr<Property>& p)
    {
        if (const auto d = p->getTranslator<DoubleTranslator>())
            return d->value();
        if (const auto i = p->getTranslator<IntegerTranslator>())
            return i->getUnnormalizedInt();
        return std::nan("");
    }
    int listIndex(const std::string& path) { return at(path)->getTranslator<StringListTranslator>()->index(); }
    void setListIndex(const std::string& path, int index)
    {
        at(path)->getTranslator<StringListTranslator>()->setIndex(index);
    }

    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    kiv::refptr<StateNode> rovuve;
    kiv::refptr<StateNode> deckNode;
    kiv::refptr<StateNode> trackNode;
    std::shared_ptr<loopstest::RangeReader> m_reader;
    kiv::refptr<BeatGrid> grid = grid120();
    kiv::refptr<PositionModifierStack> stack = kiv::makeRef<PositionModifierStack>(0, 4);
    kiv::refptr<StackLoopDeck> deck = kiv::makeRef<StackLoopDeck>(stack, [g = grid] { return g; });
    RequestLog log{stack->eventManager()};
    kiv::refptr<LoopControl> loop;
    kiv::refptr<AutoLoopControl> autoLoops;
    kiv::refptr<LoopRollControl> roll;
    kiv::refptr<SlicerControl> slicer;

private:
    void onLoad(const TrackDeckEvents::Load&)
    {
        StackEvents::Start start;
        start.reader = m_reader;
        start.beatGrid = grid;
        stack->eventManager().dispatchImmediate(start);
    }
    void list(const std::string& path, const QStringList& entries, int index)
    {
        map->createProperty(path, State::fromQStringListWithIndex(entries, index, index, 0), true);
    }
};

} // namespace looptest
