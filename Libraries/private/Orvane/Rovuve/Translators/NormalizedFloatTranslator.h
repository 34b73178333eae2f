#pragma once

// The continuous controls of the state map: faders, knobs, EQ and filter
// settings, effect amounts, volumes, tempo ranges, plug-in parameters. One
// value normalised to 0..1, shown and edited through a curve over
// [minimum, maximum], with a default, a stored value, a grid, a display
// format and the soft take-over state that keeps a hardware control from
// making the value jump.
//
// Payload (code 0, 88 bytes, little-endian): the controller header (Part of
// ExternalControllerTranslator) and the fields of ContinuousLayout.
//
// Threads: setters on any thread; the request runs through the state map on
// the caller's thread. Getters take a snapshot under the byte lock and wait
// for nothing else. Ownership: held by its Property through kiv::refptr, made
// only by the translator factory. Never: read a payload shorter than the
// layout (acceptsState refuses it), print a display format that has not been
// validated, loop without bound.

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/Translator.h"

class NormalizedFloatTranslator : public Translator, public ExternalControllerTranslator
{
    Q_OBJECT
    Q_INTERFACES(ExternalControllerTranslator)
    Q_PROPERTY(float value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(float unnormalized READ unnormalized WRITE setUnnormalized NOTIFY valueChanged)
    Q_PROPERTY(float defaultValue READ defaultValue WRITE setDefaultValue NOTIFY defaultValueChanged)
    Q_PROPERTY(bool flashing READ flashing NOTIFY flashChanged)
    Q_PROPERTY(float softValue READ softValue WRITE setSoftValue NOTIFY softValueChanged)
    Q_PROPERTY(QString string READ string WRITE setString NOTIFY stringChanged)
    Q_PROPERTY(bool editable READ editable NOTIFY editableChanged)
    Q_PROPERTY(float minimum READ minimum WRITE setMinimum NOTIFY minimumChanged)
    Q_PROPERTY(float maximum READ maximum WRITE setMaximum NOTIFY maximumChanged)
    Q_PROPERTY(bool showSoft READ showSoft NOTIFY showSoftChanged)
    Q_PROPERTY(float zeroValue READ zeroValue NOTIFY minimumChanged)
    Q_PROPERTY(QString format READ format WRITE setFormat NOTIFY formatChanged)
    Q_PROPERTY(float grid READ grid NOTIFY gridChanged)

public:
    // Request codes and sizes.
    static constexpr int32_t kValueRequest = 1001;
    static constexpr int32_t kDefaultRequest = 1002;
    static constexpr int32_t kStoreRequest = 1003;
    static constexpr int32_t kRestoreRequest = 1004;
    static constexpr int32_t kFlashingRequest = 1005;
    static constexpr int32_t kEditableRequest = 1006;
    static constexpr int32_t kShowSoftRequest = 1007;
    static constexpr int32_t kRangeRequest = 1008;
    static constexpr int32_t kRelativeRequest = 1009;
    static constexpr int32_t kCatchRequest = 1010;
    static constexpr int32_t kReleaseRequest = 1011;
    static constexpr int32_t kResetRequest = 1012;
    static constexpr int32_t kFormatRequest = 1013;
    static constexpr int32_t kSoftValueRequest = 1014;
    static constexpr int32_t kGridRequest = 1015;
    static constexpr int kValueRequestBytes = 20;

    // Bit 28 of a take-over word marks a hard set from a soft take-over
    // source; the rest is the take-over type.
    static constexpr uint32_t kHardSetBit = 1u << 28;
    // A new controller source within this distance of the value catches it.
    static constexpr float kCatchDistance = 0.05f;

    explicit NormalizedFloatTranslator(kiv::WeakCounter* owner);

    // --- ExternalControllerTranslator and the reading side ------------------
    float value() override;
    float defaultValue() override;
    virtual void setDefaultValue(float value);
    virtual float softValue();
    virtual bool showSoft();
    void catchSoftTakeover() override;
    void releaseSoftTakeover() override;
    void storeState() override;
    void restoreState() override;
    QString getValueType() override;
    QString string() override;
    int lastChangeType() override;
    Q_INVOKABLE virtual int lastTakeOverType();
    bool flashing() override;
    void setFlashing(bool flashing) override;
    bool editable() override;
    void setEditable(bool editable) override;
    virtual float unnormalized();
    float getUnnormalized() override { return unnormalized(); }
    virtual void setUnnormalized(float value);
    virtual void setUnnormalized(float value, int changeType);
    virtual void setMinimum(float minimum);
    virtual void setMaximum(float maximum);
    virtual void setRange(float minimum, float maximum);
    virtual float minimum();
    virtual float maximum();
    virtual QString format();
    // Accepted only when the text is a valid display format (DisplayFormat);
    // anything else is refused with a warning and the format stays.
    virtual void setFormat(const QString& format);
    virtual float grid();
    virtual void setGrid(float grid);
    void setShowSoft(bool showSoft) override;
    // Normalised to unnormalised through the State's curve, rounded to its
    // grid; normalised values outside 0..1 are mapped as they are.
    virtual float toUnnormalized(const State& state, float normalized);
    // Unnormalised to normalised through the State's curve, clamped to 0..1.
    virtual float toNormalized(const State& state, float unnormalized);
    double timestamp() override;
    float zeroValue();
    void setString(const QString& text);

    // Code 0 with the full 88-byte layout.
    virtual bool acceptsState(const State& state);

    // Display text of a given State (string() uses the current one).
    QString displayText(const State& state);

    State applyRequest(const State& current, const State& request) override;
    bool isSameRequest(const State& a, const State& b) override;
    void resetNonValueRelated() override;
    void emitStateChanged() override;

signals:
    void valueChanged();
    void defaultValueChanged();
    void stringChanged();
    void softValueChanged();
    void flashChanged();
    void editableChanged();
    void showSoftChanged();
    void minimumChanged();
    void maximumChanged();
    void formatChanged();
    void gridChanged();

public slots:
    void setValueToDefault() override;
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
    void setValue(float value, uint takeOverType = 0, uint changeType = 0) override;
    void incValue(float diff, float limit, float lowLimit, bool roundRobin, bool unNormalized = false,
                  double timestamp = 0.0) override;
    void decValue(float diff, float limit, float highLimit, bool roundRobin, bool unNormalized = false,
                  double timestamp = 0.0) override;
    virtual void inc(float delta);
    virtual void dec(float delta);
    void setSoftValue(float value) override;

protected:
    // The current State when acceptsState holds, else an empty State.
    State usableSnapshot();
    void sendValueRequest(int32_t changeType, uint32_t takeOverType, float value, double timestamp);
    void sendFloatRequest(int32_t code, float value);
    void sendByteRequest(int32_t code, bool flag);
    void sendEmptyRequest(int32_t code);
    // The soft take-over rules of a value request, on a private copy.
    void applyValueRequest(State& next, const State& request);
};
