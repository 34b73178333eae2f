#include "Rovuve/Transport/QuickCueControl.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/ColorTranslator.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/PropertyValues.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Transport/PlayCueControl.h"

#include "kivUtils/HandOff.h"

#include <QColor>
#include <QLoggingCategory>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

using namespace PropertyValues;

namespace {

Q_LOGGING_CATEGORY(lcQuickCue, "kiv.transport.quickcue")

constexpr int CueObserve = StateNode::Observe;
constexpr int CueForce = StateNode::ForceDefault;

QString cueText(const kiv::refptr<Property>& property)
{
    const auto t = property ? property->getTranslator<StringTranslator>() : nullptr;
    return t ? t->text() : QString();
}

QString cueColorText(const kiv::refptr<Property>& property)
{
    const auto t = property ? property->getTranslator<ColorTranslator>() : nullptr;
    return t ? t->string() : QString();
}

void writeCueColor(const kiv::refptr<Property>& property, const QString& text)
{
    const auto t = property ? property->getTranslator<ColorTranslator>() : nullptr;
    if (t && t->string() != text)
        t->setString(text);
}

void writeCueColor(const kiv::refptr<Property>& property, const QColor& color)
{
    const auto t = property ? property->getTranslator<ColorTranslator>() : nullptr;
    if (t && t->color() != color)
        t->setColor(color);
}

void writeCueText(const kiv::refptr<Property>& property, const QString& text)
{
    if (cueText(property) != text)
        setText(property.get(), text);
}

bool isCueIndex(int index)
{
    return index >= 0 && index < QuickCueControl::kCueCount;
}

} // namespace

QuickCueControl::QuickCueControl(StateNode* parent, kiv::refptr<StateMap> map, kiv::refptr<PlayCueDeck> deck,
                                 int deckIndex)
    : QObject(nullptr)
    , RefcountedStateNode(parent, std::string(), std::move(map))
    , m_deck(std::move(deck))
    , m_deckIndex(deckIndex)
{
    constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
    constexpr int32_t kHighest = std::numeric_limits<int32_t>::max();
    for (int n = 1; n <= kCueCount; ++n) {
        Cue& cue = m_cues[n - 1];
        const std::string name = "QuickCue" + std::to_string(n);
        cue.trigger = createProperty(name, State::makeHoldAction("Idle", "Trigger", 0), CueObserve | CueForce);
        cue.remove = createProperty("Delete" + name, State::makeAction("Idle", "Delete"), CueObserve | CueForce);
        cue.exists = createProperty(name + "Exists", State::makeTwoState("Empty", "Exists", 0), CueObserve | CueForce);
        cue.position = createProperty(name + "Position", State::makeInteger(0, kLowest, kHighest), CueForce);
        cue.setPosition =
            createProperty(name + "SetPosition", State::makeInteger(0, kLowest, kHighest), CueObserve | CueForce);
        cue.name = createProperty(name + "Name", State::makeStringLiteral(""), CueObserve | CueForce);
        cue.color = createProperty(name + "Color", State::makeColorFromString(kTransparent), CueObserve | CueForce);
        cue.icon = createProperty(name + "Icon", State::makeStringLiteral(kEmptyIcon), 0);
    }
    m_moveSource = createProperty("QuickCueMoveSource", State::makeInteger(-1, -1, kCueCount), CueForce);
    m_moveDestination = createProperty("QuickCueMoveDestination", State::makeInteger(-1, -1, kCueCount), CueForce);
    m_move = createProperty("QuickCueMove", State::makeAction("Idle", "Triggered"), CueObserve | CueForce);
    m_reset = createProperty("ResetQuickCues", State::makeAction("Idle", "Reset"), CueObserve | CueForce);
    if (m_deck)
        m_deck->events().addDeferredHandler(this, &QuickCueControl::onRequestQuickCue);
}

QuickCueControl::~QuickCueControl()
{
    if (m_deck)
        m_deck->events().removeDeferredHandler(this, &QuickCueControl::onRequestQuickCue);
    setTrackData(nullptr);
}

void QuickCueControl::setPlayCueControl(const kiv::refptr<PlayCueControl>& playCue)
{
    m_playCue = kiv::WeakLink(playCue);
}

