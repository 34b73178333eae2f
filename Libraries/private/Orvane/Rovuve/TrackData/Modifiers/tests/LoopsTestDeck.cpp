#include "Rovuve/TrackData/Modifiers/tests/LoopsTestDeck.h"

namespace loopstest {

namespace {
constexpr std::size_t kRecorded = 4096;
}

TestDeck::TestDeck(double firstBeat, double lastBeat)
    : m_stack(kiv::makeRef<PositionModifierStack>(0, 4))
    , m_reader(std::make_shared<RangeReader>(firstBeat, lastBeat))
{
    m_stack->setSampleRate(kSampleRate);
    StackEvents::Start start;
    start.reader = m_reader;
    send(start);
}

TestDeck::~TestDeck()
{
    StackEvents::Stop stop;
    send(stop);
    m_stack->eventManager().processEvents();
}

void TestDeck::quantize(double value)
{
    BeatQuantizer& q = m_stack->beatQuantizer();
    q.enabled = value != 0.0;
    q.value = value;
}

void TestDeck::jumpTo(double beat)
{
    send(JumpEvents::Jump(beat));
}

void TestDeck::play()
{
    PlaybackEvents::Play play;
    play.forced = true;
    send(play);
}

void TestDeck::stop()
{
    send(PlaybackEvents::Stop());
}

void TestDeck::reverse(bool on)
{
    PlaybackEvents::DirectionChange change;
    change.direction = on ? 1 : 0;
    send(change);
}

void TestDeck::steps(long frames)
{
    for (long i = 0; i < frames; ++i)
        m_stack->step();
}

Announcements::Announcements(EventManager& events) : m_events(events)
{
    for (auto* v : {&loopActive, &rollActive, &cueState})
        v->reserve(kRecorded);
    for (auto* v : {&loopChanged, &activeSlice, &slicerLoop, &reportedSlicerLoop})
        v->reserve(kRecorded);
    prebuffer.reserve(kRecorded);
    reportedSlot.reserve(kRecorded);
    subscribeAll<true>();
}

Announcements::~Announcements()
{
    subscribeAll<false>();
}

template <bool Add>
void Announcements::subscribeAll()
{
    m_events.setHandlers<Add>(
        this, &Announcements::onLoopActive, &Announcements::onLoopChanged, &Announcements::onRollActive,
        &Announcements::onActiveSlice, &Announcements::onSlicerLoop, &Announcements::onForceToFixed,
        &Announcements::onCueState);
    m_events.setDeferredHandlers<Add>(
        this, &Announcements::onPrebuffer, &Announcements::onReportedSlicerLoop,
        &Announcements::onReportedSlot);
}

} // namespace loopstest
