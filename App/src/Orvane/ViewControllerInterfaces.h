#pragma once

#include "kivUtils/Refcounted.h"

#include <QObject>

// The application shell's views as QML sees them: view switching, focus
// navigation, the quick browser's source menu, the splash screen and the
// recorder view. Main thread; the shell owns the objects behind them.

// Switches the main views.
class ViewsControllerInterface : public QObject
{
    Q_OBJECT

public:
    explicit ViewsControllerInterface(QObject* parent = nullptr) : QObject(parent) {}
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

// Drives the splash screen's countdowns.
class SplashScreenControllerInterface : public QObject
{
    Q_OBJECT

public:
    explicit SplashScreenControllerInterface(QObject* parent = nullptr) : QObject(parent) {}
};

// The recorder view; created on units with a recorder. Counted.
class RecordingViewStateController : public QObject, public kiv::refcounted
{
    Q_OBJECT

public:
    explicit RecordingViewStateController(QObject* parent = nullptr) : QObject(parent) {}
};
