#pragma once

#include <string>
#include <variant>
#include <vector>

namespace librarian
{
using BlobData = std::vector<unsigned char>;

// The value that crosses every statement; the type code of a held value is its
// position plus one.
// SQL NULL is the empty alternative.
using NullValue = std::monostate;
using DatabaseValue = std::variant<int, long long, std::string, double, float, bool, BlobData, NullValue>;

enum class DatabaseValueType : int
{
    Int = 1,
    Int64 = 2,
    String = 3,
    Double = 4,
    Float = 5,
    Bool = 6,
    Blob = 7,
    Null = 8,
    // Requests only: delivered as the stored text.
    Date = 9,
    Time = 10
};

inline int valueTypeCode(const DatabaseValue& value) { return static_cast<int>(value.index()) + 1; }
inline bool isNull(const DatabaseValue& value) { return std::holds_alternative<NullValue>(value); }
} // namespace librarian
