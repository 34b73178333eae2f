#include "Rovuve/Controls/TimeDisplayControl.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/TimeTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcTimeDisplay, "kiv.orvane.engine.timedisplay")

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon(); // 2^-52
constexpr double kSlowestSpeed = 0.0025;
constexpr int32_t kBarsRange = 16777216;
constexpr int kBeatsPerBar = 4;

// Beats computed from sample positions land a rounding error off whole beats.
double snapToBeat(double beat)
{
    const double nearest = std::round(beat);
    return std::fabs(beat - nearest) <= (std::fabs(beat) + 1.0) * kEpsilon ? nearest : beat;
}

bool nearZero(double v)
{
    return std::fabs(v) <= kEpsilon;
}

void writeTime(Property* property, const TimeDisplayControl::Clock& c)
{
    if (const auto t = property->getTranslator<TimeTranslator>())
        t->setTime(c.hours, c.minutes, c.seconds, c.hundredths);
}

void writeInteger(Property* property, int value)
{
    if (const auto t = property->getTranslator<IntegerTranslator>())
        t->setUnnormalized(std::clamp(value, -kBarsRange, kBarsRange));
}

} // namespace

TimeDisplayControl::Clock TimeDisplayControl::split(double seconds)
{
    Clock c{};
    double rest = seconds;
    c.hours = int(std::trunc(rest / 3600.0));
    rest -= c.hours * 3600.0;
    c.minutes = int(std::trunc(rest / 60.0));
    rest -= c.minutes * 60.0;
    c.seconds = int(std::trunc(rest));
    // 59.99 s is 59 s and 0.98999… in binary; without the nudge it would
    // show as 59.98.
    const double fraction = (rest - c.seconds) * 100.0;
    c.hundredths = int(std::trunc(fraction + std::copysign(1e-6, fraction)));
    return c;
}

int TimeDisplayControl::barsElapsed(double beat, double cueBeat)
{
    double whole = 0.0;
    const double r = std::modf(cueBeat / kBeatsPerBar, &whole);
    const double x = beat - cueBeat + kBeatsPerBar * r;
    // Before the cue's bar the count runs -1, -2, … with each bar starting
    // on its own downbeat (no bar 0).
    const double bars = x >= 0.0 ? std::floor((x + kBeatsPerBar) / kBeatsPerBar) : std::floor(x / kBeatsPerBar);
    return int(std::clamp(bars, double(-kBarsRange), double(kBarsRange)));
}

int TimeDisplayControl::barsRemaining(double beat, double beatCount)
{
    const double bars = 1.0 + std::trunc((beatCount - beat) / kBeatsPerBar);
    return int(std::clamp(bars, double(-kBarsRange), double(kBarsRange)));
}

bool TimeDisplayControl::warns(int warningSeconds, bool playing, double elapsed, double total)
{
    const double remaining = total - elapsed;
    return warningSeconds >= 1 && playing && total > 2.0 * warningSeconds && remaining > 0.0
           && remaining < warningSeconds;
}

TimeDisplayControl::TimeDisplayControl(StateNode* trackNode, kiv::refptr<StateMap> map,
                                       std::weak_ptr<TimeDisplaySource> deck)
    : RefcountedStateNode(trackNode, "", map)
    , m_deck(std::move(deck))
{
    uint8_t* payload = nullptr;
    m_songPosition =
        createProperty("SongPosition", State::makeContinuousValue("%.2f %%", 0, &payload, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f), 0);
    m_elapsed = createProperty("ElapsedTime", State::makeTime(), IdleOnly);
    m_remaining = createProperty("RemainingTime", State::makeTime(), IdleOnly);
    m_barsElapsed = createProperty("BarsElapsed", State::makeIntegerRange(-kBarsRange, kBarsRange), IdleOnly);
    m_barsRemaining = createProperty("BarsRemaining", State::makeIntegerRange(-kBarsRange, kBarsRange), IdleOnly);
    m_modePreference = map->getProperty("/Client/Preferences/Profile/Application/TimeDisplayMode");
    m_warningPreference = map->getProperty("/Client/Preferences/Profile/Application/TrackEndWarningTime");
    m_modePreference->addObserver(this);
    m_warningPreference->addObserver(this);
}

TimeDisplayControl::~TimeDisplayControl()
{
    m_modePreference->removeObserver(this);
    m_warningPreference->removeObserver(this);
}

