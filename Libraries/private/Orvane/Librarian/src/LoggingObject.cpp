#include "Librarian/src/LoggingObject.h"

namespace librarian
{
const char* Orvane_category_impl::name() const noexcept
{
    return "Orvane Error";
}

std::string Orvane_category_impl::message(int code) const
{
    switch (code) {
    case 68:
        return "Can't open a database from a newer version of Solvar Zelto.\n"
               "Please rename or delete your Solvar Zelto Database and try again.";
    case 148:
        return "Can't start Solvar Zelto without updating your database.\n"
               "Either use an older version of Solvar Zelto or update your database.";
    default:
        return "Error " + std::to_string(code);
    }
}

const Orvane_category_impl& Orvane_category()
{
    static const Orvane_category_impl category;
    return category;
}

std::string checkFailureText(const char* expression, const char* kind, const char* source, int line,
                             const std::string& detail)
{
    std::string text = std::string(expression) + "\n" + kind + "\n" + source + ":" + std::to_string(line);
    if (!detail.empty())
        text += "\n" + detail;
    return text;
}

void throwCheckFailure(const char* expression, const char* kind, const char* source, int line,
                       const std::string& detail)
{
    throw std::logic_error(checkFailureText(expression, kind, source, line, detail));
}
} // namespace librarian
