// Fuzz target over what an analyzer's socket delivers: the bytes are read as
// a stream of messages, the way an analysis job reads them, and each good
// message is interpreted as a reply; start payloads are parsed as the
// analyzer program parses them.
#include "Rovuve/Loading/Analysis/kivOfflineAnalysisProtocol.h"

#include <QBuffer>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

namespace {
[[maybe_unused]] const bool g_quiet = [] {
    QLoggingCategory::setFilterRules("*=false");
    return true;
}();
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    for (;;) {
        const auto message = kivOfflineAnalysisProtocol::readMessage(&device);
        if (message.status == kivOfflineAnalysisProtocol::Status::Incomplete ||
            message.status == kivOfflineAnalysisProtocol::Status::BadLength)
            break;
        if (message.status != kivOfflineAnalysisProtocol::Status::Complete)
            continue;
        (void)kivOfflineAnalysis::interpretAnalyzerMessage(message.commandId, message.payload);
        kivOfflineAnalysis::Settings settings;
        QString path;
        (void)kivOfflineAnalysis::parseStartPayload(message.payload, settings, path);
    }
    return 0;
}
