#include "Orvane/OrvaneQuickView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>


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
