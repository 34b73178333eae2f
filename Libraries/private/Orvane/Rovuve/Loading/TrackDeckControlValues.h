// Small typed reads and writes of the deck control's properties and the
// pitch arithmetic of its key controls. Main thread, like the control.
#pragma once

#include "Rovuve/StateMap/Property.h"

#include <QString>

namespace TrackDeckControlValues {

// The equal-tempered semitone ratio (the twelfth root of two, to 12 digits).
constexpr double kSemitoneRatio = 1.05946309435;

template <class T>
kiv::refptr<T> propertyTranslator(const kiv::refptr<Property>& property)
{
    return property ? property->getTranslator<T>() : nullptr;
}

// A controller change that only touched an attribute, not the value.
bool isAttributeOnlyChange(Property* property);

bool twoState(Property* property);
// Writes only when the state differs.
void setTwoState(Property* property, bool on);
void setTwoState(const kiv::refptr<Property>& property, bool on);
// An action fired again while still on is taken back first, so that each
// firing reaches the observers.
void fire(const kiv::refptr<Property>& property);
int integer(Property* property);
void setInteger(const kiv::refptr<Property>& property, int value);
void setDouble(const kiv::refptr<Property>& property, double value);
QString textOf(Property* property);
// Writes only when the text differs.
void setText(const kiv::refptr<Property>& property, const QString& value);
void setEditable(const kiv::refptr<Property>& property, bool editable);

// The speed ratio of a pitch shift in semitones.
double pitchRatio(float semitones);
// Keeps only the fraction of a tuning, in single precision: 2.3 gives 0.3,
// 2.7 gives -0.3, -2.7 gives -0.7 and a fraction under 0.01 gives 0.
float decimalTuneReset(float semitones);
// The key index (0..23) a text names in any display notation, ignoring
// case; -1 when it names no key.
int parseKeyText(const QString& text);
// The pitch class (0 C .. 11 B) of a key's tonic: -1 for no key; a key index
// (notation 2) through the tonic table; a stored key (notation 0) after
// conversion to a key index (-1 without a counterpart); any other notation
// as given.
int keyTonic(int key, int notation);
// The key a playback ratio shows for a track of the given key mode (1 major,
// 2 minor): the ratio is the tonic's distance from C; the nearest semitone
// names the key (index in key-index notation), the rest are its cents. No
// key (-1, empty name) while the mode is neither 1 nor 2; the name is empty
// in display notation 4.
struct RatioKey
{
    int index = -1;
    QString name;
    double cents = 0.0;
};
RatioKey ratioKey(double ratio, int keyMode, int notation);
// The deck's quantise step from the profile's "QuantizeToGrid" entry: the
// step in eighths of a beat for "1/8", "1/4", "1/2", "1" and "4" (0 when
// off) and the divisor of a hot-cue jump's tolerance (the step in beats
// from one beat up, else 2). With an "Off" entry in the list (offEntry) the
// list alone decides; without one the master switch does. An index outside
// the list is off.
struct QuantizeStep
{
    double grid = 0.0;
    double span = 2.0;
};
QuantizeStep quantizeStep(int listIndex, bool offEntry, bool masterOn);
// "m:ss" of a length in seconds (negative counts as 0).
QString formatDuration(int seconds);

} // namespace TrackDeckControlValues
