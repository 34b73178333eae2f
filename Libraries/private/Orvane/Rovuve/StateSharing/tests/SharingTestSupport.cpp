#include "Rovuve/StateSharing/tests/SharingTestSupport.h"

namespace sharingtest {

namespace {
std::mutex captureLock;
QStringList* captured = nullptr;
} // namespace

LogCapture::LogCapture()
{
    std::lock_guard<std::mutex> guard(captureLock);
    captured = new QStringList();
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    std::lock_guard<std::mutex> guard(captureLock);
    delete captured;
    captured = nullptr;
}

void LogCapture::handler(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    std::lock_guard<std::mutex> guard(captureLock);
    if (captured)
        captured->append(QString::fromLatin1(context.category ? context.category : "") + QLatin1String(": ") + message);
}

QStringList LogCapture::lines() const
{
    std::lock_guard<std::mutex> guard(captureLock);
    return captured ? *captured : QStringList();
}

int LogCapture::count(const QString& fragment) const
{
    int n = 0;
    for (const QString& line : lines())
        n += line.contains(fragment) ? 1 : 0;
    return n;
}

} // namespace sharingtest
