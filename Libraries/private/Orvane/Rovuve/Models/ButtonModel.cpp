#include "Rovuve/Models/ButtonModel.h"

namespace {

bool readState(TwoStateTranslator* t)
{
    return t && t->state();
}

// Shared by both translator buttons.
ButtonModel::State computedState(TwoStateTranslator* action, TwoStateTranslator* display)
{
    if (!action || !action->editable())
        return ButtonModel::Disabled;
    return readState(display ? display : action) ? ButtonModel::On : ButtonModel::Off;
}

} // namespace

void ButtonModel::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void ButtonModel::onToggled()
{
    if (m_state == On)
        setState(Off);
    else if (m_state == Off)
        setState(On);
}

void ButtonModel::onHoldStartedOrStopped(bool, int) {}

// --- TranslatorToggleButtonModel -----------------------------------------

TranslatorToggleButtonModel::TranslatorToggleButtonModel(TwoStateTranslator* action, TwoStateTranslator* display,
                                                         QObject* parent)
    : ButtonModel(parent)
    , m_action(action)
    , m_display(display)
{
    for (TwoStateTranslator* t : {action, display})
        if (t)
            connect(t, &Translator::stateChanged, this, &TranslatorToggleButtonModel::updateState);
}

void TranslatorToggleButtonModel::onToggled()
{
    if (!m_action)
        return;
    if (m_action->state())
        m_action->sendFalse();
    else
        m_action->sendTrue();
}

void TranslatorToggleButtonModel::updateState()
{
    setState(computedState(m_action, m_display));
}

// --- TranslatorHoldButtonModel -------------------------------------------

TranslatorHoldButtonModel::TranslatorHoldButtonModel(QMap<int, TwoStateTranslator*> modifiers,
                                                     TwoStateTranslator* action, TwoStateTranslator* display,
                                                     QObject* parent)
    : ButtonModel(parent)
    , m_modifiers(std::move(modifiers))
    , m_action(action)
    , m_display(display)
{
    for (TwoStateTranslator* t : {action, display})
        if (t)
            connect(t, &Translator::stateChanged, this, &TranslatorHoldButtonModel::updateState);
}

void TranslatorHoldButtonModel::onHoldStartedOrStopped(bool startOrStop, int modifier)
{
    TwoStateTranslator* target = modifier == 0 ? m_action : m_modifiers.value(modifier, nullptr);
    if (!target)
        return;
    if (startOrStop)
        target->sendTrue();
    else
        target->sendFalse();
}

void TranslatorHoldButtonModel::updateState()
{
    setState(computedState(m_action, m_display));
}

// --- PadButtonModel -------------------------------------------------------

PadButtonModel::PadButtonModel(kiv::refptr<StringTranslator> title, kiv::refptr<TwoStateTranslator> action,
                               kiv::refptr<TwoStateTranslator> shiftAction, kiv::refptr<ColorTranslator> barColor,
                               kiv::refptr<TwoStateTranslator> state, kiv::refptr<TwoStateTranslator> highlighted,
                               kiv::refptr<TwoStateTranslator> flash)
    : m_titleTranslator(std::move(title))
    , m_action(std::move(action))
    , m_shiftAction(std::move(shiftAction))
    , m_barColor(std::move(barColor))
    , m_state(std::move(state))
    , m_highlighted(std::move(highlighted))
    , m_flash(std::move(flash))
{
    if (m_titleTranslator) {
        m_title = m_titleTranslator->string();
        // The text is re-read before the signal, so a binding reads the new one.
        connect(m_titleTranslator.get(), &Translator::stateChanged, this, [this] {
            m_title = m_titleTranslator->string();
            emit titleChanged();
        });
    }
    if (m_barColor)
        connect(m_barColor.get(), &Translator::stateChanged, this, &PadButtonModel::barColorChanged);
    if (m_state)
        connect(m_state.get(), &Translator::stateChanged, this, &PadButtonModel::stateChanged);
    if (m_highlighted)
        connect(m_highlighted.get(), &Translator::stateChanged, this, &PadButtonModel::highlightedChanged);
    if (m_flash)
        connect(m_flash.get(), &Translator::stateChanged, this, &PadButtonModel::flashChanged);
    connect(this, &PadButtonModel::stateChanged, this, &PadButtonModel::barVisibleChanged);
}

PadButtonModel::~PadButtonModel() = default;

void PadButtonModel::setTitle(const QString& title)
{
    m_title = title;
    emit titleChanged();
}

QColor PadButtonModel::barColor() const
{
    return m_barColor ? m_barColor->color() : QColor();
}

bool PadButtonModel::state() const
{
    return readState(m_state.get());
}

bool PadButtonModel::highlighted() const
{
    return readState(m_highlighted.get());
}

bool PadButtonModel::flash() const
{
    return readState(m_flash.get());
}

void PadButtonModel::onPressed()
{
    if (TwoStateTranslator* t = shiftMode ? m_shiftAction.get() : m_action.get())
        t->sendTrue();
}

void PadButtonModel::onReleased()
{
    // A shifted release writes true again: a loop-roll pad whose shift action
    // is its action stays on.
    if (shiftMode) {
        if (m_shiftAction)
            m_shiftAction->sendTrue();
    } else if (m_action) {
        m_action->sendFalse();
    }
}
