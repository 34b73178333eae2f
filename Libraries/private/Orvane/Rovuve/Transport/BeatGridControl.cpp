#include "Rovuve/Transport/BeatGridControl.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/Translators/PropertyValues.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>

using namespace PropertyValues;

namespace {

Q_LOGGING_CATEGORY(lcBeatGrid, "kiv.transport.beatgrid")

constexpr int GridObserve = StateNode::Observe;
constexpr int GridForce = StateNode::ForceDefault;
constexpr int GridListed = StateNode::Listed;
constexpr int GridFlagA = StateNode::FlagA;

// Beats per minute of the grid's last segment; 0 for a grid without one.
double lastSegmentTempo(const BeatGrid& grid)
{
    const auto& anchors = grid.collection.anchors;
    if (anchors.size() < 2)
        return 0.0;
    const BeatAnchor& p = anchors[anchors.size() - 2];
    const BeatAnchor& l = anchors.back();
    const double frames = l.samplePosition - p.samplePosition;
    if (!(frames > 0.0))
        return 0.0;
    return double(l.beatNumber - p.beatNumber) / frames * grid.sampleRate * 60.0;
}

bool sameTempo(double a, double b)
{
    const double d = std::fabs(a - b);
    if (d < 2.220446049250313e-16)
        return true;
    return d / std::max(std::fabs(a), std::fabs(b)) <= 1e-5;
}

double tempoLimit(StateMap* map, const char* path, double fallback)
{
    if (!map || !map->hasProperty(path))
        return fallback;
    const double v = unnormalized(map->getProperty(path).get(), float(fallback));
    return std::isfinite(v) && v > 0.0 ? v : fallback;
}

// Decks a control can follow: the most a unit has.
constexpr int kFollowedDecks = 4;

// The keyboard's Shift, where there is a keyboard (a GUI application).
bool keyboardShift()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
           && QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

} // namespace

// The set of decks the control listens to, kept by the deck's own queue.
class BeatGridControl::Follower final : public OtherStackListener
{
public:
    Follower(BeatGridControl& control, EventManager& own, int deckIndex)
        : OtherStackListener(own, kFollowedDecks)
        , m_control(control)
    {
        this->deckIndex.store(deckIndex, std::memory_order_relaxed);
    }
    void startListeningDeferred(EventManager& other) override { m_control.startListening(&other); }
    void stopListeningDeferred(EventManager& other) override { m_control.stopListening(&other); }

private:
    BeatGridControl& m_control;
};

