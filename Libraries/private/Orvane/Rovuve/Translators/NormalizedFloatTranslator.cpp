#include "Rovuve/Translators/NormalizedFloatTranslator.h"

#include "Rovuve/StateMap/StateMapLogging.h"
#include "Rovuve/Translators/ContinuousCurve.h"
#include "Rovuve/Translators/DisplayFormat.h"

#include <QLocale>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

namespace CL = ContinuousLayout;
namespace CH = ControllerHeader;

// Value request payload.
constexpr int kRequestChangeTypeOffset = 0;
constexpr int kRequestTakeOverOffset = 4;
constexpr int kRequestValueOffset = 8;
constexpr int kRequestTimestampOffset = 12;

// Zero snap: texts of ranges that reach below 0 print tiny numbers as 0.
constexpr float kWideRangeSnap = 0.0095f;
constexpr float kNarrowRangeSnap = 0.00095f;
constexpr float kNarrowRangeSpan = 2.0f;

// Curve-6 texts without a format scale the number into 1..999.5 by thousands;
// eight steps cover every finite float, so the loops stay bounded.
constexpr int kMaxThousandSteps = 8;
constexpr float kScaleUpBelow = 0.9995f;
constexpr float kScaleDownAbove = 999.5f;

// Curve-8 values below this show as minus infinity.
constexpr float kMinusInfinityBelow = 0.0001f;

// Curve 4 switches from milliseconds to seconds here.
constexpr float kMillisecondsUpTo = 999.5f;

struct ContinuousFields
{
    float value;
    float minimum;
    float maximum;
    int32_t curve;
};

ContinuousFields continuousFieldsOf(const State& s)
{
    return {s.read<float>(CL::kValueOffset), s.read<float>(CL::kMinimumOffset), s.read<float>(CL::kMaximumOffset),
            s.read<int32_t>(CL::kCurveOffset)};
}

float clampUnit(float v)
{
    return ContinuousCurve::clampNormalized(v);
}

double zeroSnap(double x, float minimum, float maximum)
{
    if (!(minimum < 0.0f))
        return x;
    const double e = (maximum - minimum > kNarrowRangeSpan) ? kWideRangeSnap : kNarrowRangeSnap;
    return (x > -e && x < e) ? 0.0 : x;
}

QString printNumber(const char* format, double value)
{
    return DisplayFormat::print(QByteArray(format), value);
}

// Scaled text of a logarithmic control without a format (frequencies:
// 440 → "440", 2500 → "2.50", 0.05 → "50.0"). The sign is kept and the
// magnitude scaled, so ranges below 0 and the value 0 cannot loop.
QString scaledLogText(float u, float minimum, float maximum)
{
    float magnitude = std::fabs(u);
    if (std::isfinite(magnitude) && magnitude > 0.0f) {
        for (int i = 0; i < kMaxThousandSteps && magnitude < kScaleUpBelow; ++i)
            magnitude *= 1000.0f;
        for (int i = 0; i < kMaxThousandSteps && magnitude > kScaleDownAbove; ++i)
            magnitude *= 0.001f;
    }
    const char* format = magnitude >= 99.95f ? "%.0f" : magnitude >= 9.995f ? "%.1f" : "%.2f";
    const double shown = zeroSnap(u < 0.0f ? -double(magnitude) : double(magnitude), minimum, maximum);
    return printNumber(format, shown);
}

} // namespace

NormalizedFloatTranslator::NormalizedFloatTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
}

bool NormalizedFloatTranslator::acceptsState(const State& state)
{
    return state.type == StateType::NormalizedFloat && state.data && state.size >= CL::kBaseBytes;
}

State NormalizedFloatTranslator::usableSnapshot()
{
    State state = stateSnapshot();
    return acceptsState(state) ? state : State();
}

// --- mapping ----------------------------------------------------------------

float NormalizedFloatTranslator::toUnnormalized(const State& state, float normalized)
{
    const ContinuousFields f = continuousFieldsOf(state);
    const float u = ContinuousCurve::toUnnormalized(f.curve, f.minimum, f.maximum, normalized);
    return ContinuousCurve::roundToGrid(u, state.read<float>(CL::kGridOffset));
}

float NormalizedFloatTranslator::toNormalized(const State& state, float unnormalized)
{
    const ContinuousFields f = continuousFieldsOf(state);
    return ContinuousCurve::toNormalized(f.curve, f.minimum, f.maximum, unnormalized);
}

