#include "Rovuve/Sync/SpeedSliderControl.h"

#include "Rovuve/Sync/DeckSyncControl.h"
#include "Rovuve/Sync/SyncControl.h"
#include "Rovuve/Sync/SyncControlDefinitions.h"
#include "Rovuve/Sync/SyncDeck.h"
#include "Rovuve/Sync/SyncProperties.h"

#include "Rovuve/StateMap/StateMap.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

using SyncControlDefinitions::fuzzyEqual;

namespace {

const QStringList kRangeEntries = {"4", "8", "10", "20", "50", "100"};
// A tempo is inside a range when it lies within the range's bounds widened
// by this much (rounding of the percentages).
constexpr double kRangeSlack = 1e-15;
constexpr double kSpeedPercentLimit = 100.0;
// The tempo limit when the preference is missing: the mixer display's top.
constexpr double kFallbackTempoMaxLimitBpm = 300.0;
constexpr const char* kDefaultSpeedRangePath = "/Client/Preferences/Profile/Application/DefaultSpeedRange";
constexpr const char* kTempoMaxLimitPath = "/Client/Preferences/TempoMaxLimit";
constexpr const char* kActiveDecksPath = "/GUI/Decks/ActiveDecks";
// Players show the sign and a percent sign; a lone '%' after the conversion
// would be an invalid format that shows nothing, so the sign is escaped.
constexpr const char* kPlayerSpeedFormat = "%+.2f%%";

State continuous(const char* format, float normalizedValue, float minimum, float maximum)
{
    uint8_t* payload = nullptr;
    return State::makeContinuousValue(format, 0, &payload, normalizedValue, normalizedValue, minimum, maximum, 0.0f);
}

int flashIntervalFor(double bpm)
{
    // Half a beat at the current tempo; a tempo of 0 gives the longest.
    const double ms = std::trunc(60.0 / bpm * 1000.0 * 0.5);
    if (!(ms < SpeedSliderControl::kMaximumFlashIntervalMs))
        return SpeedSliderControl::kMaximumFlashIntervalMs;
    return std::max(1, int(ms));
}

} // namespace

SpeedSliderControl::SpeedSliderControl(StateNode* deckNode, kiv::refptr<StateMap> map, int deckIndex,
                                       SyncDeck* deck)
    : RefcountedStateNode(deckNode, std::string(), map)
    , m_stateMap(map)
    , m_deckIndex(deckIndex)
    , m_deck(deck)
{
    m_neutralFilter = kiv::makeRef<TimedSimpleFilter>();
    connect(m_neutralFilter.get(), &TimedSimpleFilter::reset, this, &SpeedSliderControl::updateSpeedNeutral);

    const bool playerOrConsole = SyncProperties::configurationFlag(map.get(), "Player")
        || SyncProperties::configurationFlag(map.get(), "Console");
    m_speedState = createProperty("SpeedState",
                                  continuous(playerOrConsole ? kPlayerSpeedFormat : "%+.1f", 0.5f, -float(kSpeedPercentLimit),
                                             float(kSpeedPercentLimit)),
                                  Listed | ForceDefault);

    m_defaultSpeedRange = map->getProperty(kDefaultSpeedRangePath);
    m_defaultSpeedRange->addObserver(this);
    const int preferred = std::clamp(SyncProperties::listIndex(m_defaultSpeedRange.get(), 0), 0,
                                     int(kRangeEntries.size()) - 1);
    m_speedRange = createProperty("SpeedRange", State::fromQStringListWithIndex(kRangeEntries, preferred, preferred, 0),
                                  Observe | Listed | ForceDefault);
    m_rangeIndex = uint8_t(preferred);
    m_speedPosition = createProperty("Speed", continuous("%.1f %%", 0.5f, 0.0f, 1.0f), Observe | Listed | ForceDefault);
    m_speedOffsetUp = createProperty("SpeedOffsetUp", State::makeTwoState("Off", "On", 0), 0);
    m_speedOffsetDown = createProperty("SpeedOffsetDown", State::makeTwoState("Off", "On", 0), 0);
    m_speedNeutral = createProperty("SpeedNeutral", State::makeTwoState("Not Neutral", "Neutral", 1),
                                    Listed | ForceDefault);
    m_speedNeutral->addFilter(m_neutralFilter.get());

    double tempoMax = SyncProperties::numeric(map->getProperty(kTempoMaxLimitPath).get());
    if (!(tempoMax > 0.0))
        tempoMax = kFallbackTempoMaxLimitBpm;
    const char* bpmFormat = playerOrConsole ? "%.1f" : "%.2f";
    m_currentBpm = createProperty("CurrentBPM", continuous(bpmFormat, float(m_baseTempo / (2.0 * tempoMax)), 0.0f,
                                                           float(2.0 * tempoMax)),
                                  Listed | ForceDefault);
    m_currentMixerBpm = createProperty(
        "CurrentMixerBPM",
        continuous(bpmFormat, float((m_baseTempo - kMixerBpmMinimum) / (kMixerBpmMaximum - kMixerBpmMinimum)),
                   float(kMixerBpmMinimum), float(kMixerBpmMaximum)),
        Listed | ForceDefault);
    m_tempoSyncedFlashState = createProperty("TempoSyncedFlashState", State::makeTwoState("", "", 0), 0);

    connect(&m_flashTimer, &QTimer::timeout, this, &SpeedSliderControl::updateTempoSyncedFlash);
    m_flashTimer.start(flashIntervalFor(m_baseTempo * m_speed));

    m_activeDecks = map->getProperty(kActiveDecksPath);
    m_activeDecks->addObserver(this);
    updateSpeedNeutral();
}

