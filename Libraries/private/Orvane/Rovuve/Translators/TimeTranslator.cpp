#include "Rovuve/Translators/TimeTranslator.h"

#include "Rovuve/StateMap/StateMapLogging.h"

#include <cstdlib>

namespace {

constexpr int kHundredthsPerSecond = 100;
constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;
constexpr int kTickDigits = 3;

struct ClockTime
{
    int32_t hours;
    int32_t minutes;
    int32_t seconds;
    int32_t hundredths;
    bool valid;

    bool negative() const { return hours < 0 || minutes < 0 || seconds < 0 || hundredths < 0; }
};

ClockTime clockTimeOf(const State& state)
{
    return {state.read<int32_t>(TimeLayout::kHoursOffset), state.read<int32_t>(TimeLayout::kMinutesOffset),
            state.read<int32_t>(TimeLayout::kSecondsOffset), state.read<int32_t>(TimeLayout::kHundredthsOffset),
            state.read<uint8_t>(TimeLayout::kValidOffset) != 0};
}

// Decimal text left-filled with "0" to two characters; a minus sign counts as
// one of them (-5 gives "-5").
QString twoDigits(int64_t n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

int64_t magnitude(int32_t n)
{
    return std::llabs(int64_t(n));
}

} // namespace

// --- TimeTranslator ---------------------------------------------------------

TimeTranslator::TimeTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
}

bool TimeTranslator::acceptsState(const State& state)
{
    return state.type == StateType::Time && state.data && state.size >= TimeLayout::kPayloadBytes;
}

State TimeTranslator::usableSnapshot(const char* wrongTypeMessage)
{
    State state = stateSnapshot();
    if (!acceptsState(state)) {
        qCDebug(lcStateMapTranslator) << wrongTypeMessage;
        return State();
    }
    return state;
}

void TimeTranslator::getTime(int& hours, int& minutes, int& seconds, int& hundredths)
{
    const State state = usableSnapshot("Time: Wrong Type");
    if (!state.data)
        return;
    const ClockTime time = clockTimeOf(state);
    hours = time.hours;
    minutes = time.minutes;
    seconds = time.seconds;
    hundredths = time.hundredths;
}

void TimeTranslator::setTime(int hours, int minutes, int seconds, int hundredths)
{
    State request = State::allocate(kSetTimeRequest, 16);
    request.write<int32_t>(0, hours);
    request.write<int32_t>(4, minutes);
    request.write<int32_t>(8, seconds);
    request.write<int32_t>(12, hundredths);
    sendRequest(request);
}

bool TimeTranslator::flashing()
{
    const State state = usableSnapshot("Time: Wrong Type");
    return state.read<uint8_t>(TimeLayout::kFlashingOffset) != 0;
}

void TimeTranslator::setFlashing(bool flashing)
{
    State request = State::allocate(kFlashingRequest, 1);
    request.write<uint8_t>(0, flashing ? 1 : 0);
    sendRequest(request);
}

bool TimeTranslator::isValid()
{
    const State state = stateSnapshot();
    return acceptsState(state) && state.read<uint8_t>(TimeLayout::kValidOffset) != 0;
}

void TimeTranslator::setValid(bool valid)
{
    State request = State::allocate(kValidRequest, 1);
    request.write<uint8_t>(0, valid ? 1 : 0);
    sendRequest(request);
}

QString TimeTranslator::fullText(const State& state)
{
    if (!acceptsState(state))
        return QString();
    const ClockTime time = clockTimeOf(state);
    if (!time.valid)
        return QString();
    QString text = time.negative() ? QStringLiteral("-") : QString();
    text += twoDigits(magnitude(time.hours)) + QLatin1Char(':') + twoDigits(magnitude(time.minutes)) +
            QLatin1Char(':') + twoDigits(magnitude(time.seconds)) + QLatin1Char(':') +
            twoDigits(magnitude(time.hundredths));
    return text;
}

