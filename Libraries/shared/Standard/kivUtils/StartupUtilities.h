// Small helpers that the start-up code uses first and the rest of the program
// shares. They hold no state beyond their arguments; any thread.
#pragma once

#include <QString>

#include <string>

class QJsonObject;
class QUrl;

// Logs how long a scope took, as a debug line of the "default" category
// ("HighPerformanceTimerDebug()", the quoted name, the seconds). An empty
// name logs nothing.
class HighPerformanceTimerDebug
{
public:
    explicit HighPerformanceTimerDebug(const QString& name);
    ~HighPerformanceTimerDebug();
    HighPerformanceTimerDebug(const HighPerformanceTimerDebug&) = delete;
    HighPerformanceTimerDebug& operator=(const HighPerformanceTimerDebug&) = delete;

    double elapsedSeconds() const noexcept;

private:
    QString m_name;
    bool m_enabled;
    double m_start;
};

// The JSON object a file holds; an empty object when the file cannot be
// opened, is not valid JSON or holds something other than an object.
QJsonObject readJsonObjectFromFile(const QString& path);

// The last component of a path: the text after the last "/", or the whole
// text without one (empty for a path ending in "/").
QString fileNameOfPath(const QString& path);
// The same for a UTF-8 standard string.
std::string fileNameOfStdPath(const std::string& path);

// A local file URL gives its local path; a URL with another scheme gives the
// whole URL as text; a URL without scheme gives its fully decoded path.
QString localPathOfUrl(const QUrl& url);
