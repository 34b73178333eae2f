#include "Debug/Assert.h"

#include <atomic>
#include <cstdio>

namespace NX {

namespace {
std::atomic<unsigned long> gAssertionCount{0};
}

void LogAssertion(const char* file, int line)
{
    gAssertionCount.fetch_add(1, std::memory_order_relaxed);
    std::fprintf(stderr, "JUCE Assertion failure in %s:%d\n", file ? file : "", line);
    std::fflush(stderr);
}

unsigned long GetAssertionCount()
{
    return gAssertionCount.load(std::memory_order_relaxed);
}

} // namespace NX
