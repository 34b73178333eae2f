#include "Debug/DebugTracer.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace NX {

template <>
void basic_debugbuf<char>::HandOn(const std::string& text)
{
    // The text is handed on as one zero-terminated string: an embedded zero
    // ends it, as it would for the C stream.
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

template <>
void basic_debugbuf<char16_t>::HandOn(const std::u16string& text)
{
    std::string narrow;
    for (char16_t unit : text) {
        if (unit == 0)
            break;
        narrow.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    std::fprintf(stderr, "%s\n", narrow.c_str());
}

namespace {

std::recursive_mutex& TraceLock()
{
    static auto* lock = new std::recursive_mutex(); // lives past every static destructor
    return *lock;
}

} // namespace

DebugTracer::DebugTracer() : mThreshold(1) {}

DebugTracer::~DebugTracer() = default;

void DebugTracer::Trace(int level, const char* format, ...)
{
    if (mThreshold < level)
        return;
    std::lock_guard<std::recursive_mutex> guard(TraceLock());
    char buffer[kTraceBufferChars];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    mCharStream << buffer << std::endl;
}

void DebugTracer::WriteMessage(int level, const char* format, ...)
{
    if (mThreshold < level)
        return;
    std::lock_guard<std::recursive_mutex> guard(TraceLock());
    std::unique_ptr<char[]> buffer(new char[kTraceBufferChars]);
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer.get(), kTraceBufferChars - 1, format, args);
    va_end(args);
    mCharStream << buffer.get();
    mCharStream.flush();
}

DebugTracer& GetDebugTracer()
{
    static DebugTracer tracer;
    return tracer;
}

namespace {
// Builds the tracer and its lock before the program's entry point runs.
struct TracerStartup {
    TracerStartup()
    {
        TraceLock();
        GetDebugTracer();
    }
} gTracerStartup;
} // namespace

} // namespace NX
