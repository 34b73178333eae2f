#include "Rovuve/Models/MixerModels.h"

#include "Rovuve/StateMap/StateMap.h"

namespace {

template <class T>
QQmlListProperty<T> readOnlyList(QObject* owner, QList<T*>* list)
{
    return QQmlListProperty<T>(
        owner, list, [](QQmlListProperty<T>* l) { return static_cast<QList<T*>*>(l->data)->size(); },
        [](QQmlListProperty<T>* l, int index) { return static_cast<QList<T*>*>(l->data)->value(index); });
}

template <class T>
T* mixerTranslator(StateMap* map, const std::string& path)
{
    // The state map keeps the property, and with it the translator.
    return map ? map->getProperty(path)->getTranslator<T>().get() : nullptr;
}

float integerValue(IntegerTranslator* t)
{
    return t ? t->value() : 0.0f;
}

void setIntegerValue(IntegerTranslator* t, float value)
{
    if (t && value != t->value())
        t->setValue(value);
}

void resetInteger(IntegerTranslator* t)
{
    if (t && t->defaultValue() != float(t->getUnnormalizedInt()))
        t->setUnnormalized(int(t->defaultValue()));
}

} // namespace

UpfaderModel::UpfaderModel(QObject* parent, StateMap* map, const std::string& path)
    : QObject(parent)
    , m_translator(mixerTranslator<IntegerTranslator>(map, path))
{
    if (m_translator)
        connect(m_translator, &IntegerTranslator::valueChanged, this, &UpfaderModel::valueChanged);
}

float UpfaderModel::getValue()
{
    return integerValue(m_translator);
}

void UpfaderModel::setValue(float value)
{
    setIntegerValue(m_translator, value);
}

void UpfaderModel::reset()
{
    resetInteger(m_translator);
}

FilterControlModel::FilterControlModel(QObject* parent, StateMap* map, const std::string& path)
    : QObject(parent)
    , m_translator(mixerTranslator<NormalizedFloatTranslator>(map, path))
{
    if (m_translator)
        connect(m_translator, &NormalizedFloatTranslator::valueChanged, this, &FilterControlModel::valueChanged);
}

float FilterControlModel::getValue()
{
    return m_translator ? m_translator->value() : 0.0f;
}

void FilterControlModel::setValue(float value)
{
    if (m_translator && value != m_translator->value())
        m_translator->setValue(value, 0, 0);
}

void FilterControlModel::reset()
{
    // The default is a normalised value: written as one, so that the knob
    // lands on it (as an unnormalised value it would be a point off centre).
    if (m_translator && m_translator->defaultValue() != m_translator->value())
        m_translator->setValue(m_translator->defaultValue(), 0, 0);
}

MixerControlModel::MixerControlModel(QList<UpfaderModel*> upfaders, QList<FilterControlModel*> filters,
                                     QObject* parent)
    : QObject(parent)
    , m_upfaders(std::move(upfaders))
    , m_filters(std::move(filters))
{
}

void MixerControlModel::setVisible(bool val)
{
    if (val == m_visible)
        return;
    m_visible = val;
    emit visibleChanged(val);
}

void MixerControlModel::toggleVisible()
{
    m_visible = !m_visible;
    emit visibleChanged(m_visible);
}

QQmlListProperty<UpfaderModel> MixerControlModel::getUpfaders()
{
    // Read-only: no append, no clear.
    return readOnlyList(this, &m_upfaders);
}

QQmlListProperty<FilterControlModel> MixerControlModel::getFilters()
{
    return readOnlyList(this, &m_filters);
}

CrossfaderControlModel::CrossfaderControlModel(QObject* parent, StateMap* map, const std::string& path)
    : QObject(parent)
    , m_translator(mixerTranslator<IntegerTranslator>(map, path))
{
    if (m_translator)
        connect(m_translator, &IntegerTranslator::valueChanged, this, &CrossfaderControlModel::valueChanged);
}

float CrossfaderControlModel::getValue()
{
    return integerValue(m_translator);
}

void CrossfaderControlModel::setVisible(bool value)
{
    if (value == m_visible)
        return;
    m_visible = value;
    emit visibleChanged(value);
}

void CrossfaderControlModel::setValue(float value)
{
    setIntegerValue(m_translator, value);
}

void CrossfaderControlModel::toggleVisible()
{
    m_visible = !m_visible;
    emit visibleChanged(m_visible);
}

void CrossfaderControlModel::reset()
{
    resetInteger(m_translator);
}
