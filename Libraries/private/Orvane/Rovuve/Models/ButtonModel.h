#pragma once

// A lamp-carrying button of the single-deck product's screens, and the
// performance pad that is one.
//
// GUI thread only; each is owned by its QObject parent (the UnideckModel tree).
// Each class has its own meta-object so that QML can name it as a property and
// parameter type of the "Unideck" module.

#include <QObject>

// A button's lamp state, read by QML as ButtonState.Off and so on.
class ButtonModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum State : int { Off = 0, On = 1, Disabled = 2 };
    Q_ENUM(State)

    using QObject::QObject;
    State state() const { return m_state; }
    void setState(State state);

signals:
    void stateChanged();

private:
    State m_state = Off;
};

// One performance pad.
class PadButtonModel : public ButtonModel
{
    Q_OBJECT

public:
    using ButtonModel::ButtonModel;
};
