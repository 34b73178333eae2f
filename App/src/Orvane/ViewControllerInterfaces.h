#pragma once

#include "Orvane/DJFxViewInterfaces.h"
#include "Orvane/SplashScreenViewModel.h"

#include "kivUtils/Refcounted.h"

#include <QObject>

// The application shell's views as QML sees them: view switching, focus
// navigation, the quick browser's source menu, the splash screen and the
// recorder view. Main thread; the shell owns the objects behind them.

class QuickBrowserSourceMenuViewControllerInterface;
class SplashScreenControllerInterface;

// The view controllers of the effect panels, the splash screen and the quick
// browser-source menu; the GUI window's "views". Each is null on products
// without it. The members are fixed once the GUI is set up, so nothing emits
// the notify signals; they exist for QML bindings.
class ViewsControllerInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(EmbeddedDJFxViewControllerInterface* embeddedDJFx READ embeddedDJFx NOTIFY
                   embeddedDJFxViewControllerChanged)
    Q_PROPERTY(SplashScreenControllerInterface* splashScreenController READ splashScreenController NOTIFY
                   splashScreenControllerChanged)
    Q_PROPERTY(QuickBrowserSourceMenuViewControllerInterface* quickBrowserSourceMenu READ quickBrowserSourceMenu NOTIFY
                   quickBrowserSourceMenuViewControllerChanged)

public:
    explicit ViewsControllerInterface(QObject* parent = nullptr) : QObject(parent) {}

    virtual EmbeddedDJFxViewControllerInterface* embeddedDJFx() const { return nullptr; }
    virtual SplashScreenControllerInterface* splashScreenController() const { return nullptr; }
    virtual QuickBrowserSourceMenuViewControllerInterface* quickBrowserSourceMenu() const { return nullptr; }

signals:
    void embeddedDJFxViewControllerChanged();
    void splashScreenControllerChanged();
    void quickBrowserSourceMenuViewControllerChanged();
};

// Moves the focus between lists and panels.
class NavigationInterface : public QObject
{
    Q_OBJECT

public:
    explicit NavigationInterface(QObject* parent = nullptr) : QObject(parent) {}
};

// The source menu of the quick browser.
class QuickBrowserSourceMenuViewControllerInterface : public QObject
{
    Q_OBJECT

public:
    explicit QuickBrowserSourceMenuViewControllerInterface(QObject* parent = nullptr) : QObject(parent) {}
};

// Drives the splash screen's countdowns: QML starts them, reports the unlock
// button and reads the state from the view model.
class SplashScreenControllerInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(SplashScreenViewModelInterface* viewModel READ viewModel NOTIFY viewModelChanged)

public:
    explicit SplashScreenControllerInterface(QObject* parent = nullptr) : QObject(parent) {}

    virtual SplashScreenViewModelInterface* viewModel() const { return nullptr; }
    // One step of the countdowns; the views controller calls it every idle tick.
    virtual void tick() {}
    Q_INVOKABLE virtual void unlockPressed() {}
    Q_INVOKABLE virtual void unlockReleased() {}
    Q_INVOKABLE virtual void activateTimers() {}

signals:
    void viewModelChanged();
};

// The recorder view; created on units with a recorder. Counted.
class RecordingViewStateController : public QObject, public kiv::refcounted
{
    Q_OBJECT

public:
    explicit RecordingViewStateController(QObject* parent = nullptr) : QObject(parent) {}
};