BeatGridControl::BeatGridControl(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map,
                                 kiv::refptr<PlayCueDeck> deck, int deckIndex, PerformanceDeckHooks hooks)
    : QObject(nullptr)
    , RefcountedStateNode(parent, name, std::move(map))
    , m_deck(std::move(deck))
    , m_deckIndex(deckIndex)
    , m_hooks(std::move(hooks))
    , m_grid(BeatGrid::create())
{
    const kiv::refptr<StateMap> states = stateMap();
    m_tempoMin = tempoLimit(states.get(), "/Client/Preferences/TempoMinLimit", 30.0);
    m_tempoMax = std::max(tempoLimit(states.get(), "/Client/Preferences/TempoMaxLimit", 250.0), m_tempoMin + 1.0);

    const State action = State::makeAction("Button Down", "Button Released");
    make("OffsetPhaseForward", action, GridObserve | GridForce | GridListed);
    make("OffsetPhaseBackward", action, GridObserve | GridForce | GridListed);
    make("NudgePhaseForward", State::makeHoldAction("Off", "On", 0), GridObserve | GridForce | GridListed);
    make("NudgePhaseBackward", State::makeHoldAction("Off", "On", 0), GridObserve | GridForce | GridListed);
    const float initial = float((120.0 - m_tempoMin) / (m_tempoMax - m_tempoMin));
    const auto tempo = [&] {
        uint8_t* payload = nullptr;
        return State::makeContinuousValue("%.3f", 0, &payload, initial, initial, float(m_tempoMin), float(m_tempoMax),
                                          0.0f);
    };
    make("OriginalTempo", tempo(), GridForce | GridListed);
    make("OriginalTempoProxy", tempo(), GridObserve | GridForce | GridListed);
    for (const char* n : {"ResetTempo", "DoubleTempo", "HalveTempo"})
        make(n, State::makeAction("Idle", "Action"), GridObserve | GridListed);
    for (const char* n : {"DecrementTempo", "IncrementTempo"})
        make(n, State::makeHoldAction("Button Released", "Button Pressed", 0), GridObserve | GridListed);
    make("TapTempo", State::makeAction("Button Released", "Button Pressed"), GridObserve | GridListed);
    make("InsertAnchorAtPlayPosition", State::makeAction("", ""), GridObserve | GridListed | GridFlagA);
    make("DeleteAnchorAtPlayPosition", State::makeAction("", ""), GridObserve | GridListed | GridFlagA);
    make("SaveState", State::makeAction("", ""), GridObserve);
    m_locked = make(kLockedProperty, State::makeTwoState("Unlocked", "Locked", 0), GridObserve | GridListed);

    const std::string playPosition = (name.empty() ? getPath() : parent ? parent->getPath() : std::string())
                                     + "/PlayPosition";
    if (states && states->hasProperty(playPosition)) {
        m_playPosition = states->getProperty(playPosition);
        m_playPosition->addObserver(this);
    }
    const std::string slipPosition = (name.empty() ? getPath() : parent ? parent->getPath() : std::string())
                                     + "/SlipModePosition";
    if (states && states->hasProperty(slipPosition))
        m_slipPosition = states->getProperty(slipPosition);
    m_shiftSource = keyboardShift;

    m_sinceConstruction.start();
    m_tempoRepeat.setSingleShot(false);
    connect(&m_tempoRepeat, &QTimer::timeout, this, [this] {
        m_repeating = true;
        m_tempoRepeat.setInterval(kRepeatIntervalMs);
        tempoStep();
    });
    connect(&m_dragRepeat, &QTimer::timeout, this, [this] {
        m_dragRepeat.setInterval(kRepeatIntervalMs);
        tempoDragTick();
    });
    m_nudgeTimer.setInterval(kNudgeTickMs);
    connect(&m_nudgeTimer, &QTimer::timeout, this, [this] {
        const double seconds = double(m_nudgeClock.restart()) / 1000.0;
        nudgeTick(seconds);
    });

    if (m_deck) {
        EventManager& events = m_deck->events();
        events.addDeferredHandler(this, &BeatGridControl::onGridUpdated);
        events.addDeferredHandler(this, &BeatGridControl::onInsertAnchor);
        events.addDeferredHandler(this, &BeatGridControl::onDeleteAnchor);
        events.addDeferredHandler(this, &BeatGridControl::onDirectionChange);
        events.addDeferredHandler(this, &BeatGridControl::onSlipBeatChanged);
        m_follower = std::make_unique<Follower>(*this, events, m_deckIndex);
    }
    getEditability(false, 0.0);
}

BeatGridControl::~BeatGridControl()
{
    if (m_trackData)
        disconnect(m_trackData.get(), nullptr, this, nullptr);
    if (m_playPosition)
        m_playPosition->removeObserver(this);
    if (m_deck) {
        EventManager& events = m_deck->events();
        events.removeDeferredHandler(this, &BeatGridControl::onGridUpdated);
        events.removeDeferredHandler(this, &BeatGridControl::onInsertAnchor);
        events.removeDeferredHandler(this, &BeatGridControl::onDeleteAnchor);
        events.removeDeferredHandler(this, &BeatGridControl::onDirectionChange);
        events.removeDeferredHandler(this, &BeatGridControl::onSlipBeatChanged);
    }
    m_follower.reset();
}

kiv::refptr<Property> BeatGridControl::make(const char* name, const State& state, int flags)
{
    kiv::refptr<Property> property = createProperty(name, state, flags);
    m_properties[name] = property;
    return property;
}

bool BeatGridControl::isBeatGridLocked()
{
    const kiv::refptr<TwoStateTranslator> translator =
        m_locked ? m_locked->getTranslator<TwoStateTranslator>() : nullptr;
    return translator && translator->state();
}

kiv::refptr<BeatGrid> BeatGridControl::grid() const
{
    std::lock_guard lock(m_gridMutex);
    return m_grid;
}

