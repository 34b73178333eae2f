// Device and assignment scripts are read from drives: any bytes must parse or
// fail cleanly, in bounded time. A parsed tree is what gets saved: its saved
// text must load again, to a tree that saves to the very same text.
#include "Assignments/AssignmentSource.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto previous = qInstallMessageHandler(quiet);
    Q_UNUSED(previous);
    const std::string source(reinterpret_cast<const char*>(data), size);
    kivAssignments::Serializer::Component tree;
    std::string error;
    if (!kivAssignments::preprocessAssignmentQml(source, tree, error))
        return 0;
    const std::string saved = kivAssignments::formatAssignmentQml(tree);
    kivAssignments::Serializer::Component loaded;
    if (!kivAssignments::preprocessAssignmentQml(saved, loaded, error))
        __builtin_trap();
    if (kivAssignments::formatAssignmentQml(loaded) != saved)
        __builtin_trap();
    return 0;
}
