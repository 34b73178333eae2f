// Records Qt log messages for the lifetime of the object.
#pragma once

#include <QString>
#include <QtGlobal>

#include <mutex>
#include <vector>

struct CapturedMessage
{
    QtMsgType type;
    QString category;
    QString text;
};

class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    std::vector<CapturedMessage> messages() const;
    // Messages of the given type whose text contains the fragment.
    int count(QtMsgType type, const QString& fragment = {}) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);

    mutable std::mutex m_mutex;
    std::vector<CapturedMessage> m_messages;
    QtMessageHandler m_previous;
};