SpeedSliderControl::~SpeedSliderControl()
{
    if (m_speedNeutral)
        m_speedNeutral->removeFilter(m_neutralFilter.get());
    m_neutralFilter.reset();
    m_flashTimer.stop();
    if (m_activeDecks)
        m_activeDecks->removeObserver(this);
    if (m_defaultSpeedRange)
        m_defaultSpeedRange->removeObserver(this);
}

int SpeedSliderControl::rangeIndex() const
{
    return SyncProperties::listIndex(m_speedRange.get(), m_rangeIndex);
}

void SpeedSliderControl::setRangeIndex(int index)
{
    SyncProperties::setListIndex(m_speedRange.get(), index);
}

int SpeedSliderControl::rangePercent(int index) const
{
    if (index < 0 || index >= kRangeEntries.size())
        index = rangeIndex();
    if (index < 0 || index >= kRangeEntries.size())
        return 0;
    return kRangeEntries[index].toInt() % 256;
}

double SpeedSliderControl::speedFor(double position, int percent) const
{
    return (2.0 * position - 1.0) * percent / 100.0 + 1.0;
}

double SpeedSliderControl::positionFor(double ratio, int percent) const
{
    if (percent == 0)
        return 0.5;
    return (ratio - (1.0 - percent / 100.0)) / (2.0 * percent / 100.0);
}

bool SpeedSliderControl::isCentred() const
{
    const double p = SyncProperties::normalized(m_speedPosition.get(), 0.5f);
    return p > 0.5 - kCentreTolerance && p < 0.5 + kCentreTolerance;
}

void SpeedSliderControl::stateChanged(Property* property)
{
    if (!property)
        return;
    if (SyncProperties::isAttributeOnlyChange(property)) {
        if (property == m_speedPosition.get()) {
            updateSpeedNeutral();
            updateOffsetIndicators();
        }
        return;
    }
    if (property == m_speedPosition.get())
        onSpeedChanged();
    else if (property == m_speedRange.get())
        onRangeChanged();
    else if (property == m_defaultSpeedRange.get())
        onDefaultRangeChanged();
    else if (property == m_activeDecks.get()) {
        updateSpeedNeutral();
        updateOffsetIndicators();
    }
}

void SpeedSliderControl::onSpeedChanged()
{
    const double position = SyncProperties::normalized(m_speedPosition.get(), 0.5f);
    const double e = speedFor(position, rangePercent(255));
    if (fuzzyEqual(e, m_speed))
        return;
    // Crossing the centre may skip the exact centre position: show neutral
    // for a moment anyway so a controller's neutral light blinks.
    if ((m_speed < 1.0) == (e > 1.0))
        scheduleNeutralBlip();
    m_speed = e;
    selectRangeFor(e);
    publish();
}

void SpeedSliderControl::onRangeChanged()
{
    const int index = SyncProperties::listIndex(m_speedRange.get(), m_rangeIndex);
    if (m_deck && m_deck->isTrackLoaded()) {
        if (!isCentred())
            publish();
    } else {
        const double position = SyncProperties::normalized(m_speedPosition.get(), 0.5f);
        m_speed = speedFor(position, rangePercent(255));
        SyncProperties::setUnnormalized(m_speedState.get(), float(m_speed * 100.0 - 100.0));
    }
    m_rangeIndex = uint8_t(index);
}

void SpeedSliderControl::onDefaultRangeChanged()
{
    if (!m_deck || m_deck->deckType() != SyncDeck::TrackDeckType)
        return;
    const int b = SyncProperties::listIndex(m_defaultSpeedRange.get(), m_rangeIndex);
    if (b == m_rangeIndex || b < 0 || b >= kRangeEntries.size())
        return;
    const int rc = rangePercent(255);
    int rb = rangePercent(b);
    if (rb == 0)
        rb = rc;
    if (isCentred()) {
        setRangeIndex(b);
        return;
    }
    if (m_deck->isPlaying()) {
        // A playing deck never changes speed for a preference: the range
        // changes only when it still holds the current speed.
        if (m_speed >= 1.0 - rb / 100.0 - kRangeSlack && m_speed <= 1.0 + rb / 100.0 + kRangeSlack) {
            setRangeIndex(b);
            m_rangeIndex = uint8_t(b);
        }
        return;
    }
    const double p = positionFor(m_speed, rc);
    m_speed = speedFor(p, rb);
    setRangeIndex(b);
    m_rangeIndex = uint8_t(b);
}

