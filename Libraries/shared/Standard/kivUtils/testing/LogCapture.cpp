#include "kivUtils/testing/LogCapture.h"

#include <atomic>
#include <mutex>

namespace kiv::testing {
namespace {

struct Store
{
    std::mutex mutex;
    std::vector<LoggedMessage> messages;
    std::atomic<int> captures{0};
    std::atomic<bool> quiet{true};
    QtMessageHandler previous = nullptr;
};

Store& store()
{
    static Store s;
    return s;
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    Store& s = store();
    if (s.captures.load() > 0) {
        std::lock_guard lock(s.mutex);
        s.messages.push_back({type, QString::fromLatin1(context.category ? context.category : ""), text});
        if (s.quiet.load())
            return;
    }
    if (s.previous)
        s.previous(type, context, text);
}

void installOnce()
{
    static const bool installed = [] {
        store().previous = qInstallMessageHandler(&handler);
        return true;
    }();
    (void)installed;
}

} // namespace

LogCapture::LogCapture(bool quiet)
{
    installOnce();
    Store& s = store();
    std::lock_guard lock(s.mutex);
    if (s.captures.fetch_add(1) == 0)
        s.messages.clear();
    s.quiet.store(quiet);
}

LogCapture::~LogCapture()
{
    store().captures.fetch_sub(1);
}

std::vector<LoggedMessage> LogCapture::messages() const
{
    Store& s = store();
    std::lock_guard lock(s.mutex);
    return s.messages;
}

QStringList LogCapture::texts() const
{
    QStringList out;
    for (const LoggedMessage& m : messages())
        out << m.text;
    return out;
}

int LogCapture::count(const QString& fragment) const
{
    int n = 0;
    for (const LoggedMessage& m : messages())
        n += m.text.contains(fragment) ? 1 : 0;
    return n;
}

int LogCapture::count(QtMsgType type, const QString& fragment) const
{
    int n = 0;
    for (const LoggedMessage& m : messages())
        n += (m.type == type && m.text.contains(fragment)) ? 1 : 0;
    return n;
}

void LogCapture::clear()
{
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.messages.clear();
}

} // namespace kiv::testing
