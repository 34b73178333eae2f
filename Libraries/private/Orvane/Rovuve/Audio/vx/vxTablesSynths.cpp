// Parameter tables of the synthesizer instrument family. Transcribed row by row; do not
// reorder rows: index and position are the same thing to patches.
#include "Rovuve/Audio/vx/vxModuleParameterTypes.h"
#include "Rovuve/Audio/vx/vxParameterTables.h"

namespace {
// Type objects of this family, built before main, shared by its rows. Each is
// named vx<family>_<module>_<parameter> after the first row that uses it, so a
// reader sees which module it describes; later rows of the family may share it.
vxParameterTypeBiPercent vxSyn_AnaloguePoly_EASYCOMPLEXITY{"%+.0f"};
vxParameterTypeInt vxSyn_AnaloguePoly_Polyphony{1, 8, "voices", "%d", 1};
vxParameterTypeOnOff vxSyn_AnaloguePoly_Doubling{};
vxParameterTypeSquared vxSyn_AnaloguePoly_DoublingDetune{"%.2f", "Semi", 0.0f, 1.0f};
vxParameterTypeExp vxSyn_AnaloguePoly_GlideTime{"s", nullptr, 0.00999999978f, 2.0f};
vxParameterTypeString vxSyn_AnaloguePoly_Osc1Range{"Wide|32'|16'|8'|4'|2'"};
vxParameterTypeBiSquared vxSyn_AnaloguePoly_Osc1Fine{"%.3f", nullptr, -12.0f, 12.0f};
vxParameterTypeVacuumWave vxSyn_AnaloguePoly_Osc1Shape{"Tri", nullptr, 0.0f, 300.0f};
vxParameterTypeString vxSyn_AnaloguePoly_Osc1Quad{"Single|Quad"};
vxParameterTypePercent vxSyn_AnaloguePoly_Osc1QuadDetune{};
vxParameterTypeString vxSyn_AnaloguePoly_Osc2Range{"Lo|32'|16'|8'|4'|2'"};
vxParameterTypeVacuumWave vxSyn_AnaloguePoly_Osc2Shape{"Noise", nullptr, 0.0f, 300.0f};
vxParameterTypeInt vxSyn_AnaloguePoly_Osc2Phase{0, 360, "deg", "%d", 12};
vxParameterTypeFloat vxSyn_AnaloguePoly_LpfSlope{"%.0f", "dB/oct", 0.0f, 24.0f};
vxParameterTypeWarpedExp vxSyn_AnaloguePoly_Env1Att{"s", nullptr, 0.00100000005f, 100.0f};
vxParameterTypeString vxSyn_AnaloguePoly_Env3Dest{"Off|Pitch|Osc 2 Pitch|LFO 1 Rate|LFO 2 Rate|Osc1 Quad Det.|Osc 1 Shape|Osc 2 Shape|Osc 1 Vol|Osc 2 Vol|Ring Vol"};
vxParameterTypeString vxSyn_AnaloguePoly_LFO1Dest{"Off|Pitch|Filter|Level|Pan"};
vxParameterTypeString vxSyn_AnaloguePoly_Mod1Source{"Env 1|Env 2|Osc 1|Osc 2"};
vxParameterTypeString vxSyn_AnaloguePoly_Mod1Dest{"Pitch|Osc 1 Shape|Osc 2 Shape|Osc 1 Pitch|Osc 2 Pitch|LPF|Quad Detune"};
vxParameterTypeSquared vxSyn_AnaloguePoly_ModLfoRate{"%.2f", "Hz", 0.00999999978f, 20.0f};
vxParameterTypeString vxSyn_AnaloguePoly_ModLfoMode{"Free|Sync|Drift"};
vxParameterTypedB vxSyn_AnaloguePoly_AmpLevel{-100.0f, 12.0f};
vxParameterTypeInt vxSyn_AudioInputSynth_Pitch{-24, 24, nullptr, "%+d", 12};
vxParameterTypeFloat vxSyn_AudioInputSynth_Fine{"%+.0f", "cents", -100.0f, 100.0f};
vxParameterTypeString vxSyn_AudioInputSynth_Input{"Stereo|Left|Right|Noise"};
vxParameterTypeString vxSyn_AudioInputSynth_Mode{"Gate|Ring|Reso"};
Q7EnvelopeTime vxSyn_AudioInputSynth_Attack{100.0f};
vxParameterTypeSquared vxSyn_AudioInputSynth_Hold{"%.1f", "ms", 0.0f, 500.0f};
Q7EnvelopeTime vxSyn_AudioInputSynth_Decay{30.0f};
vxParameterPUMix vxSyn_ElectricPianoModel_PickupType{};
vxParameterTypeFloat vxSyn_ElectricPianoModel_PickupHeight{"%.1f", "mm", 0.0f, 5.0f};
vxParameterTypeFloat vxSyn_ElectricPianoModel_PickupDistance{"%.1f", "mm", 0.100000001f, 10.0f};
vxParameterTypeSec vxSyn_ElectricPianoModel_Decay{0.100000001f, 20.0f};
vxParameterAttack vxSyn_ElectricPianoModel_Attack{};
vxParameterTypeSec vxSyn_ElectricPianoModel_AttackMode{0.00300000003f, 0.0500000007f};
vxParameterTypeSec vxSyn_ElectricPianoModel_Release{0.100000001f, 5.0f};
vxParameterTypedB vxSyn_ElectricPianoModel_BellMix{-100.0f, 6.0f};
vxParameterTypeSec vxSyn_ElectricPianoModel_BellDecay{0.100000001f, 7.0f};
vxParameterTypeInt vxSyn_ElectricPianoModel_BellTune{0, 60, "semi", "%d", 12};
vxParameterTypeSec vxSyn_ElectricPianoModel_NoiseDecay{0.100000001f, 3.0f};
vxParameterTypeExp vxSyn_ElectricPianoModel_NoiseFreq{"Hz", nullptr, 200.0f, 16000.0f};
vxParameterTypeInt vxSyn_ElectricPianoModel_NoiseAttack{1, 50, "ms", "%d", 10};
vxParameterTypeExp vxSyn_ElectricPianoModel_TremoloRate{"Hz", "%.2f", 0.25f, 13.0f};
vxParameterTypeString vxSyn_ElectricPianoModel_TremoloMode{"Trem|Pan"};
vxParameterTypeInt vxSyn_ElectricPianoModel_Polyphony{1, 48, "Voices", "%d", 10};
vxParameterTypeInt vxSyn_FMSynth_M1Ratio{0, 32, nullptr, "%d", 10};
vxParameterTypedB vxSyn_Harmonizer_Thru{-100.0f, 0.0f};
vxParameterTypeString vxSyn_Harmonizer_Mode{"Relative|Absolute"};
vxParameterTypeFloat vxSyn_Harmonizer_Formant{"%+.2f", nullptr, -12.0f, 12.0f};
vxParameterTypeString vxSyn_Preview_Play{"Stop|Play"};
vxParameterTypeInt vxSyn_Preview_Pitch{-12, 12, "Semi", "%+d", 12};
vxParameterTypeInt vxSyn_Preview_Out{1, 32, nullptr, "%d", 10};
vxParameterTypeNote vxSyn_Sampler_KeyLow{0, 127};
vxParameterTypeInt vxSyn_Sampler_KeyLowFade{0, 127, nullptr, "%d", 10};
vxParameterTypeInt vxSyn_Sampler_VelLow{1, 127, nullptr, "%d", 10};
vxParameterTypeString vxSyn_Sampler_Mono{"Off|On"};
vxParameterTypeString vxSyn_Sampler_MonoMode{"Last|First|Lowest|Highest"};
vxParameterTypeString vxSyn_Sampler_KeyPoly{"Any|1|2|3|4"};
vxParameterTypeOff123 vxSyn_Sampler_MaxPoly{256, "Any"};
vxParameterTypeString vxSyn_Sampler_Priority{"Low|Normal|High"};
vxParameterTypeOff123 vxSyn_Sampler_UnisonVoices{8, "Off"};
vxParameterTypeSquared vxSyn_Sampler_UnisonDetune{"%.1f", "cents", 0.0f, 100.0f};
vxParameterTypeInt vxSyn_Sampler_Octave{-4, 4, "oct", "%+d", 1};
vxParameterTypeInt vxSyn_Sampler_Semitones{-12, 12, "semi", "%+d", 12};
vxParameterTypeBiSquared vxSyn_Sampler_Cents{"%+.1f", "cents", -100.0f, 100.0f};
vxParameterTypeFloat vxSyn_Sampler_PitchKeytrack{"%.2f", "%", -100.0f, 300.0f};
vxParameterTypeString vxSyn_Sampler_GlideMode{"Off|Legato|On"};
vxParameterTypeString vxSyn_Sampler_FilterMode{"OFF|LP24|LP18|LP12|LP6|BP24|BP12|HP24|HP12|EQ"};
vxParameterTypeExp vxSyn_Sampler_Cutoff{"Hz", nullptr, 20.0f, 40000.0f};
vxParameterTypeFloat vxSyn_Sampler_FilterKeytrack{"%.0f", "%", 0.0f, 200.0f};
vxParameterTypeFloat vxSyn_Sampler_FilterVelSens{"%+.0f", "%", -100.0f, 100.0f};
vxParameterTypeSquared vxSyn_Sampler_FiltVelSens{"%.1f", "dB", 0.0f, 96.0f};
vxParameterTypeString vxSyn_Sampler_FiltVelCurve{"Inverse|Linear|Normal|Squared|Cubed|dB"};
vxParameterTypePan vxSyn_Sampler_Pan{100.0f};
vxParameterTypeExp vxSyn_Sampler_Overlap{"s", nullptr, 0.00100000005f, 1.0f};
vxParameterTypeString vxSyn_Sampler_Mod3Mode{"Ramp|Step"};
vxParameterTypeLfoRate vxSyn_Sampler_Mod3Rate{"%.2f", "Hz", 0.00999999978f, 20.0f};
vxParameterTypeString vxSyn_Sampler_Mod3Trig{"Off|1st|On"};
vxParameterTypeLfoRate vxSyn_Sampler_Mod3Delay{"%.2f", "s", 0.0f, 10.0f};
vxParameterTypeString vxSyn_Sampler_ModSource1{"-|LFO 1|LFO 2|LFO 3|LFO 4|Filt Env|Amp Env|Pitch Bend|Aftertouch|Poly Press|Mod Wheel|Breath Ctl|Wheel 3|Foot Ctl|Sustain|Soft Pedal|Knob 1|Knob 2|Knob 3|Knob 4|Knob 5|Knob 6|Bus A|Bus B|Gate|Legato|Vel|Off Vel|Key|Pitch|Constant|Alternate|Random"};
vxParameterTypeString vxSyn_Sampler_ModModifier1{"-|LFO 1|LFO 2|LFO 3|LFO 4|Filt Env|Amp Env|Pitch Bend|Aftertouch|Poly Press|Mod Wheel|Breath Ctl|Wheel 3|Foot Ctl|Sustain|Soft Pedal|Knob 1|Knob 2|Knob 3|Knob 4|Knob 5|Knob 6|Bus A|Bus B|Gate|Legato|Vel|Off Vel|Key|Pitch|Constant|Alternate|Random|Switch|Offset|Scale|Clip +|Clip -|Drive|Wrap|X-Fade|Curve|Exp|Quantize|S&H|Drift|Fade In|Fade Out|Lag|Smooth|Peak Hold"};
vxParameterTypeString vxSyn_Sampler_ModDest1{"-|Delay|Pitch|Cutoff|Reso|Amp|Pan|Filt Attack|Filt Hold|Filt Decay|Filt Release|Amp Attack|Amp Hold|Amp Decay|Amp Release|LFO 3 Rate|LFO 4 Rate|Bus A|Bus B"};
vxParameterTypeInt vxSyn_TonewheelOrgan_Drawbar1{0, 8, nullptr, "%d", 1};
vxParameterTypeExp vxSyn_VintageBassline_Cutoff{"Hz", nullptr, 20.0f, 20000.0f};
vxParameterTypeString vxSyn_VintageBassline_DriveType{"Full|Bright"};
vxParameterTypeString vxSyn_VocalCords_Mono{"Poly|Mono"};
vxParameterTypeInt vxSyn_VocalCords_Octave{-2, 2, nullptr, "%+d", 1};
vxParameterTypeExp vxSyn_VocalCords_VibRate{"Hz", nullptr, 2.75f, 11.0f};
vxParameterTypeFloat vxSyn_VocalSynth_Formant{"%.2f", nullptr, -12.0f, 12.0f};

const vxParameterInfo vxSyn_AnaloguePolyRows[] = {
    {0, "EASY_COMPLEXITY", 0, 0.5f, "Complexity", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {1, "EASY_TONE", 0, 0.5f, "Tone", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {2, "EASY_PUNCH", 0, 0.5f, "Punch", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {3, "EASY_LENGTH", 0, 0.5f, "Length", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {4, "EASY_FAT", 0, 0.5f, "Fatness", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {5, "EASY_CONTOUR", 0, 0.5f, "Contour", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {6, "EASY_MOD", 0, 0.5f, "Modulation", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {7, "EASY_EMPH", 0, 0.5f, "Emphasis", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {8, "Polyphony", 0, 1.0f, nullptr, &vxSyn_AnaloguePoly_Polyphony, "", 3},
    {9, "Doubling", 0, 1.0f, nullptr, &vxSyn_AnaloguePoly_Doubling, "", 3},
    {10, "DoublingDetune", 0, 0.400000006f, "Doubling Detune", &vxSyn_AnaloguePoly_DoublingDetune, "", 0},
    {11, "GlideTime", 0, 0.100150332f, "Glide Time", &vxSyn_AnaloguePoly_GlideTime, "", 0},
    {12, "Osc1Range", 0, 0.600000024f, "Osc 1 Range", &vxSyn_AnaloguePoly_Osc1Range, "", 2},
    {13, "Osc1Fine", 0, 0.5f, "Osc 1 Fine", &vxSyn_AnaloguePoly_Osc1Fine, "", 0},
    {14, "Osc1Shape", 0, 0.333999991f, "Osc 1 Shape", &vxSyn_AnaloguePoly_Osc1Shape, "", 0},
    {15, "Osc1EnvShape", 0, 0.5f, "Osc 1 Env Shape", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {16, "Osc1Quad", 0, 0.0f, "Osc 1 Quad", &vxSyn_AnaloguePoly_Osc1Quad, "", 3},
    {17, "Osc1QuadDetune", 0, 0.25f, "Osc 1 Quad Detune", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {18, "Osc2Range", 0, 0.600000024f, "Osc 2 Range", &vxSyn_AnaloguePoly_Osc2Range, "", 2},
    {19, "Osc2Fine", 0, 0.5f, "Osc 2 Fine", &vxSyn_AnaloguePoly_Osc1Fine, "", 0},
    {20, "Osc2Shape", 0, 0.333999991f, "Osc 2 Shape", &vxSyn_AnaloguePoly_Osc2Shape, "", 0},
    {21, "Osc2EnvShape", 0, 0.5f, "Osc 2 Env Shape", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {22, "Osc2Quad", 0, 0.0f, "Osc 2 Quad", &vxSyn_AnaloguePoly_Osc1Quad, "", 3},
    {23, "Osc2QuadDetune", 0, 0.119999997f, "Osc 2 Quad Detune", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {24, "Osc2Sync", 0, 0.0f, "Osc 2 Sync", &vxSyn_AnaloguePoly_Doubling, "", 3},
    {25, "Osc2Phase", 0, 0.0f, "Osc 2 Phase", &vxSyn_AnaloguePoly_Osc2Phase, "", 0},
    {26, "MixOsc1", 0, 1.0f, "Osc 1 Mix", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {27, "MixOsc2", 0, 1.0f, "Osc 2 Mix", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {28, "MixRing", 0, 0.0f, "Ring Mod Mix", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {29, "MixDrive", 0, 0.0f, "Mixer Drive", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {30, "LpfCutoff", 0, 1.0f, "LPF Cutoff", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {31, "LpfReso", 0, 0.0f, "LPF Reso", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {32, "LpfSlope", 0, 1.0f, "LPF Slope", &vxSyn_AnaloguePoly_LpfSlope, "", 0},
    {33, "LpfDrive", 0, 0.0f, "LPF Saturation", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {34, "LpfEnv", 0, 0.5f, "LPF Env", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {35, "LpfKey", 0, 1.0f, "LPF Keytrack", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {36, "Env1Att", 0, 0.0f, "Env 1 Attack", &vxSyn_AnaloguePoly_Env1Att, "", 0},
    {37, "Env1Dec", 0, 0.5f, "Env 1 Decay", &vxSyn_AnaloguePoly_Env1Att, "", 0},
    {38, "Env1Sus", 0, 0.0f, "Env 1 Sustain", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {39, "Env1Rel", 0, 0.25f, "Env 1 Release", &vxSyn_AnaloguePoly_Env1Att, "", 0},
    {40, "Env2Att", 0, 0.0f, "Env 2 Attack", &vxSyn_AnaloguePoly_Env1Att, "", 0},
    {41, "Env2Dec", 0, 0.5f, "Env 2 Decay", &vxSyn_AnaloguePoly_Env1Att, "", 0},
    {42, "Env2Sus", 0, 1.0f, "Env 2 Sustain", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {43, "Env2Rel", 0, 0.0f, "Env 2 Release", &vxSyn_AnaloguePoly_Env1Att, "", 0},
    {44, "Env3StartLevel", 0, 0.5f, "Env 3 Start Level", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {45, "Env3AttackTime", 0, 0.0f, "Env 3 Start Time", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {46, "Env3Slope1", 0, 0.5f, "Env 3 Slope 1", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {47, "Env3Slope2", 0, 0.5f, "Env 3 Slope 2", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {48, "Env3Dest", 0, 0.0f, "Env 3 Destination", &vxSyn_AnaloguePoly_Env3Dest, "", 2},
    {49, "LFO1Dest", 0, 0.25f, "LFO 1 Dest", &vxSyn_AnaloguePoly_LFO1Dest, "", 2},
    {50, "LFO1Depth", 0, 0.0f, "LFO 1 Depth", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {51, "Mod1Source", 0, 0.0f, "Mod 1 Source", &vxSyn_AnaloguePoly_Mod1Source, "", 2},
    {52, "Mod1Depth", 0, 0.5f, "Mod 1 Depth", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {53, "Mod1Dest", 0, 0.0f, "Mod 1 Dest", &vxSyn_AnaloguePoly_Mod1Dest, "", 2},
    {54, "Mod2Depth", 0, 0.0f, "LFO 2 Depth", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {55, "Mod2Dest", 0, 1.0f, "LFO 2 Dest", &vxSyn_AnaloguePoly_Mod1Dest, "", 2},
    {56, "LFO1DepthFade", 0, 0.5f, "LFO 1 Depth Fade", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {57, "LFO2DepthFade", 0, 0.5f, "LFO 2 Depth Fade", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {58, "ModLfoRate", 0, 0.524058521f, "LFO 1 Rate", &vxSyn_AnaloguePoly_ModLfoRate, "", 0},
    {59, "ModLfoMode", 0, 0.0f, "LFO 1 Mode", &vxSyn_AnaloguePoly_ModLfoMode, "", 0},
    {60, "ModLfo2Rate", 0, 0.524058521f, "LFO  2 Rate", &vxSyn_AnaloguePoly_ModLfoRate, "", 0},
    {61, "ModLfo2Mode", 0, 0.0f, "LFO 2 Mode", &vxSyn_AnaloguePoly_ModLfoMode, "", 0},
    {62, "AmpShape", 0, 0.0f, "Amp Shape", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {63, "AmpLevel", 0, 0.501187205f, "Amp Level", &vxSyn_AnaloguePoly_AmpLevel, "", 0},
    {64, "Width", 0, 0.699999988f, "Stereo Width", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {65, "Velo2Amp", 0, 0.0f, "Velo 2 Amp", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {66, "Velo2Hpf", 0, 0.0f, "Velo 2 HPF", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {67, "Velo2Lpf", 0, 0.0f, "Velo 2 LPF", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 3},
};
const vxParameterInfo vxSyn_AudioInputSynthRows[] = {
    {0, "Pitch", 0, 0.5f, nullptr, &vxSyn_AudioInputSynth_Pitch, "", 0},
    {1, "Fine", 0, 0.5f, "Fine Tune", &vxSyn_AudioInputSynth_Fine, "", 0},
    {2, "Polyphony", 0, 0.428571433f, nullptr, &vxSyn_AnaloguePoly_Polyphony, "", 0},
    {3, "Input", 0, 0.0f, nullptr, &vxSyn_AudioInputSynth_Input, "", 2},
    {4, "Mode", 0, 0.0f, nullptr, &vxSyn_AudioInputSynth_Mode, "", 0},
    {5, "Thru", 0, 0.501187205f, nullptr, &vxSyn_AnaloguePoly_AmpLevel, "", 0},
    {6, "Attack", 0, 0.0f, nullptr, &vxSyn_AudioInputSynth_Attack, "", 0},
    {7, "Hold", 0, 0.100000001f, nullptr, &vxSyn_AudioInputSynth_Hold, "", 0},
    {8, "Decay", 0, 0.5f, nullptr, &vxSyn_AudioInputSynth_Decay, "", 0},
    {9, "Sustain", 0, 1.0f, nullptr, &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {10, "Release", 0, 0.099999994f, nullptr, &vxSyn_AudioInputSynth_Decay, "", 0},
    {11, "Level", 0, 0.501187205f, nullptr, &vxSyn_AnaloguePoly_AmpLevel, "", 0},
    {12, "VelSens", 0, 0.5f, "Vel Sens", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
};
const vxParameterInfo vxSyn_ElectricPianoModelRows[] = {
    {0, "PickupOn", 0, 1.0f, "Pickup On", &vxSyn_AnaloguePoly_Doubling, "", 0},
    {1, "PickupType", 0, 0.0f, "Pickup Type", &vxSyn_ElectricPianoModel_PickupType, "Electromagnetic / electrostatic mix", 0},
    {2, "PickupHeight", 0, 1.0f, "Pickup Height", &vxSyn_ElectricPianoModel_PickupHeight, "Even/odd harmonics", 0},
    {3, "PickupDistance", 0, 0.50505048f, "Pickup Distance", &vxSyn_ElectricPianoModel_PickupDistance, "Brightness", 0},
    {4, "PickupKeytrack", 0, 0.5f, "Pickup Keytrack", &vxSyn_AnaloguePoly_Osc1QuadDetune, "Brightness across keyboard", 0},
    {5, "VeloToLevel", 0, 0.300000012f, "Velocity To Level", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {6, "VeloToCharacter", 0, 1.0f, "Velocity To Character", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {7, "Decay", 0, 0.499436826f, nullptr, &vxSyn_ElectricPianoModel_Decay, "Decay time", 0},
    {8, "DecayKeytrack", 0, 0.5f, "Decay Keytrack", &vxSyn_AnaloguePoly_Osc1QuadDetune, "Decay time across keyboard", 0},
    {9, "Attack", 0, 0.5f, nullptr, &vxSyn_ElectricPianoModel_Attack, "Soft/Hard attack", 0},
    {10, "AttackMode", 0, 0.102253847f, "Peak Length", &vxSyn_ElectricPianoModel_AttackMode, "Peak Length", 0},
    {11, "AttackVelo", 0, 0.0f, "Velocity To Attack", &vxSyn_AnaloguePoly_Osc1QuadDetune, "Velocity to attacke", 0},
    {12, "Release", 0, 0.100214668f, nullptr, &vxSyn_ElectricPianoModel_Release, "Length of release", 0},
    {13, "BellOn", 0, 1.0f, "Bell On", &vxSyn_AnaloguePoly_Doubling, "", 0},
    {14, "BellMix", 0, 0.0f, "Bell Mix", &vxSyn_ElectricPianoModel_BellMix, "", 0},
    {15, "BellPUMix", 0, 0.0f, "Bell Dry/Pickup", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {16, "BellKeytrack", 0, 0.5f, "Bell Keytracking", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {17, "BellDecay", 0, 0.200106367f, "Bell Decay", &vxSyn_ElectricPianoModel_BellDecay, "", 0},
    {18, "BellTune", 0, 0.5f, "Bell Tuning", &vxSyn_ElectricPianoModel_BellTune, "", 0},
    {19, "BellKey2Tune", 0, 1.0f, "Bell Tune Keytracking", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {20, "NoiseOn", 0, 1.0f, "Noise On", &vxSyn_AnaloguePoly_Doubling, "", 0},
    {21, "NoiseMix", 0, 0.0f, "Noise Mix", &vxSyn_ElectricPianoModel_BellMix, "", 0},
    {22, "NoiseDecay", 0, 0.500148892f, "Noise Decay", &vxSyn_ElectricPianoModel_NoiseDecay, "", 0},
    {23, "NoiseFreq", 0, 0.799985409f, "Noise Frequency", &vxSyn_ElectricPianoModel_NoiseFreq, "", 0},
    {24, "NoiseRand", 0, 0.0f, "Noise Random", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {25, "NoiseFreqKeytrack", 0, 0.5f, "Noise Frequency Keytrack", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {26, "NoiseAttack", 0, 1.0f, "Noise Attack", &vxSyn_ElectricPianoModel_NoiseAttack, "", 0},
    {27, "TremoloOn", 0, 1.0f, "Tremolo On", &vxSyn_AnaloguePoly_Doubling, "", 0},
    {28, "TremoloDepth", 0, 0.0f, "Tremolo Depth", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {29, "TremoloSync", 0, 1.0f, "Tremolo Sync", &vxSyn_AnaloguePoly_Doubling, "", 0},
    {30, "TremoloRate", 0, 0.779984772f, "Tremolo Rate", &vxSyn_ElectricPianoModel_TremoloRate, "", 0},
    {31, "TremoloMode", 0, 1.0f, "Tremolo Mode", &vxSyn_ElectricPianoModel_TremoloMode, "", 0},
    {32, "Polyphony", 0, 0.255319148f, nullptr, &vxSyn_ElectricPianoModel_Polyphony, "", 3},
};
const vxParameterInfo vxSyn_FMSynthRows[] = {
    {0, "M1Ratio", 0, 0.0625f, "Mod1 Ratio", &vxSyn_FMSynth_M1Ratio, "Modulator 1 coarse tune", 0},
    {1, "M1Fine", 0, 0.0f, "Mod1 Fine", &vxSyn_AnaloguePoly_Osc1QuadDetune, "Modulator 1 fine tune", 0},
    {2, "M1Depth", 0, 0.200000003f, "Mod1 Depth", &vxSyn_AnaloguePoly_Osc1QuadDetune, "Modulator 1 level", 0},
    {3, "M1VelSens", 0, 0.5f, "Mod1 Vel Sens", &vxSyn_AnaloguePoly_Osc1QuadDetune, "Modulator 1 velocity to level", 0},
    {4, "M2Ratio", 0, 0.5f, "Mod2 Ratio", &vxSyn_FMSynth_M1Ratio, "Modulator 2 coarse tune", 0},
    {5, "M2Fine", 0, 0.0f, "Mod2 Fine", &vxSyn_AnaloguePoly_Osc1QuadDetune, "Modulator 2 fine tune", 0},
    {6, "M2Depth", 0, 0.5f, "Mod2 Depth", &vxSyn_AnaloguePoly_Osc1QuadDetune, "Modulator 2 level", 0},
    {7, "M2VelSens", 0, 0.5f, "Mod2 Vel Sens", &vxSyn_AnaloguePoly_Osc1QuadDetune, "Modulator 2 velocity to level", 0},
};
const vxParameterInfo vxSyn_HarmonizerRows[] = {
    {0, "Thru", 0, 0.0f, nullptr, &vxSyn_Harmonizer_Thru, "", 0},
    {1, "Mode", 0, 0.0f, nullptr, &vxSyn_Harmonizer_Mode, "", 0},
    {2, "Poly", 0, 0.0f, "Polyphonic", &vxSyn_AnaloguePoly_Doubling, "", 0},
    {3, "Formant", 0, 0.5f, nullptr, &vxSyn_Harmonizer_Formant, "", 0},
    {4, "KeyFormant", 0, 1.0f, "Key>Formant", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {5, "Test", 0, 0.0f, nullptr, &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
};
const vxParameterInfo vxSyn_MIDITrackerRows[] = {
    {0, "Dummy", 0, 0.501187205f, nullptr, &vxSyn_AnaloguePoly_AmpLevel, "", 0},
};
const vxParameterInfo vxSyn_PhysicalModelRows[] = {
    {0, "Formant", 0, 0.5f, nullptr, &vxSyn_AnaloguePoly_Osc1QuadDetune, "e.g. Body size", 0},
    {1, "Damping", 0, 0.949999988f, nullptr, &vxSyn_AnaloguePoly_Osc1QuadDetune, "e.g. String thickness", 0},
    {2, "Inharmonic", 0, 0.0f, nullptr, &vxSyn_AnaloguePoly_Osc1QuadDetune, "Harmonic stretch amount", 0},
    {3, "Content", kVxKindText, 0.0f, nullptr, nullptr, "", 0},
};
const vxParameterInfo vxSyn_PreviewRows[] = {
    {0, "Play", 0, 0.0f, nullptr, &vxSyn_Preview_Play, "", 0},
    {1, "Pitch", 0, 0.5f, nullptr, &vxSyn_Preview_Pitch, "", 0},
    {2, "Level", 0, 0.501187205f, nullptr, &vxSyn_AnaloguePoly_AmpLevel, "", 0},
    {3, "Sync", 0, 1.0f, nullptr, &vxSyn_AnaloguePoly_Doubling, "", 0},
    {4, "Duck", 0, 0.0f, nullptr, &vxSyn_AnaloguePoly_Doubling, "", 0},
    {5, "Out", 0, 0.0f, "Output", &vxSyn_Preview_Out, "", 0},
    {6, "Content", kVxKindText, 0.0f, nullptr, nullptr, "", 0},
};
// The sampler and the analogue synthesizer share their first rows; only the
// last row differs.
#define VX_SYN_SAMPLER_SHARED_ROWS \
    {0, "Detune", 0, 0.5f, nullptr, &vxSyn_AnaloguePoly_Osc1QuadDetune, "Oscillator detune", 0}, \
    {1, "Shape", 0, 0.0f, nullptr, &vxSyn_AnaloguePoly_Osc1QuadDetune, "Saw to Square wave", 0}, \
    {2, "Sub", 0, 0.0f, nullptr, &vxSyn_AnaloguePoly_Osc1QuadDetune, "Sub-oscillator mix", 0}, \
    {3, "MidiMute", 0, 0.0f, "MIDI Mute", &vxSyn_AnaloguePoly_Doubling, "Part receives MIDI events", 0}, \
    {4, "KeyLow", 0, 0.0f, "Key Range Low", &vxSyn_Sampler_KeyLow, "", 0}, \
    {5, "KeyLowFade", 0, 0.0f, "Key Fade Low", &vxSyn_Sampler_KeyLowFade, "", 0}, \
    {6, "KeyHigh", 0, 1.0f, "Key Range High", &vxSyn_Sampler_KeyLow, "", 0}, \
    {7, "KeyHighFade", 0, 0.0f, "Key Fade High", &vxSyn_Sampler_KeyLowFade, "", 0}, \
    {8, "VelLow", 0, 0.0f, "Vel Range Low", &vxSyn_Sampler_VelLow, "", 0}, \
    {9, "VelLowFade", 0, 0.0f, "Vel Fade Low", &vxSyn_Sampler_KeyLowFade, "", 0}, \
    {10, "VelHigh", 0, 1.0f, "Vel Range High", &vxSyn_Sampler_VelLow, "", 0}, \
    {11, "VelHighFade", 0, 0.0f, "Vel Fade High", &vxSyn_Sampler_KeyLowFade, "", 0}, \
    {12, "Mono", 0, 0.0f, nullptr, &vxSyn_Sampler_Mono, "", 0}, \
    {13, "MonoMode", 0, 0.0f, "Mono Mode", &vxSyn_Sampler_MonoMode, "", 0}, \
    {14, "Legato", 0, 0.0f, nullptr, &vxSyn_Sampler_Mono, "Don't retrigger voice when playing mono legato", 0}, \
    {15, "KeyPoly", 0, 0.0f, "Key Poly", &vxSyn_Sampler_KeyPoly, "Limit simultaneous voices per key", 0}, \
    {16, "MaxPoly", 0, 0.0f, "Max Poly", &vxSyn_Sampler_MaxPoly, "Limit total voices used by part", 0}, \
    {17, "Priority", 0, 0.5f, nullptr, &vxSyn_Sampler_Priority, "Low priority voices are stolen first", 0}, \
    {18, "UnisonVoices", 0, 0.0f, "Unison Voices", &vxSyn_Sampler_UnisonVoices, "", 0}, \
    {19, "UnisonDetune", 0, 0.5f, "Unison Detune", &vxSyn_Sampler_UnisonDetune, "", 0}, \
    {20, "UnisonPan", 0, 0.5f, "Unison Pan", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0}, \
    {21, "DelaySync", 0, 0.0f, "Delay Sync", &vxSyn_AnaloguePoly_Doubling, "Sync note-on delay time to tempo", 0}, \
    {22, "Delay", 0, 0.0f, nullptr, &vxSyn_AudioInputSynth_Attack, "Delay before voice starts playing", 0}, \
    {23, "Octave", 0, 0.5f, nullptr, &vxSyn_Sampler_Octave, "", 0}, \
    {24, "Semitones", 0, 0.5f, nullptr, &vxSyn_Sampler_Semitones, "", 0}, \
    {25, "Cents", 0, 0.5f, "Fine Tune", &vxSyn_Sampler_Cents, "", 0}, \
    {26, "PitchKeytrack", 0, 0.5f, "Keytrack", &vxSyn_Sampler_PitchKeytrack, "", 0}, \
    {27, "PitchBend", 0, 1.0f, "Pitch Bend", &vxSyn_AnaloguePoly_Doubling, "Receive pitch bend (range specified in patch)", 0}, \
    {28, "GlideMode", 0, 0.0f, "Glide Mode", &vxSyn_Sampler_GlideMode, "", 0}, \
    {29, "GlideTime", 0, 0.25f, "Glide Time", &vxSyn_AudioInputSynth_Attack, "", 0}, \
    {30, "FilterMode", 0, 0.0f, "Filter Mode", &vxSyn_Sampler_FilterMode, "", 0}, \
    {31, "Cutoff", 0, 1.0f, nullptr, &vxSyn_Sampler_Cutoff, "", 0}, \
    {32, "Resonance", 0, 0.0f, nullptr, &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0}, \
    {33, "FilterKeytrack", 0, 0.5f, "Filter Keytrack", &vxSyn_Sampler_FilterKeytrack, "", 0}, \
    {34, "FilterRootKey", 0, 0.472440958f, "Filter Keytrack Root", &vxSyn_Sampler_KeyLow, "Pivot point for filter keytracking", 0}, \
    {35, "FilterVelSens", 0, 0.5f, "Filter Vel Sens", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {36, "FilterEnvDepth", 0, 0.0f, "Filt Env Depth", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0}, \
    {37, "FilterEnvInvert", 0, 0.0f, "Filt Env Invert", &vxSyn_AnaloguePoly_Doubling, "", 0}, \
    {38, "FiltEnvOn", 0, 1.0f, "Filt Env", &vxSyn_AnaloguePoly_Doubling, "", 0}, \
    {39, "FiltInitLevel", 0, 0.0f, "Filt Env Init Level", &vxSyn_Harmonizer_Thru, "", 0}, \
    {40, "FiltAttack", 0, 0.0f, "Filt Env Attack", &vxSyn_AudioInputSynth_Attack, "", 0}, \
    {41, "FiltAttackVel", 0, 0.5f, "Filt Env Attack Vel", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {42, "FiltAttackCurve", 0, 0.25f, "Filt Env Attack Curve", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {43, "FiltAttackLevel", 0, 1.0f, "Filt Env Attack Level", &vxSyn_Harmonizer_Thru, "", 0}, \
    {44, "FiltHold", 0, 0.0f, "Filt Env Hold", &vxSyn_AudioInputSynth_Attack, "", 0}, \
    {45, "FiltHoldVel", 0, 0.5f, "Filt Env Hold Vel", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {46, "FiltHoldCurve", 0, 0.0f, "Filt Env Hold Curve", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {47, "FiltHoldLevel", 0, 1.0f, "Filt Env Hold Level", &vxSyn_Harmonizer_Thru, "", 0}, \
    {48, "FiltDecay", 0, 0.5f, "Filt Env Decay", &vxSyn_AudioInputSynth_Attack, "", 0}, \
    {49, "FiltDecayVel", 0, 0.5f, "Filt Env Decay Vel", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {50, "FiltDecayCurve", 0, 0.0f, "Filt Env Decay Curve", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {51, "FiltSustain", 0, 0.0f, "Filt Env Sustain Level", &vxSyn_Harmonizer_Thru, "", 0}, \
    {52, "FiltSustainVel", 0, 0.5f, "Filt Env Sustain Vel", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {53, "FiltRelease", 0, 0.25f, "Filt Env Release", &vxSyn_AudioInputSynth_Attack, "", 0}, \
    {54, "FiltReleaseVel", 0, 0.5f, "Filt Env Release Vel", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {55, "FiltReleaseCurve", 0, 0.0f, "Filt Env Release Curve", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {56, "FiltReleaseKey", 0, 0.5f, "Filt Env Release Key", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {57, "FiltEnvKeytrack", 0, 0.5f, "Filt Env Keytrack", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {58, "FiltVelSens", 0, 1.0f, "Filt Env Vel Sens", &vxSyn_Sampler_FiltVelSens, "", 0}, \
    {59, "FiltVelCurve", 0, 0.400000006f, "Filt Env Vel Curve", &vxSyn_Sampler_FiltVelCurve, "", 0}, \
    {60, "FiltSync", 0, 0.0f, "Filt Env Sync", &vxSyn_AnaloguePoly_Doubling, "Sync filter envelope times to tempo", 0}, \
    {61, "Level", 0, 0.501187205f, nullptr, &vxSyn_AnaloguePoly_AmpLevel, "", 0}, \
    {62, "Pan", 0, 0.5f, nullptr, &vxSyn_Sampler_Pan, "", 0}, \
    {63, "AmpInitLevel", 0, 0.0f, "Init Level", &vxSyn_Harmonizer_Thru, "", 0}, \
    {64, "AmpAttack", 0, 0.0f, "Attack", &vxSyn_AudioInputSynth_Attack, "", 0}, \
    {65, "AmpAttackVel", 0, 0.5f, "Attack Vel", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {66, "AmpAttackCurve", 0, 0.25f, "Attack Curve", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {67, "AmpAttackLevel", 0, 1.0f, "Attack Level", &vxSyn_Harmonizer_Thru, "", 0}, \
    {68, "AmpHold", 0, 0.0f, "Hold", &vxSyn_AudioInputSynth_Attack, "", 0}, \
    {69, "AmpHoldVel", 0, 0.5f, "Hold Vel", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {70, "AmpHoldCurve", 0, 0.0f, "Hold Curve", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {71, "AmpHoldLevel", 0, 1.0f, "Hold Level", &vxSyn_Harmonizer_Thru, "", 0}, \
    {72, "AmpDecay", 0, 0.5f, "Decay", &vxSyn_AudioInputSynth_Attack, "", 0}, \
    {73, "AmpDecayVel", 0, 0.5f, "Decay Vel", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {74, "AmpDecayCurve", 0, 0.0f, "Decay Curve", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {75, "AmpSustain", 0, 1.0f, "Sustain Level", &vxSyn_Harmonizer_Thru, "", 0}, \
    {76, "AmpSustainVel", 0, 0.5f, "Sustain Vel", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {77, "AmpRelease", 0, 0.158113867f, "Release", &vxSyn_AudioInputSynth_Attack, "", 0}, \
    {78, "AmpReleaseVel", 0, 0.5f, "Release Vel", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {79, "AmpReleaseCurve", 0, 0.0f, "Release Curve", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {80, "AmpReleaseKey", 0, 0.5f, "Release Key", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {81, "AmpEnvKeytrack", 0, 0.5f, "Amp Env Keytrack", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {82, "AmpVelSens", 0, 0.5f, "Vel Sens", &vxSyn_Sampler_FiltVelSens, "", 0}, \
    {83, "AmpVelCurve", 0, 0.400000006f, "Vel Curve", &vxSyn_Sampler_FiltVelCurve, "", 0}, \
    {84, "AmpSync", 0, 0.0f, "Amp Env Tempo Sync", &vxSyn_AnaloguePoly_Doubling, "Sync amp envelope times to tempo", 0}, \
    {85, "Redamper", 0, 0.0f, "Re-damper", &vxSyn_AnaloguePoly_Doubling, "Sustain pedal makes release use decay time", 0}, \
    {86, "Overlap", 0, 0.0f, "Voice Mute Fadeout", &vxSyn_Sampler_Overlap, "Fade-out time when a voice is stolen or muted", 0}, \
    {87, "OneShot", 0, 0.0f, "One-Shot", &vxSyn_AnaloguePoly_Doubling, "Bypass Amp Env Sustain and Release phases", 0}, \
    {88, "OneShotAbove", 0, 0.0f, "One-Shot Above", &vxSyn_Sampler_KeyLow, "One-shot mode works above specified key", 0}, \
    {89, "Mod3On", 0, 1.0f, "LFO3 On", &vxSyn_AnaloguePoly_Doubling, "", 0}, \
    {90, "Mod3Mode", 0, 0.0f, "LFO3 Mode", &vxSyn_Sampler_Mod3Mode, "", 0}, \
    {91, "Mod3Sync", 0, 0.0f, "LFO3 Sync", &vxSyn_AnaloguePoly_Doubling, "", 0}, \
    {92, "Mod3Rate", 0, 0.5f, "LFO3 Rate", &vxSyn_Sampler_Mod3Rate, "", 0}, \
    {93, "Mod3Trig", 0, 0.0f, "LFO3 Key Trig", &vxSyn_Sampler_Mod3Trig, "", 0}, \
    {94, "Mod3Delay", 0, 0.0f, "LFO3 Delay", &vxSyn_Sampler_Mod3Delay, "", 0}, \
    {95, "Mod3Fade", 0, 0.0f, "LFO3 Fade", &vxSyn_Sampler_Mod3Delay, "", 0}, \
    {96, "Mod3RandomRate", 0, 0.0f, "LFO3 Random Rate", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0}, \
    {97, "Mod3RandomDepth", 0, 0.0f, "LFO3 Random Depth", &vxSyn_Sampler_FilterKeytrack, "", 0}, \
    {98, "Mod3RandomStart", 0, 0.0f, "LFO3 Random Start", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0}, \
    {99, "Mod4On", 0, 1.0f, "LFO4 On", &vxSyn_AnaloguePoly_Doubling, "", 0}, \
    {100, "Mod4Mode", 0, 0.0f, "LFO4 Mode", &vxSyn_Sampler_Mod3Mode, "", 0}, \
    {101, "Mod4Sync", 0, 0.0f, "LFO4 Sync", &vxSyn_AnaloguePoly_Doubling, "", 0}, \
    {102, "Mod4Rate", 0, 0.5f, "LFO4 Rate", &vxSyn_Sampler_Mod3Rate, "", 0}, \
    {103, "Mod4Trig", 0, 0.0f, "LFO4 Key Trig", &vxSyn_Sampler_Mod3Trig, "", 0}, \
    {104, "Mod4Delay", 0, 0.0f, "LFO4 Delay", &vxSyn_Sampler_Mod3Delay, "", 0}, \
    {105, "Mod4Fade", 0, 0.0f, "LFO4 Fade", &vxSyn_Sampler_Mod3Delay, "", 0}, \
    {106, "Mod4RandomRate", 0, 0.0f, "LFO4 Random Rate", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0}, \
    {107, "Mod4RandomDepth", 0, 0.0f, "LFO4 Random Depth", &vxSyn_Sampler_FilterKeytrack, "", 0}, \
    {108, "Mod4RandomStart", 0, 0.0f, "LFO4 Random Start", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0}, \
    {109, "ModSource1", 0, 0.0f, "Source 1", &vxSyn_Sampler_ModSource1, "", 0}, \
    {110, "ModModifier1", 0, 0.0f, "Modifier 1", &vxSyn_Sampler_ModModifier1, "", 0}, \
    {111, "ModAmount1", 0, 0.5f, "Amount 1", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {112, "ModDest1", 0, 0.0f, "Dest 1", &vxSyn_Sampler_ModDest1, "", 0}, \
    {113, "ModDepth1", 0, 0.5f, "Depth 1", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {114, "ModSource2", 0, 0.0f, "Source 2", &vxSyn_Sampler_ModSource1, "", 0}, \
    {115, "ModModifier2", 0, 0.0f, "Modifier 2", &vxSyn_Sampler_ModModifier1, "", 0}, \
    {116, "ModAmount2", 0, 0.5f, "Amount 2", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {117, "ModDest2", 0, 0.0f, "Dest 2", &vxSyn_Sampler_ModDest1, "", 0}, \
    {118, "ModDepth2", 0, 0.5f, "Depth 2", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {119, "ModSource3", 0, 0.0f, "Source 3", &vxSyn_Sampler_ModSource1, "", 0}, \
    {120, "ModModifier3", 0, 0.0f, "Modifier 3", &vxSyn_Sampler_ModModifier1, "", 0}, \
    {121, "ModAmount3", 0, 0.5f, "Amount 3", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {122, "ModDest3", 0, 0.0f, "Dest 3", &vxSyn_Sampler_ModDest1, "", 0}, \
    {123, "ModDepth3", 0, 0.5f, "Depth 3", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {124, "ModSource4", 0, 0.0f, "Source 4", &vxSyn_Sampler_ModSource1, "", 0}, \
    {125, "ModModifier4", 0, 0.0f, "Modifier 4", &vxSyn_Sampler_ModModifier1, "", 0}, \
    {126, "ModAmount4", 0, 0.5f, "Amount 4", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {127, "ModDest4", 0, 0.0f, "Dest 4", &vxSyn_Sampler_ModDest1, "", 0}, \
    {128, "ModDepth4", 0, 0.5f, "Depth 4", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {129, "ModSource5", 0, 0.0f, "Source 5", &vxSyn_Sampler_ModSource1, "", 0}, \
    {130, "ModModifier5", 0, 0.0f, "Modifier 5", &vxSyn_Sampler_ModModifier1, "", 0}, \
    {131, "ModAmount5", 0, 0.5f, "Amount 5", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {132, "ModDest5", 0, 0.0f, "Dest 5", &vxSyn_Sampler_ModDest1, "", 0}, \
    {133, "ModDepth5", 0, 0.5f, "Depth 5", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {134, "ModSource6", 0, 0.0f, "Source 6", &vxSyn_Sampler_ModSource1, "", 0}, \
    {135, "ModModifier6", 0, 0.0f, "Modifier 6", &vxSyn_Sampler_ModModifier1, "", 0}, \
    {136, "ModAmount6", 0, 0.5f, "Amount 6", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {137, "ModDest6", 0, 0.0f, "Dest 6", &vxSyn_Sampler_ModDest1, "", 0}, \
    {138, "ModDepth6", 0, 0.5f, "Depth 6", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {139, "ModSource7", 0, 0.0f, "Source 7", &vxSyn_Sampler_ModSource1, "", 0}, \
    {140, "ModModifier7", 0, 0.0f, "Modifier 7", &vxSyn_Sampler_ModModifier1, "", 0}, \
    {141, "ModAmount7", 0, 0.5f, "Amount 7", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {142, "ModDest7", 0, 0.0f, "Dest 7", &vxSyn_Sampler_ModDest1, "", 0}, \
    {143, "ModDepth7", 0, 0.5f, "Depth 7", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {144, "ModSource8", 0, 0.0f, "Source 8", &vxSyn_Sampler_ModSource1, "", 0}, \
    {145, "ModModifier8", 0, 0.0f, "Modifier 8", &vxSyn_Sampler_ModModifier1, "", 0}, \
    {146, "ModAmount8", 0, 0.5f, "Amount 8", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {147, "ModDest8", 0, 0.0f, "Dest 8", &vxSyn_Sampler_ModDest1, "", 0}, \
    {148, "ModDepth8", 0, 0.5f, "Depth 8", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {149, "ModSource9", 0, 0.0f, "Source 9", &vxSyn_Sampler_ModSource1, "", 0}, \
    {150, "ModModifier9", 0, 0.0f, "Modifier 9", &vxSyn_Sampler_ModModifier1, "", 0}, \
    {151, "ModAmount9", 0, 0.5f, "Amount 9", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {152, "ModDest9", 0, 0.0f, "Dest 9", &vxSyn_Sampler_ModDest1, "", 0}, \
    {153, "ModDepth9", 0, 0.5f, "Depth 9", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {154, "ModSource10", 0, 0.0f, "Source 10", &vxSyn_Sampler_ModSource1, "", 0}, \
    {155, "ModModifier10", 0, 0.0f, "Modifier 10", &vxSyn_Sampler_ModModifier1, "", 0}, \
    {156, "ModAmount10", 0, 0.5f, "Amount 10", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {157, "ModDest10", 0, 0.0f, "Dest 10", &vxSyn_Sampler_ModDest1, "", 0}, \
    {158, "ModDepth10", 0, 0.5f, "Depth 10", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {159, "ModSource11", 0, 0.0f, "Source 11", &vxSyn_Sampler_ModSource1, "", 0}, \
    {160, "ModModifier11", 0, 0.0f, "Modifier 11", &vxSyn_Sampler_ModModifier1, "", 0}, \
    {161, "ModAmount11", 0, 0.5f, "Amount 11", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {162, "ModDest11", 0, 0.0f, "Dest 11", &vxSyn_Sampler_ModDest1, "", 0}, \
    {163, "ModDepth11", 0, 0.5f, "Depth 11", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {164, "ModSource12", 0, 0.0f, "Source 12", &vxSyn_Sampler_ModSource1, "", 0}, \
    {165, "ModModifier12", 0, 0.0f, "Modifier 12", &vxSyn_Sampler_ModModifier1, "", 0}, \
    {166, "ModAmount12", 0, 0.5f, "Amount 12", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {167, "ModDest12", 0, 0.0f, "Dest 12", &vxSyn_Sampler_ModDest1, "", 0}, \
    {168, "ModDepth12", 0, 0.5f, "Depth 12", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {169, "ModSource13", 0, 0.0f, "Source 13", &vxSyn_Sampler_ModSource1, "", 0}, \
    {170, "ModModifier13", 0, 0.0f, "Modifier 13", &vxSyn_Sampler_ModModifier1, "", 0}, \
    {171, "ModAmount13", 0, 0.5f, "Amount 13", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {172, "ModDest13", 0, 0.0f, "Dest 13", &vxSyn_Sampler_ModDest1, "", 0}, \
    {173, "ModDepth13", 0, 0.5f, "Depth 13", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {174, "ModSource14", 0, 0.0f, "Source 14", &vxSyn_Sampler_ModSource1, "", 0}, \
    {175, "ModModifier14", 0, 0.0f, "Modifier 14", &vxSyn_Sampler_ModModifier1, "", 0}, \
    {176, "ModAmount14", 0, 0.5f, "Amount 14", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {177, "ModDest14", 0, 0.0f, "Dest 14", &vxSyn_Sampler_ModDest1, "", 0}, \
    {178, "ModDepth14", 0, 0.5f, "Depth 14", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {179, "ModSource15", 0, 0.0f, "Source 15", &vxSyn_Sampler_ModSource1, "", 0}, \
    {180, "ModModifier15", 0, 0.0f, "Modifier 15", &vxSyn_Sampler_ModModifier1, "", 0}, \
    {181, "ModAmount15", 0, 0.5f, "Amount 15", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {182, "ModDest15", 0, 0.0f, "Dest 15", &vxSyn_Sampler_ModDest1, "", 0}, \
    {183, "ModDepth15", 0, 0.5f, "Depth 15", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {184, "ModSource16", 0, 0.0f, "Source 16", &vxSyn_Sampler_ModSource1, "", 0}, \
    {185, "ModModifier16", 0, 0.0f, "Modifier 16", &vxSyn_Sampler_ModModifier1, "", 0}, \
    {186, "ModAmount16", 0, 0.5f, "Amount 16", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {187, "ModDest16", 0, 0.0f, "Dest 16", &vxSyn_Sampler_ModDest1, "", 0}, \
    {188, "ModDepth16", 0, 0.5f, "Depth 16", &vxSyn_Sampler_FilterVelSens, "", 0}, \
    {189, "Mod3Name", kVxKindText, 0.0f, nullptr, nullptr, "", 0}, \
    {190, "Mod3Data", 0, 0.0f, nullptr, nullptr, "", 0}, \
    {191, "Mod4Name", kVxKindText, 0.0f, nullptr, nullptr, "", 0}, \
    {192, "Mod4Data", 0, 0.0f, nullptr, nullptr, "", 0}, \
    {193, "FiltEnvName", kVxKindText, 0.0f, nullptr, nullptr, "", 0}, \
    {194, "AmpEnvName", kVxKindText, 0.0f, nullptr, nullptr, "", 0},

const vxParameterInfo vxSyn_SamplerRows[] = {
    VX_SYN_SAMPLER_SHARED_ROWS
    {195, "Content", kVxKindText, 0.0f, nullptr, nullptr, "", 0},
};
const vxParameterInfo vxSyn_SuperAnalogRows[] = {
    VX_SYN_SAMPLER_SHARED_ROWS
    {195, "PrivateParameterPlaceholder", 0, 0.0f, nullptr, nullptr, "", 0},
};
#undef VX_SYN_SAMPLER_SHARED_ROWS
const vxParameterInfo vxSyn_TestSynthRows[] = {
    {0, "Level", 0, 0.501187205f, nullptr, &vxSyn_AnaloguePoly_AmpLevel, "", 0},
};
const vxParameterInfo vxSyn_TonewheelOrganRows[] = {
    {0, "Drawbar1", 0, 0.0f, "16'", &vxSyn_TonewheelOrgan_Drawbar1, "", 0},
    {1, "Drawbar2", 0, 0.0f, "5 1/3'", &vxSyn_TonewheelOrgan_Drawbar1, "", 0},
    {2, "Drawbar3", 0, 1.0f, "8'", &vxSyn_TonewheelOrgan_Drawbar1, "", 0},
    {3, "Drawbar4", 0, 0.0f, "4'", &vxSyn_TonewheelOrgan_Drawbar1, "", 0},
    {4, "Drawbar5", 0, 0.0f, "2 2/3'", &vxSyn_TonewheelOrgan_Drawbar1, "", 0},
    {5, "Drawbar6", 0, 0.0f, "2'", &vxSyn_TonewheelOrgan_Drawbar1, "", 0},
    {6, "Drawbar7", 0, 0.0f, "1 3/5'", &vxSyn_TonewheelOrgan_Drawbar1, "", 0},
    {7, "Drawbar8", 0, 0.0f, "1 1/3'", &vxSyn_TonewheelOrgan_Drawbar1, "", 0},
    {8, "Drawbar9", 0, 0.0f, "1'", &vxSyn_TonewheelOrgan_Drawbar1, "", 0},
    {9, "Leakage", 0, 0.0f, nullptr, &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {10, "KeyClick", 0, 0.0f, "Key Click", &vxSyn_AnaloguePoly_Doubling, "", 0},
    {11, "Content", kVxKindText, 0.0f, nullptr, nullptr, "", 0},
};
const vxParameterInfo vxSyn_VintageBasslineRows[] = {
    {0, "Wave", 0, 0.5f, "Waveform", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "Saw Octaves...Saw ... Square", 0},
    {1, "Sub", 0, 0.0f, "Sub-Octave", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {2, "Glide", 0, 0.499436826f, "Glide Time", &vxSyn_AnaloguePoly_GlideTime, "", 0},
    {3, "Cutoff", 0, 0.499895692f, nullptr, &vxSyn_VintageBassline_Cutoff, "", 0},
    {4, "Reso", 0, 0.5f, nullptr, &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {5, "EnvMod", 0, 0.5f, "Env Mod", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {6, "Invert", 0, 0.0f, "Env Invert", &vxSyn_AnaloguePoly_Doubling, "", 0},
    {7, "Decay", 0, 0.5f, nullptr, &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {8, "AccentDecay", 0, 0.349999994f, "Accent Decay", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "Accent to Filt Env Decay", 0},
    {9, "AccentLevel", 0, 0.5f, "Accent Level", &vxSyn_AnaloguePoly_Osc1QuadDetune, "Accent to Amp Env Level", 0},
    {10, "Drive", 0, 0.0f, nullptr, &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {11, "DriveType", 0, 0.0f, "Drive Type", &vxSyn_VintageBassline_DriveType, "", 0},
    {12, "Level", 0, 0.707945764f, nullptr, &vxSyn_ElectricPianoModel_BellMix, "", 0},
};
const vxParameterInfo vxSyn_VocalCordsRows[] = {
    {0, "Mono", 0, 0.0f, "Mode", &vxSyn_VocalCords_Mono, "", 0},
    {1, "Octave", 0, 0.5f, nullptr, &vxSyn_VocalCords_Octave, "", 0},
    {2, "Scoop", 0, 0.5f, "Pitch Scoop", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {3, "Jitter", 0, 0.5f, "Pitch Jitter", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {4, "VibRate", 0, 0.5f, "Vib Rate", &vxSyn_VocalCords_VibRate, "", 0},
    {5, "VibDepth", 0, 0.200000003f, "Vib Depth", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {6, "VibAT", 0, 0.400000006f, "AT>Vib", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {7, "Bright", 0, 0.5f, nullptr, &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {8, "KeyBright", 0, 0.5f, "Key>Bright", &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {9, "VelBright", 0, 1.0f, "Vel>Bright", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {10, "VelLevel", 0, 0.25f, "Vel>Level", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {11, "Breath", 0, 0.5f, nullptr, &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {12, "Buzz", 0, 0.5f, nullptr, &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {13, "Nose", 0, 0.5f, nullptr, &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {14, "Body", 0, 0.5f, nullptr, &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
};
const vxParameterInfo vxSyn_VocalSynthRows[] = {
    {0, "Stereo", 0, 0.0f, nullptr, &vxSyn_AnaloguePoly_Doubling, "", 0},
    {1, "Body", 0, 0.5f, nullptr, &vxSyn_AnaloguePoly_EASYCOMPLEXITY, "", 0},
    {2, "Formant", 0, 0.5f, nullptr, &vxSyn_VocalSynth_Formant, "", 0},
    {3, "Fricatives", 0, 0.501187205f, nullptr, &vxSyn_AnaloguePoly_AmpLevel, "", 0},
    {4, "StopLength", 0, 0.0f, "Stop Length", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {5, "Test1", 0, 0.25f, "a", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {6, "Test2", 0, 0.25f, "b", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {7, "Test3", 0, 0.25f, "fric filt", &vxSyn_AnaloguePoly_Osc1QuadDetune, "", 0},
    {8, "PhonemeSequence", kVxKindText, 0.0f, nullptr, nullptr, "", 0},
};
} // namespace

const vxModuleTable vxSynthTables[] = {
    {"AnaloguePoly", vxSyn_AnaloguePolyRows, 68, 68, static_cast<int32_t>(sizeof(vxSyn_AnaloguePolyRows) / sizeof(vxSyn_AnaloguePolyRows[0]))},
    {"AudioInputSynth", vxSyn_AudioInputSynthRows, 13, 13, static_cast<int32_t>(sizeof(vxSyn_AudioInputSynthRows) / sizeof(vxSyn_AudioInputSynthRows[0]))},
    {"ElectricPianoModel", vxSyn_ElectricPianoModelRows, 33, 33, static_cast<int32_t>(sizeof(vxSyn_ElectricPianoModelRows) / sizeof(vxSyn_ElectricPianoModelRows[0]))},
    {"FMSynth", vxSyn_FMSynthRows, 8, 8, static_cast<int32_t>(sizeof(vxSyn_FMSynthRows) / sizeof(vxSyn_FMSynthRows[0]))},
    {"Harmonizer", vxSyn_HarmonizerRows, 6, 6, static_cast<int32_t>(sizeof(vxSyn_HarmonizerRows) / sizeof(vxSyn_HarmonizerRows[0]))},
    {"MIDITracker", vxSyn_MIDITrackerRows, 1, 1, static_cast<int32_t>(sizeof(vxSyn_MIDITrackerRows) / sizeof(vxSyn_MIDITrackerRows[0]))},
    {"PhysicalModel", vxSyn_PhysicalModelRows, 3, 4, static_cast<int32_t>(sizeof(vxSyn_PhysicalModelRows) / sizeof(vxSyn_PhysicalModelRows[0]))},
    {"Preview", vxSyn_PreviewRows, 6, 7, static_cast<int32_t>(sizeof(vxSyn_PreviewRows) / sizeof(vxSyn_PreviewRows[0]))},
    {"Sampler", vxSyn_SamplerRows, 189, 196, static_cast<int32_t>(sizeof(vxSyn_SamplerRows) / sizeof(vxSyn_SamplerRows[0]))},
    {"SuperAnalog", vxSyn_SuperAnalogRows, 189, 196, static_cast<int32_t>(sizeof(vxSyn_SuperAnalogRows) / sizeof(vxSyn_SuperAnalogRows[0]))},
    {"TestSynth", vxSyn_TestSynthRows, 1, 1, static_cast<int32_t>(sizeof(vxSyn_TestSynthRows) / sizeof(vxSyn_TestSynthRows[0]))},
    {"TonewheelOrgan", vxSyn_TonewheelOrganRows, 11, 12, static_cast<int32_t>(sizeof(vxSyn_TonewheelOrganRows) / sizeof(vxSyn_TonewheelOrganRows[0]))},
    {"VintageBassline", vxSyn_VintageBasslineRows, 13, 13, static_cast<int32_t>(sizeof(vxSyn_VintageBasslineRows) / sizeof(vxSyn_VintageBasslineRows[0]))},
    {"VocalCords", vxSyn_VocalCordsRows, 15, 15, static_cast<int32_t>(sizeof(vxSyn_VocalCordsRows) / sizeof(vxSyn_VocalCordsRows[0]))},
    {"VocalSynth", vxSyn_VocalSynthRows, 8, 9, static_cast<int32_t>(sizeof(vxSyn_VocalSynthRows) / sizeof(vxSyn_VocalSynthRows[0]))},
};
const int32_t vxSynthTablesCount = static_cast<int32_t>(sizeof(vxSynthTables) / sizeof(vxSynthTables[0]));
