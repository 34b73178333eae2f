#include "Rovuve/Loading/TrackDeckControl.h"

#include "Rovuve/Loading/FileTrackDataFactory.h"
#include "Rovuve/Loading/TrackPlayCueDeck.h"
#include "Rovuve/Transport/AutoLoopControl.h"
#include "Rovuve/TrackData/Modifiers/ScratchModifier.h"
#include "Rovuve/TrackData/Modifiers/SlipModeModifier.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <algorithm>
#include <regex>

namespace {

// "/Rovuve/Deck<n>/..." names deck n; a deck control built elsewhere is deck 1.
int deckIndexOfPath(const std::string& path)
{
    static const std::regex deckPath(R"(^/Rovuve/Deck([0-9]{1,3})(/|$))");
    std::smatch match;
    if (!std::regex_search(path, match, deckPath))
        return 0;
    return std::max(0, std::stoi(match[1].str()) - 1);
}

// The factory of every deck that was given none: it asks the program's
// default factory at each load (one track data per file, whichever deck
// loads it, so that two decks playing one file are seen to hold the same
// track), so the library's factory serves decks made before it.
class DefaultTrackDataFactory final : public ITrackDataFactory, public kiv::refcounted
{
public:
    kiv::refptr<ITrackData> createTrackData(const QString& path) override
    {
        return defaultTrackDataFactory()->createTrackData(path);
    }
    bool saveAllTrackData() override { return defaultTrackDataFactory()->saveAllTrackData(); }
};

kiv::refptr<ITrackDataFactory> sharedFileTrackDataFactory()
{
    static const kiv::refptr<ITrackDataFactory> factory = kiv::makeRef<DefaultTrackDataFactory>();
    return factory;
}

} // namespace

TrackDeckControl::TrackDeckControl(kiv::refptr<ITrackDataFactory> factory, StateNode* parent, int deckIndex,
                                   kiv::refptr<StateMap> map)
    : Deck(parent, "Track", std::move(map))
    , m_deckIndex(deckIndex)
    , m_factory(factory ? std::move(factory) : sharedFileTrackDataFactory())
    , m_scratchInterface(kiv::makeRef<DummyScratchControlAudioInterface>())
    , m_trackDeck(kiv::makeRef<TrackDeck>(deckIndex))
{
    construct();
}

TrackDeckControl::TrackDeckControl(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map)
    : Deck(parent, name, std::move(map))
    , m_factory(sharedFileTrackDataFactory())
    , m_scratchInterface(kiv::makeRef<DummyScratchControlAudioInterface>())
{
    m_deckIndex = deckIndexOfPath(getPath());
    m_trackDeck = kiv::makeRef<TrackDeck>(m_deckIndex);
    construct();
}

void TrackDeckControl::construct()
{
    static const bool registered = [] {
        qRegisterMetaType<kiv::refptr<ITrackData>>("kiv::refptr<ITrackData>");
        return true;
    }();
    (void)registered;

    // The worker starts its thread and wires its own request slots.
    m_loadWorker = std::make_unique<TrackDeckControlLoadWorker>(m_trackDeck);
    m_loadWorker->setTrackDataFactory(m_factory);
    TrackDeckControlLoadWorker* worker = m_loadWorker.get();

    createProperties();
    observeScratchProperties();

    EventManager& events = m_trackDeck->events();
    events.addHandler(this, &TrackDeckControl::onSlipModePause);
    // Deferred: the state map is written on the idle thread, never on the
    // audio thread that delivers the queue.
    events.addDeferredHandler(this, &TrackDeckControl::onSlipInActionChanged);
    events.addDeferredHandler(this, &TrackDeckControl::onTrackUnloaded);
    subscribePlayHeadHandlers();

    m_readerTimer.setSingleShot(true);
    m_readerTimer.setInterval(kReaderTimeoutMs);
    connect(&m_readerTimer, &QTimer::timeout, this, &TrackDeckControl::onReaderTimeout);
    connect(worker, &TrackDeckControlLoadWorker::finishedReaderCreation, this,
            &TrackDeckControl::onFinishedReaderCreation, Qt::QueuedConnection);
    connect(worker, &TrackDeckControlLoadWorker::finishedLoadTrackToTrackDeck, this,
            &TrackDeckControl::onFinishedLoadTrackToTrackDeck, Qt::QueuedConnection);
}

TrackDeckControl::~TrackDeckControl()
{
    // A load in flight finishes before anything it may touch goes.
    if (m_loadWorker)
        m_loadWorker->stop();
    leaveDeckLinks();
    if (m_trackData)
        disconnect(m_trackData.get(), nullptr, this, nullptr);
    // The deck may outlive its control in a chain that still runs it.
    if (m_trackDeck) {
        EventManager& events = m_trackDeck->events();
        events.removeHandler(this, &TrackDeckControl::onSlipModePause);
        events.removeDeferredHandler(this, &TrackDeckControl::onSlipInActionChanged);
        events.removeDeferredHandler(this, &TrackDeckControl::onTrackUnloaded);
        unsubscribePlayHeadHandlers();
    }
}

