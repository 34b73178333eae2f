#pragma once

#include "Assignments/MidiAssignmentItem.h"
#include "Assignments/QmlMidiDevice.h"

#include <QObject>

// The types of the controller-assignment language (QML module "kivAssignments"). Each
// controller's script thread creates them in its own QML engine; they belong to that
// thread. They carry their QML interface only until the assignment runtime fills them
// in.


namespace kivAssignments::Midi
{
// One output assignment: a property whose changes are sent to the controller.
class OutputAssignment : public QObject
{
    Q_OBJECT

public:
    explicit OutputAssignment(QObject* parent = nullptr) : QObject(parent) {}
};
} // namespace kivAssignments::Midi

namespace kivAssignments::Midi
{
// The fast path of a motorised platter, bypassing the script.
class HighSpeedMotorAssignment : public QObject
{
    Q_OBJECT

public:
    explicit HighSpeedMotorAssignment(QObject* parent = nullptr) : QObject(parent) {}
};
} // namespace kivAssignments::Midi

namespace kivAssignments::Midi
{
// The fast path of a jog wheel, bypassing the script.
class HighSpeedJogWheelAssignment : public QObject
{
    Q_OBJECT

public:
    explicit HighSpeedJogWheelAssignment(QObject* parent = nullptr) : QObject(parent) {}
};
} // namespace kivAssignments::Midi

namespace kivAssignments::Graphics
{
// Paints images for controller displays.
class ImagePainter : public QObject
{
    Q_OBJECT

public:
    explicit ImagePainter(QObject* parent = nullptr) : QObject(parent) {}
};
} // namespace kivAssignments::Graphics


// One step of a guided sequence (tutorials, set-up); abstract.
class Step : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~Step() override = default;
};
