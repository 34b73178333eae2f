#pragma once
// The value of one plug-in module parameter as the state map carries it: the
// normalised value, its default, the step count and the ready-made display
// text with unit, in one State (code 21). Payload, little-endian: f32 value,
// f32 default, i32 steps (0 for a continuous parameter), i32 text length n
// (-1: the text ends at its first NUL), then the n text bytes and a NUL; the
// payload is n + 20 bytes. The plug-in parameter wrapper fills it from the
// module; requests change nothing.
//
// Threads: writers on any thread through setState; readers take snapshots.
// Ownership: held by its Property, made by the factory (code 21 has no default
// State: a new translator holds the empty State until a whole one arrives).
// Never: read text past the payload, whatever length a peer's State claims.
#include "Rovuve/StateMap/Translator.h"

class VxParamTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(float value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(float defaultValue READ defaultValue WRITE setDefaultValue NOTIFY defaultValueChanged)
    Q_PROPERTY(QString string READ string WRITE setString NOTIFY stringChanged)
    Q_PROPERTY(bool editable READ editable NOTIFY editableChanged)
    Q_PROPERTY(int steps READ steps WRITE setSteps NOTIFY stepsChanged)

public:
    static constexpr int kValueOffset = 0;
    static constexpr int kDefaultOffset = 4;
    static constexpr int kStepsOffset = 8;
    static constexpr int kLengthOffset = 12;
    static constexpr int kTextOffset = 16;
    // Header, the NUL and the padding that rounds the allocation up.
    static constexpr int kFixedBytes = 20;
    static constexpr int32_t kLengthUntilNul = -1;

    explicit VxParamTranslator(kiv::WeakCounter* owner);

    // A complete State of code 21 with the given fields and text.
    static State makeState(float value, float defaultValue, int32_t steps, const QByteArray& text);

    virtual void setValue(float value);
    virtual float value();
    virtual float defaultValue();
    virtual void setDefaultValue(float value);
    virtual QString getValueType() { return QStringLiteral("VxParam"); }
    virtual bool editable() { return true; }

    int steps();
    void setSteps(int steps);
    void setString(const QString& text);
    QString string() override;

    State applyRequest(const State& current, const State& request) override { return current; }
    void emitStateChanged() override;

signals:
    void valueChanged();
    void defaultValueChanged();
    void stringChanged();
    void editableChanged();
    void stepsChanged();

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

private:
    // The current State when it is a usable code-21 payload, else empty.
    State usable();
    static QByteArray textOf(const State& state);
};
