#pragma once

#include "Librarian/src/LoggingObject.h"

#include <string>

namespace librarian
{
// A database UUID text: empty or exactly 36 bytes; anything else is refused
// with std::logic_error.
class Uuid
{
public:
    explicit Uuid(std::string value);
    const std::string& value() const { return _value; }
    static bool isValid(const std::string& value) { return value.empty() || value.size() == 36; }
    bool operator==(const Uuid& other) const { return _value == other._value; }

private:
    std::string _value;
};

// A row id of the table of Row: 0 or greater; a negative id is refused with
// std::logic_error.
template <typename Row>
class Identifier
{
public:
    explicit Identifier(long long value)
        : _value(value)
    {
        checkValid();
    }
    long long value() const { return _value; }
    static bool isValid(long long value) { return value >= 0; }
    bool operator==(const Identifier& other) const { return _value == other._value; }

    void checkValid() const
    {
        if (isValid(_value))
            return;
        std::string detail;
        try {
            detail = formatString("_value = %lld", _value);
        } catch (...) {
        }
        throwCheckFailure("isValid(_value)", "Precondition failed",
                          "Libraries/private/Orvane/Librarian/include/Librarian/Id", 27, detail);
    }

private:
    long long _value;
};

// The library's programming-error check for a database type an operation does not serve.
[[noreturn]] void throwUnexpectedType();
} // namespace librarian