void QuickCueControl::setTrackData(kiv::refptr<ITrackData> trackData)
{
    m_bound = true;
    if (trackData != m_trackData)
        ++m_binding;
    if (m_trackData) {
        if (CueData* old = m_trackData->cueData())
            disconnect(old, nullptr, this, nullptr);
    }
    m_trackData = std::move(trackData);
    m_heldCueIndex = -1;
    m_trackLength = m_trackData ? std::max<int64_t>(m_trackData->lengthInSamples(), 0) : 0;
    if (!m_trackData)
        return;
    if (CueData* cues = m_trackData->cueData()) {
        connect(cues, &CueData::changed, this, &QuickCueControl::onCueDataChanged);
        connect(cues, &CueData::nameChanged, this, &QuickCueControl::onCueDataNameChanged);
        connect(cues, &CueData::colorChanged, this, &QuickCueControl::onCueDataColorChanged);
        connect(cues, &CueData::changedRemotely, this, &QuickCueControl::onCueDataChanged);
        connect(cues, &CueData::changedRemotely, this, &QuickCueControl::onCueDataNameChanged);
        connect(cues, &CueData::changedRemotely, this, &QuickCueControl::onCueDataColorChanged);
    }
    onCueDataChanged();
    onCueDataNameChanged();
    onCueDataColorChanged();
    setCueTriggersEditable(true);
}

void QuickCueControl::setCueTriggersEditable(bool editable)
{
    for (Cue& cue : m_cues) {
        setEditable(cue.trigger.get(), editable);
        setEditable(cue.remove.get(), editable);
    }
}

CueData* QuickCueControl::cueData() const
{
    return m_trackData ? m_trackData->cueData() : nullptr;
}

// The grid of the bound track: cue positions are frames of that track.
kiv::refptr<BeatGrid> QuickCueControl::grid() const
{
    kiv::refptr<BeatGrid> grid = m_trackData ? m_trackData->beatGrid() : nullptr;
    if (!grid && m_deck)
        grid = m_deck->currentBeatGrid();
    return grid;
}

// A deck whose mixer channel carries another source (a sampler, a pattern
// player) leaves the hot-cue pads to that source. A map without mixer
// channels has only track decks.
bool QuickCueControl::isTrackDeck()
{
    const kiv::refptr<StateMap> map = stateMap();
    const std::string path = "/Rovuve/Mixer/Channel" + std::to_string(m_deckIndex + 1) + "/DSPType";
    if (!map || !map->hasProperty(path))
        return true;
    return listIndex(map->getProperty(path).get(), 0) == 0;
}

void QuickCueControl::stateChanged(Property* property)
{
    if (!property || isAttributeOnlyChange(property) || !isTrackDeck())
        return;
    if (QThread::currentThread() != thread()) {
        const kiv::refptr<Property> keep(property);
        kiv::invokeQueued(this, [this, keep] { stateChanged(keep.get()); });
        return;
    }
    if (property == m_move.get()) {
        if (twoState(property))
            move();
        return;
    }
    if (property == m_reset.get()) {
        if (twoState(property))
            reset();
        return;
    }
    for (int i = 0; i < kCueCount; ++i) {
        if (property == m_cues[i].exists.get()) {
            existenceChanged(i);
            return;
        }
    }
    if (!m_bound)
        return;
    for (int i = 0; i < kCueCount; ++i) {
        Cue& cue = m_cues[i];
        if (property == cue.trigger.get()) {
            if (twoState(property))
                pressed(i);
            else
                released(i);
        } else if (property == cue.remove.get()) {
            if (twoState(property))
                remove(i);
        } else if (property == cue.name.get()) {
            if (CueData* cues = cueData())
                cues->setQuickCueName(uint32_t(i), cueText(cue.name).toUtf8().toStdString());
        } else if (property == cue.color.get()) {
            const auto t = cue.color->getTranslator<ColorTranslator>();
            if (CueData* cues = cueData(); cues && t)
                cues->setQuickCueColor(uint32_t(i), t->color());
        } else if (property == cue.setPosition.get()) {
            if (CueData* cues = cueData())
                cues->setQuickCuePosition(uint32_t(i), double(integer(cue.setPosition.get())));
        } else {
            continue;
        }
        return;
    }
}

void QuickCueControl::pressed(int index)
{
    if (!twoState(m_cues[index].exists.get())) {
        requestCue(index);
        return;
    }
    CueData* cues = cueData();
    const kiv::refptr<PlayCueControl> playCue = m_playCue.lock<PlayCueControl>();
    const kiv::refptr<BeatGrid> beats = grid();
    if (!cues || !playCue || !beats || m_trackLength == 0)
        return;
    const double position = cues->quickCuePosition(uint32_t(index));
    if (position == -1.0)
        return;
    m_heldCueIndex = index;
    playCue->fireQuickCueDown(index, beats->sampleToBeat(position));
}

void QuickCueControl::released(int index)
{
    if (index != m_heldCueIndex || !twoState(m_cues[index].exists.get()))
        return;
    CueData* cues = cueData();
    const kiv::refptr<PlayCueControl> playCue = m_playCue.lock<PlayCueControl>();
    const kiv::refptr<BeatGrid> beats = grid();
    if (!cues || !playCue || !beats || m_trackLength == 0)
        return;
    const double position = cues->quickCuePosition(uint32_t(index));
    if (position == -1.0)
        return;
    playCue->fireQuickCueUp(index, beats->sampleToBeat(position));
    playCue->updatePlayState();
}

