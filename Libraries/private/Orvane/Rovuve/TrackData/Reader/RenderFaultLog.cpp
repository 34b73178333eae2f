#include "Rovuve/TrackData/Reader/RenderFaultLog.h"

Q_LOGGING_CATEGORY(lcBeatReader, "kiv.orvane.engine.beatreader")

// AUDIO THREAD
void RenderFaultLog::record(const char* message, long code) noexcept
{
    const char* expected = nullptr;
    // The first fault since the last flush names the line; later ones count.
    if (m_message.compare_exchange_strong(expected, message, std::memory_order_acq_rel))
        m_code.store(code, std::memory_order_relaxed);
    m_pending.fetch_add(1, std::memory_order_release);
    m_total.fetch_add(1, std::memory_order_relaxed);
}

long RenderFaultLog::flush()
{
    const long count = m_pending.exchange(0, std::memory_order_acquire);
    if (count == 0)
        return 0;
    const long code = m_code.load(std::memory_order_relaxed);
    const char* message = m_message.exchange(nullptr, std::memory_order_acq_rel);
    if (!message)
        message = "render fault";
    // Messages ending in a space take the code right after them.
    QString line = QString::fromUtf8(message);
    if (code != 0)
        line += line.endsWith(QLatin1Char(' ')) ? QString::number(code) : QStringLiteral(" (code %1)").arg(code);
    qCWarning(lcBeatReader).noquote() << line << QStringLiteral("- %1 time(s) since the last report").arg(count);
    return count;
}
