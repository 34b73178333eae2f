#pragma once

#include <QObject>

// What the splash screen shows while the unit waits to be unlocked or shuts down.
// GUI thread; the splash-screen controller writes the values, QML reads them.
class SplashScreenViewModelInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int millisecondsLeftUntilShutdown READ millisecondsLeftUntilShutdown NOTIFY
                   millisecondsLeftUntilShutdownChanged)
    Q_PROPERTY(int millisecondsLeftUntilUnlock READ millisecondsLeftUntilUnlock NOTIFY millisecondsLeftUntilUnlockChanged)
    Q_PROPERTY(bool isUnlocked READ isUnlocked WRITE setIsUnlocked NOTIFY isUnlockedChanged)
    Q_PROPERTY(int millisecondsNeededToHoldButtonToUnlock READ millisecondsNeededToHoldButtonToUnlock NOTIFY
                   millisecondsNeededToHoldButtonToUnlockChanged)
    Q_PROPERTY(int millisecondsInitiallyUntilShutdown READ millisecondsInitiallyUntilShutdown NOTIFY
                   millisecondsInitiallyUntilShutdownChanged)
    Q_PROPERTY(bool hasConfirmation READ hasConfirmation NOTIFY hasConfirmationChanged)

public:
    using QObject::QObject;

    virtual int millisecondsLeftUntilShutdown() const = 0;
    virtual void setMillisecondsLeftUntilShutdown(int value) = 0;
    virtual int millisecondsLeftUntilUnlock() const = 0;
    virtual void setMillisecondsLeftUntilUnlock(int value) = 0;
    virtual bool isUnlocked() const = 0;
    virtual void setIsUnlocked(bool value) = 0;
    virtual int millisecondsNeededToHoldButtonToUnlock() const = 0;
    virtual void setMillisecondsNeededToHoldButtonToUnlock(int value) = 0;
    virtual int millisecondsInitiallyUntilShutdown() const = 0;
    virtual void setMillisecondsInitiallyUntilShutdown(int value) = 0;
    virtual bool hasConfirmation() const = 0;
    virtual void setHasConfirmation(bool value) = 0;

signals:
    void millisecondsLeftUntilShutdownChanged();
    void millisecondsLeftUntilUnlockChanged();
    void isUnlockedChanged(bool isUnlocked);
    void millisecondsNeededToHoldButtonToUnlockChanged();
    void millisecondsInitiallyUntilShutdownChanged();
    void hasConfirmationChanged();
    void isShuttingDownChanged(bool isShuttingDown);
};

// The plain model: stores each value and signals real changes only.
class SplashScreenViewModel : public SplashScreenViewModelInterface
{
    Q_OBJECT

public:
    using SplashScreenViewModelInterface::SplashScreenViewModelInterface;

    int millisecondsLeftUntilShutdown() const override { return m_leftUntilShutdown; }
    void setMillisecondsLeftUntilShutdown(int value) override
    {
        if (value != m_leftUntilShutdown) {
            m_leftUntilShutdown = value;
            emit millisecondsLeftUntilShutdownChanged();
        }
    }
    int millisecondsLeftUntilUnlock() const override { return m_leftUntilUnlock; }
    void setMillisecondsLeftUntilUnlock(int value) override
    {
        if (value != m_leftUntilUnlock) {
            m_leftUntilUnlock = value;
            emit millisecondsLeftUntilUnlockChanged();
        }
    }
    bool isUnlocked() const override { return m_unlocked; }
    void setIsUnlocked(bool value) override
    {
        if (value != m_unlocked) {
            m_unlocked = value;
            emit isUnlockedChanged(value);
        }
    }
    int millisecondsNeededToHoldButtonToUnlock() const override { return m_holdToUnlock; }
    void setMillisecondsNeededToHoldButtonToUnlock(int value) override
    {
        if (value != m_holdToUnlock) {
            m_holdToUnlock = value;
            emit millisecondsNeededToHoldButtonToUnlockChanged();
        }
    }
    int millisecondsInitiallyUntilShutdown() const override { return m_initiallyUntilShutdown; }
    void setMillisecondsInitiallyUntilShutdown(int value) override
    {
        if (value != m_initiallyUntilShutdown) {
            m_initiallyUntilShutdown = value;
            emit millisecondsInitiallyUntilShutdownChanged();
        }
    }
    bool hasConfirmation() const override { return m_hasConfirmation; }
    void setHasConfirmation(bool value) override
    {
        if (value != m_hasConfirmation) {
            m_hasConfirmation = value;
            emit hasConfirmationChanged();
        }
    }

private:
    int m_leftUntilShutdown = 0;
    int m_leftUntilUnlock = 0;
    bool m_unlocked = false;
    int m_holdToUnlock = 0;
    int m_initiallyUntilShutdown = 0;
    bool m_hasConfirmation = false;
};