// --- readers ----------------------------------------------------------------

float NormalizedFloatTranslator::value()
{
    return usableSnapshot().read<float>(CL::kValueOffset);
}

float NormalizedFloatTranslator::defaultValue()
{
    return usableSnapshot().read<float>(CL::kDefaultOffset);
}

float NormalizedFloatTranslator::softValue()
{
    return usableSnapshot().read<float>(CL::kSoftValueOffset);
}

bool NormalizedFloatTranslator::showSoft()
{
    return usableSnapshot().read<uint8_t>(CH::kShowSoftOffset) != 0;
}

QString NormalizedFloatTranslator::getValueType()
{
    return QStringLiteral("ContinuousValue");
}

int NormalizedFloatTranslator::lastChangeType()
{
    return usableSnapshot().read<int32_t>(CH::kLastChangeTypeOffset);
}

int NormalizedFloatTranslator::lastTakeOverType()
{
    return usableSnapshot().read<int32_t>(CH::kLastTakeOverTypeOffset);
}

bool NormalizedFloatTranslator::flashing()
{
    return usableSnapshot().read<uint8_t>(CH::kFlashingOffset) != 0;
}

bool NormalizedFloatTranslator::editable()
{
    return usableSnapshot().read<uint8_t>(CH::kEditableOffset) != 0;
}

float NormalizedFloatTranslator::unnormalized()
{
    const State state = usableSnapshot();
    if (!state.data)
        return 0.0f;
    return toUnnormalized(state, state.read<float>(CL::kValueOffset));
}

float NormalizedFloatTranslator::minimum()
{
    return usableSnapshot().read<float>(CL::kMinimumOffset);
}

float NormalizedFloatTranslator::maximum()
{
    return usableSnapshot().read<float>(CL::kMaximumOffset);
}

QString NormalizedFloatTranslator::format()
{
    const State state = usableSnapshot();
    if (!state.data)
        return QString();
    const char* field = reinterpret_cast<const char*>(state.bytes()) + CL::kFormatOffset;
    return QString::fromUtf8(field, int(strnlen(field, CL::kFormatBytes)));
}

float NormalizedFloatTranslator::grid()
{
    return usableSnapshot().read<float>(CL::kGridOffset);
}

double NormalizedFloatTranslator::timestamp()
{
    return usableSnapshot().read<double>(CH::kTimestampOffset);
}

float NormalizedFloatTranslator::zeroValue()
{
    const State state = usableSnapshot();
    if (!state.data)
        return 0.0f;
    return clampUnit(toNormalized(state, 0.0f));
}

// --- display text -------------------------------------------------------------

QString NormalizedFloatTranslator::displayText(const State& state)
{
    if (!acceptsState(state))
        return QString();
    const ContinuousFields f = continuousFieldsOf(state);
    const float v = f.value;
    const float u = toUnnormalized(state, v);
    // A format that fails validation (a broken State from a file or a peer)
    // behaves as no format.
    const QByteArray fmt =
        DisplayFormat::fromField(reinterpret_cast<const char*>(state.bytes()) + CL::kFormatOffset, CL::kFormatBytes);

    QString text;
    switch (f.curve) {
    case ContinuousCurve::Ratio:
        if (zeroSnap(v, f.minimum, f.maximum) == 0.0)
            text = printNumber("%.0f:100", 50.0);
        else if (v <= 0.5f)
            text = printNumber("%.0f:100", double(v) * 100.0 + 50.0);
        else
            text = printNumber("100:%.0f", 150.0 - double(v) * 100.0);
        break;
    case ContinuousCurve::SquareRootBipolar:
        if (zeroSnap(u, f.minimum, f.maximum) == 0.0)
            text = printNumber("%.0f ms", 0.0);
        else if (u < kMillisecondsUpTo)
            text = printNumber("%.0f ms", u);
        else
            text = printNumber("%.2f s", double(u) / 1000.0);
        break;
    case ContinuousCurve::Logarithmic:
        text = fmt.isEmpty() ? scaledLogText(u, f.minimum, f.maximum)
                             : DisplayFormat::print(fmt, zeroSnap(u, f.minimum, f.maximum));
        break;
    case ContinuousCurve::GainWithHeadroom:
    case ContinuousCurve::FaderGain: {
        const double floorGain = std::pow(10.0, double(f.minimum) / 20.0);
        const double decibels = 20.0 * std::log10(std::max(double(u), floorGain));
        text = DisplayFormat::print(fmt, zeroSnap(decibels, f.minimum, f.maximum));
        break;
    }
    case ContinuousCurve::DecibelBelowMaximum:
        if (v < kMinusInfinityBelow)
            text = QStringLiteral("-inf");
        else
            text = DisplayFormat::print(fmt, zeroSnap(u, f.minimum, f.maximum));
        break;
    default:
        text = DisplayFormat::print(fmt, zeroSnap(u, f.minimum, f.maximum));
        break;
    }
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return text;
}

