#include "Orvane/OrvaneWindowHandler.h"

#include "Orvane/OrvaneScriptRoot.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

class OrvaneWindowHandler::Handle : public QObject
{
public:
    Handle(QObject* parent, QScreen* screenIn, QWindow* windowIn, int locationIn, int visibilityIn)
        : QObject(parent)
        , screen(screenIn)
        , window(windowIn)
        , location(locationIn)
        , visibility(visibilityIn)
    {
    }
    QScreen* screen;
    QWindow* window;
    int location;
    int visibility;
};

OrvaneWindowHandler::OrvaneWindowHandler(QObject* parent)
    : QObject(parent)
{
}

OrvaneWindowHandler::~OrvaneWindowHandler()
{
    qDeleteAll(m_handles);
    m_handles.clear();
}

int OrvaneWindowHandler::indexForLocation(int location, int primaryLeft, const QList<int>& leftEdges)
{
    int chosen = -1;
    for (int i = 0; i < leftEdges.size(); ++i) {
        // Every screen is compared with the primary one, not with the choice so far.
        if ((location == LocationLeftOfMainScreen && leftEdges.at(i) < primaryLeft)
            || (location == LocationRightOfMainScreen && leftEdges.at(i) > primaryLeft))
            chosen = i;
    }
    return chosen;
}

QScreen* OrvaneWindowHandler::screenForLocation(int location, QScreen* primary, const QList<QScreen*>& screens)
{
    if (!primary)
        return nullptr;
    QList<int> edges;
    for (QScreen* screen : screens)
        edges << screen->geometry().left();
    const int index = indexForLocation(location, primary->geometry().left(), edges);
    return index < 0 ? primary : screens.at(index);
}

void OrvaneWindowHandler::fullscreenWindowOnScreen(QWindow* window, int location, int visibility)
{
    for (const Handle* handle : qAsConst(m_handles)) {
        if (handle->window == window)
            return;
    }
    QScreen* screen = screenForLocation(location, QGuiApplication::primaryScreen(), QGuiApplication::screens());
    auto* handle = new Handle(this, screen, window, location, visibility);
    if (screen && window) {
        const QRect available = screen->availableGeometry();
        window->setX(available.left());
        window->setY(available.top());
    }
    if (window)
        window->setVisibility(QWindow::Visibility(visibility));
    m_handles.append(handle);
}

void OrvaneScriptRoot::fullscreenWindowOnScreen(QWindow* window, int location, int visibility)
{
    if (!m_windowHandler)
        m_windowHandler = new OrvaneWindowHandler(this);
    m_windowHandler->fullscreenWindowOnScreen(window, location, visibility);
}

void OrvaneScriptRoot::raise()
{
    if (!m_window)
        return;
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->showNormal();
    m_window->raise();
}

void OrvaneScriptRoot::setGeometry(int width, int height)
{
    if (!m_window)
        return;
    m_window->setGeometry(m_window->x(), m_window->y(), width, height);
}
