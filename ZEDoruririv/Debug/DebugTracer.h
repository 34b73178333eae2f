#pragma once
// Process-wide diagnostic tracer. Any thread may trace; lines of different
// threads never interleave because formatting and writing happen under one
// recursive lock. Text goes to the standard error stream.

#include <cstdarg>
#include <cstddef>
#include <sstream>
#include <string>

namespace NX {

// Characters a trace buffer holds, including its terminating zero: a Trace
// line keeps at most kTraceBufferChars - 1 characters, a WriteMessage text at
// most kTraceBufferChars - 2. Longer texts are cut, never overrun.
inline constexpr std::size_t kTraceBufferChars = 512;

// Largest piece a debug buffer collects before it hands text on.
inline constexpr std::size_t kDebugBufPieceChars = 1023;

// A string buffer that hands each completed piece of text to the standard
// error stream at every synchronisation. Owned by its basic_dostream.
template <class CharT, class Traits = std::char_traits<CharT>>
class basic_debugbuf : public std::basic_stringbuf<CharT, Traits> {
public:
    using Base = std::basic_stringbuf<CharT, Traits>;
    basic_debugbuf() : Base(std::ios_base::in | std::ios_base::out) {}
    ~basic_debugbuf() override
    {
        if (this->pptr() != this->pbase())
            sync();
    }

protected:
    std::streamsize xsputn(const CharT* s, std::streamsize n) override
    {
        std::streamsize written = 0;
        while (written < n) {
            std::streamsize pending = this->pptr() - this->pbase();
            if (pending > static_cast<std::streamsize>(kDebugBufPieceChars) - 1) {
                sync();
                pending = 0;
            }
            const std::streamsize room = static_cast<std::streamsize>(kDebugBufPieceChars) - pending;
            const std::streamsize chunk = std::min(n - written, room);
            const std::streamsize put = Base::xsputn(s + written, chunk);
            if (put <= 0)
                break;
            written += put;
        }
        return written;
    }

    int sync() override
    {
        const std::basic_string<CharT, Traits> text = this->str();
        HandOn(text);
        this->str(std::basic_string<CharT, Traits>());
        return 0;
    }

private:
    static void HandOn(const std::basic_string<CharT, Traits>& text);
};

// An output stream over its own heap-allocated basic_debugbuf.
template <class CharT, class Traits = std::char_traits<CharT>>
class basic_dostream : public std::basic_ostream<CharT, Traits> {
public:
    basic_dostream() : std::basic_ostream<CharT, Traits>(nullptr), mBuf(new basic_debugbuf<CharT, Traits>())
    {
        this->init(mBuf);
    }
    ~basic_dostream() override
    {
        this->flush();
        delete mBuf;
    }

private:
    basic_debugbuf<CharT, Traits>* mBuf;
};

// One instance for the whole process (GetDebugTracer). Levels: smaller is more
// important; a message is written when level <= threshold (1).
class DebugTracer {
public:
    DebugTracer();
    virtual ~DebugTracer();

    // Formats and writes without a line end, then flushes.
    virtual void WriteMessage(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Formats and writes followed by a line end.
    virtual void Trace(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    int GetThreshold() const { return mThreshold; }

private:
    int mThreshold;
    basic_dostream<char> mCharStream;
    basic_dostream<char16_t> mWideStream; // kept for parity; nothing writes to it
};

DebugTracer& GetDebugTracer();

} // namespace NX

#define NX_TRACE(level, ...) ::NX::GetDebugTracer().Trace((level), __VA_ARGS__)