QString NormalizedFloatTranslator::string()
{
    return displayText(stateSnapshot());
}

// --- setters ------------------------------------------------------------------

void NormalizedFloatTranslator::sendValueRequest(int32_t changeType, uint32_t takeOverType, float value,
                                                 double timestamp)
{
    State request = State::allocate(kValueRequest, kValueRequestBytes);
    request.write<int32_t>(kRequestChangeTypeOffset, changeType);
    request.write<uint32_t>(kRequestTakeOverOffset, takeOverType);
    request.write<float>(kRequestValueOffset, value);
    request.write<double>(kRequestTimestampOffset, timestamp);
    sendRequest(request);
}

void NormalizedFloatTranslator::sendFloatRequest(int32_t code, float value)
{
    State request = State::allocate(code, 4);
    request.write<float>(0, value);
    sendRequest(request);
}

void NormalizedFloatTranslator::sendByteRequest(int32_t code, bool flag)
{
    State request = State::allocate(code, 1);
    request.write<uint8_t>(0, flag ? 1 : 0);
    sendRequest(request);
}

void NormalizedFloatTranslator::sendEmptyRequest(int32_t code)
{
    sendRequest(State::allocate(code, 0));
}

void NormalizedFloatTranslator::setValue(float value, uint takeOverType, uint changeType)
{
    const State state = usableSnapshot();
    if (!state.data)
        return;
    float x = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    if (state.read<float>(CL::kGridOffset) > 0.0f)
        x = toNormalized(state, toUnnormalized(state, x));
    sendValueRequest(int32_t(changeType), takeOverType, x, 0.0);
}

void NormalizedFloatTranslator::setUnnormalized(float value)
{
    setUnnormalized(value, 0);
}

void NormalizedFloatTranslator::setUnnormalized(float value, int changeType)
{
    const State state = usableSnapshot();
    if (!state.data)
        return;
    const float u = ContinuousCurve::roundToGrid(value, state.read<float>(CL::kGridOffset));
    sendValueRequest(changeType, 0, toNormalized(state, u), 0.0);
}

void NormalizedFloatTranslator::setValueToDefault()
{
    const State state = usableSnapshot();
    if (!state.data)
        return;
    sendValueRequest(ExternalControllerTranslator::SetToDefault, 0, state.read<float>(CL::kDefaultOffset), 0.0);
}

void NormalizedFloatTranslator::setDefaultValue(float value)
{
    sendFloatRequest(kDefaultRequest, clampUnit(value));
}

void NormalizedFloatTranslator::storeState()
{
    const State state = usableSnapshot();
    if (!state.data)
        return;
    sendFloatRequest(kStoreRequest, state.read<float>(CL::kValueOffset));
}

void NormalizedFloatTranslator::restoreState()
{
    sendEmptyRequest(kRestoreRequest);
}

void NormalizedFloatTranslator::setFlashing(bool flashing)
{
    sendByteRequest(kFlashingRequest, flashing);
}

void NormalizedFloatTranslator::setEditable(bool editable)
{
    sendByteRequest(kEditableRequest, editable);
}

void NormalizedFloatTranslator::setShowSoft(bool showSoft)
{
    sendByteRequest(kShowSoftRequest, showSoft);
}

void NormalizedFloatTranslator::setRange(float minimum, float maximum)
{
    State request = State::allocate(kRangeRequest, 8);
    request.write<float>(0, minimum);
    request.write<float>(4, maximum);
    sendRequest(request);
}

void NormalizedFloatTranslator::setMinimum(float minimum)
{
    const State state = usableSnapshot();
    if (state.data)
        setRange(minimum, state.read<float>(CL::kMaximumOffset));
}

