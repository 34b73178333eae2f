#pragma once

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace librarian
{
// Every object of the database layer writes its diagnostics through the one
// logger function handed to the Librarian; this base carries a copy of it and
// the owner's name prefix.
class LoggingObject
{
public:
    enum Level
    {
        Debug = 0,
        Info = 1,
        Warning = 2,
        Critical = 3,
        Fatal = 4
    };
    using LoggerFunction = std::function<void(Level level, const std::string& name, const std::string& text)>;

    LoggingObject(LoggerFunction logger, std::string namePrefix)
        : m_logger(std::move(logger))
        , m_namePrefix(std::move(namePrefix))
    {
    }
    virtual ~LoggingObject() = default;

    const LoggerFunction& loggerFunction() const { return m_logger; }
    const std::string& namePrefix() const { return m_namePrefix; }

    // One log line: collects text and hands it to the logger function exactly
    // once, when it goes out of scope.
    template <Level L>
    class debughelper : public std::stringstream
    {
    public:
        explicit debughelper(const LoggingObject& owner, const std::string& suffix = std::string())
            : std::stringstream(std::ios_base::in | std::ios_base::out)
            , m_logger(owner.m_logger)
            , m_name(owner.m_namePrefix + suffix)
        {
        }
        ~debughelper() override
        {
            const std::string text = str();
            if (m_logger)
                m_logger(L, m_name, text);
        }

    private:
        LoggerFunction m_logger;
        std::string m_name;
    };

    using debug = debughelper<Debug>;
    using info = debughelper<Info>;
    using warning = debughelper<Warning>;
    using critical = debughelper<Critical>;
    using fatal = debughelper<Fatal>;

private:
    LoggerFunction m_logger;
    std::string m_namePrefix;
};

// The failure a caller must react to: a library result code and a text.
class exception : public std::exception
{
public:
    exception(int code, const std::string& text)
        : m_text(text)
        , code(code)
    {
    }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;

public:
    int code;
};

// The library's error category ("Orvane Error"); its codes are the result codes.
class Orvane_category_impl : public std::error_category
{
public:
    const char* name() const noexcept override;
    std::string message(int code) const override;
};
const Orvane_category_impl& Orvane_category();
inline std::error_code makeErrorCode(int code) { return std::error_code(code, Orvane_category()); }

// printf-style formatting of one value; std::invalid_argument when the format is refused.
template <typename T>
std::string formatString(const char* format, T value)
{
    const int length = std::snprintf(nullptr, 0, format, value);
    if (length < 0)
        throw std::invalid_argument(format);
    std::string out(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, value);
    out.pop_back();
    return out;
}

// Text of a broken precondition, invariant or postcondition: the expression,
// the kind, "source:line" and, when given, a detail line, joined by line feeds.
std::string checkFailureText(const char* expression, const char* kind, const char* source, int line,
                             const std::string& detail = std::string());
[[noreturn]] void throwCheckFailure(const char* expression, const char* kind, const char* source, int line,
                                    const std::string& detail = std::string());
} // namespace librarian
