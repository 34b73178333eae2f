#pragma once

// The one interface through which hardware-control code (controller
// assignments, deck and engine controls) drives a property's translator
// without knowing its class: values with soft-takeover information, relative
// steps, defaults, store and restore, LED flashing, the editable lock and the
// learned controller expression. Callers get it from a translator by
// dynamic_cast or qobject_cast and skip translators that do not implement it.
//
// It lives beside the translator base (not with the concrete translators)
// because state nodes reset their listed values through it.
//
// Threads: as the implementing translator (setters send through the state
// map on the calling thread). The reference count is the translator's.

#include "kivUtils/Refcounted.h"

#include <QObject>
#include <QString>

class ExternalControllerTranslator : public virtual kiv::Irefcounted
{
public:
    // Kinds of change stored in the payload's lastChangeType.
    enum ChangeType : int {
        PlainSet = 0,
        Increment = 1,
        Decrement = 2,
        SetToDefault = 3,
        SettingChanged = 5,
        SoftTakeoverChanged = 6,
        LearnedExpressionChanged = 7,
        FlashingChanged = 8,
    };

    virtual void setValue(float value, uint takeOverType, uint changeType) = 0;
    virtual float value() = 0;
    virtual float defaultValue() = 0;
    virtual void incValue(float diff, float limit, float lowLimit, bool roundRobin, bool unNormalized,
                          double timestamp) = 0;
    virtual void decValue(float diff, float limit, float highLimit, bool roundRobin, bool unNormalized,
                          double timestamp) = 0;
    virtual void setValueToDefault() = 0;
    virtual void storeState() = 0;
    virtual void restoreState() = 0;
    virtual void catchSoftTakeover() = 0;
    virtual void releaseSoftTakeover() = 0;
    // "TwoStateValue", "Action", "HoldAction", "ContinuousValue", … (also the
    // implementers' Qt slot of the same name, hence a QString).
    virtual QString getValueType() = 0;
    virtual QString string() = 0;
    virtual int lastChangeType() = 0;
    virtual bool flashing() = 0;
    virtual void setFlashing(bool flashing) = 0;
    virtual bool editable() = 0;
    virtual void setEditable(bool editable) = 0;
    virtual void setShowSoft(bool showSoft) = 0;
    virtual void setSoftValue(float value) = 0;
    virtual float getUnnormalized() = 0;
    virtual void setLearnedExpression(QString expression) {}
    virtual QString learnedExpression() { return QString(); }
    virtual double timestamp() { return 0.0; }
};

Q_DECLARE_INTERFACE(ExternalControllerTranslator, "ExternalControllerTranslator")
