#pragma once

// The buttons of the single-deck product's screens, between a QML control and
// the state map's two-state translators: the plain three-state button, the
// toggling play button, the held cue button (with a modifier that picks
// another property) and the performance pad with its title, bar and lamps.
//
// GUI thread only; each is owned by its QObject parent (the UnideckModel tree).
// The translator buttons keep plain pointers to their translators: the state
// map keeps its properties, and their translators, for the life of the
// process. The pad holds counted references.

#include "Rovuve/Translators/ColorTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/Refcounted.h"

#include <QColor>
#include <QMap>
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

public slots:
    // Off and On swap; Disabled stays.
    virtual void onToggled();
    virtual void onHoldStartedOrStopped(bool startOrStop, int modifier);

signals:
    void stateChanged();

private:
    State m_state = Off;
};

// The play button: a click inverts the action property; the lamp shows the
// display property (the action's when there is none), Disabled while the
// action is missing or not editable. The lamp is first computed at the first
// change of either translator.
class TranslatorToggleButtonModel : public ButtonModel
{
public:
    TranslatorToggleButtonModel(TwoStateTranslator* action, TwoStateTranslator* display, QObject* parent = nullptr);

    void onToggled() override;
    void updateState();

private:
    TwoStateTranslator* m_action;
    TwoStateTranslator* m_display;
};

// The cue button: true while held, false on release, into the action
// property, or with a keyboard modifier into the property mapped to exactly
// that modifier.
class TranslatorHoldButtonModel : public ButtonModel
{
public:
    TranslatorHoldButtonModel(QMap<int, TwoStateTranslator*> modifiers, TwoStateTranslator* action,
                              TwoStateTranslator* display, QObject* parent = nullptr);

    void onHoldStartedOrStopped(bool startOrStop, int modifier) override;
    void updateState();

private:
    QMap<int, TwoStateTranslator*> m_modifiers;
    TwoStateTranslator* m_action;
    TwoStateTranslator* m_display;
};

// One performance pad. Every translator may be missing: a pad without them
// reads an empty title, no bar and dark lamps, and writes nothing.
class PadButtonModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(bool barVisible READ barVisible NOTIFY barVisibleChanged)
    Q_PROPERTY(QColor barColor READ barColor NOTIFY barColorChanged)
    Q_PROPERTY(bool state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool highlighted READ highlighted NOTIFY highlightedChanged)
    Q_PROPERTY(bool flash READ flash NOTIFY flashChanged)

public:
    PadButtonModel(kiv::refptr<StringTranslator> title, kiv::refptr<TwoStateTranslator> action,
                   kiv::refptr<TwoStateTranslator> shiftAction, kiv::refptr<ColorTranslator> barColor,
                   kiv::refptr<TwoStateTranslator> state, kiv::refptr<TwoStateTranslator> highlighted,
                   kiv::refptr<TwoStateTranslator> flash);
    ~PadButtonModel() override;

    QString title() const { return m_title; }
    // A fixed title of a pad without a title property (the manual loops).
    void setTitle(const QString& title);
    bool barVisible() const { return bool(m_barColor); }
    QColor barColor() const;
    bool state() const;
    bool highlighted() const;
    bool flash() const;

    // Written by the owning pads model when the deck's shift mode changes;
    // nothing is emitted.
    bool shiftMode = false;

public slots:
    void onPressed();
    void onReleased();

signals:
    void titleChanged();
    void barVisibleChanged();
    void barColorChanged();
    void stateChanged();
    void highlightedChanged();
    void flashChanged();
    void shiftModeChanged();

private:
    QString m_title;
    kiv::refptr<StringTranslator> m_titleTranslator;
    kiv::refptr<TwoStateTranslator> m_action, m_shiftAction;
    kiv::refptr<ColorTranslator> m_barColor;
    kiv::refptr<TwoStateTranslator> m_state, m_highlighted, m_flash;
};
