#include "Orvane/OrvaneQuickView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

OrvaneQuickView::OrvaneQuickView(QWindow* parent)
    : QQuickView(parent)
{
}

OrvaneQuickView::~OrvaneQuickView() = default;

void OrvaneQuickView::keyPressEvent(QKeyEvent* event)
{
    // The unit's power key: the application turns the close event into its
    // quit request, which runs the QML quit handling.
    if (event->key() == Qt::Key_PowerOff) {
        QCoreApplication::postEvent(QCoreApplication::instance(), new QCloseEvent);
        return;
    }
    QQuickView::keyPressEvent(event);
}

void OrvaneQuickView::toggleFullScreenMode(bool fullscreen)
{
    if (fullscreen == isFullScreen())
        return;
    if (fullscreen) {
        m_savedStates = windowStates();
        setWindowStates(Qt::WindowFullScreen);
    } else {
        setWindowStates(m_savedStates);
    }
    emit isFullScreenChanged();
}

void ProgressManager::setStatusMsg(const QString& message)
{
    if (message == m_statusMsg)
        return;
    m_statusMsg = message;
    statusMsgWasChanged();
}

void ProgressManager::setProgress(float progress)
{
    const float held = std::clamp(progress, 0.0f, 1.0f);
    if (held == m_progress)
        return;
    m_progress = held;
    progressWasChanged();
}

OrvaneSplashScreen::OrvaneSplashScreen(QWindow* parent)
    : QQuickView(parent)
{
}

OrvaneSplashScreen::~OrvaneSplashScreen() = default;

bool OrvaneSplashScreen::event(QEvent* event)
{
    if (event->type() == QEvent::WindowBlocked)
        hide();
    else if (event->type() == QEvent::WindowUnblocked)
        show();
    return QQuickWindow::event(event);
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
