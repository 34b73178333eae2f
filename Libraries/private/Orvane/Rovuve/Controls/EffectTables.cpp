#include "Rovuve/Controls/EffectTables.h"

#include <cmath>

namespace effecttables
{
namespace
{
const QStringList& noteValues()
{
    static const QStringList values{QStringLiteral("1/32"), QStringLiteral("1/16"), QStringLiteral("1/8"),
                                    QStringLiteral("1/4"),  QStringLiteral("1/2"),  QStringLiteral("3/4"),
                                    QStringLiteral("1"),    QStringLiteral("2"),    QStringLiteral("4"),
                                    QStringLiteral("8")};
    return values;
}

const QStringList& bitDepthValues()
{
    static const QStringList values{QStringLiteral("8"), QStringLiteral("16"), QStringLiteral("32")};
    return values;
}
} // namespace

const std::vector<FxEffectEntry>& consoleEffects()
{
    static const std::vector<FxEffectEntry> effects = [] {
        const QString one = QStringLiteral("1");
        const QString freeze = QStringLiteral("Freeze");
        return std::vector<FxEffectEntry>{
            {QStringLiteral("Echo"), 0, QStringLiteral("Feedback"), freeze, one, noteValues()},
            {QStringLiteral("Delay"), 1, {}, {}, one, noteValues()},
            {QStringLiteral("Hall Echo"), 2, QStringLiteral("Decay"), freeze, one, noteValues()},
            {QStringLiteral("Ping Pong"), 3, QStringLiteral("Pan"), {}, one, noteValues()},
            {QStringLiteral("Auto Gate"), 4, {}, {}, one, noteValues()},
            {QStringLiteral("Flanger"), 5, {}, {}, one, noteValues()},
            {QStringLiteral("Filter LFO"), 6, QStringLiteral("Resonance"), {}, one, noteValues()},
            {QStringLiteral("Phaser"), 7, {}, {}, one, noteValues()},
            {QStringLiteral("Bit Crush"), 8, QStringLiteral("AVG"), {}, QStringLiteral("8"), bitDepthValues()},
            {QStringLiteral("Roll"), 9, {}, {}, one, noteValues()},
            {QStringLiteral("Rev. Roll"), 10, {}, {}, one, noteValues()},
            {QStringLiteral("Beat Break"), 11, QStringLiteral("Pattern"), {}, {}, {}},
            {QStringLiteral("Scratch"), 12, {}, {}, one, noteValues()},
            {QStringLiteral("Reverb"), 13, QStringLiteral("Decay"), freeze, one, {}},
        };
    }();
    return effects;
}

int defaultBeatLengthIndex(const FxEffectEntry& entry)
{
    if (entry.defaultBeatLength.isEmpty())
        return -1;
    return int(entry.beatLengths.indexOf(entry.defaultBeatLength));
}

std::optional<FxDefaults> consoleFxDefaults(FxType type)
{
    static const std::map<FxType, FxDefaults> defaults{
        {FxType::Echo, {0.5f, 0.7f, 0.5f}},
        {FxType::Delay, {1.0f, 0.0f, 0.4f}},
        {FxType::Flanger, {4.0f, 0.0f, 0.5f}},
        {FxType::Phaser, {4.0f, 0.0f, 0.5f}},
    };
    const auto found = defaults.find(type);
    if (found == defaults.end())
        return std::nullopt;
    return found->second;
}

const std::array<uint32_t, 24>& traktorKeyValues()
{
    static const std::array<uint32_t, 24> values{0,  21, 7,  16, 2,  23, 9, 18, 4,  13, 11, 20,
                                                 6,  15, 1,  22, 8,  17, 3, 12, 10, 19, 5,  14};
    return values;
}

std::optional<int> keyIndexOfTraktorValue(const QString& value)
{
    // Text that is no number parses as 0, as the collection reader does.
    const int number = value.toInt();
    const auto& values = traktorKeyValues();
    for (size_t index = 0; index < values.size(); ++index)
        if (number >= 0 && values[index] == uint32_t(number))
            return int(index);
    return std::nullopt;
}

float samplerMeterValue(float level)
{
    if (!(level > kSamplerMeterFloor))
        return 0.0f;
    const float value = (20.0f * std::log10(level) + 40.0f) / 40.0f;
    return value > 1.0f ? 1.0f : value;
}
} // namespace effecttables