void SpeedSliderControl::selectRangeFor(double ratio)
{
    const int selected = rangeIndex();
    int i = selected;
    const int last = int(kRangeEntries.size()) - 1;
    while (i < last) {
        int r = rangePercent(i);
        if (r == 0)
            r = rangePercent(255);
        if (ratio >= 1.0 - r / 100.0 - kRangeSlack && ratio <= 1.0 + r / 100.0 + kRangeSlack)
            break;
        ++i;
    }
    if (i != selected)
        setRangeIndex(i);
}

void SpeedSliderControl::setTempo(double bpm)
{
    if (!(m_baseTempo > 0.0))
        return;
    const double ratio = bpm / m_baseTempo;
    if (!fuzzyEqual(ratio, m_speed))
        setSpeed(ratio);
}

void SpeedSliderControl::setSpeed(double ratio)
{
    m_speed = ratio;
    selectRangeFor(ratio);
    const double position = positionFor(ratio, rangePercent(255));
    SyncProperties::setNormalized(m_speedPosition.get(), float(std::clamp(position, 0.0, 1.0)));
    publish();
}

void SpeedSliderControl::setSliderValue(double bpm)
{
    if (!fuzzyEqual(bpm, m_baseTempo))
        m_baseTempo = bpm;
    publishBpm();
}

void SpeedSliderControl::takeSliderPosition()
{
    SyncProperties::setNormalized(m_speedPosition.get(), SyncProperties::softValue(m_speedPosition.get(), 0.5f));
    SyncProperties::setTwoState(m_speedOffsetUp.get(), false);
    SyncProperties::setTwoState(m_speedOffsetDown.get(), false);
    updateSpeedNeutral();
}

void SpeedSliderControl::refreshSpeed()
{
    const double position = SyncProperties::normalized(m_speedPosition.get(), 0.5f);
    m_speed = speedFor(position, rangePercent(255));
    publish();
}

void SpeedSliderControl::setCurrentBpmEditable(bool editable)
{
    SyncProperties::setEditable(m_currentBpm.get(), editable);
}

void SpeedSliderControl::publish()
{
    const double bpm = currentBpm();
    if (m_deck) {
        if (const kiv::refptr<DeckSyncControl> deckSync = m_deck->deckSyncControl()) {
            if (const kiv::refptr<SyncControl> sync = deckSync->syncControl())
                sync->setDeckTempo(m_deckIndex, bpm);
        }
        m_deck->applyTempo(bpm);
    }
    SyncProperties::setUnnormalized(m_speedState.get(), float(m_speed * 100.0 - 100.0));
    publishBpm();
    updateSpeedNeutral();
    updateOffsetIndicators();
}

void SpeedSliderControl::publishBpm()
{
    const float bpm = float(m_baseTempo * m_speed);
    SyncProperties::setUnnormalized(m_currentBpm.get(), bpm);
    if (bpm == 0.0f)
        return;
    float m = bpm;
    while (m < float(kMixerBpmMinimum))
        m *= 2.0f;
    while (m > float(kMixerBpmMaximum))
        m *= 0.5f;
    SyncProperties::setUnnormalized(m_currentMixerBpm.get(), m);
}

void SpeedSliderControl::updateSpeedNeutral()
{
    SyncProperties::setTwoState(m_speedNeutral.get(), isCentred());
}

void SpeedSliderControl::updateTempoSyncedFlash()
{
    SyncProperties::setTwoState(m_tempoSyncedFlashState.get(),
                                !SyncProperties::twoState(m_tempoSyncedFlashState.get()));
    m_flashTimer.setInterval(flashIntervalFor(currentBpm()));
}

void SpeedSliderControl::updateOffsetIndicators()
{
    const float value = SyncProperties::normalized(m_speedPosition.get(), 0.5f);
    const float soft = SyncProperties::softValue(m_speedPosition.get(), value);
    SyncProperties::setTwoState(m_speedOffsetUp.get(), value < soft);
    SyncProperties::setTwoState(m_speedOffsetDown.get(), value > soft);
}

void SpeedSliderControl::scheduleNeutralBlip()
{
    const kiv::refptr<TimedSimpleFilter> filter = m_neutralFilter;
    QTimer::singleShot(0, this, [this, filter] {
        SyncProperties::setTwoState(m_speedNeutral.get(), true);
        // Hold it: the filter refuses changes until its timer runs out and
        // then lets updateSpeedNeutral put the real state back.
        filter->setResetValue(true);
        filter->setAccept(false);
        filter->timer()->start(kNeutralBlipMs);
    });
}