void NormalizedFloatTranslator::setMaximum(float maximum)
{
    const State state = usableSnapshot();
    if (state.data)
        setRange(state.read<float>(CL::kMinimumOffset), maximum);
}

void NormalizedFloatTranslator::inc(float delta)
{
    sendFloatRequest(kRelativeRequest, delta);
}

void NormalizedFloatTranslator::dec(float delta)
{
    sendFloatRequest(kRelativeRequest, -delta);
}

void NormalizedFloatTranslator::catchSoftTakeover()
{
    sendEmptyRequest(kCatchRequest);
}

void NormalizedFloatTranslator::releaseSoftTakeover()
{
    sendEmptyRequest(kReleaseRequest);
}

void NormalizedFloatTranslator::resetNonValueRelated()
{
    sendEmptyRequest(kResetRequest);
}

void NormalizedFloatTranslator::setFormat(const QString& format)
{
    const QByteArray bytes = format.toUtf8();
    if (!DisplayFormat::isValid(bytes)) {
        qCWarning(lcStateMapTranslator) << "Refused display format" << format;
        return;
    }
    State request = State::allocate(kFormatRequest, CL::kFormatBytes);
    std::memcpy(request.writable(), bytes.constData(), size_t(bytes.size()));
    sendRequest(request);
}

void NormalizedFloatTranslator::setSoftValue(float value)
{
    sendFloatRequest(kSoftValueRequest, clampUnit(value));
}

void NormalizedFloatTranslator::setGrid(float grid)
{
    sendFloatRequest(kGridRequest, grid);
}

void NormalizedFloatTranslator::incValue(float diff, float limit, float, bool, bool unNormalized, double timestamp)
{
    const State state = usableSnapshot();
    if (!state.data)
        return;
    const ContinuousFields f = continuousFieldsOf(state);
    if (f.curve == ContinuousCurve::Linear) {
        const float u = toUnnormalized(state, f.value);
        const float d = unNormalized ? diff : diff * (f.maximum - f.minimum);
        const float stepped = ContinuousCurve::roundToGrid(u + d, state.read<float>(CL::kGridOffset));
        sendValueRequest(ExternalControllerTranslator::Increment, 0, std::min(toNormalized(state, stepped), limit),
                         timestamp);
        return;
    }
    sendValueRequest(ExternalControllerTranslator::Increment, 0, clampUnit(std::min(f.value + diff, limit)), 0.0);
}

void NormalizedFloatTranslator::decValue(float diff, float limit, float, bool, bool unNormalized, double timestamp)
{
    const State state = usableSnapshot();
    if (!state.data)
        return;
    const ContinuousFields f = continuousFieldsOf(state);
    if (f.curve == ContinuousCurve::Linear) {
        const float u = toUnnormalized(state, f.value);
        const float d = unNormalized ? diff : diff * (f.maximum - f.minimum);
        const float stepped = ContinuousCurve::roundToGrid(u - d, state.read<float>(CL::kGridOffset));
        sendValueRequest(ExternalControllerTranslator::Decrement, 0, std::max(toNormalized(state, stepped), limit),
                         timestamp);
        return;
    }
    sendValueRequest(ExternalControllerTranslator::Decrement, 0, clampUnit(std::max(f.value - diff, limit)), 0.0);
}

void NormalizedFloatTranslator::setString(const QString& text)
{
    const QLocale locale;
    QString normalized = text;
    normalized.replace(QLatin1Char(','), locale.decimalPoint());
    normalized.replace(QLatin1Char('.'), locale.decimalPoint());
    bool ok = false;
    const double number = locale.toDouble(normalized, &ok);
    if (!ok) {
        // Views show the current text again.
        emit stringChanged();
        return;
    }
    setUnnormalized(float(number), 0);
}

// --- request processing -------------------------------------------------------

