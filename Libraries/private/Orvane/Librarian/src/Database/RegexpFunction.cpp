#include "Librarian/src/Database/RegexpFunction.h"

#include <sqlite3.h>

#include <locale>
#include <regex>
#include <string>

namespace librarian
{
void regexpFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const unsigned char* pattern = argc == 2 ? sqlite3_value_text(argv[0]) : nullptr;
    const unsigned char* text = argc == 2 ? sqlite3_value_text(argv[1]) : nullptr;
    if (argc != 2 || !pattern || !text) {
        sqlite3_result_error(context, "SQL function regexp() called with invalid arguments.\n", -1);
        return;
    }
    // A pattern std::regex refuses must not unwind through SQLite's frames.
    try {
        std::regex expression;
        expression.imbue(std::locale());
        expression.assign(reinterpret_cast<const char*>(pattern), std::regex_constants::ECMAScript);
        const bool matches = std::regex_match(reinterpret_cast<const char*>(text), expression);
        sqlite3_result_int(context, matches ? 1 : 0);
    } catch (const std::exception& e) {
        sqlite3_result_error(context, e.what(), -1);
    }
}
} // namespace librarian