void BeatGridControl::setTrackData(kiv::refptr<ITrackData> trackData)
{
    if (m_trackData)
        disconnect(m_trackData.get(), nullptr, this, nullptr);
    m_trackData = std::move(trackData);
    // A grid the track gets from elsewhere (its analysis) is the one the
    // next edit starts from.
    if (m_trackData)
        connect(m_trackData.get(), &ITrackData::beatDataChanged, this, &BeatGridControl::onTrackGridChanged);
    kiv::refptr<BeatGrid> grid = m_trackData ? m_trackData->beatGrid() : nullptr;
    {
        std::lock_guard lock(m_gridMutex);
        m_grid = grid ? grid : BeatGrid::create();
    }
    stopTempoRepeat();
    stopTempoDrag();
    m_nudgeTimer.stop();
    m_nudgeSpeed = 0.0;
    m_segmentCached = false;
    if (m_trackData) {
        setGridLocked(m_trackData->isBeatGridLocked());
        // The slider's track tempo is the loaded grid's from the start, so
        // that the first move of the slider plays the speed it shows.
        applyGridTempo(playBeat());
    }
    getEditability(false, 0.0);
}

void BeatGridControl::onTrackGridChanged()
{
    const kiv::refptr<BeatGrid> trackGrid = m_trackData ? m_trackData->beatGrid() : nullptr;
    if (!trackGrid || trackGrid == grid())
        return;
    {
        std::lock_guard lock(m_gridMutex);
        m_grid = trackGrid;
    }
    applyGridTempo(playBeat());
    getEditability(trackGrid->collection.anchors.size() != 2, trackGrid->averageBpm());
}

kiv::refptr<BeatGrid> BeatGridControl::editableCopy() const
{
    std::lock_guard lock(m_gridMutex);
    if (!m_grid)
        return BeatGrid::create();
    kiv::refptr<BeatGrid> copy = BeatGrid::fromByteArray(BeatGrid::toByteArray(*m_grid));
    if (!copy)
        return BeatGrid::create();
    copy->hasSampleOffset = m_grid->hasSampleOffset;
    return copy;
}

// Without a bound track the edit goes nowhere: the grid in force belongs to
// whatever the deck is about to play.
void BeatGridControl::commitBeatGrid(kiv::refptr<BeatGrid> grid, int options)
{
    if (!grid || !m_trackData)
        return;
    if ((options & kOptionResync) && m_link.resync)
        m_link.resync();
    auto* event = new BeatGridEvents::BeatGridUpdated;
    {
        std::lock_guard lock(m_gridMutex);
        event->previousGrid = m_grid;
        m_grid = grid;
    }
    event->newGrid = grid;
    event->options = options;
    event->deckIndex = m_deckIndex;
    event->trackData = m_trackData;
    event->speedRatio = std::max(speedRatio(), 0.0025);
    event->playbackTempo = 120.0;
    if (m_deck)
        m_deck->events().pushEvent(event);
    else
        delete event;
    // The speed slider's track tempo follows, so that a later move of the
    // slider plays the audio at the speed it shows.
    applyGridTempo(playBeat());
    if (m_link.gridCommitted)
        m_link.gridCommitted(grid->collection.anchors.size() != 2);
    getEditability(grid->collection.anchors.size() != 2, lastSegmentTempo(*grid));
}

void BeatGridControl::setTempoLink(GridTempoLink link)
{
    m_link = std::move(link);
}

double BeatGridControl::speedRatio() const
{
    if (m_link.speedRatio)
        return m_link.speedRatio();
    return m_hooks.speedRatio ? m_hooks.speedRatio() : 1.0;
}

bool BeatGridControl::outsideAppliedSegment(double beat) const
{
    return m_segmentCached && (beat < m_segmentFirst || beat >= m_segmentEnd);
}