void NormalizedFloatTranslator::applyValueRequest(State& next, const State& request)
{
    const int32_t changeType = request.read<int32_t>(kRequestChangeTypeOffset);
    const uint32_t word = request.read<uint32_t>(kRequestTakeOverOffset);
    float n = request.read<float>(kRequestValueOffset);
    if (std::isnan(n))
        n = 0.0f;
    const int32_t t = int32_t(word & ~kHardSetBit);
    const bool hardBit = (word & kHardSetBit) != 0;
    const int32_t previous = next.read<int32_t>(CH::kLastTakeOverTypeOffset);
    const float v = next.read<float>(CL::kValueOffset);
    const float soft = next.read<float>(CL::kSoftValueOffset);
    const bool caught = next.read<uint8_t>(CH::kCaughtOffset) != 0;

    if (t == 0) {
        // Plain writer: after a controller source the control must catch again.
        next.write<float>(CL::kValueOffset, n);
        if (previous > 1)
            next.write<uint8_t>(CH::kCaughtOffset, 0);
        else if (caught)
            next.write<float>(CL::kSoftValueOffset, n);
    } else if (t == 1 || (t > 1 && hardBit)) {
        next.write<float>(CL::kValueOffset, n);
        next.write<float>(CL::kSoftValueOffset, n);
        next.write<uint8_t>(CH::kCaughtOffset, 1);
        next.write<uint8_t>(CH::kShowSoftOffset, 1);
    } else if (t > 1 && t != previous) {
        next.write<uint8_t>(CH::kCaughtOffset, 0);
        if (std::fabs(n - v) < kCatchDistance) {
            next.write<float>(CL::kValueOffset, n);
            next.write<uint8_t>(CH::kCaughtOffset, 1);
            next.write<uint8_t>(CH::kShowSoftOffset, 0);
        } else {
            next.write<uint8_t>(CH::kShowSoftOffset, 1);
        }
        next.write<float>(CL::kSoftValueOffset, n);
    } else if (t > 1) {
        if (caught) {
            next.write<float>(CL::kValueOffset, n);
            next.write<uint8_t>(CH::kShowSoftOffset, 1);
        } else {
            // The source catches the value when its position reaches or
            // crosses it.
            const bool catches = v < n ? soft <= v : soft >= v;
            if (catches) {
                next.write<float>(CL::kValueOffset, n);
                next.write<uint8_t>(CH::kCaughtOffset, 1);
            }
        }
        next.write<float>(CL::kSoftValueOffset, n);
    } else if (caught) {
        next.write<float>(CL::kSoftValueOffset, n);
    }

    if (changeType != -1)
        next.write<int32_t>(CH::kLastChangeTypeOffset, changeType);
    next.write<int32_t>(CH::kLastTakeOverTypeOffset, t);
    next.write<double>(CH::kTimestampOffset, request.read<double>(kRequestTimestampOffset));
}

