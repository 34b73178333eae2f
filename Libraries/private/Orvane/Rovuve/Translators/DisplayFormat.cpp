#include "Rovuve/Translators/DisplayFormat.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace DisplayFormat {

namespace {

bool isFormatFlag(char c)
{
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

bool isFloatConversion(char c)
{
    return std::strchr("fFeEgGaA", c) != nullptr && c != '\0';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The "C" numeric locale, made once; uselocale() switches only the calling
// thread, so printing never disturbs other threads.
locale_t cNumericLocale()
{
    static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace

bool isValid(const char* text, int length)
{
    if (!text || length < 0 || length > kMaxTextBytes)
        return false;
    if (std::memchr(text, '\0', size_t(length)))
        return false;
    int conversions = 0;
    int i = 0;
    while (i < length) {
        if (text[i] != '%') {
            ++i;
            continue;
        }
        ++i;
        if (i < length && text[i] == '%') {
            ++i;
            continue;
        }
        while (i < length && isFormatFlag(text[i]))
            ++i;
        int digits = 0;
        while (i < length && isDigit(text[i])) {
            ++i;
            ++digits;
        }
        if (digits > kMaxNumberDigits)
            return false;
        if (i < length && text[i] == '.') {
            ++i;
            digits = 0;
            while (i < length && isDigit(text[i])) {
                ++i;
                ++digits;
            }
            if (digits > kMaxNumberDigits)
                return false;
        }
        if (i >= length || !isFloatConversion(text[i]))
            return false;
        ++i;
        ++conversions;
    }
    return conversions == 1;
}

QByteArray fromField(const char* field, int fieldBytes)
{
    if (!field || fieldBytes <= 0)
        return {};
    const void* end = std::memchr(field, '\0', size_t(fieldBytes));
    if (!end)
        return {};
    const int length = int(static_cast<const char*>(end) - field);
    if (!isValid(field, length))
        return {};
    return QByteArray(field, length);
}

QString print(const QByteArray& format, double value)
{
    if (format.isEmpty() || !isValid(format))
        return {};
    // Two-digit width and precision bound the output well below this, except
    // for huge numbers in %f, which snprintf cuts off safely.
    char out[512];
    const locale_t previous = uselocale(cNumericLocale());
    const int written = std::snprintf(out, sizeof(out), format.constData(), value);
    uselocale(previous);
    if (written < 0)
        return {};
    return QString::fromUtf8(out, std::min<int>(written, int(sizeof(out)) - 1));
}

} // namespace DisplayFormat