void BeatGridControl::applyGridTempo(double beat, bool onlyOnChange)
{
    const kiv::refptr<BeatGrid> current = grid();
    if (!current || current->collection.anchors.size() < 2 || !std::isfinite(beat))
        return;
    const auto& anchors = current->collection.anchors;
    const auto a = current->collection.getAnchorIteratorBeforeBeatPosition(beat);
    const BeatAnchor& next = *(a + 1);
    // The first and last segments reach on beyond their anchors.
    m_segmentCached = anchors.size() > 2;
    m_segmentFirst = a == anchors.begin() ? -DBL_MAX : double(a->beatNumber);
    m_segmentEnd = a + 2 == anchors.end() ? DBL_MAX : double(next.beatNumber);
    const double frames = next.samplePosition - a->samplePosition;
    if (!(frames > 0.0))
        return;
    const double tempo = double(next.beatNumber - a->beatNumber) / frames * current->sampleRate * 60.0;
    if (!std::isfinite(tempo) || !(tempo > 0.0))
        return;
    if (m_link.setTrackTempo)
        m_link.setTrackTempo(tempo);
    const double playback = tempo * speedRatio();
    // The slip head reports every beat it passes: the deck and sync hear of
    // a tempo only when it is new.
    if (onlyOnChange && playback == m_appliedPlayback && tempo == m_appliedTempo)
        return;
    m_appliedTempo = tempo;
    m_appliedPlayback = playback;
    if (m_deck) {
        auto* change = new PlaybackEvents::PlaybackTempoChange;
        change->tempo = playback;
        change->originalTempo = tempo;
        m_deck->events().pushEvent(change);
    }
    if (m_link.playbackTempoChanged)
        m_link.playbackTempoChanged(playback);
}

void BeatGridControl::tempoChangeAtCursor(double bpm)
{
    if (!std::isfinite(bpm))
        return;
    const double clamped = std::clamp(bpm, m_tempoMin, m_tempoMax);
    kiv::refptr<BeatGrid> copy = editableCopy();
    if (copy->collection.anchors.size() < 2) {
        qCWarning(lcBeatGrid) << "BeatGridMutator::tempoChangeAtCursor BeatGrid invalid.";
        commitBeatGrid(copy, kOptionResync);
        return;
    }
    const double current = lastSegmentTempo(*copy);
    if (!(current > 0.0))
        return;
    BeatGridMutator::relativeTempoChange(copy->collection, clamped / current, copy->lengthInSamples,
                                         copy->sampleRate, 10.0, 500.0, copy->sampleOffset);
    commitBeatGrid(copy, kOptionResync);
}

void BeatGridControl::changeTempoRelative(double ratio)
{
    kiv::refptr<BeatGrid> copy = editableCopy();
    BeatGridMutator::relativeTempoChange(copy->collection, ratio, copy->lengthInSamples, copy->sampleRate,
                                         m_tempoMin, m_tempoMax, copy->sampleOffset);
    commitBeatGrid(copy, kOptionResync);
}

void BeatGridControl::shiftGrid(int options, double beats)
{
    kiv::refptr<BeatGrid> copy = editableCopy();
    auto& anchors = copy->collection.anchors;
    if (anchors.size() != 2 || anchors[0].beatsToNextAnchor == 0)
        return;
    const double frames = beats * (anchors[1].samplePosition - anchors[0].samplePosition)
                          / double(anchors[0].beatsToNextAnchor);
    for (BeatAnchor& anchor : anchors)
        anchor.samplePosition += frames;
    commitBeatGrid(copy, options);
}

void BeatGridControl::shiftGridFrames(int options, double frames)
{
    if (!std::isfinite(frames) || frames == 0.0)
        return;
    kiv::refptr<BeatGrid> copy = editableCopy();
    if (copy->collection.anchors.size() < 2)
        return;
    for (BeatAnchor& anchor : copy->collection.anchors)
        anchor.samplePosition += frames;
    commitBeatGrid(copy, options);
}

void BeatGridControl::resetTempo()
{
    if (!m_trackData)
        return;
    kiv::refptr<BeatGrid> copy = editableCopy();
    if (copy->collection.originalAnchors.size() < 2)
        return;
    copy->collection.anchors = copy->collection.originalAnchors;
    commitBeatGrid(copy, kOptionResync);
    // The slider's track tempo goes back to the track's own, whatever set it
    // (a library tempo at load, an edit since); the deck hears of it.
    const double own = lastSegmentTempo(*copy);
    if (!(own > 0.0) || !m_link.trackTempo || !m_link.setTrackTempo || sameTempo(m_link.trackTempo(), own))
        return;
    m_link.setTrackTempo(own);
    if (m_deck) {
        auto* changed = new BeatGridEvents::OriginalTempoChanged;
        changed->originalTempo = own;
        m_deck->events().pushEvent(changed);
    }
}

