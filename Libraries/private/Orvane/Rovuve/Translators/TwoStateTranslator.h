#pragma once

// On/off values (codes 1, 2, 3): buttons, switches, visibility and enable
// flags, two-choice preferences. ActionTriggerTranslator (a momentary action)
// and ActionHoldTranslator (an action that lasts while a button is held) keep
// the same payload and differ only in their code and value-type name, which
// controller scripts test to decide how a press drives the target.
//
// Threads: setters may run on any thread; each builds a request that the
// state map processes and commits on the calling thread. Readers take
// snapshots. The classes hold no data: everything lives in the State.

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/Translator.h"

#include <QStringList>

class TwoStateTranslator : public Translator, public ExternalControllerTranslator
{
    Q_OBJECT
    Q_INTERFACES(ExternalControllerTranslator)
    Q_PROPERTY(QString string READ string NOTIFY valueChanged)
    Q_PROPERTY(QString translatedString READ translatedString NOTIFY valueChanged)
    Q_PROPERTY(float value READ value WRITE setValueFromQml NOTIFY valueChanged)
    Q_PROPERTY(bool state READ state WRITE toggle NOTIFY toggled)
    Q_PROPERTY(bool flashing READ flashing WRITE setFlashing NOTIFY flashChanged)
    Q_PROPERTY(bool editable READ editable WRITE setEditable NOTIFY editableChanged)
    Q_PROPERTY(int stateTrueCount READ stateTrueCount NOTIFY valueChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY valueChanged)
    Q_PROPERTY(int numEntries READ numEntries NOTIFY stringChanged)
    Q_PROPERTY(QStringList entries READ entries NOTIFY stringChanged)
    Q_PROPERTY(QStringList translatedEntries READ translatedEntries NOTIFY stringChanged)
    Q_PROPERTY(QString learnedExpression READ learnedExpression NOTIFY valueChanged)
    Q_PROPERTY(QString valueType READ getValueType NOTIFY valueChanged)

public:
    explicit TwoStateTranslator(kiv::WeakCounter* owner);
    ~TwoStateTranslator() override;

    // ExternalControllerTranslator
    void setValue(float value, uint takeOverType, uint changeType) override;
    float value() override;
    float defaultValue() override;
    void setValueToDefault() override;
    void storeState() override;
    void restoreState() override;
    void catchSoftTakeover() override;
    void releaseSoftTakeover() override;
    QString string() override;
    int lastChangeType() override;
    bool flashing() override;
    void setFlashing(bool flashing) override;
    bool editable() override;
    void setEditable(bool editable) override;
    float getUnnormalized() override;
    void setShowSoft(bool showSoft) override;
    void setSoftValue(float value) override;
    void setLearnedExpression(QString expression) override;
    QString learnedExpression() override;

    int stateTrueCount();
    bool state();
    // Fixed forms of toggle.
    void sendTrue() { toggle(true); }
    void sendFalse() { toggle(false); }

    QString translatedString();
    int index();
    void setIndex(int index) { toggle(index != 0); }
    int numEntries() const { return 2; }
    QStringList entries();
    QStringList translatedEntries();
    void setValueFromQml(float value) { setValue(value, 0, 0); }

    State applyRequest(const State& current, const State& request) override;
    bool isSameRequest(const State& a, const State& b) override;
    void emitStateChanged() override;

signals:
    void valueChanged();
    void toggled();
    void flashChanged();
    void stringChanged();
    void editableChanged();

public slots:
    void toggle(bool on);
    void incValue(float diff, float limit = 0.0f, float lowLimit = 0.0f, bool roundRobin = false,
                  bool unNormalized = false, double timestamp = 0.0) override;
    void decValue(float diff, float limit = 0.0f, float highLimit = 0.0f, bool roundRobin = false,
                  bool unNormalized = false, double timestamp = 0.0) override;
    void resetNonValueRelated() override;
    void setStringForState(QString string, bool state);
    QString stringForState(bool state);
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
    QString getValueType() override;

protected:
    // Sends request 1023 with the given change type, take-over type and state.
    void sendSet(int32_t changeType, uint8_t takeOverType, bool on);
    void sendByte(int32_t code, uint8_t value);
    // Snapshot of a two-state payload, or an empty State for anything else.
    State twoStateSnapshot();
};

class ActionTriggerTranslator : public TwoStateTranslator
{
    Q_OBJECT

public:
    explicit ActionTriggerTranslator(kiv::WeakCounter* owner);
    QString getValueType() override;

public slots:
    // Two requests, each committed before the next: true, then false.
    void trigger();
};

class ActionHoldTranslator : public TwoStateTranslator
{
    Q_OBJECT

public:
    explicit ActionHoldTranslator(kiv::WeakCounter* owner);
    QString getValueType() override;
};
