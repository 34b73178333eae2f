#include "kivUtils/StartupUtilities.h"

#include "kivUtils/MonotonicClock.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

HighPerformanceTimerDebug::HighPerformanceTimerDebug(const QString& name)
    : m_name(name)
    , m_enabled(!name.isEmpty())
    , m_start(monotonicRawSeconds())
{}

HighPerformanceTimerDebug::~HighPerformanceTimerDebug()
{
    if (m_enabled)
        qDebug() << "HighPerformanceTimerDebug()" << m_name << elapsedSeconds();
}

double HighPerformanceTimerDebug::elapsedSeconds() const noexcept
{
    return monotonicRawSeconds() - m_start;
}

QJsonObject readJsonObjectFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    file.close();
    return QJsonDocument::fromJson(bytes).object();
}

QString fileNameOfPath(const QString& path)
{
    return QFileInfo(path).fileName();
}

std::string fileNameOfStdPath(const std::string& path)
{
    return fileNameOfPath(QString::fromStdString(path)).toStdString();
}

QString localPathOfUrl(const QUrl& url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    if (!url.scheme().isEmpty())
        return url.toString();
    return url.path(QUrl::FullyDecoded);
}