void TimeDisplayControl::setWarning(bool warning)
{
    const auto elapsed = m_elapsed->getTranslator<TimeTranslator>();
    if (elapsed && elapsed->flashing() != warning) {
        elapsed->setFlashing(warning);
        if (const auto remaining = m_remaining->getTranslator<TimeTranslator>())
            remaining->setFlashing(warning);
    }
    const auto position = m_songPosition->getTranslator<NormalizedFloatTranslator>();
    if (position && position->flashing() != warning)
        position->setFlashing(warning);
}

void TimeDisplayControl::refreshBeatPosition()
{
    const auto deck = m_deck.lock();
    if (!deck || !deck->hasReader())
        return;
    m_beatPosition = snapToBeat(deck->readerBeatPosition());
    m_refreshRequested = true;
}

void TimeDisplayControl::stateChanged(Property* property)
{
    const kiv::refptr<StateMap> map = stateMap();
    if (map.get() && map->isRestoring())
        return;
    if (property == m_warningPreference.get()) {
        const auto t = property->getTranslator<NormalizedFloatTranslator>();
        if (!t)
            return;
        const double seconds = std::round(double(t->unnormalized()));
        // A preference from a damaged store must not take the display down.
        if (!std::isfinite(seconds) || std::fabs(seconds) > double(std::numeric_limits<int>::max())) {
            qCWarning(lcTimeDisplay) << "ignored a track end warning time of" << t->unnormalized();
            return;
        }
        m_warningTime = int(seconds);
        if (m_warningTime == 0)
            setWarning(false);
    } else if (property == m_modePreference.get()) {
        const auto t = property->getTranslator<TwoStateTranslator>();
        if (!t)
            return;
        m_trackTimeMode = t->state();
        const auto deck = m_deck.lock();
        if (deck && deck->hasReader())
            m_beatPosition = snapToBeat(deck->readerBeatPosition());
    }
}

void TimeDisplayControl::update()
{
    if (++m_updateCount % 3 == 0)
        return;
    const auto deck = m_deck.lock();
    if (!deck)
        return;
    const double beat = deck->slipModeActive() ? snapToBeat(deck->playPositionBeat()) : m_beatPosition;
    const double speed = m_trackTimeMode ? 1.0 : std::max(deck->speedRatio(), kSlowestSpeed);
    const double rate = deck->gridSampleRate();
    // No grid rate yet: there is no time to show, and dividing by it would
    // write non-numbers into the display.
    if (rate > 0.0) {
        const double elapsed = deck->samplePositionOfBeat(beat) / rate / speed;
        if (elapsed != m_lastElapsed || m_refreshRequested) {
            m_lastElapsed = elapsed;
            m_refreshRequested = false;
            const double total = deck->samplePositionOfBeat(deck->trackLengthBeats()) / rate / speed;
            if (const auto position = m_songPosition->getTranslator<NormalizedFloatTranslator>())
                position->setValue(total > 0.0 ? float(elapsed / total) : 0.0f);
            if (deck->trackSampleRate() > 0.0 && !(nearZero(elapsed) && nearZero(total))) {
                setWarning(warns(m_warningTime, deck->playing(), elapsed, total));
                writeTime(m_elapsed.get(), split(elapsed));
                writeTime(m_remaining.get(), split(elapsed - total));
            }
        }
    }
    updateBars(*deck, beat);
}

void TimeDisplayControl::reset()
{
    setWarning(false);
    writeTime(m_elapsed.get(), split(0.0));
    writeTime(m_remaining.get(), split(0.0));
    if (const auto position = m_songPosition->getTranslator<NormalizedFloatTranslator>())
        position->setValue(0.0f);
    m_beatPosition = 0.0;
    m_lastElapsed = m_lastCuePosition = m_lastCueBeat = m_lastBarBeat = -1.0;
}

void TimeDisplayControl::updateBars(const TimeDisplaySource& deck, double beat)
{
    const double cuePosition = deck.mainCuePosition();
    const double cueBeat = deck.mainCueBeat();
    if (cueBeat == m_lastCueBeat && cuePosition == m_lastCuePosition && beat == m_lastBarBeat)
        return;
    m_lastCueBeat = cueBeat;
    m_lastCuePosition = cuePosition;
    m_lastBarBeat = beat;
    writeInteger(m_barsElapsed.get(), barsElapsed(beat, cueBeat));
    writeInteger(m_barsRemaining.get(), barsRemaining(beat, deck.beatCount()));
}
