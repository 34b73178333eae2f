// Parameter types of vx plug-in modules.
//
// Every module parameter is a normalised float 0..1; a type says what that
// number means to a person (plain value, text with unit, typed text, encoder
// steps, choice names).
//
// Threads: any. Types are immutable after their static construction (only the
// flag byte may change through setFlag), so the audio thread and the UI thread
// call them at the same time without locks.
// Ownership: static objects of each module family, built before main and
// destroyed at exit; rows of the parameter tables point at them.
// Never: allocate, lock or throw after construction. Texts are written into
// the caller's buffer, which must hold at least kTextCapacity bytes.
#pragma once

#include <cstdint>

class vxParameterType
{
public:
    // Size of the text buffers callers pass to the text operations.
    static constexpr int kTextCapacity = 256;

    vxParameterType();
    virtual ~vxParameterType();

    vxParameterType(const vxParameterType&) = delete;
    vxParameterType& operator=(const vxParameterType&) = delete;

    virtual void valueToString(char* buffer, float x) const = 0;
    virtual void unitString(char* buffer, float x) const;
    virtual void displayString(char* buffer, float x) const;
    virtual int32_t normalizedToStep(float x) const;
    virtual float stepToNormalized(int32_t step) const;
    virtual float valueToNormalized(const char* text, float current) const;
    virtual float normalizedToValue(float x) const;
    virtual float increment(float x, int32_t count, int32_t mode) const;
    virtual int32_t getStepCount() const { return stepCount; }
    virtual int32_t getFirstStep() const { return firstStep; }
    virtual char** getChoices(int32_t* count) const;
    virtual bool getFlag() const { return flag != 0; }
    virtual void setFlag(bool value) { flag = value ? 1 : 0; }
    virtual float getMinimumNormalized() const { return 0.0f; }
    virtual float getMaximumNormalized() const { return 1.0f; }
    virtual const char* getFormat() const { return format; }
    virtual const char* getUnit() const { return unit; }

    // Increment mode of the coarse (shifted) encoder step.
    static constexpr int32_t kCoarseMode = 2;

protected:
    const char* format = nullptr;
    const char* unit = nullptr;
    int32_t firstStep = 0;
    int32_t stepCount = 0;
    uint8_t flag = 1;
};

// Process-wide octave number of MIDI notes 60..71 in note texts; 0 shows plain
// numbers. Written by the instance host's OctaveDisplay parameter, read by any
// thread without a lock (a reader sees the old or the new value).
extern int32_t noteNameOctave;

// ---------------------------------------------------------------- Float family

class vxParameterTypeFloat : public vxParameterType
{
public:
    vxParameterTypeFloat(const char* format, const char* unit, float minimum, float maximum);

    void valueToString(char* buffer, float x) const override;
    float valueToNormalized(const char* text, float current) const override;
    float normalizedToValue(float x) const override;
    float increment(float x, int32_t count, int32_t mode) const override;

    float getMinimum() const { return minimum; }
    float getMaximum() const { return maximum; }

protected:
    // Writes v with the format; drops the sign of a printed zero when the
    // range is bipolar ("-0.0" and "+0.0" become "0.0").
    void formatValue(char* buffer, float v) const;
    // Inverse of the curve for a plain value already clamped to the range.
    virtual float inverseCurve(float v) const;

    float minimum;
    float maximum;
};

class vxParameterTypePercent : public vxParameterTypeFloat
{
public:
    vxParameterTypePercent();
};

class vxParameterTypeBiPercent : public vxParameterTypeFloat
{
public:
    explicit vxParameterTypeBiPercent(const char* format = "%+.0f");
};

class vxParameterTypeCutBoost : public vxParameterTypeFloat
{
public:
    explicit vxParameterTypeCutBoost(float range);
};

class vxParameterTypeSquared : public vxParameterTypeFloat
{
public:
    using vxParameterTypeFloat::vxParameterTypeFloat;
    float normalizedToValue(float x) const override;

protected:
    float inverseCurve(float v) const override;
};

class vxParameterTypeBiSquared : public vxParameterTypeFloat
{
public:
    using vxParameterTypeFloat::vxParameterTypeFloat;
    float valueToNormalized(const char* text, float current) const override;
    float normalizedToValue(float x) const override;
};