void BeatGridControl::setGridLocked(bool locked)
{
    setEditable(m_locked.get(), true);
    if (isBeatGridLocked() != locked)
        setTwoState(m_locked.get(), locked);
}

void BeatGridControl::deleteAnchorAt(double beat)
{
    kiv::refptr<BeatGrid> copy = editableCopy();
    auto& anchors = copy->collection.anchors;
    if (anchors.size() <= 2)
        return;
    std::size_t found = 0;
    double nearest = 1.0;
    for (std::size_t i = 1; i + 1 < anchors.size(); ++i) {
        const double distance = std::fabs(double(anchors[i].beatNumber) - beat);
        if (distance < nearest) {
            nearest = distance;
            found = i;
        }
    }
    if (found == 0)
        return;
    BeatAnchor& before = anchors[found - 1];
    const BeatAnchor removed = anchors[found];
    const double framesPerBeat = (removed.samplePosition - before.samplePosition) / double(before.beatsToNextAnchor);
    before.beatsToNextAnchor += removed.beatsToNextAnchor;
    // The last inner anchor gone, the closing anchor follows the tempo of
    // the segment that now reaches it.
    if (found + 2 == anchors.size())
        anchors.back().samplePosition = before.samplePosition + double(before.beatsToNextAnchor) * framesPerBeat;
    anchors.erase(anchors.begin() + std::ptrdiff_t(found));
    commitBeatGrid(copy, kOptionResync);
}

void BeatGridControl::insertAnchorAt(double beat)
{
    kiv::refptr<BeatGrid> copy = editableCopy();
    if (copy->collection.anchors.size() < 2 || !std::isfinite(beat))
        return;
    if (copy->collection.insertAnchorAtBeat(beat, copy->sampleOffset))
        commitBeatGrid(copy, kOptionResync);
}

void BeatGridControl::nudgeTick(double seconds)
{
    if (m_nudgeSpeed == 0.0 || !(seconds > 0.0))
        return;
    const kiv::refptr<BeatGrid> current = grid();
    const double rate = current ? current->sampleRate : 44100.0;
    shiftGridFrames(0, m_nudgeSpeed * kNudgeSecondsPerSecond * seconds * rate);
}

bool BeatGridControl::shiftHeld()
{
    return m_shiftSource && m_shiftSource();
}

double BeatGridControl::playBeat() const
{
    if (m_hooks.stack)
        return m_hooks.stack->publishedPosition();
    const kiv::refptr<BeatGrid> current = grid();
    if (!m_playPosition || !current)
        return 0.0;
    return current->sampleToBeat(double(normalized(m_playPosition.get())) * current->lengthInSamples);
}

double BeatGridControl::zoomScale()
{
    const kiv::refptr<StateMap> map = stateMap();
    const char* path = "/Rovuve/Master/WaveformZoom";
    const double zoom = map && map->hasProperty(path) ? normalized(map->getProperty(path).get(), 1.0f) : 1.0;
    return 0.9 * zoom + 0.1;
}