State NormalizedFloatTranslator::applyRequest(const State& current, const State& request)
{
    if (request.type < kValueRequest || request.type > kGridRequest || !acceptsState(current))
        return current;
    // Requests arrive from scripts and linked units: one too short for its
    // code is ignored rather than read past its end.
    static constexpr int kRequestBytes[] = {kValueRequestBytes, 4, 4, 0, 1, 1, 1, 8, 4, 0, 0, 0, 1, 4, 4};
    if (request.size < kRequestBytes[request.type - kValueRequest] || (request.size > 0 && !request.data))
        return current;

    State next = current.copyForWrite();
    auto setChange = [&next](int32_t changeType) { next.write<int32_t>(CH::kLastChangeTypeOffset, changeType); };
    auto clearTakeOver = [&next]() { next.write<int32_t>(CH::kLastTakeOverTypeOffset, 0); };

    switch (request.type) {
    case kValueRequest:
        applyValueRequest(next, request);
        break;
    case kDefaultRequest:
        next.write<float>(CL::kDefaultOffset, request.read<float>(0));
        setChange(ExternalControllerTranslator::SetToDefault);
        clearTakeOver();
        break;
    case kStoreRequest:
        next.write<float>(CL::kStoredValueOffset, request.read<float>(0));
        setChange(ExternalControllerTranslator::SettingChanged);
        break;
    case kRestoreRequest:
        next.write<float>(CL::kValueOffset, next.read<float>(CL::kStoredValueOffset));
        setChange(ExternalControllerTranslator::PlainSet);
        clearTakeOver();
        break;
    case kFlashingRequest:
        next.write<uint8_t>(CH::kFlashingOffset, request.read<uint8_t>(0));
        setChange(ExternalControllerTranslator::FlashingChanged);
        break;
    case kEditableRequest:
        next.write<uint8_t>(CH::kEditableOffset, request.read<uint8_t>(0));
        setChange(ExternalControllerTranslator::SettingChanged);
        break;
    case kShowSoftRequest:
        next.write<uint8_t>(CH::kShowSoftOffset, request.read<uint8_t>(0));
        setChange(ExternalControllerTranslator::SoftTakeoverChanged);
        break;
    case kRangeRequest: {
        // The unnormalised reading is kept across the range change.
        const float u = toUnnormalized(current, current.read<float>(CL::kValueOffset));
        next.write<float>(CL::kMinimumOffset, request.read<float>(0));
        next.write<float>(CL::kMaximumOffset, request.read<float>(4));
        next.write<float>(CL::kValueOffset, clampUnit(toNormalized(next, u)));
        setChange(ExternalControllerTranslator::PlainSet);
        clearTakeOver();
        break;
    }
    case kRelativeRequest: {
        const float delta = request.read<float>(0);
        next.write<float>(CL::kValueOffset, clampUnit(next.read<float>(CL::kValueOffset) + delta));
        setChange(delta > 0.0f ? ExternalControllerTranslator::Increment : ExternalControllerTranslator::Decrement);
        clearTakeOver();
        break;
    }
    case kCatchRequest:
        next.write<uint8_t>(CH::kCaughtOffset, 1);
        next.write<uint8_t>(CH::kShowSoftOffset, 0);
        setChange(ExternalControllerTranslator::SoftTakeoverChanged);
        clearTakeOver();
        break;
    case kReleaseRequest:
        next.write<uint8_t>(CH::kCaughtOffset, 0);
        setChange(ExternalControllerTranslator::SoftTakeoverChanged);
        break;
    case kResetRequest:
        next.write<uint8_t>(CH::kCaughtOffset, 1);
        next.write<uint8_t>(CH::kShowSoftOffset, 0);
        setChange(ExternalControllerTranslator::PlainSet);
        clearTakeOver();
        break;
    case kFormatRequest: {
        // Formats reach here from scripts and peers too: only a valid one,
        // NUL-terminated inside the field, replaces the current format.
        const int fieldBytes = std::min<int>(request.size, CL::kFormatBytes);
        const QByteArray format = DisplayFormat::fromField(reinterpret_cast<const char*>(request.bytes()), fieldBytes);
        if (format.isEmpty()) {
            qCWarning(lcStateMapTranslator) << "Refused display format request";
            return current;
        }
        std::memset(next.writable() + CL::kFormatOffset, 0, CL::kFormatBytes);
        std::memcpy(next.writable() + CL::kFormatOffset, format.constData(), size_t(format.size()));
        setChange(ExternalControllerTranslator::PlainSet);
        break;
    }
    case kSoftValueRequest:
        next.write<float>(CL::kSoftValueOffset, request.read<float>(0));
        next.write<uint8_t>(CH::kCaughtOffset, 0);
        setChange(ExternalControllerTranslator::SoftTakeoverChanged);
        break;
    case kGridRequest: {
        const float old = next.read<float>(CL::kGridOffset);
        const float grid = request.read<float>(0);
        next.write<float>(CL::kGridOffset, grid);
        if (grid != old && grid > 0.0f)
            next.write<float>(CL::kValueOffset, toNormalized(next, toUnnormalized(next, next.read<float>(CL::kValueOffset))));
        break;
    }
    default:
        return current;
    }
    return next;
}

bool NormalizedFloatTranslator::isSameRequest(const State& a, const State& b)
{
    return a.type == kValueRequest && b.type == kValueRequest && a.size >= 8 && b.size >= 8 &&
           a.read<int32_t>(0) == b.read<int32_t>(0) && a.read<uint32_t>(4) == b.read<uint32_t>(4);
}

void NormalizedFloatTranslator::emitStateChanged()
{
    emit valueChanged();
    emit stringChanged();
    emit softValueChanged();
    emit flashChanged();
    emit editableChanged();
    emit showSoftChanged();
    emit minimumChanged();
    emit maximumChanged();
    emit defaultValueChanged();
    emit formatChanged();
    emit gridChanged();
    Translator::emitStateChanged();
}

// --- JSON -------------------------------------------------------------------

void NormalizedFloatTranslator::toJson(QJsonObject& json, State state)
{
    if (!acceptsState(state))
        return;
    json[QStringLiteral("value")] = double(toUnnormalized(state, state.read<float>(CL::kValueOffset)));
}

void NormalizedFloatTranslator::fromJson(QJsonObject json)
{
    const double number = json.value(QStringLiteral("value")).toDouble(0.0);
    if (std::fabs(number - double(unnormalized())) >= double(FLT_EPSILON))
        setUnnormalized(float(number), 0);
}
