#include "kivUtils/tests/MessageCapture.h"

#include <atomic>

namespace {
std::atomic<MessageCapture*> g_capture{nullptr};
}

MessageCapture::MessageCapture()
{
    g_capture = this;
    m_previous = qInstallMessageHandler(&MessageCapture::handler);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(m_previous);
    g_capture = nullptr;
}

void MessageCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    MessageCapture* self = g_capture.load();
    if (!self)
        return;
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_messages.push_back({type, QString::fromLatin1(context.category ? context.category : ""), text});
}

std::vector<CapturedMessage> MessageCapture::messages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

int MessageCapture::count(QtMsgType type, const QString& fragment) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const CapturedMessage& m : m_messages) {
        if (m.type == type && m.text.contains(fragment))
            ++n;
    }
    return n;
}