void BeatGridControl::getEditability(bool skipTempoButtons, double tempo)
{
    const kiv::refptr<BeatGrid> current = grid();
    if (!current)
        return;
    const auto& anchors = current->collection.anchors;
    const std::size_t n = anchors.size();
    const bool gridEditable = current->isValid && !isBeatGridLocked();
    const double beat = playBeat();
    bool canInsert = gridEditable;
    bool canDelete = false;
    bool tempoEditable = false;
    if (n < 2) {
        qCWarning(lcBeatGrid) << "BeatGridMutator::getEditability BeatGrid invalid.";
    } else if (n > 2) {
        bool found = false;
        for (std::size_t i = 1; i + 1 < n; ++i)
            found = found || std::fabs(double(anchors[i].beatNumber) - beat) < 1.0;
        canDelete = found && gridEditable;
        canInsert = !found && gridEditable;
    }
    if (n >= 2) {
        tempoEditable = gridEditable && beat + 0.1 >= double(anchors[n - 2].beatNumber);
        if (tempoEditable)
            tempo = lastSegmentTempo(*current);
    }
    const auto flag = [this](const char* name, bool on) { setEditable(m_properties[name].get(), on); };
    flag("OffsetPhaseForward", gridEditable);
    flag("OffsetPhaseBackward", gridEditable);
    flag("NudgePhaseBackward", gridEditable && (n < 3 || anchors[1].samplePosition > 0.0));
    flag("NudgePhaseForward",
         gridEditable && (n < 3 || anchors[n - 2].samplePosition < current->lengthInSamples - 1.0));
    for (const char* name : {"OriginalTempoProxy", "DoubleTempo", "HalveTempo", "DecrementTempo", "IncrementTempo",
                             "TapTempo"})
        flag(name, tempoEditable);
    flag("ResetTempo", gridEditable);
    flag("InsertAnchorAtPlayPosition", canInsert);
    flag("DeleteAnchorAtPlayPosition", canDelete);
    if (gridEditable && !skipTempoButtons) {
        flag("HalveTempo", tempoEditable && m_tempoMin <= tempo * 0.5);
        flag("DoubleTempo", tempoEditable && m_tempoMax >= 2.0 * tempo - 1e-4);
        flag("DecrementTempo", tempoEditable && tempo > m_tempoMin + 1e-4);
        flag("IncrementTempo", tempoEditable && tempo < m_tempoMax - 1e-4);
    }
    if (tempo > 1e-4) {
        for (const char* name : {"OriginalTempo", "OriginalTempoProxy"}) {
            Property* p = m_properties[name].get();
            if (!sameTempo(unnormalized(p), tempo))
                setUnnormalized(p, float(tempo));
        }
    }
}

void BeatGridControl::stateChanged(Property* property)
{
    if (!property || isAttributeOnlyChange(property))
        return;
    const auto is = [&](const char* name) { return property == m_properties[name].get(); };
    const bool on = twoState(property);
    if (property == m_playPosition.get()) {
        getEditability(false, 0.0);
    } else if (is("OffsetPhaseForward") || is("OffsetPhaseBackward")) {
        if (on) {
            setTwoState(property, false);
            shiftGrid(kOptionResync, is("OffsetPhaseForward") ? 1.0 : -1.0);
        }
    } else if (is("NudgePhaseForward") || is("NudgePhaseBackward")) {
        if (on) {
            m_nudgeSpeed = (is("NudgePhaseForward") ? kNudgeSpeed : -kNudgeSpeed) * zoomScale()
                           * (shiftHeld() ? 0.5 : 1.0);
            m_nudgeClock.start();
            m_nudgeTimer.start();
        } else if (m_nudgeSpeed != 0.0) {
            nudgeTick(double(m_nudgeClock.restart()) / 1000.0);
            m_nudgeTimer.stop();
            m_nudgeSpeed = 0.0;
        }
    } else if (is("ResetTempo")) {
        if (on) {
            setTwoState(property, false);
            resetTempo();
        }
    } else if (is("OriginalTempoProxy")) {
        const double proxy = unnormalized(property);
        if (std::fabs(proxy - unnormalized(m_properties["OriginalTempo"].get())) > 5e-4)
            tempoChangeAtCursor(proxy);
    } else if (is("DoubleTempo") || is("HalveTempo")) {
        if (on) {
            setTwoState(property, false);
            changeTempoRelative(is("DoubleTempo") ? 2.0 : 0.5);
        }
    } else if (is("DecrementTempo") || is("IncrementTempo")) {
        if (on)
            startTempoRepeat(is("IncrementTempo") ? 1 : -1);
        else
            stopTempoRepeat();
    } else if (is("TapTempo")) {
        if (on) {
            tap();
            setTwoState(property, false);
        }
    } else if (is("InsertAnchorAtPlayPosition") || is("DeleteAnchorAtPlayPosition")) {
        if (!on)
            return;
        setTwoState(property, false);
        if (is("InsertAnchorAtPlayPosition")) {
            auto* event = new BeatGridEvents::InsertAnchorAtPlayPosition;
            event->value = playBeat();
            pushBound(event);
        } else {
            auto* event = new BeatGridEvents::DeleteAnchorAtPlayPosition;
            event->value = playBeat();
            pushBound(event);
        }
    } else if (is("SaveState")) {
        // The track data stores every grid it is handed; nothing is pending.
        if (on)
            setTwoState(property, false);
    } else if (property == m_locked.get()) {
        if (m_trackData && m_trackData->isBeatGridLocked() != on) {
            m_trackData->setBeatGridLocked(on);
            commitBeatGrid(grid(), 0);
        }
        getEditability(false, 0.0);
    }
}

