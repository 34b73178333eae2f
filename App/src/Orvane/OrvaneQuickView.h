// The main Qt Quick view of Orvane and how it takes input (the GUI object
// derives from it): the unit's power key becomes a quit request of the
// application and never reaches QML; full-screen mode is switched by a slot
// and remembers the window state to return to. The splash window is
// OrvaneSplashScreen (ProgressManager.h). Geometry bookkeeping, the window
// state kept in the settings and the QML the view loads belong to the
// application shell.
//
// Threads: GUI thread. Owner: the application shell.
#pragma once

#include <QQuickView>
#include <QRect>
#include <QString>
#include <QVariantMap>
#include <QVector>

class OrvaneQuickView : public QQuickView
{
    Q_OBJECT
    Q_PROPERTY(bool isFullScreen READ isFullScreen NOTIFY isFullScreenChanged)

public:
    explicit OrvaneQuickView(QWindow* parent = nullptr);
    ~OrvaneQuickView() override;

    bool isFullScreen() const { return windowStates().testFlag(Qt::WindowFullScreen); }

public slots:
    void toggleFullScreenMode(bool fullscreen);

signals:
    void isFullScreenChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Kept for the application shell's move and resize handling.
    QVector<QRect> m_geometries;
    QVariantMap m_shellValues;
    Qt::WindowStates m_savedStates = Qt::WindowNoState;
};
