#pragma once

// Controls whose meaning is a movement rather than a position:
// - DeltaActionTranslator (code 7, 32 bytes): relative steps of endless
//   encoders (loop halve/double, nudge, mouse scratch). Each step replaces the
//   value with the signed step and its time; observers act on every change.
// - PlatterMidiTranslator (code 26, 24 bytes): movement of a motorised platter
//   from the control surface (angle difference, time stamp, motor time-stamp
//   difference), written by the motor receiver, read by the scratch control.
// - DirectionTranslator: not a state-map translator; the forward/reverse
//   position mapper a deck's direct-access source uses to play backwards.
//
// Threads: translators as every translator (setters on the caller's thread,
// readers take snapshots); DirectionTranslator has no locking of its own, its
// owner decides where it is changed and used. Ownership: the translators are
// held by their Property through kiv::refptr and made by the factory. Never:
// read past a short payload; neither value is written to state files.

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/Translator.h"

class DeltaActionTranslator : public Translator, public ExternalControllerTranslator
{
    Q_OBJECT
    Q_INTERFACES(ExternalControllerTranslator)
    Q_PROPERTY(float value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QString string READ string WRITE ignoreText NOTIFY stringChanged)
    Q_PROPERTY(bool editable READ editable WRITE setEditable NOTIFY valueChanged)

public:
    static constexpr int kPayloadBytes = 32;
    static constexpr int32_t kSetRequest = 1030;
    static constexpr int32_t kIncRequest = 1031;
    static constexpr int32_t kDecRequest = 1032;
    static constexpr int32_t kFlashingRequest = 1033;
    static constexpr int32_t kEditableRequest = 1034;
    static constexpr int32_t kShowSoftRequest = 1035;
    static constexpr int32_t kRestoreRequest = 1036;
    static constexpr int32_t kCatchRequest = 1037;
    static constexpr int32_t kResetRequest = 1038;

    explicit DeltaActionTranslator(kiv::WeakCounter* owner);

    static bool acceptsState(const State& state);

    float value() override;
    float defaultValue() override { return 0.0f; }
    void catchSoftTakeover() override {}
    void releaseSoftTakeover() override {}
    QString getValueType() override { return QStringLiteral("ContinuousValue"); }
    // Up to six significant digits ("g" form); empty for another type.
    QString string() override;
    int lastChangeType() override;
    bool flashing() override;
    void setFlashing(bool flashing) override;
    bool editable() override;
    void setEditable(bool editable) override;
    float getUnnormalized() override { return value(); }
    void setShowSoft(bool showSoft) override;
    void setSoftValue(float) override {}
    double timestamp() override;

    State applyRequest(const State& current, const State& request) override;
    void resetNonValueRelated() override;
    void emitStateChanged() override;

signals:
    void valueChanged();
    void stringChanged();
    void flashChanged();

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
    void setValue(float value, uint takeOverType = 0, uint changeType = 0) override;
    void incValue(float diff, float limit, float lowLimit = 0.0f, bool roundRobin = false, bool unNormalized = false,
                  double timestamp = 0.0) override;
    void decValue(float diff, float limit, float highLimit = 0.0f, bool roundRobin = false,
                  bool unNormalized = false, double timestamp = 0.0) override;
    void setValueToDefault() override;
    void storeState() override {}
    void restoreState() override;

private:
    void ignoreText(const QString&) {}
    void sendStep(int32_t code, float diff, float limit, double timestamp);
    void sendByte(int32_t code, bool flag);
};

class PlatterMidiTranslator : public Translator
{
    Q_OBJECT

public:
    static constexpr int kPayloadBytes = 24;

    explicit PlatterMidiTranslator(kiv::WeakCounter* owner);

    static bool acceptsState(const State& state);
    // A State of 24 zero bytes (the creator's initial State).
    static State makeState();

    void emitStateChanged() override;

signals:
    void valueChanged();

public slots:
    void setValue(double angleDiff, double timeStampMs, double motorTimeStampDiffMs);
    double diff();
    double motorTimeStampDiffMs();
    double timeStampMs();
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

private:
    double field(int offset);
};

class DirectionTranslator
{
public:
    using Mapping = double (DirectionTranslator::*)(double) const;
    enum Mode : int32_t { Forward = 0, Reverse = 1 };

    DirectionTranslator() = default;
    virtual ~DirectionTranslator() = default;

    // Forward: both mappings are the identity. Reverse: pivot takes the given
    // position and the mappings mirror around it. The current mode again
    // changes nothing (the pivot stays).
    void setMode(Mode mode, double position = 0.0);
    Mode mode() const { return Mode(m_mode); }
    double pivot() const { return m_pivot; }

    double mapFirst(double x) const { return (this->*m_first)(x); }
    double mapSecond(double x) const { return (this->*m_second)(x); }

    double identity(double x) const { return x; }
    double mirrorA(double x) const { return (m_pivot - x) + m_pivot; }
    double mirrorB(double x) const { return m_pivot - (x - m_pivot); }

private:
    Mapping m_first = &DirectionTranslator::identity;
    Mapping m_second = &DirectionTranslator::identity;
    int32_t m_mode = Forward;
    double m_pivot = 0.0;
};
