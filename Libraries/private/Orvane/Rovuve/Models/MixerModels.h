#pragma once

// The mixer models of the single-deck product's screens: the mixer panel
// (its visibility and the channels' faders and filter knobs) and the
// crossfader. Each control model wraps one translator and forwards its value
// both ways; writing the value a translator already reads writes nothing, so
// a binding that echoes the value causes no state change.
//
// GUI thread only; each is owned by its QObject parent (the UnideckModel tree).
// The translators are the state map's, which keeps them for the life of the
// process. The channel control models are also declared as interfaces with
// the module's identifier.

#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"

#include "kivUtils/Refcounted.h"

#include <QList>
#include <QObject>
#include <QQmlListProperty>

#include <string>

class StateMap;

// A channel's upfader ("/Rovuve/Mixer/Channel%1/Volume/Level").
class UpfaderModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float value READ getValue NOTIFY valueChanged)

public:
    UpfaderModel(QObject* parent, StateMap* map, const std::string& path);

public slots:
    float getValue();
    void setValue(float value);
    void reset();

signals:
    void valueChanged();

private:
    IntegerTranslator* m_translator = nullptr;
};
Q_DECLARE_INTERFACE(UpfaderModel, "Unideck")

// A channel's filter knob ("/Rovuve/Mixer/Channel%1/SweepFx/Value").
class FilterControlModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float value READ getValue WRITE setValue NOTIFY valueChanged)

public:
    FilterControlModel(QObject* parent, StateMap* map, const std::string& path);

public slots:
    float getValue();
    void setValue(float value);
    void reset();

signals:
    void valueChanged();

private:
    NormalizedFloatTranslator* m_translator = nullptr;
};
Q_DECLARE_INTERFACE(FilterControlModel, "Unideck")

// The mixer panel. The listed models belong to the root model.
class MixerControlModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ getVisible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(QQmlListProperty<UpfaderModel> upfaders READ getUpfaders NOTIFY upfadersChanged)
    Q_PROPERTY(QQmlListProperty<FilterControlModel> filters READ getFilters NOTIFY filtersChanged)

public:
    MixerControlModel(QList<UpfaderModel*> upfaders, QList<FilterControlModel*> filters, QObject* parent = nullptr);

public slots:
    bool getVisible() const { return m_visible; }
    void setVisible(bool val);
    void toggleVisible();
    QQmlListProperty<UpfaderModel> getUpfaders();
    QQmlListProperty<FilterControlModel> getFilters();

signals:
    void visibleChanged(bool visible);
    void upfadersChanged();
    void filtersChanged();

private:
    bool m_visible = false;
    QList<UpfaderModel*> m_upfaders;
    QList<FilterControlModel*> m_filters;
};

// The crossfader ("/Rovuve/Mixer/CrossfaderPosition").
class CrossfaderControlModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ getVisible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(float value READ getValue WRITE setValue NOTIFY valueChanged)

public:
    CrossfaderControlModel(QObject* parent, StateMap* map, const std::string& path = "/Rovuve/Mixer/CrossfaderPosition");

    bool getVisible() const { return m_visible; }
    float getValue();

public slots:
    void setVisible(bool value);
    void setValue(float value);
    void toggleVisible();
    void reset();

signals:
    void visibleChanged(bool visible);
    void valueChanged();

private:
    bool m_visible = false;
    IntegerTranslator* m_translator = nullptr;
};