// An empty deck has nowhere to put a cue: the press asks for nothing.
void QuickCueControl::requestCue(int index)
{
    if (!m_deck || !m_trackData || m_trackLength == 0)
        return;
    auto* request = new CueEvents::RequestQuickCue;
    request->index = index;
    request->position = 0.0;
    request->requester = this;
    request->binding = m_binding;
    // A refused push deletes the event; nothing waits for it.
    m_deck->events().pushEvent(request);
}

void QuickCueControl::remove(int index)
{
    Cue& cue = m_cues[index];
    if (twoState(cue.exists.get())) {
        writeCueColor(cue.color, QString::fromLatin1(kTransparent));
        setTwoState(cue.exists.get(), false);
        CueData* cues = cueData();
        if (cues && cues->quickCuePosition(uint32_t(index)) != -1.0) {
            cues->setQuickCueName(uint32_t(index), std::string());
            cues->setQuickCuePosition(uint32_t(index), -1.0);
        }
    }
    setTwoState(cue.remove.get(), false);
}

void QuickCueControl::existenceChanged(int index)
{
    Cue& cue = m_cues[index];
    if (twoState(cue.exists.get())) {
        writeCueText(cue.icon, QString());
        if (!m_paletteColour)
            return;
        const kiv::refptr<StateMap> map = stateMap();
        const std::string palette = "/Scheme/ActionPanel/PadPalette/Color" + std::to_string(index + 1);
        if (map && map->hasProperty(palette))
            writeCueColor(cue.color, StateMap::getPropertyString(map.get(), palette).toString());
    } else {
        writeCueText(cue.icon, QString::fromLatin1(kEmptyIcon));
        writeCueText(cue.name, QString());
    }
}

void QuickCueControl::move()
{
    const int source = integer(m_moveSource.get(), -1);
    const int destination = integer(m_moveDestination.get(), -1);
    const bool outOfRange =
        (source != -1 && !isCueIndex(source)) || (destination != -1 && !isCueIndex(destination));
    if (outOfRange) {
        qCWarning(lcQuickCue) << "Deck" << m_deckIndex + 1 << "refused a hot cue move from" << source << "to"
                              << destination << "(hot cues are 0 to 7)";
    } else if (source != -1 && destination != -1 && source != destination && cueData()) {
        Cue& src = m_cues[source];
        Cue& dst = m_cues[destination];
        const bool destinationExisted = twoState(dst.exists.get());
        struct Values
        {
            bool trigger;
            bool exists;
            int position;
            QString name;
            QString color;
        };
        const auto read = [](Cue& c) {
            return Values{twoState(c.trigger.get()), twoState(c.exists.get()), integer(c.position.get()),
                          cueText(c.name), cueColorText(c.color)};
        };
        const Values from = read(src);
        const Values to = read(dst);
        setTwoState(dst.trigger.get(), from.trigger);
        setTwoState(src.trigger.get(), to.trigger);
        setTwoState(dst.exists.get(), from.exists);
        setTwoState(src.exists.get(), to.exists);
        setInteger(dst.position.get(), from.position);
        setInteger(src.position.get(), to.position);
        writeCueText(dst.name, from.name);
        writeCueText(src.name, to.name);
        writeCueColor(dst.color, from.color);
        writeCueColor(src.color, to.color);

        // The cue data takes the values moved, not the properties read back:
        // each write makes the cue data republish the slots it still holds.
        const auto store = [this](int index, const Values& v) {
            CueData* cues = cueData();
            if (!cues)
                return;
            cues->setQuickCuePosition(uint32_t(index), double(v.position));
            cues->setQuickCueName(uint32_t(index), v.name.toUtf8().toStdString());
            cues->setQuickCueColor(uint32_t(index), QColor(v.color));
        };
        store(destination, from);
        if (destinationExisted)
            store(source, to);
        else
            setTwoState(src.remove.get(), true);
    }
    setTwoState(m_move.get(), false);
}

void QuickCueControl::reset()
{
    for (Cue& cue : m_cues)
        setTwoState(cue.exists.get(), false);
    setTwoState(m_reset.get(), false);
}

// IDLE THREAD: the deck queue's idle pass, after the quick-cue modifier wrote
// the play position (in beats, quantised when quantisation is on) into the
// request on the audio thread. The event is deleted when this returns: its
// values travel on by copy, to the main thread when this is another one.
void QuickCueControl::onRequestQuickCue(const CueEvents::RequestQuickCue& event)
{
    if (event.requester != this)
        return;
    const Answer answer{event.index, event.position, event.binding, event.accepted};
    if (QThread::currentThread() == thread()) {
        takeAnswer(answer);
        return;
    }
    kiv::invokeQueued(this, [this, answer] { takeAnswer(answer); });
}

