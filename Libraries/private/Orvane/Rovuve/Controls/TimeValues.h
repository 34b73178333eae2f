// Times as the time display and the engine's periodic update write them:
// seconds into a time value, and the two-digit fields of time texts.
//
// Threads: main thread (property writes); twoDigitField anywhere.
#pragma once

#include "Rovuve/StateMap/Property.h"

#include <QString>

namespace TimeValues {

// Hours, minutes, seconds and hundredths, each truncated toward zero, so
// -0.5 s is 0 h 0 min 0 s and -50 hundredths. A property without a time
// value is left alone.
void setTimeFromSeconds(Property* property, double seconds);
// The fields setTimeFromSeconds writes.
struct TimeFields
{
    int hours;
    int minutes;
    int seconds;
    int hundredths;
};
TimeFields timeFieldsFromSeconds(double seconds);
// At least two digits, padded with 0 on the left, never cut (123 stays).
QString twoDigitField(int value);

} // namespace TimeValues
