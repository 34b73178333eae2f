// Faults met while rendering (a stretcher error, a beat the grid cannot turn
// into a frame): the audio thread records them without allocating or
// locking, the idle thread logs them, one line per fault since its last look.
//
// Threads: record on the audio thread; flush on one other thread.
#pragma once

#include <QLoggingCategory>

#include <atomic>

// "kiv.orvane.engine.beatreader": the deck's beat reader and stretching stage.
Q_DECLARE_LOGGING_CATEGORY(lcBeatReader)

class RenderFaultLog
{
public:
    // AUDIO THREAD. message: a string literal; code: the kit's error code or 0.
    void record(const char* message, long code = 0) noexcept;
    // Logs a warning for the first fault recorded since the last flush (with
    // how often it recurred) and returns the faults counted; 0 = none.
    long flush();
    // Faults recorded since the log was made, flushed or not.
    long total() const noexcept { return m_total.load(std::memory_order_relaxed); }

private:
    std::atomic<const char*> m_message{nullptr};
    std::atomic<long> m_code{0};
    std::atomic<long> m_pending{0};
    std::atomic<long> m_total{0};
};
