// List paths arrive from drives (stored List rows, playlist files) and from
// scripts: splitting any text either throws the library's exception or gives
// names that join back to the same text when none is empty, and a list takes
// such names as its path exactly when none is empty.
#include "Librarian/src/LoggingObject.h"
#include "Librarian/src/Lists/ListRows.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> names;
    try {
        names = librarian::List::splitListPath(text);
    } catch (const librarian::exception& e) {
        if (e.code != 115)
            std::abort();
        return 0;
    }
    bool anyEmpty = false;
    for (const auto& name : names)
        anyEmpty = anyEmpty || name.empty();
    if (!anyEmpty && librarian::List::joinListPath(names) != text)
        std::abort();
    librarian::List list;
    const int rc = list.setPath(names);
    if ((rc == 0) == anyEmpty)
        std::abort();
    return 0;
}
