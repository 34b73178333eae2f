#pragma once

#include <QQuickView>
#include <QString>

// How start-up steps report their progress: a status text and a value from 0
// to 1. The bring-up reports each of its steps; the client's set-up reports
// library upgrades through the same interface.
//
// Main thread only. updateProgress processes pending Qt events, so a queued
// slot of the main thread may run inside a start-up step.
class IProgressInterface
{
public:
    virtual ~IProgressInterface() = default;
    virtual void setStatusMsg(const QString& text) = 0;
    virtual void setProgress(float value) = 0;
    virtual void updateProgress(const QString& text, float value) = 0;
    virtual QString statusMsg() const = 0;
    virtual float progress() const = 0;
};

// The progress without a window: keeps the values, logs each step and keeps
// the event loop responsive. A real change of either value is announced
// through the two notification operations, which a window overrides.
class ProgressManager : public IProgressInterface
{
public:
    ~ProgressManager() override = default;

    // A change only; the same text again announces nothing.
    void setStatusMsg(const QString& text) override;
    // Clamped into [0, 1]; a change only.
    void setProgress(float value) override;
    // Both setters, the log line "Progress: <value × 100> % : <text>" (info,
    // "kiv.orvane", the value as passed), then one round of Qt events.
    void updateProgress(const QString& text, float value) override;
    QString statusMsg() const override { return m_statusMsg; }
    float progress() const override { return m_progress; }

protected:
    virtual void notifyStatusMsgChanged() {}
    virtual void notifyProgressChanged() {}

private:
    QString m_statusMsg;
    float m_progress = 0.0f;
};

// The start-up splash window: a Qt Quick view of "qrc:/SplashScreen.qml",
// which sees the window as the context property "GUI" and binds to its
// "statusMsg" and "progress". It hides while a modal window blocks it, and
// until the progress is complete a press only raises it. Owned by the
// bring-up, which hands it to deleteLater when start-up ends.
class OrvaneSplashScreen : public QQuickView, public ProgressManager
{
    Q_OBJECT
    Q_PROPERTY(QString statusMsg READ statusMsg WRITE setStatusMsg NOTIFY statusMsgChanged)
    Q_PROPERTY(float progress READ progress WRITE setProgress NOTIFY progressChanged)

public:
    static constexpr const char* kSource = "qrc:/SplashScreen.qml";

    OrvaneSplashScreen();

signals:
    void statusMsgChanged();
    void progressChanged();
    // The library folder cannot be read: the page shows its message and the
    // way out (forceQuit).
    void libraryDirectoryNotReadable();

public slots:
    QString version() const;
    bool isBetaBuild() const { return true; }
    bool isInternalBuild() const { return false; }
    QString getBuildByline() const { return QString(); }
    // Ends the process at once with exit code 0: the way out of a start that
    // cannot go on.
    void forceQuit();

    bool event(QEvent* event) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void notifyStatusMsgChanged() override { emit statusMsgChanged(); }
    void notifyProgressChanged() override { emit progressChanged(); }
};