void TrackDeckControl::detach(bool recursive)
{
    leaveDeckLinks();
    m_playCueControl.reset();
    releaseLoopControls();
    Deck::detach(recursive);
}

// AUDIO THREAD for platters and jogs (their state changes run in the
// deck's block); the sync hears of the scratch in the deck's idle pass.
void TrackDeckControl::startScratch()
{
    // A scratch under slip mode returns to where the deck would have been,
    // so the sync keeps its place; any other scratch interrupts playback.
    // Read before the deck's handlers take the start and change the slip.
    const SlipModeModifier* slip = m_trackDeck->positionModifiers().slipModeModifier();
    const bool interrupts = !(slip && slip->isInAction());
    ScratchEvents::Start event;
    m_trackDeck->events().dispatchImmediate(event);
    m_trackDeck->noteScratchStarted(interrupts);
}

int32_t TrackDeckControl::setScratchSource(const void* source, int32_t position)
{
    // The audio side reads these words without a lock; the cleared hand-over
    // word goes first so a reader never pairs a new source with a stale
    // hand-over.
    PositionModifierStack::ScratchInput& input = m_trackDeck->positionModifiers().scratchInput();
    input.handOver.store(0);
    input.source.store(source);
    input.position.store(static_cast<double>(position));
    return 0;
}

// AUDIO THREAD
void TrackDeckControl::setScratchBuffer(const double* values, int count)
{
    m_trackDeck->positionModifiers().scratchModifier()->setBuffer(values, count > 0 ? static_cast<unsigned>(count) : 0u);
}

// AUDIO THREAD for platters and jogs, as startScratch.
void TrackDeckControl::stopScratch()
{
    ScratchEvents::Stop event;
    m_trackDeck->events().dispatchImmediate(event);
    // The scratch took the deck off the beat it played: the deck's idle
    // pass tells the sync of its end as of its start, after the deck's own
    // handlers have taken the stop.
    m_trackDeck->noteScratchStopped();
}

void TrackDeckControl::startRampUp()
{
    ScratchEvents::RampUpStart event;
    m_trackDeck->events().dispatchImmediate(event);
}

void TrackDeckControl::stopRampUp()
{
    ScratchEvents::RampUpStop event;
    m_trackDeck->events().dispatchImmediate(event);
}

void TrackDeckControl::startRampDown()
{
    ScratchEvents::RampDownStart event;
    m_trackDeck->events().dispatchImmediate(event);
}

void TrackDeckControl::stopRampDown()
{
    ScratchEvents::RampDownStop event;
    m_trackDeck->events().dispatchImmediate(event);
}

void TrackDeckControl::startNudge()
{
    NudgeEvents::Start event;
    m_trackDeck->events().dispatchImmediate(event);
}

void TrackDeckControl::stopNudge()
{
    NudgeEvents::Stop event;
    m_trackDeck->events().dispatchImmediate(event);
}

void TrackDeckControl::nudge(double amount)
{
    NudgeEvents::Nudge event(amount);
    m_trackDeck->events().dispatchImmediate(event);
}

void TrackDeckControl::stopMovePaused()
{
    m_trackDeck->setMovingWhilePaused(false);
    ScratchEvents::StopMovePaused event;
    m_trackDeck->events().dispatchImmediate(event);
}

void TrackDeckControl::startMovePaused()
{
    m_trackDeck->setMovingWhilePaused(true);
    ScratchEvents::StartMovePaused event;
    m_trackDeck->events().dispatchImmediate(event);
}

void TrackDeckControl::setScratchParameter(int32_t which, double value)
{
    if (m_scratchInterface)
        m_scratchInterface->setScratchParameter(which, value);
}

void TrackDeckControl::setScratchControlAudioInterface(ScratchControlAudioInterface* audioInterface)
{
    // The deck gets its reference first, so that it never runs with an
    // interface the control has already let go of; the replaced ones go to
    // the collector.
    m_trackDeck->setScratchInterface(kiv::refptr<ScratchControlAudioInterface>(audioInterface));
    m_scratchInterface = audioInterface;
}

kiv::refptr<PlayCueControlInjection> TrackDeckControl::playCueControl()
{
    // The local reference keeps the control alive while the result's own
    // reference is taken, even if a teardown drops ours meanwhile.
    const kiv::refptr<PlayCueControl> control = m_playCueControl;
    if (!control)
        return {};
    return kiv::refptr<PlayCueControlInjection>(control.get());
}

// Where the deck drains its queue (the audio thread): one byte.
void TrackDeckControl::onSlipModePause(const SlipModeEvents::SlipModePause& event)
{
    m_slipModePaused.store(event.value ? 1 : 0);
}

// IDLE THREAD: the deferred pass of the deck's queue.
void TrackDeckControl::onSlipInActionChanged(const SlipModeEvents::InActionChanged& event)
{
    const kiv::refptr<TwoStateTranslator> translator =
        m_slipModeActive ? m_slipModeActive->getTranslator<TwoStateTranslator>() : nullptr;
    if (!translator)
        return;
    if (event.value)
        translator->sendTrue();
    else
        translator->sendFalse();
}
