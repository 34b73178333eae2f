#pragma once

#include <QList>
#include <QObject>

class QScreen;
class QWindow;

// Remembers which windows the QML interface placed on which screen; a window is
// placed once and keeps its placement. GUI thread; child of the script root.
class OrvaneWindowHandler : public QObject
{
    Q_OBJECT

public:
    enum OrvaneWindowLocation {
        LocationMainScreen = 0,
        LocationLeftOfMainScreen = 1,
        LocationRightOfMainScreen = 2,
    };
    Q_ENUM(OrvaneWindowLocation)

    explicit OrvaneWindowHandler(QObject* parent = nullptr);
    ~OrvaneWindowHandler() override;

    void fullscreenWindowOnScreen(QWindow* window, int location, int visibility);

    // The screen a location picks among the given screens (primary given apart).
    static QScreen* screenForLocation(int location, QScreen* primary, const QList<QScreen*>& screens);
    // The same on left edges only, for tests: returns the index into leftEdges, -1 for the primary.
    static int indexForLocation(int location, int primaryLeft, const QList<int>& leftEdges);

    int handleCount() const { return m_handles.size(); }

private:
    class Handle;
    QList<Handle*> m_handles;
};
