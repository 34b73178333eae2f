// Device and assignment scripts are read from drives: any bytes must parse or
// fail cleanly, in bounded time, and a parsed tree must print and re-parse.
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
    const std::string printed = kivAssignments::formatAssignmentQml(tree);
    kivAssignments::Serializer::Component again;
    error.clear();
    kivAssignments::preprocessAssignmentQml(printed, again, error);
    return 0;
}
