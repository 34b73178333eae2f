// Collects the Qt log messages of every thread while a capture exists, so a
// test can check the one line a refusal or a recovery must log.
//
// Threads: messages arrive on any thread; the capture is made, read and
// destroyed by the test's thread. The messages live in storage of static
// duration and the handler is installed once per program, so a worker that
// logs while a capture goes away never touches a destroyed object. One
// capture at a time: a second one started while the first exists shares its
// messages.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

namespace kiv::testing {

struct LoggedMessage
{
    QtMsgType type;
    QString category;
    QString text;
};

class LogCapture
{
public:
    // Captured messages are also printed unless quiet is set.
    explicit LogCapture(bool quiet = true);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LoggedMessage> messages() const;
    QStringList texts() const;
    // Messages whose text contains the fragment (of the given type, when one is given).
    int count(const QString& fragment) const;
    int count(QtMsgType type, const QString& fragment = QString()) const;
    bool contains(const QString& fragment) const { return count(fragment) > 0; }
    void clear();
};

} // namespace kiv::testing
