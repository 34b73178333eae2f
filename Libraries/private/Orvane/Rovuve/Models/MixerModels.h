#pragma once

// The mixer models of the single-deck product's screens. The channel controls
// (upfader, filter) are reached through interfaces, so that a channel's own
// control object can implement them; the interface identifier names the
// module.
//
// GUI thread only; each is owned by its QObject parent (the UnideckModel tree).
// Each class has its own meta-object so that QML can name it as a property and
// parameter type of the "Unideck" module.

#include <QObject>

// The mixer's controls.
class MixerControlModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

// The crossfader.
class CrossfaderControlModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

// A channel's upfader.
class UpfaderModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};
Q_DECLARE_INTERFACE(UpfaderModel, "Unideck")

// A channel's filter knob.
class FilterControlModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};
Q_DECLARE_INTERFACE(FilterControlModel, "Unideck")
