#include "Debug/Exception.h"

#include <cstdio>

namespace NX {

std::string FormatResultCodeMessage(NXRESULT code)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(code));
    return std::string("NXRESULT = ") + digits;
}

const char* ExceptionBase::GetMessage() const
{
    // Every framework exception also derives from a standard exception; the
    // text lives there.
    const auto* standard = dynamic_cast<const std::exception*>(this);
    return standard ? standard->what() : "";
}

std::string BuildExceptionText(const char* kind, const char* description, const char* source, int line)
{
    std::string text(kind);
    if (description && *description) {
        text += " : ";
        text += description;
    }
    text += " :  : ";
    text += source ? source : "";
    text += " : Line ";
    text += std::to_string(line);
    return text;
}

void ThrowFailedResult(NXRESULT code, const char* source, int line)
{
    const std::string message = FormatResultCodeMessage(code);
    Exception<FailedResultException>::Throw(
        BuildExceptionText(ExceptionKind<FailedResultException>::label, message.c_str(), source, line));
}

} // namespace NX
