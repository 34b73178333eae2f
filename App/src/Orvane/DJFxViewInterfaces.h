#pragma once

#include <QObject>

// The DJ effect view as QML sees it: the view, its effect units and their
// parameters, and the effect types. Main thread; the shell owns the objects.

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
