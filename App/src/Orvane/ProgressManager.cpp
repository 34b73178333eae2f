#include "Orvane/ProgressManager.h"

#include "Orvane/OrvaneLogging.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQmlEngine>

#include <cstdlib>

void ProgressManager::setStatusMsg(const QString& text)
{
    if (text == m_statusMsg)
        return;
    m_statusMsg = text;
    notifyStatusMsgChanged();
}

void ProgressManager::setProgress(float value)
{
    const float clamped = value <= 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
    if (clamped == m_progress)
        return;
    m_progress = clamped;
    notifyProgressChanged();
}

void ProgressManager::updateProgress(const QString& text, float value)
{
    setProgress(value);
    setStatusMsg(text);
    if (lcOrvane().isInfoEnabled())
        qCInfo(lcOrvane()).noquote()
            << QStringLiteral("Progress: %1 % : %2").arg(QString::number(double(value) * 100.0, 'g'), text);
    QCoreApplication::processEvents();
}

OrvaneSplashScreen::OrvaneSplashScreen()
{
    setFlags(Qt::SplashScreen);
    setResizeMode(QQuickView::SizeRootObjectToView);
    rootContext()->setContextProperty(QStringLiteral("GUI"), this);
    setSource(QUrl(QString::fromLatin1(kSource)));
}

QString OrvaneSplashScreen::version() const
{
    return QCoreApplication::instance()->property("VersionRevision").toString();
}

bool OrvaneSplashScreen::event(QEvent* event)
{
    if (event->type() == QEvent::WindowBlocked)
        hide();
    else if (event->type() == QEvent::WindowUnblocked)
        show();
    return QQuickView::event(event);
}

void OrvaneSplashScreen::mousePressEvent(QMouseEvent* event)
{
    // Until the start-up is complete a press only brings the splash to the
    // front; then the splash's QML takes it.
    if (progress() < 1.0f) {
        raise();
        event->accept();
        return;
    }
    QQuickView::mousePressEvent(event);
}

void OrvaneSplashScreen::forceQuit()
{
    std::_Exit(0);
}
