// The two Qt Quick windows of Orvane and how they take input:
// - OrvaneQuickView, the main view (the GUI object derives from it): the
//   unit's power key becomes a quit request of the application and never
//   reaches QML; full-screen mode is switched by a slot and remembers the
//   window state to return to.
// - OrvaneSplashScreen, the start-up splash: it reports the start-up steps'
//   status and progress (ProgressManager), hides while a modal window blocks
//   it, and until the progress is complete a press only raises it.
// Their geometry bookkeeping, the window state kept in the settings and the
// QML they load belong to the application shell.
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

// The status of the start-up steps as they report it.
class ProgressManager
{
public:
    virtual ~ProgressManager() = default;

    // A text is stored and signalled only when it differs; a progress is
    // held to 0..1 and stored and signalled only when it differs.
    void setStatusMsg(const QString& message);
    void setProgress(float progress);
    QString statusMsg() const { return m_statusMsg; }
    float progress() const { return m_progress; }

protected:
    virtual void statusMsgWasChanged() = 0;
    virtual void progressWasChanged() = 0;

private:
    QString m_statusMsg;
    float m_progress = 0.0f;
};

class OrvaneSplashScreen : public QQuickView, public ProgressManager
{
    Q_OBJECT
    Q_PROPERTY(QString statusMsg READ statusMsg NOTIFY statusMsgChanged)
    Q_PROPERTY(float progress READ progress NOTIFY progressChanged)

public:
    explicit OrvaneSplashScreen(QWindow* parent = nullptr);
    ~OrvaneSplashScreen() override;

    bool event(QEvent* event) override;

signals:
    void statusMsgChanged();
    void progressChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void statusMsgWasChanged() override { emit statusMsgChanged(); }
    void progressWasChanged() override { emit progressChanged(); }

private:
    QString m_text;
};