QString TimeTranslator::optionalHourText(const State& state)
{
    if (!acceptsState(state))
        return QString();
    const ClockTime time = clockTimeOf(state);
    if (!time.valid)
        return QString();
    QString text = time.negative() ? QStringLiteral("-") : QString();
    if (time.hours != 0)
        text += twoDigits(magnitude(time.hours)) + QLatin1Char(':');
    text += twoDigits(magnitude(time.minutes)) + QLatin1Char(':') + twoDigits(magnitude(time.seconds));
    return text;
}

QString TimeTranslator::normalizedText(const State& state)
{
    if (!acceptsState(state))
        return QString();
    const ClockTime time = clockTimeOf(state);
    if (!time.valid)
        return QString();
    // 64-bit so that stored numbers near the int limits cannot overflow.
    const int64_t s = int64_t(time.seconds) + time.hundredths / kHundredthsPerSecond;
    const int64_t m = int64_t(time.minutes) + s / kSecondsPerMinute;
    const int64_t h = int64_t(time.hours) + m / kMinutesPerHour;
    QString text = time.negative() ? QStringLiteral("-") : QString();
    if (h != 0)
        text += twoDigits(std::llabs(h)) + QLatin1Char(':');
    text += twoDigits(std::llabs(m % kMinutesPerHour)) + QLatin1Char(':') +
            twoDigits(std::llabs(s % kSecondsPerMinute));
    return text;
}

QString TimeTranslator::string()
{
    return fullText(usableSnapshot("Time: Wrong Type"));
}

QString TimeTranslator::shortString()
{
    const QString text = string();
    const int last = text.lastIndexOf(QLatin1Char(':'));
    return last < 0 ? text : text.left(last);
}

QString TimeTranslator::shortStringOptionalHour()
{
    return optionalHourText(usableSnapshot("Time: Wrong Type"));
}

QString TimeTranslator::shortStringOptionalHourNormalized()
{
    return normalizedText(usableSnapshot("Time: Wrong Type"));
}

QString TimeTranslator::storedNumberText(int offset, bool magnitudeOnly)
{
    // The stored numbers are shown whether or not the time is valid.
    const State state = usableSnapshot("Time: Wrong Type");
    if (!state.data)
        return QString();
    const int32_t n = state.read<int32_t>(offset);
    return twoDigits(magnitudeOnly ? magnitude(n) : int64_t(n));
}

QString TimeTranslator::hoursString()
{
    return storedNumberText(TimeLayout::kHoursOffset, false);
}

QString TimeTranslator::minutesString()
{
    return storedNumberText(TimeLayout::kMinutesOffset, false);
}

QString TimeTranslator::secondsString()
{
    return storedNumberText(TimeLayout::kSecondsOffset, false);
}

QString TimeTranslator::millisecondsString()
{
    return storedNumberText(TimeLayout::kHundredthsOffset, true);
}

float TimeTranslator::seconds()
{
    const State state = usableSnapshot("Time: Wrong state type");
    if (!state.data)
        return 0.0f;
    const ClockTime time = clockTimeOf(state);
    return float(double(time.hours) * 3600.0 + double(time.minutes) * 60.0 + double(time.seconds));
}

float TimeTranslator::hundredth()
{
    const State state = usableSnapshot("Time: Wrong state type");
    if (!state.data)
        return 0.0f;
    const ClockTime time = clockTimeOf(state);
    return float(double(time.hours) * 360000.0 + double(time.minutes) * 6000.0 + double(time.seconds) * 100.0 +
                 double(time.hundredths));
}

