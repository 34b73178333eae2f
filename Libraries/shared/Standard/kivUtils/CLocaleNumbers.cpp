#include "kivUtils/CLocaleNumbers.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace kiv {

namespace {

locale_t cLocale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace

bool readFloatC(const char* text, float& value)
{
    if (!text)
        return false;
    char* end = nullptr;
    const float read = ::strtof_l(text, &end, cLocale());
    if (end == text)
        return false;
    value = read;
    return true;
}

int formatC(char* buffer, std::size_t size, const char* format, ...)
{
    // uselocale switches only this thread, and only for the one call.
    const locale_t previous = ::uselocale(cLocale());
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    ::uselocale(previous);
    return length;
}

} // namespace kiv
