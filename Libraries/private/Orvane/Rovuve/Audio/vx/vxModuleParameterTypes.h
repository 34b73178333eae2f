// Parameter types owned by particular module families (patch, instruments,
// effects). Same contract as vxParameterType.h: static, immutable, no
// allocation or locking after construction, callable from any thread.
#pragma once

#include "Rovuve/Audio/vx/vxParameterType.h"

// LFO rate/time: 1 at the middle, a linear lower half and a quadratic upper
// half (coefficients a and b) so that fine rates get most of the travel.
class vxParameterTypeLfoRate : public vxParameterTypeFloat
{
public:
    // a and b default so that the curve meets minimum at 0 and maximum at 1.
    vxParameterTypeLfoRate(const char* format, const char* unit, float minimum, float maximum);
    vxParameterTypeLfoRate(const char* format, const char* unit, float minimum, float maximum, float a, float b);
    void valueToString(char* buffer, float x) const override;
    float valueToNormalized(const char* text, float current) const override;
    float normalizedToValue(float x) const override;

private:
    float a;
    float b;
};

class vxParameterTypeLin_dB : public vxParameterTypedB
{
public:
    using vxParameterTypedB::vxParameterTypedB;
    float normalizedToValue(float x) const override;
    float dbToNormalized(float db) const override;
};

class vxParameterTypeModSourceMix : public vxParameterTypeFloat
{
public:
    using vxParameterTypeFloat::vxParameterTypeFloat;
    void valueToString(char* buffer, float x) const override;
    void unitString(char* buffer, float x) const override;
};

// Shows the text of whatever a smart knob is assigned to; the patch host puts
// the assignment's row in at run time. Without one it shows a plain value.
class vxParameterTypeMacroKnobDisplay : public vxParameterTypeFloat
{
public:
    using vxParameterTypeFloat::vxParameterTypeFloat;
};

namespace ModMatrixRow {
class vxParameterTypeExpInf : public vxParameterTypeExp
{
public:
    using vxParameterTypeExp::vxParameterTypeExp;
    void valueToString(char* buffer, float x) const override;
    void unitString(char* buffer, float x) const override;
};
} // namespace ModMatrixRow

// Oscillator wave blend: first shape (named by format), Saw, Square, pulse.
class vxParameterTypeVacuumWave : public vxParameterTypeFloat
{
public:
    using vxParameterTypeFloat::vxParameterTypeFloat;
    void valueToString(char* buffer, float x) const override;
};

class vxParameterTypeWarpedExp : public vxParameterTypeExp
{
public:
    using vxParameterTypeExp::vxParameterTypeExp;
    float normalizedToValue(float x) const override;
    float valueToNormalized(const char* text, float current) const override;
};

class vxParameterTypeDelayTime : public vxParameterTypeSquared
{
public:
    using vxParameterTypeSquared::vxParameterTypeSquared;
    void valueToString(char* buffer, float x) const override;
    void unitString(char* buffer, float x) const override;

protected:
    void writeMilliseconds(char* buffer, float ms) const;
};

class ParameterInfoDelayTime : public vxParameterTypeDelayTime
{
public:
    using vxParameterTypeDelayTime::vxParameterTypeDelayTime;
    void valueToString(char* buffer, float x) const override;
};

class vxParameterTypeDelay : public vxParameterTypeFloat
{
public:
    vxParameterTypeDelay(const char* format, const char* unit, float minimum, float maximum, bool tempoSynced = false,
                         bool squared = false);
    void valueToString(char* buffer, float x) const override;
    void unitString(char* buffer, float x) const override;
    float valueToNormalized(const char* text, float current) const override;
    float normalizedToValue(float x) const override;

private:
    uint8_t tempoSynced;
    uint8_t squaredTaper;
};

class vxParameterTypeDelayRatio : public vxParameterTypeFloat
{
public:
    using vxParameterTypeFloat::vxParameterTypeFloat;
    void valueToString(char* buffer, float x) const override;
};

class vxParameterTypeRatioDyn3 : public vxParameterTypeFloat
{
public:
    using vxParameterTypeFloat::vxParameterTypeFloat;
    void valueToString(char* buffer, float x) const override;
    float valueToNormalized(const char* text, float current) const override;
};

class vxParameterTypeCompressorRatio : public vxParameterTypeRatioDyn3
{
public:
    using vxParameterTypeRatioDyn3::vxParameterTypeRatioDyn3;
    void valueToString(char* buffer, float x) const override;
};

class vxParameterTypeLoHiBal : public vxParameterTypeFloat
{
public:
    using vxParameterTypeFloat::vxParameterTypeFloat;
    void valueToString(char* buffer, float x) const override;
};

class vxParameterTypeW2RevT : public vxParameterTypeFloat
{
public:
    using vxParameterTypeFloat::vxParameterTypeFloat;
    void valueToString(char* buffer, float x) const override;
    float valueToNormalized(const char* text, float current) const override;
};

class vxParameterTypeW5RevT : public vxParameterTypeW2RevT
{
public:
    using vxParameterTypeW2RevT::vxParameterTypeW2RevT;
};

class vxParameterTypeVowel : public vxParameterTypeFloat
{
public:
    using vxParameterTypeFloat::vxParameterTypeFloat;
    void valueToString(char* buffer, float x) const override;
};

class vxParameterTypeQ : public vxParameterTypeFloat
{
public:
    using vxParameterTypeFloat::vxParameterTypeFloat;
    void valueToString(char* buffer, float x) const override;
    float valueToNormalized(const char* text, float current) const override;
};

class vxParameterTypeFbkDel : public vxParameterTypeExp
{
public:
    using vxParameterTypeExp::vxParameterTypeExp;
    void valueToString(char* buffer, float x) const override;
};

class vxParameterTypeWidthAllpass : public vxParameterTypeExp
{
public:
    using vxParameterTypeExp::vxParameterTypeExp;
    void valueToString(char* buffer, float x) const override;
    void unitString(char* buffer, float x) const override;
};
