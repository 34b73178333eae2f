#pragma once

#include "Librarian/src/LoggingObject.h"

#include <functional>
#include <string>
#include <utility>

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

class Track;

// A track as a crate list names it: its row id in the database whose UUID is
// given, so that one list can hold tracks of several drives. The id is 0 or
// greater; a negative id is refused with std::logic_error.
template <>
class Identifier<Track>
{
public:
    Identifier(long long value, std::string databaseUuid)
        : _value(value)
        , _databaseUuid(std::move(databaseUuid))
    {
        // The same check and message as every other row id.
        Identifier<void>{value};
    }
    long long value() const { return _value; }
    const std::string& databaseUuid() const { return _databaseUuid; }
    bool operator==(const Identifier& other) const
    {
        return _value == other._value && _databaseUuid == other._databaseUuid;
    }

private:
    long long _value;
    std::string _databaseUuid;
};

struct TrackIdentifierHash
{
    size_t operator()(const Identifier<Track>& track) const
    {
        return std::hash<std::string>()(track.databaseUuid()) * 31u + std::hash<long long>()(track.value());
    }
};

// The library's programming-error check for a database type an operation does not serve.
[[noreturn]] void throwUnexpectedType();
} // namespace librarian
