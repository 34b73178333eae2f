#pragma once

#include <QObject>

// The models the single-deck product's screens bind to. They are the seeds of the
// deck, pad and mixer models: each has its own meta-object so that QML can name it
// as a property and parameter type; the behaviour grows in here later.
//
// GUI thread only; each is owned by its QObject parent (the UnideckModel tree).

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

// A deck's pads in one pad mode.
class PadsControlModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

// The track analysis state shown to the user.
class AnalyzerModel : public QObject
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

// One deck: owns its transport, track-info and pads models.
class DeckModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

// The library browser's controls.
class LibraryControlModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

// The mixer's controls.
class MixerControlModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

// The toolbar.
class ToolbarModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

// The loaded track's texts of one deck.
class TrackInfoModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

// The preferences screen.
class PreferencesModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

// A deck's play and cue buttons.
class TransportControlsModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

// The channel controls are reached through interfaces, so that a channel's own
// control object can implement them; the interface identifier names the module.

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