class vxParameterTypePower : public vxParameterTypeFloat
{
public:
    vxParameterTypePower(const char* format, const char* unit, float minimum, float maximum, float exponent);
    float normalizedToValue(float x) const override;

protected:
    float inverseCurve(float v) const override;
    float exponent;
};

// Format holds the three side letters ("LCR"); maximum is the full width, so
// "pan +-100" has maximum 200.
class vxParameterTypePan : public vxParameterTypeFloat
{
public:
    explicit vxParameterTypePan(float halfRange, const char* letters = "LCR");
    void valueToString(char* buffer, float x) const override;
    float valueToNormalized(const char* text, float current) const override;
};

class vxParameterTypedB : public vxParameterTypeFloat
{
public:
    vxParameterTypedB(float minimum, float maximum, const char* format = "%+.1f", const char* unit = "dB");
    void valueToString(char* buffer, float x) const override;
    float valueToNormalized(const char* text, float current) const override;
    float normalizedToValue(float x) const override;
    virtual float dbToNormalized(float db) const;

protected:
    const char* lowText = "-Inf";
};

class vxParameterTypeExp : public vxParameterTypeFloat
{
public:
    vxParameterTypeExp(const char* unit, const char* format, float minimum, float maximum);
    void valueToString(char* buffer, float x) const override;
    void unitString(char* buffer, float x) const override;
    float valueToNormalized(const char* text, float current) const override;
    float normalizedToValue(float x) const override;

protected:
    float logRange;
};

class vxParameterTypeSec : public vxParameterTypeFloat
{
public:
    vxParameterTypeSec(float minimum, float maximum);
    void valueToString(char* buffer, float x) const override;
    void unitString(char* buffer, float x) const override;
    float valueToNormalized(const char* text, float current) const override;
    float normalizedToValue(float x) const override;

protected:
    float logRange;
    float linearSlope = 0.0f;
};

class Q7EnvelopeTime : public vxParameterTypeFloat
{
public:
    explicit Q7EnvelopeTime(float maximum, const char* format = "%.2f", const char* unit = "s");
    void valueToString(char* buffer, float x) const override;
    void unitString(char* buffer, float x) const override;
    float valueToNormalized(const char* text, float current) const override;
    float normalizedToValue(float x) const override;
};

class Q7EnvelopeTimeSync : public Q7EnvelopeTime
{
public:
    using Q7EnvelopeTime::Q7EnvelopeTime;
    void valueToString(char* buffer, float x) const override;
    void unitString(char* buffer, float x) const override;
};

class vxParameterPUMix : public vxParameterTypeFloat
{
public:
    vxParameterPUMix();
    void valueToString(char* buffer, float x) const override;
};

class vxParameterAttack : public vxParameterTypeFloat
{
public:
    vxParameterAttack();
    void valueToString(char* buffer, float x) const override;
};

// ------------------------------------------------------------------ Int family

class vxParameterTypeInt : public vxParameterType
{
public:
    vxParameterTypeInt(int32_t first, int32_t last, const char* unit = nullptr, const char* format = "%d",
                       int32_t coarse = 10);

    void valueToString(char* buffer, float x) const override;
    float valueToNormalized(const char* text, float current) const override;
    float increment(float x, int32_t count, int32_t mode) const override;

protected:
    vxParameterTypeInt() = default;
    int32_t coarseStep = 10;
};

class vxParameterTypeString : public vxParameterTypeInt
{
public:
    explicit vxParameterTypeString(const char* list);
    ~vxParameterTypeString() override;

    void valueToString(char* buffer, float x) const override;
    float valueToNormalized(const char* text, float current) const override;
    char** getChoices(int32_t* count) const override;

private:
    char* storage = nullptr;
    char** choices = nullptr;
    int32_t choiceCount = 0;
};

class vxParameterTypeOff123 : public vxParameterTypeInt
{
public:
    vxParameterTypeOff123(int32_t n, const char* zeroText);
    void valueToString(char* buffer, float x) const override;
    float valueToNormalized(const char* text, float current) const override;
};

class vxParameterTypeOnOff : public vxParameterTypeInt
{
public:
    vxParameterTypeOnOff();
    void valueToString(char* buffer, float x) const override;
    float valueToNormalized(const char* text, float current) const override;
};

class vxParameterTypeNote : public vxParameterTypeInt
{
public:
    vxParameterTypeNote(int32_t low, int32_t high);
    void valueToString(char* buffer, float x) const override;
    float valueToNormalized(const char* text, float current) const override;
};
