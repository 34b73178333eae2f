#pragma once
// Consistency checks of the framework. A failed check writes one line
// "JUCE Assertion failure in <file>:<line>" to the standard error stream and
// execution goes on: the caller then returns its failure code. The checks are
// live in release builds too, because the unit's field logs are the only
// record of a broken invariant.

namespace NX {

// Any thread. Never throws; takes no lock besides stdio's own.
void LogAssertion(const char* file, int line);

// Number of failed checks since start-up; lets tests see that a check fired.
unsigned long GetAssertionCount();

} // namespace NX

#define NX_JASSERT(expression)                                                                     \
    do {                                                                                           \
        if (!(expression))                                                                         \
            ::NX::LogAssertion(__FILE__, __LINE__);                                                \
    } while (false)

#define NX_JASSERTFALSE ::NX::LogAssertion(__FILE__, __LINE__)