void QuickCueControl::takeAnswer(const Answer& answer)
{
    if (!isCueIndex(answer.index)) {
        qCWarning(lcQuickCue) << "Deck" << m_deckIndex + 1 << "refused hot cue index" << answer.index
                              << "(hot cues are 0 to 7)";
        return;
    }
    if (answer.binding != m_binding || !m_trackData) {
        qCInfo(lcQuickCue) << "Deck" << m_deckIndex + 1 << "dropped hot cue" << answer.index + 1
                           << "requested on a track that has left the deck";
        return;
    }
    if (!answer.answered) {
        qCInfo(lcQuickCue) << "Deck" << m_deckIndex + 1 << "set no hot cue" << answer.index + 1
                           << "(the audio side gave no play position)";
        return;
    }
    const kiv::refptr<BeatGrid> beats = grid();
    if (!beats || !std::isfinite(answer.position))
        return;
    // A quantised position may round past the track's end: the cue stays on
    // the track.
    const double samples = std::clamp(beats->beatToSample(answer.position), 0.0, double(m_trackLength));
    Cue& cue = m_cues[answer.index];
    m_paletteColour = true;
    setTwoState(cue.exists.get(), true);
    QString name = cueText(cue.name);
    if (name.isEmpty())
        name = QStringLiteral("Cue %1").arg(answer.index + 1);
    // Shown rounded, as the cue data's republishing shows it, so the pad
    // never flips between two neighbouring frames.
    const int whole = int(std::clamp(samples + 0.5, double(std::numeric_limits<int32_t>::min()),
                                     double(std::numeric_limits<int32_t>::max())));
    if (integer(cue.position.get()) != whole)
        setInteger(cue.position.get(), whole);
    if (CueData* cues = cueData()) {
        cues->setQuickCuePosition(uint32_t(answer.index), samples);
        cues->setQuickCueName(uint32_t(answer.index), name.toUtf8().toStdString());
    }
}

void QuickCueControl::onCueDataChanged()
{
    if (!m_trackData)
        return;
    const CueData* cues = m_trackData->cueData();
    const kiv::refptr<BeatGrid> beats = grid();
    for (int n = 1; n <= kCueCount; ++n) {
        Cue& cue = m_cues[n - 1];
        const double p = cues ? cues->quickCuePosition(uint32_t(n - 1)) : -1.0;
        const bool set = p != -1.0;
        if (twoState(cue.exists.get()) != set) {
            // A stored cue keeps its stored colour.
            m_paletteColour = !set;
            setTwoState(cue.exists.get(), set);
            m_paletteColour = true;
        }
        const QString iconText = set ? QString() : QString::fromLatin1(kEmptyIcon);
        writeCueText(cue.icon, iconText);
        if (!set)
            continue;
        // Through the queue: the stretching stage takes the request in the
        // deck's idle pass. Handed to the deck's handlers from here it would
        // run beside the audio thread's, and reach no idle-pass handler.
        if (beats && m_deck && m_deck->isAlive()) {
            TimeStretchingEvents::CreatePreBufferAt prebuffer;
            prebuffer.beatPosition = beats->sampleToBeat(p);
            prebuffer.purpose = kFirstCuePrebufferPurpose + (n - 1);
            m_deck->events().push(prebuffer);
        }
        // The position comes from the stored cue blob: a value beyond the
        // property's 32-bit range is clamped rather than converted blindly.
        if (const auto position = cue.position->getTranslator<IntegerTranslator>()) {
            if (std::isfinite(p) && double(position->getUnnormalizedInt()) != p) {
                constexpr double kLowest = std::numeric_limits<int32_t>::min();
                constexpr double kHighest = std::numeric_limits<int32_t>::max();
                const int rounded = static_cast<int32_t>(std::clamp(p + 0.5, kLowest, kHighest));
                if (position->getUnnormalizedInt() != rounded)
                    position->setUnnormalized(rounded);
            }
        }
    }
}

void QuickCueControl::onCueDataNameChanged()
{
    const CueData* cues = cueData();
    if (!cues)
        return;
    for (int i = 0; i < kCueCount; ++i) {
        const QString name = QString::fromStdString(cues->quickCues.at(std::size_t(i)).name);
        writeCueText(m_cues[i].name, name);
    }
}

void QuickCueControl::onCueDataColorChanged()
{
    const CueData* cues = cueData();
    if (!cues)
        return;
    for (int i = 0; i < kCueCount; ++i) {
        const auto& argb = cues->quickCues.at(std::size_t(i)).color;
        writeCueColor(m_cues[i].color, QColor(argb[1], argb[2], argb[3], argb[0]));
    }
}
