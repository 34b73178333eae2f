#pragma once

#include "kivUtils/Refcounted.h"
#include <QObject>

// Interfaces of the application shell and its views as QML sees them. Main thread; the
// shell owns the objects behind them. Until the views exist they carry only their QML
// type.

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

// The DJ effect view.
class EmbeddedDJFxViewControllerInterface : public QObject
{
    Q_OBJECT

public:
    explicit EmbeddedDJFxViewControllerInterface(QObject* parent = nullptr) : QObject(parent) {}
};

// One parameter of a DJ effect.
class EmbeddedDJFxParameterInterface : public QObject
{
    Q_OBJECT

public:
    explicit EmbeddedDJFxParameterInterface(QObject* parent = nullptr) : QObject(parent) {}
};

// One DJ effect unit in the view.
class EmbeddedDJFxViewInterface : public QObject
{
    Q_OBJECT

public:
    explicit EmbeddedDJFxViewInterface(QObject* parent = nullptr) : QObject(parent) {}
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

// Battery and power state.
class PowerStatusControlInterface : public QObject
{
    Q_OBJECT

public:
    explicit PowerStatusControlInterface(QObject* parent = nullptr) : QObject(parent) {}
};

// What the effect units of the DJ effect view are; QML reads DJFxInterface.Echo and so on.
namespace DJFxInterface
{
Q_NAMESPACE

enum FxType {
    None,
    Echo,
    Reverb,
    Filter,
    Flanger,
};
Q_ENUM_NS(FxType)
} // namespace DJFxInterface