bool BeatGridControl::pushBound(Event* event)
{
    if (!m_deck || !m_trackData) {
        delete event;
        return false;
    }
    m_pending[event] = m_trackData;
    if (m_deck->events().pushEvent(event))
        return true;
    m_pending.erase(event);
    return false;
}

// True when the request was made on the track still bound.
bool BeatGridControl::takePending(const Event& event)
{
    const auto it = m_pending.find(&event);
    if (it == m_pending.end())
        return false;
    const bool same = it->second && it->second == m_trackData;
    m_pending.erase(it);
    if (!same)
        qCInfo(lcBeatGrid) << "Deck" << m_deckIndex + 1 << "dropped a grid edit made on a track that has left the deck";
    return same;
}

void BeatGridControl::tap()
{
    const double now = m_tapClock ? m_tapClock() : double(m_sinceConstruction.elapsed()) / 1000.0;
    double rate = speedRatio();
    if (m_tap.last < 0.0) {
        m_tap.last = now;
        m_tap.clear();
        return;
    }
    // A deck standing (almost) still still measures taps, at the slowest rate.
    rate = std::max(rate, 0.0025);
    const double interval = (now - m_tap.last) * rate;
    m_tap.last = now;
    measureTap(interval);
}

void BeatGridControl::measureTap(double interval)
{
    if (!(interval > 0.0) || 60.0 / interval < m_tempoMin) {
        m_tap.clear();
        return;
    }
    ++m_tap.count;
    m_tap.sum += interval;
    const double tempo = 60.0 / (m_tap.sum / m_tap.count);
    if (tempo < m_tempoMax)
        tempoChangeAtCursor(tempo);
}

void BeatGridControl::startTempoRepeat(int direction)
{
    m_tempoStep = kTempoStep * (shiftHeld() ? 0.5 : 1.0) * zoomScale();
    m_tempoDirection = direction;
    m_repeating = false;
    tempoStep();
    m_tempoRepeat.start(kRepeatDelayMs);
}

void BeatGridControl::stopTempoRepeat()
{
    m_repeating = false;
    m_tempoDirection = 0;
    m_tempoRepeat.stop();
}

void BeatGridControl::tempoStep()
{
    const kiv::refptr<BeatGrid> current = grid();
    if (!current || m_tempoDirection == 0)
        return;
    tempoChangeAtCursor(lastSegmentTempo(*current) + m_tempoDirection * m_tempoStep);
}

void BeatGridControl::startTempoDrag(double delta)
{
    if (!std::isfinite(delta))
        return;
    m_dragActive = true;
    m_dragAmount = delta * kTempoStep * (shiftHeld() ? 0.5 : 1.0) * zoomScale();
    m_quarterSnap = true;
    tempoDragTick();
    m_dragRepeat.start(kRepeatDelayMs);
}

void BeatGridControl::stopTempoDrag()
{
    m_dragActive = false;
    m_dragRepeat.stop();
}

void BeatGridControl::tempoDragTick()
{
    const kiv::refptr<BeatGrid> current = grid();
    if (!current || current->collection.anchors.size() < 2 || !(current->sampleRate > 0.0))
        return;
    const auto& anchors = current->collection.anchors;
    const double tempo = lastSegmentTempo(*current);
    const double played = m_playPosition ? double(normalized(m_playPosition.get())) * current->lengthInSamples : 0.0;
    // Seconds from the last inner anchor to the play head.
    const double e = (played - anchors[anchors.size() - 2].samplePosition) / current->sampleRate;
    const double change = (e > 1.0 ? e * tempo : tempo) / (std::max(e, 1.0) - m_dragAmount) - tempo;
    if (!std::isfinite(change) || change == 0.0)
        return;
    const double step = std::pow(10.0, std::floor(std::log10(std::fabs(change))));
    double target = step * std::floor((tempo + change) / step + 0.5);
    const double quarter = std::floor(4.0 * tempo) / 4.0;
    const double targetQuarter = std::floor(4.0 * target) / 4.0;
    if (m_quarterSnap && std::fabs(tempo - std::round(4.0 * tempo) / 4.0) > 0.000001 && quarter != targetQuarter)
        target = std::max(quarter, targetQuarter);
    m_quarterSnap = false;
    tempoChangeAtCursor(target);
}

