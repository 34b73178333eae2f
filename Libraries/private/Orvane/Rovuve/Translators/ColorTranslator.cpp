#include "Rovuve/Translators/ColorTranslator.h"

#include <QRegularExpression>

namespace {
constexpr int kAlphaByte = 0;
constexpr int kRedByte = 1;
constexpr int kGreenByte = 2;
constexpr int kBlueByte = 3;
constexpr int kHexBase = 16;
} // namespace

ColorTranslator::ColorTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
}

bool ColorTranslator::acceptsState(const State& state)
{
    return state.type == StateType::Color && state.data && state.size >= kPayloadBytes;
}

QColor ColorTranslator::color()
{
    const State state = stateSnapshot();
    if (!acceptsState(state))
        return QColor();
    return QColor(state.read<uint8_t>(kRedByte), state.read<uint8_t>(kGreenByte), state.read<uint8_t>(kBlueByte),
                  state.read<uint8_t>(kAlphaByte));
}

QString ColorTranslator::textOf(const State& state)
{
    if (!acceptsState(state))
        return QString();
    return QString::asprintf("#%02x%02x%02x%02x", state.read<uint8_t>(kAlphaByte), state.read<uint8_t>(kRedByte),
                             state.read<uint8_t>(kGreenByte), state.read<uint8_t>(kBlueByte));
}

QString ColorTranslator::string()
{
    return textOf(stateSnapshot());
}

void ColorTranslator::setColor(const QColor& color)
{
    State request = State::allocate(StateType::Color, kPayloadBytes);
    request.write<uint8_t>(kAlphaByte, uint8_t(color.alpha()));
    request.write<uint8_t>(kRedByte, uint8_t(color.red()));
    request.write<uint8_t>(kGreenByte, uint8_t(color.green()));
    request.write<uint8_t>(kBlueByte, uint8_t(color.blue()));
    sendRequest(request);
}

QColor ColorTranslator::parse(const QString& text)
{
    static const QRegularExpression argb(QStringLiteral("^#([A-Fa-f0-9]{8})$"));
    const QRegularExpressionMatch match = argb.match(text);
    if (match.hasMatch()) {
        const QStringRef hex = match.capturedRef(1);
        return QColor(hex.mid(2, 2).toInt(nullptr, kHexBase), hex.mid(4, 2).toInt(nullptr, kHexBase),
                      hex.mid(6, 2).toInt(nullptr, kHexBase), hex.mid(0, 2).toInt(nullptr, kHexBase));
    }
    QColor named;
    named.setNamedColor(text);
    return named;
}

void ColorTranslator::setString(const QString& text)
{
    setColor(parse(text));
}

State ColorTranslator::applyRequest(const State& current, const State& request)
{
    // The request is the new value as it stands; a short one from a peer is
    // refused rather than stored.
    if (acceptsState(request))
        return request;
    return current;
}

void ColorTranslator::emitStateChanged()
{
    emit valueChanged();
    Translator::emitStateChanged();
}

void ColorTranslator::toJson(QJsonObject& json, State state)
{
    json[QStringLiteral("color")] = textOf(state);
}

void ColorTranslator::fromJson(QJsonObject json)
{
    const QString text = json.value(QStringLiteral("color")).toString();
    if (text != string())
        setString(text);
}
