// Runs a scope under another C library locale (setlocale LC_ALL), as Qt does
// from the environment when the application object is made; the previous
// locale comes back when the scope ends. Main thread of a test only: the C
// locale is process-wide.
#pragma once

#include <clocale>
#include <string>

namespace kiv::testing {

class ScopedLocale
{
public:
    explicit ScopedLocale(const char* name)
        : m_previous(std::setlocale(LC_ALL, nullptr))
        , m_ok(std::setlocale(LC_ALL, name) != nullptr)
    {
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    // False when the machine lacks the locale (scripts/install-deps.sh makes it).
    bool ok() const { return m_ok; }

private:
    std::string m_previous;
    bool m_ok;
};

// The locale the number tests run under: its decimal point is a comma.
inline constexpr const char* kCommaLocale = "de_DE.UTF-8";

} // namespace kiv::testing