bool BeatGridControl::isListeningTo(int deckIndex) const
{
    return m_follower && m_follower->isListeningTo(deckIndex);
}

void BeatGridControl::startListening(EventManager* otherDeck)
{
    if (otherDeck && (!m_deck || otherDeck != &m_deck->events()))
        otherDeck->addDeferredHandler(this, &BeatGridControl::onGridUpdated);
}

void BeatGridControl::stopListening(EventManager* otherDeck)
{
    if (otherDeck && (!m_deck || otherDeck != &m_deck->events()))
        otherDeck->removeDeferredHandler(this, &BeatGridControl::onGridUpdated);
}

// IDLE THREAD: the deck's grid modifier stamped the request with the play
// position of its block and accepted it when that position lies in the track.
void BeatGridControl::onInsertAnchor(const BeatGridEvents::InsertAnchorAtPlayPosition& event)
{
    if (takePending(event) && event.accepted)
        insertAnchorAt(event.value);
}

void BeatGridControl::onDeleteAnchor(const BeatGridEvents::DeleteAnchorAtPlayPosition& event)
{
    if (takePending(event) && event.accepted)
        deleteAnchorAt(event.value);
}

// IDLE THREAD: the grid goes to the track data it was made for (the event's,
// not whatever the deck holds now).
void BeatGridControl::onGridUpdated(const BeatGridEvents::BeatGridUpdated& event)
{
    const bool own = event.deckIndex == m_deckIndex;
    // A grid handed on from another deck is not passed on again.
    const bool listened = !own && isListeningTo(event.deckIndex) && (event.options & kOptionFromOtherDeck) == 0;
    if (!own && !listened)
        return;
    if (own && event.newGrid && event.trackData)
        event.trackData->setBeatGrid(event.newGrid, (event.options & kOptionFromOtherDeck) != 0, m_repeating ? 0 : 1);
    // A grid put in force elsewhere (another deck's edit, the deck's load)
    // is the one the next edit starts from and whose tempo the deck plays.
    bool taken = false;
    if (event.newGrid && (!own || !event.trackData || event.trackData == m_trackData)) {
        std::lock_guard lock(m_gridMutex);
        taken = m_grid != event.newGrid;
        m_grid = event.newGrid;
    }
    if (taken && own)
        applyGridTempo(playBeat(), true);
    const kiv::refptr<BeatGrid> current = grid();
    if (current)
        getEditability(current->collection.anchors.size() != 2, current->averageBpm());
}

// IDLE THREAD: the slip head's beat. A multi-segment grid hands the tempo of
// a segment the slip head enters on; the deck shows where the slip head is.
void BeatGridControl::onSlipBeatChanged(const SlipModeEvents::BeatChanged& event)
{
    const double beat = event.value;
    // An empty deck has no tempo to hand on.
    if (!m_trackData || !std::isfinite(beat))
        return;
    if (!m_segmentCached || outsideAppliedSegment(beat))
        applyGridTempo(beat, true);
    const kiv::refptr<BeatGrid> current = grid();
    if (!m_slipPosition || !current || current->collection.anchors.size() < 2)
        return;
    double frame = 0.0;
    try {
        frame = current->beatToSample(beat);
    } catch (const std::exception&) {
        return;
    }
    if (std::isfinite(frame))
        setInteger(m_slipPosition.get(), int(std::clamp(std::llround(frame), 0LL, 2147483647LL)));
}

void BeatGridControl::onDirectionChange(const PlaybackEvents::DirectionChange& event)
{
    m_direction = event.direction;
    const kiv::refptr<BeatGrid> current = grid();
    if (current)
        getEditability(current->collection.anchors.size() != 2, current->averageBpm());
}
