#pragma once

// Audio level meters: the engine's channel meters publish a level and the
// left and right levels on every idle update; views and controller scripts
// read them. Levels are stored in dB; a change is sent only when a level
// really changed, and only valueChanged is emitted, because meters update many
// times a second.
//
// Payload (code 13, 40 bytes): the controller header, then f32 value, left
// and right in dB at 24, 28 and 32.
//
// Threads: setLevels on the idle thread (engine idle update); readers on any
// thread through snapshots. Ownership: held by its Property through
// kiv::refptr, made by the factory. Never: read past a short payload.

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/Translator.h"

class MeterTranslator : public Translator, public ExternalControllerTranslator
{
    Q_OBJECT
    Q_INTERFACES(ExternalControllerTranslator)
    Q_PROPERTY(float value READ value NOTIFY valueChanged)
    Q_PROPERTY(float unnormalized READ unnormalized NOTIFY valueChanged)
    Q_PROPERTY(float leftUnnormalized READ leftUnnormalized NOTIFY valueChanged)
    Q_PROPERTY(float rightUnnormalized READ rightUnnormalized NOTIFY valueChanged)

public:
    static constexpr int kPayloadBytes = 40;
    static constexpr int kValueOffset = 24;
    static constexpr int kLeftOffset = 28;
    static constexpr int kRightOffset = 32;
    static constexpr int32_t kLevelsRequest = 1039;
    static constexpr int32_t kFlashingRequest = 1040;

    explicit MeterTranslator(kiv::WeakCounter* owner);

    // A State of code 13 with every level 0 dB (the owners' initial State).
    static State makeState();
    static bool acceptsState(const State& state);

    // Three linear levels; stored in dB when any of them changed.
    void setLevels(float value, float left, float right);

    virtual void setValue(float level);
    float value() override;
    virtual float unnormalized();
    float leftUnnormalized();
    float rightUnnormalized();
    void setFlashing(bool flashing) override;
    bool flashing() override;
    float defaultValue() override { return 0.0f; }
    void setValueToDefault() override;
    void storeState() override {}
    void restoreState() override {}
    void catchSoftTakeover() override {}
    void releaseSoftTakeover() override {}
    QString getValueType() override { return QStringLiteral("Meter"); }
    QString string() override { return QString(); }
    void setShowSoft(bool) override {}
    void setSoftValue(float) override {}
    int lastChangeType() override { return 0; }
    bool editable() override { return true; }
    void setEditable(bool) override {}
    void incValue(float, float, float, bool, bool, double) override {}
    void decValue(float, float, float, bool, bool, double) override {}
    void setValue(float value, uint, uint) override { setLevels(value, value, value); }
    float getUnnormalized() override { return unnormalized(); }

    State applyRequest(const State& current, const State& request) override;
    void emitStateChanged() override;

    // Equal when abs(a - b) * 100000 <= min(abs(a), abs(b)); NaN never equal.
    static bool sameLevel(float a, float b);

signals:
    void valueChanged();

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
};
