#pragma once

// Integer and double-precision properties.
// - IntegerTranslator (code 10, 48 bytes): counters, indices, modes, sizes,
//   deck and pad numbers, with minimum, maximum, default and stored value.
//   Controller scripts drive it with normalised values and steps; engine and
//   library code with plain integers.
// - DoubleTranslator (code 14, 8 bytes): one double (positions, durations,
//   tempi); its owner sets a whole State, later changes go through setValue.
//
// Threads: setters on any thread (the state map processes them on the
// caller's thread); readers take snapshots. Ownership: held by the Property
// through kiv::refptr, made by the factory. Never: read past a short payload
// (a State shorter than the layout is not used).

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/Translator.h"

class IntegerTranslator : public Translator, public ExternalControllerTranslator
{
    Q_OBJECT
    Q_INTERFACES(ExternalControllerTranslator)
    Q_PROPERTY(int unnormalized READ getUnnormalizedInt WRITE setUnnormalized NOTIFY valueChanged)
    Q_PROPERTY(float value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int defaultValue READ defaultInt NOTIFY defaultValueChanged)
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum NOTIFY minimumChanged)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum NOTIFY maximumChanged)
    Q_PROPERTY(QString string READ string WRITE setString NOTIFY stringChanged)
    Q_PROPERTY(bool flashing READ flashing NOTIFY flashingChanged)
    Q_PROPERTY(bool editable READ editable NOTIFY editableChanged)
    Q_PROPERTY(QString valueType READ getValueType NOTIFY valueChanged)

public:
    static constexpr int32_t kSetRequest = 1016;
    static constexpr int32_t kRangeRequest = 1018;
    static constexpr int32_t kStoreRequest = 1019;
    static constexpr int32_t kRestoreRequest = 1020;
    static constexpr int32_t kFlashingRequest = 1021;
    static constexpr int32_t kEditableRequest = 1022;

    explicit IntegerTranslator(kiv::WeakCounter* owner);

    // Code 10 with the full 48-byte layout.
    static bool acceptsState(const State& state);
    // maximum when v >= maximum, then minimum when below it (minimum wins).
    static int32_t clampInto(int64_t v, int32_t minimum, int32_t maximum);

    // ExternalControllerTranslator
    void setValue(float value, uint takeOverType, uint changeType) override;
    float value() override;
    void storeState() override;
    void restoreState() override;
    void catchSoftTakeover() override {}
    void releaseSoftTakeover() override {}
    QString string() override;
    int lastChangeType() override;
    bool flashing() override;
    void setFlashing(bool flashing) override;
    bool editable() override;
    void setEditable(bool editable) override;
    void setShowSoft(bool) override {}
    void setSoftValue(float) override {}
    float getUnnormalized() override { return float(getUnnormalizedInt()); }

    void setUnnormalized(int value);
    int getUnnormalizedInt();
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    int minimum();
    int maximum();
    int defaultInt();
    void setString(const QString& text);
    void setValue(float value) { setValue(value, 0, 0); }

    State applyRequest(const State& current, const State& request) override;
    void emitStateChanged() override;

signals:
    void valueChanged();
    void defaultValueChanged();
    void minimumChanged();
    void maximumChanged();
    void flashingChanged();
    void editableChanged();
    void stringChanged();

public slots:
    void incValue(float diff, float rangeMax, float rangeMin, bool roundRobin = true, bool unused = false,
                  double timestamp = 0.0) override;
    void decValue(float diff, float rangeMin, float rangeMax, bool roundRobin = true, bool unused = false,
                  double timestamp = 0.0) override;
    const char* getType() { return "IntegerValue"; }
    QString getValueType() override { return QStringLiteral("IntegerValue"); }
    void setRange(int minimumValue, int maximumValue);
    void setValueToDefault() override;
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
    float defaultValue() override;

private:
    void sendSet(int32_t changeType, int32_t takeOverType, int32_t value);
};

class DoubleTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int unnormalized READ unnormalized WRITE setUnnormalized NOTIFY valueChanged)

public:
    static constexpr int kPayloadBytes = 8;

    explicit DoubleTranslator(kiv::WeakCounter* owner);

    static bool acceptsState(const State& state);

    double value();
    // Applied as a whole State; only while the current State is of code 14.
    void setValue(double value);
    // The value truncated, held to the int range (NaN gives 0).
    int unnormalized();
    void setUnnormalized(int value) { setValue(double(value)); }

    void emitStateChanged() override;

signals:
    void valueChanged();

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

private:
    static double valueOf(const State& state);
};