State TimeTranslator::applyRequest(const State& current, const State& request)
{
    // A request on a State shorter than the layout would write nothing useful;
    // the current State stays.
    if (!acceptsState(current))
        return current;
    switch (request.type) {
    case kSetTimeRequest: {
        if (request.size < 16)
            return current;
        State next = current.copyForWrite();
        next.write<int32_t>(TimeLayout::kHoursOffset, request.read<int32_t>(0));
        next.write<int32_t>(TimeLayout::kMinutesOffset, request.read<int32_t>(4));
        next.write<int32_t>(TimeLayout::kSecondsOffset, request.read<int32_t>(8));
        next.write<int32_t>(TimeLayout::kHundredthsOffset, request.read<int32_t>(12));
        next.write<uint8_t>(TimeLayout::kValidOffset, 1);
        return next;
    }
    case kFlashingRequest:
    case kValidRequest: {
        if (request.size < 1)
            return current;
        State next = current.copyForWrite();
        next.write<uint8_t>(request.type == kFlashingRequest ? TimeLayout::kFlashingOffset
                                                             : TimeLayout::kValidOffset,
                            request.read<uint8_t>(0));
        return next;
    }
    default:
        return current;
    }
}

void TimeTranslator::emitStateChanged()
{
    emit timeChanged();
    emit flashingChanged();
    Translator::emitStateChanged();
}

void TimeTranslator::toJson(QJsonObject& json, State)
{
    json[QStringLiteral("time")] = string();
}

void TimeTranslator::fromJson(QJsonObject json)
{
    // The text is not parsed back: a state file does not restore a time.
    (void)json.value(QStringLiteral("time")).toString();
}

// --- TimeCodeTranslator -----------------------------------------------------

TimeCodeTranslator::TimeCodeTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
}

bool TimeCodeTranslator::acceptsState(const State& state)
{
    return (state.type == StateType::TimeCode || state.type == StateType::TimeCodeLength) && state.data &&
           state.size >= TimeCodeLayout::kPayloadBytes;
}

QString TimeCodeTranslator::tickText(int32_t tick)
{
    return QStringLiteral("%1").arg(tick, kTickDigits, 10, QLatin1Char('0'));
}

void TimeCodeTranslator::setTimeCode(const TimeCode& timeCode)
{
    const State current = stateSnapshot();
    if (!acceptsState(current))
        return;
    State next = current.copyForWrite();
    next.write<int32_t>(TimeCodeLayout::kBarOffset, timeCode.bar);
    next.write<int32_t>(TimeCodeLayout::kBeatOffset, timeCode.beat);
    next.write<int32_t>(TimeCodeLayout::kTickOffset, timeCode.tick);
    setState(next);
}

QString TimeCodeTranslator::string()
{
    const State state = stateSnapshot();
    if (!acceptsState(state))
        return QString();
    return QStringLiteral("%1| %2| %3")
        .arg(int64_t(state.read<int32_t>(TimeCodeLayout::kBarOffset)) + shownOffset())
        .arg(int64_t(state.read<int32_t>(TimeCodeLayout::kBeatOffset)) + shownOffset())
        .arg(tickText(state.read<int32_t>(TimeCodeLayout::kTickOffset)));
}

QString TimeCodeTranslator::beatString()
{
    const State state = stateSnapshot();
    if (!acceptsState(state))
        return QString();
    return QString::number(int64_t(state.read<int32_t>(TimeCodeLayout::kBeatOffset)) + shownOffset());
}

QString TimeCodeTranslator::barString()
{
    const State state = stateSnapshot();
    if (!acceptsState(state))
        return QString();
    return QString::number(int64_t(state.read<int32_t>(TimeCodeLayout::kBarOffset)) + shownOffset());
}

QString TimeCodeTranslator::tickString()
{
    const State state = stateSnapshot();
    if (!acceptsState(state))
        return QString();
    return tickText(state.read<int32_t>(TimeCodeLayout::kTickOffset));
}

void TimeCodeTranslator::emitStateChanged()
{
    emit timeChanged();
    Translator::emitStateChanged();
}

void TimeCodeTranslator::toJson(QJsonObject& json, State)
{
    json[QStringLiteral("time")] = string();
}

void TimeCodeTranslator::fromJson(QJsonObject)
{
    // A time code is not restored from a state file.
}

// --- TimeCodeLengthTranslator -----------------------------------------------

TimeCodeLengthTranslator::TimeCodeLengthTranslator(kiv::WeakCounter* owner)
    : TimeCodeTranslator(owner)
{
}
