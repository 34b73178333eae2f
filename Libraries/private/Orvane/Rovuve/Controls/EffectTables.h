#pragma once

// The effect tables of the console effect controls and a few engine-side
// constants their readers share: the fourteen effects of the four-deck
// console's effect unit with their parameters and beat-length choices, the
// fixed rate, amount and mix of the all-in-one console's effects, the key
// numbers of Traktor collections and the sampler meter's floor. The effect
// controls that read the effect tables come with the console effect views;
// the tables and their rules are here. Constants, built before main; any
// thread, the audio thread included (no allocation on lookup).

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace effecttables
{
// One effect of the four-deck console's effect unit.
struct FxEffectEntry
{
    QString name;
    int index;
    QString parameterName;        // empty: no parameter
    QString twoStateParameterName; // empty: none
    QString defaultBeatLength;    // empty: none
    QStringList beatLengths;      // empty: no choice
};
// The fourteen effects in effect-list order, index 0 to 13.
const std::vector<FxEffectEntry>& consoleEffects();
// The position of the effect's default among its choices; -1 when it has
// none or the default is not one of them.
int defaultBeatLengthIndex(const FxEffectEntry& entry);
// The range of the effect jog wrapper: five steps per effect.
inline int effectJogRange()
{
    return 5 * int(consoleEffects().size());
}

// Effect types of the all-in-one console (the DJ effect interface's values).
enum class FxType : int
{
    None = -1,
    Echo = 0,
    Delay = 1,
    Hall = 2,
    PingPong = 3,
    AutoGate = 4,
    Flanger = 5,
    LFOFilter = 6,
    Phaser = 7,
    Crush = 8,
    Roll = 9,
    RollRev = 10,
    Scratch = 11,
    Reverb = 12,
    Size = 13,
};
struct FxDefaults
{
    float rate;
    float amount;
    float mix;
};
// The fixed values of the four effects the all-in-one console gives values
// to; none for every other type, whose caller keeps its previous values.
std::optional<FxDefaults> consoleFxDefaults(FxType type);

// The Traktor collection's key number ("VALUE" of "MUSICAL_KEY") per key
// index (circle-of-fifths order): the tonic's pitch class, plus 12 for a
// minor key.
const std::array<uint32_t, 24>& traktorKeyValues();
// The key index of a Traktor key number; none for a number outside the
// table. Text that is not a number reads as 0, so as C major.
std::optional<int> keyIndexOfTraktorValue(const QString& value);

// The sampler meter: levels up to -40 dB (0.01) show nothing, louder ones
// (20·log10(level) + 40) / 40, at most 1.
inline constexpr float kSamplerMeterFloor = 0.01f;
float samplerMeterValue(float level);
} // namespace effecttables
