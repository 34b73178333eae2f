#include "Rovuve/Controls/TimeValues.h"

#include "Rovuve/Translators/TimeTranslator.h"

namespace TimeValues {

TimeFields timeFieldsFromSeconds(double x)
{
    TimeFields fields{};
    fields.hours = static_cast<int>(x / 3600.0);
    x -= 3600.0 * fields.hours;
    fields.minutes = static_cast<int>(x / 60.0);
    x -= 60.0 * fields.minutes;
    fields.seconds = static_cast<int>(x);
    fields.hundredths = static_cast<int>((x - fields.seconds) * 100.0);
    return fields;
}

void setTimeFromSeconds(Property* property, double seconds)
{
    const auto time = property ? property->getTranslator<TimeTranslator>() : nullptr;
    if (!time)
        return;
    const TimeFields f = timeFieldsFromSeconds(seconds);
    time->setTime(f.hours, f.minutes, f.seconds, f.hundredths);
}

QString twoDigitField(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace TimeValues
