#include "Librarian/Id.h"

namespace librarian
{
Uuid::Uuid(std::string value)
    : _value(std::move(value))
{
    if (isValid(_value))
        return;
    std::string detail;
    try {
        detail = formatString("_value = %s", _value.c_str());
    } catch (...) {
    }
    throwCheckFailure("isValid(_value)", "Precondition failed", "Libraries/private/Orvane/Librarian/src/Uuid", 12,
                      detail);
}

void throwUnexpectedType()
{
    throwCheckFailure("false", "Programming error", "Libraries/private/Orvane/Librarian/src/Librarian", 2671,
                      "unexpected type");
}
} // namespace librarian
