// Parameter tables of the dynamics, filter and utility effect family. Transcribed row by row; do not
// reorder rows: index and position are the same thing to patches.
#include "Rovuve/Audio/vx/vxModuleParameterTypes.h"
#include "Rovuve/Audio/vx/vxParameterTables.h"

namespace {
// Type objects of this family, built before main, shared by its rows. Each is
// named vx<family>_<module>_<parameter> after the first row that uses it, so a
// reader sees which module it describes; later rows of the family may share it.
vxParameterTypeFloat vxDfx_AmpSimulator_Drive{"%.1f", nullptr, 0.0f, 11.0f};
vxParameterTypePercent vxDfx_AmpSimulator_SoftClip{};
vxParameterTypeFloat vxDfx_AmpSimulator_Bass{"%.1f", "dB", -12.0f, 12.0f};
vxParameterTypeExp vxDfx_AmpSimulator_MidFreq{"Hz", nullptr, 250.0f, 4000.0f};
vxParameterTypeString vxDfx_AmpSimulator_CabModel{"D.I.|Brit|1x8\"|1x12\"|2x10\"|2x12\"|4x10\"|4x12\"|1x15\" Bass|4x10\" Bass|Radio"};
vxParameterTypeString vxDfx_AmpSimulator_Stereo{"Mono|Stereo"};
vxParameterTypedB vxDfx_AudioInput_Level{-100.0f, 12.0f};
vxParameterTypeString vxDfx_AudioRecorder_Bars{"1 Bar|2 Bars|4 Bars"};
vxParameterTypeString vxDfx_AudioRecorder_Mode{"Record|Pause|Play"};
vxParameterTypeString vxDfx_AudioRecorder_OverviewScrollMode{"Per Bar|Continuous"};
vxParameterTypeString vxDfx_ChannelRouter_OutL{"Off|Left|Right|Ls|Rs|Center|LFE"};
vxParameterTypeString vxDfx_Compressor_Mode{"Peak|RMS|Opto"};
vxParameterTypeBiPercent vxDfx_Compressor_Knee{"%+.0f"};
vxParameterTypeFloat vxDfx_Compressor_Threshold{"%.1f", "dB", -40.0f, 0.0f};
vxParameterTypeCompressorRatio vxDfx_Compressor_Ratio{"%.1f:1", nullptr, 1.0f, 100.0f};
vxParameterTypeExp vxDfx_Compressor_Attack{"s", nullptr, 9.99999975e-06f, 0.100000001f};
vxParameterTypeExp vxDfx_Compressor_Release{"s", nullptr, 0.00999999978f, 10.0f};
vxParameterTypeCutBoost vxDfx_Compressor_LowSens{12.0f};
vxParameterTypeCutBoost vxDfx_Compressor_Output{20.0f};
vxParameterTypeSquared vxDfx_Decimator_BitDepth{"%.1f", "bit", 1.0f, 16.0f};
vxParameterTypeFloat vxDfx_Decimator_Clip{"%.1f", "dB", 0.0f, 40.0f};
vxParameterTypeExp vxDfx_Decimator_SampleRate{"Hz", nullptr, 500.0f, 50000.0f};
vxParameterTypeOnOff vxDfx_Decimator_AntiAlias{};
vxParameterTypeExp vxDfx_Decimator_PreFilter{"Fs", "%.2f", 0.125f, 2.0f};
vxParameterTypeLfoRate vxDfx_Decimator_LfoRate{"%.2f", "Hz", 0.00999999978f, 10.0f};
vxParameterTypeString vxDfx_Decimator_LfoWave{"Sine|Tri|Saw|Square|Morse|S&H|Random"};
vxParameterTypeExp vxDfx_Decimator_EnvAttack{"s", "%.1f", 0.100000001f, 10.0f};
vxParameterTypeSquared vxDfx_Decimator_DcBias{"%.2f", "lsb", 0.00100000005f, 0.5f};
vxParameterTypeExp vxDfx_DeEsser_Freq{"Hz", nullptr, 1000.0f, 16000.0f};
vxParameterTypeFloat vxDfx_DeEsser_Thresh{"%.1f", "dB", -60.0f, 0.0f};
vxParameterTypeFloat vxDfx_DeEsser_Pressure{"%.1f", "dB", 0.0f, 20.0f};
vxParameterTypeString vxDfx_Distortion_Mode{"Hard|Soft|Wrap"};
vxParameterTypeSquared vxDfx_Distortion_Drive{"%.0f", "dB", 0.0f, 60.0f};
vxParameterTypeFloat vxDfx_Distortion_Headroom{"%.1f", "dB FS", -20.0f, 0.0f};
vxParameterTypeExp vxDfx_Distortion_HighCut{"Hz", nullptr, 1000.0f, 20000.0f};
vxParameterTypeFloat vxDfx_Dyn3Compressor_Threshold{"%.1f", "dB", 0.0f, -60.0f};
vxParameterTypeRatioDyn3 vxDfx_Dyn3Compressor_Ratio{"%.1f:1", nullptr, 1.0f, 100.0f};
vxParameterTypeFloat vxDfx_Dyn3Compressor_Knee{"%.1f", "dB", 0.0f, 30.0f};
vxParameterTypeExp vxDfx_Dyn3Compressor_Attack{"s", nullptr, 9.99999975e-06f, 0.300000012f};
vxParameterTypeExp vxDfx_Dyn3Compressor_Release{"s", nullptr, 0.00499999989f, 4.0f};
vxParameterTypeFloat vxDfx_Enhancer_LowGain{"%.1f", "dB", 0.0f, 12.0f};
vxParameterTypeExp vxDfx_Enhancer_LowFreq{"Hz", nullptr, 40.0f, 640.0f};
vxParameterTypeExp vxDfx_Enhancer_HighFreq{"Hz", nullptr, 1000.0f, 10000.0f};
vxParameterTypeString vxDfx_Enhancer_HarmPhase{"+|-"};
vxParameterTypedB vxDfx_Enhancer_Output{-100.0f, 0.0f};
vxParameterTypeString vxDfx_FuzzWah_Order{"Fuzz>Wah|Wah>Fuzz"};
vxParameterTypeFloat vxDfx_FuzzWah_Drive{"%.0f", "dB", 0.0f, 40.0f};
vxParameterTypeExp vxDfx_FuzzWah_MinFreq{"Hz", nullptr, 50.0f, 4000.0f};
vxParameterTypeString vxDfx_FuzzWah_FilterMode{"Lowpass|Bandpass|Highpass"};
vxParameterTypeString vxDfx_FuzzWah_ModMode{"LFO|Env"};
vxParameterTypeString vxDfx_FuzzWah_ModRate{"8/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16"};
vxParameterTypeExp vxDfx_Gate_Attack{"s", nullptr, 9.99999975e-06f, 1.0f};
vxParameterTypeExp vxDfx_Gate_Hold{"s", nullptr, 0.00100000005f, 10.0f};
vxParameterTypeExp vxDfx_Gate_Highpass{"Hz", nullptr, 20.0f, 20000.0f};
vxParameterTypeString vxDfx_Gate_KeyFilter{"Out|In|Listen"};
vxParameterTypeString vxDfx_KillEQ_Low{"Thru|Kill"};
vxParameterTypeExp vxDfx_KillEQ_LowFreq{"Hz", nullptr, 50.0f, 800.0f};
vxParameterTypeExp vxDfx_KillEQ_HighFreq{"Hz", nullptr, 500.0f, 8000.0f};
vxParameterTypeSquared vxDfx_Maximizer_LookAhead{"%.1f", "ms", 0.0f, 20.0f};
vxParameterTypeString vxDfx_Maximizer_Knee{"Hard|Soft"};
vxParameterTypeExp vxDfx_Maximizer_LowMono{"Hz", nullptr, 10.0f, 1000.0f};
vxParameterTypeOff123 vxDfx_Metronome_OutputBus{16, "Patch"};
vxParameterTypeExp vxDfx_ParametricEQ_LowCutFreq{"Hz", nullptr, 20.0f, 8000.0f};
vxParameterTypeString vxDfx_ParametricEQ_LowCutType{"6 dB|12 dB|18 dB|24 dB"};
vxParameterTypeString vxDfx_ParametricEQ_LowCutIn{"Out|In"};
vxParameterTypeExp vxDfx_ParametricEQ_LowFreq{"Hz", nullptr, 20.0f, 1000.0f};
vxParameterTypeExp vxDfx_ParametricEQ_LowQ{nullptr, "%.2f", 0.400000006f, 2.0f};
vxParameterTypeString vxDfx_ParametricEQ_LowType{"Shelf|Bell"};
vxParameterTypeExp vxDfx_ParametricEQ_LowMidFreq{"Hz", nullptr, 40.0f, 8000.0f};
vxParameterTypeCutBoost vxDfx_ParametricEQ_LowMidGain{18.0f};
vxParameterTypeExp vxDfx_ParametricEQ_LowMidQ{nullptr, "%.2f", 0.400000006f, 10.0f};
vxParameterTypeExp vxDfx_ParametricEQ_HighMidFreq{"Hz", nullptr, 120.0f, 16000.0f};
vxParameterTypeExp vxDfx_ParametricEQ_HighFreq{"Hz", nullptr, 1200.0f, 20000.0f};
vxParameterTypeExp vxDfx_ParametricEQ_HighCutFreq{"Hz", nullptr, 120.0f, 20000.0f};
vxParameterTypeString vxDfx_StereoSurroundPan_RearOrder{"LR|RL"};
vxParameterTypeString vxDfx_StereoSurroundPan_Auto{"Off|Left|Right"};
vxParameterTypeString vxDfx_StereoWidth_Mode{"Adjust|Comb|Phase"};
vxParameterTypeFloat vxDfx_StereoWidth_Width{"%.0f", "%", 0.0f, 200.0f};
vxParameterTypeSquared vxDfx_StereoWidth_Delay{"%.1f", "ms", 0.0f, 8.0f};
vxParameterTypePan vxDfx_StereoWidth_PanTrim{100.0f};
vxParameterTypeCutBoost vxDfx_ThreeBandEQ_LowGain{15.0f};
vxParameterTypeExp vxDfx_ThreeBandEQ_MidFreq{"Hz", nullptr, 40.0f, 16000.0f};
vxParameterTypeQ vxDfx_ThreeBandEQ_MidQ{"%.2f", nullptr, 0.5f, 10.0f};
vxParameterTypeExp vxDfx_ThreeBandEQ_HighFreq{"Hz", nullptr, 2000.0f, 20000.0f};
vxParameterTypeFloat vxDfx_TubeDrive_Headroom{"%+.1f", "dB", -30.0f, 0.0f};
vxParameterTypeInt vxDfx_TuningReference_Reference{400, 480, "Hz", "%d", 10};
vxParameterTypeNote vxDfx_TuningReference_Note{0, 127};
vxParameterTypeString vxDfx_VintageFilter_Mode{"LP24|LP18|LP12|BP|HP"};
vxParameterTypeExp vxDfx_Vinyl_Freq{"Hz", nullptr, 50.0f, 5000.0f};
vxParameterTypeExp vxDfx_Vinyl_Tone{"Hz", nullptr, 3500.0f, 14000.0f};

const vxParameterInfo vxDfx_AmpSimulatorRows[] = {
    {0, "Drive", 0, 0.0f, nullptr, &vxDfx_AmpSimulator_Drive, "", 0},
    {1, "SoftClip", 0, 0.0f, "Soft Clip", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {2, "TopBoost", 0, 0.0f, "Top Boost", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {3, "Bias", 0, 0.0f, "Edge", &vxDfx_AmpSimulator_SoftClip, "Adjust dc bias for assymetric clipping", 0},
    {4, "Feedback", 0, 0.0f, nullptr, &vxDfx_AmpSimulator_SoftClip, "", 0},
    {5, "Bass", 0, 0.5f, nullptr, &vxDfx_AmpSimulator_Bass, "", 0},
    {6, "Mid", 0, 0.5f, nullptr, &vxDfx_AmpSimulator_Bass, "", 0},
    {7, "MidFreq", 0, 0.5f, "Mid Freq", &vxDfx_AmpSimulator_MidFreq, "", 0},
    {8, "Treble", 0, 0.5f, nullptr, &vxDfx_AmpSimulator_Bass, "", 0},
    {9, "Output", 0, 0.5f, nullptr, &vxDfx_AmpSimulator_Bass, "", 0},
    {10, "CabModel", 0, 0.100000001f, "Cab Model", &vxDfx_AmpSimulator_CabModel, "", 0},
    {11, "Stereo", 0, 0.0f, "Mode", &vxDfx_AmpSimulator_Stereo, "", 0},
    {12, "LowF", 0, 0.25f, "Low Freq", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {13, "LowQ", 0, 0.5f, "Low Q", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {14, "MidF", 0, 0.5f, "Mid Freq", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {15, "MidQ", 0, 0.5f, "Mid Q", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {16, "MidG", 0, 0.5f, "Mid Gain", &vxDfx_AmpSimulator_Bass, "", 0},
    {17, "MidShelf", 0, 0.5f, "Mid Shelf", &vxDfx_AmpSimulator_Bass, "", 0},
    {18, "Comb1", 0, 1.0f, "Comb 1", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {19, "Comb2", 0, 1.0f, "Comb 2", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {20, "CombMix", 0, 0.5f, "Comb Mix", &vxDfx_AmpSimulator_Bass, "", 0},
    {21, "HighF", 0, 0.5f, "High Freq", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {22, "HighQ", 0, 0.5f, "High Q", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {23, "Trim", 0, 0.5f, nullptr, &vxDfx_AmpSimulator_Bass, "", 0},
};
const vxParameterInfo vxDfx_AudioInputRows[] = {
    {0, "Level", 0, 0.501187205f, nullptr, &vxDfx_AudioInput_Level, "", 0},
};
const vxParameterInfo vxDfx_AudioRecorderRows[] = {
    {0, "Bars", 0, 0.5f, nullptr, &vxDfx_AudioRecorder_Bars, "", 3},
    {1, "Mode", 0, 0.0f, nullptr, &vxDfx_AudioRecorder_Mode, "", 3},
    {2, "CompensateVolume", 0, 0.501187205f, "internal use only!", &vxDfx_AudioInput_Level, "", 3},
    {3, "OverviewScrollMode", 0, 0.0f, "Scroll Mode", &vxDfx_AudioRecorder_OverviewScrollMode, "", 3},
};
const vxParameterInfo vxDfx_ChannelRouterRows[] = {
    {0, "OutL", 0, 0.166666672f, "Left", &vxDfx_ChannelRouter_OutL, "", 0},
    {1, "OutR", 0, 0.333333343f, "Right", &vxDfx_ChannelRouter_OutL, "", 0},
    {2, "OutLs", 0, 0.5f, "Left Surround", &vxDfx_ChannelRouter_OutL, "", 0},
    {3, "OutRs", 0, 0.666666687f, "Right Surround", &vxDfx_ChannelRouter_OutL, "", 0},
    {4, "OutC", 0, 0.833333313f, "Center", &vxDfx_ChannelRouter_OutL, "", 0},
    {5, "OutLFE", 0, 1.0f, "LFE", &vxDfx_ChannelRouter_OutL, "", 0},
};
const vxParameterInfo vxDfx_CompressorRows[] = {
    {0, "Mode", 0, 0.0f, nullptr, &vxDfx_Compressor_Mode, "", 2},
    {1, "Knee", 0, 0.5f, nullptr, &vxDfx_Compressor_Knee, "", 0},
    {2, "Threshold", 0, 0.5f, nullptr, &vxDfx_Compressor_Threshold, "", 0},
    {3, "Ratio", 0, 0.504999995f, nullptr, &vxDfx_Compressor_Ratio, "", 0},
    {4, "Attack", 0, 0.5f, nullptr, &vxDfx_Compressor_Attack, "", 0},
    {5, "Release", 0, 0.499895692f, nullptr, &vxDfx_Compressor_Release, "", 0},
    {6, "LowSens", 0, 0.5f, "Low Sens", &vxDfx_Compressor_LowSens, "", 0},
    {7, "HighSens", 0, 0.5f, "High Sens", &vxDfx_Compressor_LowSens, "", 0},
    {8, "Output", 0, 0.5f, nullptr, &vxDfx_Compressor_Output, "", 0},
    {9, "Punch", 0, 0.5f, nullptr, &vxDfx_AmpSimulator_SoftClip, "", 0},
    {10, "Adapt", 0, 0.0f, nullptr, &vxDfx_AmpSimulator_SoftClip, "", 0},
    {11, "AdaptRate", 0, 0.330000013f, "Adapt Rate", &vxDfx_AmpSimulator_SoftClip, "", 0},
};
const vxParameterInfo vxDfx_DecimatorRows[] = {
    {0, "BitDepth", 0, 1.0f, "Bit Depth", &vxDfx_Decimator_BitDepth, "", 0},
    {1, "Clip", 0, 0.0f, nullptr, &vxDfx_Decimator_Clip, "", 0},
    {2, "Rectify", 0, 0.0f, nullptr, &vxDfx_AmpSimulator_SoftClip, "", 0},
    {3, "Noise", 0, 0.0f, "Noise Mod", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {4, "SampleRate", 0, 1.0f, "Sample Rate", &vxDfx_Decimator_SampleRate, "", 0},
    {5, "AntiAlias", 0, 0.0f, "Anti-Alias", &vxDfx_Decimator_AntiAlias, "", 0},
    {6, "PreFilter", 0, 0.5f, "Pre", &vxDfx_Decimator_PreFilter, "", 0},
    {7, "PostFilter", 0, 0.75f, "Post", &vxDfx_Decimator_PreFilter, "", 0},
    {8, "LfoSync", 0, 0.0f, "LFO Sync", &vxDfx_Decimator_AntiAlias, "", 0},
    {9, "LfoRate", 0, 0.5f, "LFO Rate", &vxDfx_Decimator_LfoRate, "", 0},
    {10, "LfoWave", 0, 0.0f, "LFO Wave", &vxDfx_Decimator_LfoWave, "", 2},
    {11, "LfoDepth", 0, 0.5f, "LFO Depth", &vxDfx_Compressor_Knee, "", 0},
    {12, "EnvAttack", 0, 0.34948501f, "Env Attack", &vxDfx_Decimator_EnvAttack, "", 0},
    {13, "EnvRelease", 0, 0.34948501f, "Env Release", &vxDfx_Decimator_EnvAttack, "", 0},
    {14, "EnvDepth", 0, 0.5f, "Env Depth", &vxDfx_Compressor_Knee, "", 0},
    {15, "Mix", 0, 1.0f, nullptr, &vxDfx_AmpSimulator_SoftClip, "", 0},
    {16, "DcBias", 0, 0.50844568f, "DC Bias", &vxDfx_Decimator_DcBias, "", 0},
};
const vxParameterInfo vxDfx_DeEsserRows[] = {
    {0, "Mode", 0, 0.0f, "Key Listen", &vxDfx_Decimator_AntiAlias, "", 0},
    {1, "Freq", 0, 0.5f, "Tune", &vxDfx_DeEsser_Freq, "", 0},
    {2, "Thresh", 0, 0.5f, "Threshold", &vxDfx_DeEsser_Thresh, "", 0},
    {3, "Pressure", 0, 0.0f, nullptr, &vxDfx_DeEsser_Pressure, "", 0},
};
const vxParameterInfo vxDfx_DistortionRows[] = {
    {0, "Mode", 0, 0.0f, nullptr, &vxDfx_Distortion_Mode, "", 2},
    {1, "PreShape", 0, 0.5f, "Pre-Shape", &vxDfx_Compressor_Knee, "", 0},
    {2, "Drive", 0, 0.5f, nullptr, &vxDfx_Distortion_Drive, "", 0},
    {3, "Headroom", 0, 0.5f, "Threshold", &vxDfx_Distortion_Headroom, "", 0},
    {4, "Bias", 0, 0.0f, "Edge", &vxDfx_AmpSimulator_SoftClip, "Adjust dc bias for asymetric clipping", 0},
    {5, "HighCut", 0, 1.0f, "High Cut", &vxDfx_Distortion_HighCut, "", 0},
    {6, "Output", 0, 1.0f, nullptr, &vxDfx_AmpSimulator_SoftClip, "", 0},
    {7, "Stereo", 0, 0.0f, nullptr, &vxDfx_Decimator_AntiAlias, "", 0},
    {8, "Mix", 0, 1.0f, nullptr, &vxDfx_AmpSimulator_SoftClip, "", 0},
};
const vxParameterInfo vxDfx_Dyn3CompressorRows[] = {
    {0, "Threshold", 0, 0.800000012f, nullptr, &vxDfx_Dyn3Compressor_Threshold, "", 0},
    {1, "Ratio", 0, 0.75f, nullptr, &vxDfx_Dyn3Compressor_Ratio, "", 0},
    {2, "Knee", 0, 0.5f, nullptr, &vxDfx_Dyn3Compressor_Knee, "", 0},
    {3, "Attack", 0, 0.499885082f, nullptr, &vxDfx_Dyn3Compressor_Attack, "", 0},
    {4, "Release", 0, 0.499553621f, nullptr, &vxDfx_Dyn3Compressor_Release, "", 0},
    {5, "Output", 0, 0.5f, nullptr, &vxDfx_Dyn3Compressor_Knee, "", 0},
};
const vxParameterInfo vxDfx_EnhancerRows[] = {
    {0, "LowGain", 0, 0.0f, "Low Gain", &vxDfx_Enhancer_LowGain, "", 0},
    {1, "LowFreq", 0, 0.5f, "Low Freq", &vxDfx_Enhancer_LowFreq, "", 0},
    {2, "HighGain", 0, 0.0f, "High Gain", &vxDfx_Enhancer_LowGain, "", 0},
    {3, "HighFreq", 0, 0.499687076f, "High Freq", &vxDfx_Enhancer_HighFreq, "", 0},
    {4, "Harmonics", 0, 0.0f, nullptr, &vxDfx_Enhancer_LowGain, "", 0},
    {5, "HarmPhase", 0, 0.0f, "Harm. Phase", &vxDfx_Enhancer_HarmPhase, "", 0},
    {6, "Output", 0, 1.0f, nullptr, &vxDfx_Enhancer_Output, "", 0},
};
const vxParameterInfo vxDfx_FuzzWahRows[] = {
    {0, "Mix", 0, 1.0f, nullptr, &vxDfx_AmpSimulator_SoftClip, "", 0},
    {1, "Order", 0, 0.0f, nullptr, &vxDfx_FuzzWah_Order, "", 0},
    {2, "Fuzz", 0, 0.0f, nullptr, &vxDfx_Decimator_AntiAlias, "", 0},
    {3, "FuzzMix", 0, 1.0f, "Fuzz Mix", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {4, "Drive", 0, 0.5f, nullptr, &vxDfx_FuzzWah_Drive, "", 0},
    {5, "Tone", 0, 0.499687076f, nullptr, &vxDfx_Enhancer_HighFreq, "", 0},
    {6, "Output", 0, 1.0f, nullptr, &vxDfx_Enhancer_Output, "", 0},
    {7, "Wah", 0, 1.0f, nullptr, &vxDfx_Decimator_AntiAlias, "", 0},
    {8, "WahMix", 0, 1.0f, "Wah Mix", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {9, "Pedal", 0, 0.5f, nullptr, &vxDfx_AmpSimulator_SoftClip, "", 0},
    {10, "MinFreq", 0, 0.48997882f, "Min Freq", &vxDfx_FuzzWah_MinFreq, "", 0},
    {11, "MaxFreq", 0, 0.849671006f, "Max Freq", &vxDfx_FuzzWah_MinFreq, "", 0},
    {12, "MinReso", 0, 0.550000012f, "Min Reso", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {13, "MaxReso", 0, 0.330000013f, "Max Reso", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {14, "FilterMode", 0, 0.5f, "Filter Mode", &vxDfx_FuzzWah_FilterMode, "", 0},
    {15, "ModMode", 0, 0.0f, "Mod Mode", &vxDfx_FuzzWah_ModMode, "", 0},
    {16, "ModRate", 0, 0.733333349f, "Rate", &vxDfx_FuzzWah_ModRate, "", 0},
    {17, "ModDepth", 0, 0.5f, "Depth", &vxDfx_Compressor_Knee, "", 0},
};
const vxParameterInfo vxDfx_GateRows[] = {
    {0, "Thresh", 0, 0.5f, "Threshold", &vxDfx_DeEsser_Thresh, "", 0},
    {1, "Attack", 0, 0.0f, nullptr, &vxDfx_Gate_Attack, "", 0},
    {2, "Hold", 0, 0.5f, nullptr, &vxDfx_Gate_Hold, "", 0},
    {3, "Release", 0, 0.25f, nullptr, &vxDfx_Gate_Hold, "", 0},
    {4, "Range", 0, 1.0f, nullptr, &vxDfx_Compressor_Knee, "", 0},
    {5, "Highpass", 0, 0.0f, nullptr, &vxDfx_Gate_Highpass, "", 0},
    {6, "Lowpass", 0, 1.0f, nullptr, &vxDfx_Gate_Highpass, "", 0},
    {7, "KeyFilter", 0, 0.0f, "Key Filter", &vxDfx_Gate_KeyFilter, "", 0},
};
const vxParameterInfo vxDfx_GraphicEQRows[] = {
    {0, "Band31", 0, 0.5f, "31 Hz", &vxDfx_Compressor_LowSens, "", 0},
    {1, "Band63", 0, 0.5f, "63 Hz", &vxDfx_Compressor_LowSens, "", 0},
    {2, "Band125", 0, 0.5f, "125 Hz", &vxDfx_Compressor_LowSens, "", 0},
    {3, "Band250", 0, 0.5f, "250 Hz", &vxDfx_Compressor_LowSens, "", 0},
    {4, "Band500", 0, 0.5f, "500 Hz", &vxDfx_Compressor_LowSens, "", 0},
    {5, "Band1k", 0, 0.5f, "1 kHz", &vxDfx_Compressor_LowSens, "", 0},
    {6, "Band2k", 0, 0.5f, "2 kHz", &vxDfx_Compressor_LowSens, "", 0},
    {7, "Band4k", 0, 0.5f, "4 kHz", &vxDfx_Compressor_LowSens, "", 0},
    {8, "Band8k", 0, 0.5f, "8 kHz", &vxDfx_Compressor_LowSens, "", 0},
    {9, "Band16k", 0, 0.5f, "16 kHz", &vxDfx_Compressor_LowSens, "", 0},
    {10, "Output", 0, 0.5f, nullptr, &vxDfx_Compressor_Output, "", 0},
};
const vxParameterInfo vxDfx_KillEQRows[] = {
    {0, "Low", 0, 0.0f, nullptr, &vxDfx_KillEQ_Low, "", 0},
    {1, "Mid", 0, 0.0f, nullptr, &vxDfx_KillEQ_Low, "", 0},
    {2, "High", 0, 0.0f, nullptr, &vxDfx_KillEQ_Low, "", 0},
    {3, "LowGain", 0, 0.501187205f, "Low Gain", &vxDfx_AudioInput_Level, "", 0},
    {4, "LowFreq", 0, 0.5f, "Low Freq", &vxDfx_KillEQ_LowFreq, "", 0},
    {5, "MidGain", 0, 0.501187205f, "Mid Gain", &vxDfx_AudioInput_Level, "", 0},
    {6, "HighFreq", 0, 0.5f, "High Freq", &vxDfx_KillEQ_HighFreq, "", 0},
    {7, "HighGain", 0, 0.501187205f, "High Gain", &vxDfx_AudioInput_Level, "", 0},
    {8, "FreqOffset", 0, 0.5f, "Freq Offset", &vxDfx_Compressor_Knee, "", 0},
    {9, "Output", 0, 0.5f, nullptr, &vxDfx_Compressor_Output, "", 0},
};
const vxParameterInfo vxDfx_MaximizerRows[] = {
    {0, "Threshold", 0, 0.5f, nullptr, &vxDfx_Compressor_Threshold, "", 0},
    {1, "Ceiling", 0, 0.75f, nullptr, &vxDfx_Distortion_Headroom, "", 0},
    {2, "LookAhead", 0, 0.0f, "Latency", &vxDfx_Maximizer_LookAhead, "", 0},
    {3, "Release", 0, 0.499895692f, nullptr, &vxDfx_Compressor_Release, "", 0},
    {4, "Knee", 0, 0.0f, nullptr, &vxDfx_Maximizer_Knee, "", 2},
    {5, "LowMono", 0, 0.0f, "LF Mono", &vxDfx_Maximizer_LowMono, "", 0},
};
const vxParameterInfo vxDfx_MetronomeRows[] = {
    {0, "On", 0, 0.0f, nullptr, &vxDfx_Decimator_AntiAlias, "", 0},
    {1, "Level", 0, 0.501187205f, nullptr, &vxDfx_Enhancer_Output, "", 0},
    {2, "Decay", 0, 0.5f, nullptr, &vxDfx_AmpSimulator_SoftClip, "", 0},
    {3, "Pitch", 0, 0.5f, nullptr, &vxDfx_AmpSimulator_MidFreq, "", 0},
    {4, "Accent", 0, 0.200000003f, "Accent Level", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {5, "AccentPitch", 0, 0.5f, "Accent Pitch", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {6, "OutputBus", 0, 0.0f, "Output Bus", &vxDfx_Metronome_OutputBus, "", 0},
};
const vxParameterInfo vxDfx_ParametricEQRows[] = {
    {0, "LowCutFreq", 0, 0.0f, "Low Cut Freq", &vxDfx_ParametricEQ_LowCutFreq, "", 0},
    {1, "LowCutType", 0, 0.333333343f, "Low Cut Type", &vxDfx_ParametricEQ_LowCutType, "", 2},
    {2, "LowCutIn", 0, 0.0f, "Low Cut", &vxDfx_ParametricEQ_LowCutIn, "", 0},
    {3, "LowFreq", 0, 0.411408097f, "Low Freq", &vxDfx_ParametricEQ_LowFreq, "", 0},
    {4, "LowGain", 0, 0.5f, "Low Gain", &vxDfx_Compressor_LowSens, "", 0},
    {5, "LowQ", 0, 0.569323421f, "Low Q", &vxDfx_ParametricEQ_LowQ, "", 0},
    {6, "LowType", 0, 0.0f, "Low Type", &vxDfx_ParametricEQ_LowType, "", 2},
    {7, "LowIn", 0, 1.0f, "Low", &vxDfx_ParametricEQ_LowCutIn, "", 0},
    {8, "LowMidFreq", 0, 0.303763956f, "Low Mid Freq", &vxDfx_ParametricEQ_LowMidFreq, "", 0},
    {9, "LowMidGain", 0, 0.5f, "Low Mid Gain", &vxDfx_ParametricEQ_LowMidGain, "", 0},
    {10, "LowMidQ", 0, 0.28466171f, "Low Mid Q", &vxDfx_ParametricEQ_LowMidQ, "", 0},
    {11, "LowMidIn", 0, 1.0f, "Low Mid", &vxDfx_ParametricEQ_LowCutIn, "", 0},
    {12, "HighMidFreq", 0, 0.57500422f, "High Mid Freq", &vxDfx_ParametricEQ_HighMidFreq, "", 0},
    {13, "HighMidGain", 0, 0.5f, "High Mid Gain", &vxDfx_ParametricEQ_LowMidGain, "", 0},
    {14, "HighMidQ", 0, 0.28466171f, "High Mid Q", &vxDfx_ParametricEQ_LowMidQ, "", 0},
    {15, "HighMidIn", 0, 1.0f, "High Mid", &vxDfx_ParametricEQ_LowCutIn, "", 0},
    {16, "HighFreq", 0, 0.572059333f, "High Freq", &vxDfx_ParametricEQ_HighFreq, "", 0},
    {17, "HighGain", 0, 0.5f, "High Gain", &vxDfx_Compressor_LowSens, "", 0},
    {18, "HighQ", 0, 0.569323421f, "High Q", &vxDfx_ParametricEQ_LowQ, "", 0},
    {19, "HighType", 0, 0.0f, "High Type", &vxDfx_ParametricEQ_LowType, "", 2},
    {20, "HighIn", 0, 1.0f, "High", &vxDfx_ParametricEQ_LowCutIn, "", 0},
    {21, "HighCutFreq", 0, 1.0f, "High Cut Freq", &vxDfx_ParametricEQ_HighCutFreq, "", 0},
    {22, "HighCutType", 0, 0.333333343f, "High Cut Type", &vxDfx_ParametricEQ_LowCutType, "", 2},
    {23, "HighCutIn", 0, 0.0f, "High Cut", &vxDfx_ParametricEQ_LowCutIn, "", 0},
    {24, "Gain", 0, 0.5f, "Output", &vxDfx_Compressor_Output, "", 0},
};
const vxParameterInfo vxDfx_SafetyLimiterRows[] = {
    {0, "Attack", 0, 0.499937415f, nullptr, &vxDfx_Gate_Attack, "", 0},
    {1, "Release", 0, 0.75f, nullptr, &vxDfx_Gate_Hold, "", 0},
};
const vxParameterInfo vxDfx_StereoPanTrimRows[] = {
    {0, "LevelL", 0, 0.501187205f, "Left Level", &vxDfx_AudioInput_Level, "", 0},
    {1, "PanL", 0, 0.0f, "Left Pan", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {2, "PhaseLL", 0, 0.0f, "L>L Phase", &vxDfx_Enhancer_HarmPhase, "", 0},
    {3, "PhaseLR", 0, 0.0f, "L>R Phase", &vxDfx_Enhancer_HarmPhase, "", 0},
    {4, "LevelR", 0, 0.501187205f, "Right Level", &vxDfx_AudioInput_Level, "", 0},
    {5, "PanR", 0, 1.0f, "Right Pan", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {6, "PhaseRL", 0, 0.0f, "R>L Phase", &vxDfx_Enhancer_HarmPhase, "", 0},
    {7, "PhaseRR", 0, 0.0f, "R>R Phase", &vxDfx_Enhancer_HarmPhase, "", 0},
};
const vxParameterInfo vxDfx_StereoSurroundPanRows[] = {
    {0, "InputWidth", 0, 0.5f, "Input Width", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {1, "LeftRight", 0, 0.5f, "Left to Right Position", &vxDfx_Compressor_Knee, "", 0},
    {2, "FrontRear", 0, 0.5f, "Front to Rear Position", &vxDfx_Compressor_Knee, "", 0},
    {3, "Center", 0, 1.0f, "Center Level", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {4, "Divergence", 0, 1.0f, nullptr, &vxDfx_AmpSimulator_SoftClip, "", 0},
    {5, "RearOrder", 0, 0.0f, "Rear Channel Order", &vxDfx_StereoSurroundPan_RearOrder, "", 0},
    {6, "LFELevel", 0, 0.0f, "LFE Level", &vxDfx_AudioInput_Level, "", 0},
    {7, "Rotate", 0, 0.5f, nullptr, &vxDfx_Compressor_Knee, "", 0},
    {8, "Auto", 0, 0.0f, nullptr, &vxDfx_StereoSurroundPan_Auto, "", 0},
    {9, "Sync", 0, 0.0f, nullptr, &vxDfx_Decimator_AntiAlias, "", 0},
    {10, "Rate", 0, 0.5f, nullptr, &vxDfx_Decimator_LfoRate, "", 0},
};
const vxParameterInfo vxDfx_StereoWidthRows[] = {
    {0, "Mode", 0, 0.0f, nullptr, &vxDfx_StereoWidth_Mode, "", 0},
    {1, "Width", 0, 0.5f, nullptr, &vxDfx_StereoWidth_Width, "", 0},
    {2, "Low", 0, 0.5f, nullptr, &vxDfx_StereoWidth_Width, "", 0},
    {3, "Mid", 0, 0.5f, nullptr, &vxDfx_StereoWidth_Width, "", 0},
    {4, "High", 0, 0.5f, nullptr, &vxDfx_StereoWidth_Width, "", 0},
    {5, "Delay", 0, 0.0f, nullptr, &vxDfx_StereoWidth_Delay, "", 0},
    {6, "LevelTrim", 0, 0.501187205f, "Level Trim", &vxDfx_AudioInput_Level, "", 0},
    {7, "PanTrim", 0, 0.5f, "Pan Trim", &vxDfx_StereoWidth_PanTrim, "", 0},
};
const vxParameterInfo vxDfx_SurroundDownmixRows[] = {
    {0, "LevelL", 0, 1.0f, "Front Left Level", &vxDfx_Enhancer_Output, "", 0},
    {1, "LevelR", 0, 1.0f, "Front Right Level", &vxDfx_Enhancer_Output, "", 0},
    {2, "WidthLR", 0, 0.5f, "Front Width", &vxDfx_StereoWidth_Width, "", 0},
    {3, "LevelLs", 0, 1.0f, "Rear Left Level", &vxDfx_Enhancer_Output, "", 0},
    {4, "LevelRs", 0, 1.0f, "Rear Right Level", &vxDfx_Enhancer_Output, "", 0},
    {5, "WidthLsRs", 0, 0.5f, "Rear Width", &vxDfx_StereoWidth_Width, "", 0},
    {6, "DownmixLsRs", 0, 1.0f, "Rear Downmix", &vxDfx_Decimator_AntiAlias, "Mix Ls,Rs into L,R", 0},
    {7, "LevelC", 0, 0.707945764f, "Center Level", &vxDfx_Enhancer_Output, "", 0},
    {8, "DownmixC", 0, 1.0f, "Center Downmix ", &vxDfx_Decimator_AntiAlias, "Mix C into L,R", 0},
    {9, "LevelLFE", 0, 0.316227764f, "LFE Level", &vxDfx_Enhancer_Output, "", 0},
    {10, "DownmixLFE", 0, 1.0f, "LFE Downmix", &vxDfx_Decimator_AntiAlias, "Mix LFE into L,R", 0},
    {11, "Output", 0, 0.5f, nullptr, &vxDfx_Compressor_Output, "", 0},
};
const vxParameterInfo vxDfx_SurroundPanRows[] = {
    {0, "LRCmix", 0, 1.0f, "LRC Mix", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {1, "FrontDivergence", 0, 1.0f, "Front Divergence", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {2, "RearDivergence", 0, 1.0f, "Rear Divergence", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {3, "FrontRearDivergence", 0, 1.0f, "Front-Rear Divergence", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {4, "Center", 0, 1.0f, "Center Level", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {5, "MasterDivergence", 0, 1.0f, "Master Divergence", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {6, "RearOrder", 0, 0.0f, "Rear Channel Order", &vxDfx_StereoSurroundPan_RearOrder, "", 0},
    {7, "LFELevel", 0, 0.0f, "LFE Level", &vxDfx_AudioInput_Level, "", 0},
    {8, "Rotate", 0, 0.5f, nullptr, &vxDfx_Compressor_Knee, "", 0},
    {9, "Auto", 0, 0.0f, nullptr, &vxDfx_StereoSurroundPan_Auto, "", 0},
    {10, "Sync", 0, 0.0f, nullptr, &vxDfx_Decimator_AntiAlias, "", 0},
    {11, "Rate", 0, 0.5f, nullptr, &vxDfx_Decimator_LfoRate, "", 0},
};
const vxParameterInfo vxDfx_SurroundParametricEQRows[] = {
    {0, "LowCutFreq", 0, 0.0f, "Low Cut Freq", &vxDfx_ParametricEQ_LowCutFreq, "", 0},
    {1, "LowCutType", 0, 0.333333343f, "Low Cut Type", &vxDfx_ParametricEQ_LowCutType, "", 0},
    {2, "LowCutIn", 0, 0.0f, "Low Cut", &vxDfx_ParametricEQ_LowCutIn, "", 0},
    {3, "LowFreq", 0, 0.411408097f, "Low Freq", &vxDfx_ParametricEQ_LowFreq, "", 0},
    {4, "LowGain", 0, 0.5f, "Low Gain", &vxDfx_Compressor_LowSens, "", 0},
    {5, "LowQ", 0, 0.569323421f, "Low Q", &vxDfx_ParametricEQ_LowQ, "", 0},
    {6, "LowType", 0, 0.0f, "Low Type", &vxDfx_ParametricEQ_LowType, "", 0},
    {7, "LowIn", 0, 1.0f, "Low", &vxDfx_ParametricEQ_LowCutIn, "", 0},
    {8, "LowMidFreq", 0, 0.303763956f, "Low Mid Freq", &vxDfx_ParametricEQ_LowMidFreq, "", 0},
    {9, "LowMidGain", 0, 0.5f, "Low Mid Gain", &vxDfx_ParametricEQ_LowMidGain, "", 0},
    {10, "LowMidQ", 0, 0.28466171f, "Low Mid Q", &vxDfx_ParametricEQ_LowMidQ, "", 0},
    {11, "LowMidIn", 0, 1.0f, "Low Mid", &vxDfx_ParametricEQ_LowCutIn, "", 0},
    {12, "HighMidFreq", 0, 0.57500422f, "High Mid Freq", &vxDfx_ParametricEQ_HighMidFreq, "", 0},
    {13, "HighMidGain", 0, 0.5f, "High Mid Gain", &vxDfx_ParametricEQ_LowMidGain, "", 0},
    {14, "HighMidQ", 0, 0.28466171f, "High Mid Q", &vxDfx_ParametricEQ_LowMidQ, "", 0},
    {15, "HighMidIn", 0, 1.0f, "High Mid", &vxDfx_ParametricEQ_LowCutIn, "", 0},
    {16, "HighFreq", 0, 0.572059333f, "High Freq", &vxDfx_ParametricEQ_HighFreq, "", 0},
    {17, "HighGain", 0, 0.5f, "High Gain", &vxDfx_Compressor_LowSens, "", 0},
    {18, "HighQ", 0, 0.569323421f, "High Q", &vxDfx_ParametricEQ_LowQ, "", 0},
    {19, "HighType", 0, 0.0f, "High Type", &vxDfx_ParametricEQ_LowType, "", 0},
    {20, "HighIn", 0, 1.0f, "High", &vxDfx_ParametricEQ_LowCutIn, "", 0},
    {21, "HighCutFreq", 0, 1.0f, "High Cut Freq", &vxDfx_ParametricEQ_HighCutFreq, "", 0},
    {22, "HighCutType", 0, 0.333333343f, "High Cut Type", &vxDfx_ParametricEQ_LowCutType, "", 0},
    {23, "HighCutIn", 0, 0.0f, "High Cut", &vxDfx_ParametricEQ_LowCutIn, "", 0},
    {24, "Gain", 0, 0.5f, "Output", &vxDfx_Compressor_Output, "", 0},
};
const vxParameterInfo vxDfx_ThreeBandEQRows[] = {
    {0, "LowGain", 0, 0.5f, "Low Gain", &vxDfx_ThreeBandEQ_LowGain, "", 0},
    {1, "LowFreq", 0, 0.499237239f, "Low Freq", &vxDfx_ParametricEQ_LowFreq, "", 0},
    {2, "MidGain", 0, 0.5f, "Mid Gain", &vxDfx_ThreeBandEQ_LowGain, "", 0},
    {3, "MidFreq", 0, 0.5f, "Mid Freq", &vxDfx_ThreeBandEQ_MidFreq, "", 0},
    {4, "MidQ", 0, 0.5f, "Mid Q", &vxDfx_ThreeBandEQ_MidQ, "", 0},
    {5, "HighGain", 0, 0.5f, "High Gain", &vxDfx_ThreeBandEQ_LowGain, "", 0},
    {6, "HighFreq", 0, 0.499687076f, "High Freq", &vxDfx_ThreeBandEQ_HighFreq, "", 0},
    {7, "Output", 0, 0.5f, nullptr, &vxDfx_Compressor_Output, "", 0},
};
const vxParameterInfo vxDfx_TubeDriveRows[] = {
    {0, "Drive", 0, 0.0f, nullptr, &vxDfx_AmpSimulator_SoftClip, "", 0},
    {1, "Headroom", 0, 0.5f, nullptr, &vxDfx_TubeDrive_Headroom, "", 0},
    {2, "Saturation", 0, 0.5f, nullptr, &vxDfx_AmpSimulator_SoftClip, "", 0},
    {3, "Output", 0, 0.5f, nullptr, &vxDfx_Compressor_Output, "", 0},
};
const vxParameterInfo vxDfx_TuningReferenceRows[] = {
    {0, "Reference", 0, 0.5f, nullptr, &vxDfx_TuningReference_Reference, "", 0},
    {1, "Note", 0, 0.543307066f, nullptr, &vxDfx_TuningReference_Note, "", 0},
    {2, "Level", 0, 0.501187205f, nullptr, &vxDfx_Enhancer_Output, "", 0},
    {3, "On", 0, 0.0f, "Tone", &vxDfx_Decimator_AntiAlias, "", 0},
};
const vxParameterInfo vxDfx_VintageFilterRows[] = {
    {0, "Mode", 0, 0.0f, nullptr, &vxDfx_VintageFilter_Mode, "", 2},
    {1, "Cutoff", 0, 0.499895692f, nullptr, &vxDfx_Gate_Highpass, "", 0},
    {2, "Resonance", 0, 0.5f, nullptr, &vxDfx_AmpSimulator_SoftClip, "", 0},
    {3, "Fat", 0, 0.5f, nullptr, &vxDfx_StereoWidth_Width, "", 0},
    {4, "EnvDepth", 0, 0.5f, "Env Depth", &vxDfx_Compressor_Knee, "", 0},
    {5, "Attack", 0, 0.100343332f, nullptr, &vxDfx_Compressor_Release, "", 0},
    {6, "Release", 0, 0.249912098f, nullptr, &vxDfx_Compressor_Release, "", 0},
    {7, "LfoDepth", 0, 0.0f, "LFO Depth", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {8, "LfoRate", 0, 0.5f, "LFO Rate", &vxDfx_Decimator_LfoRate, "", 0},
    {9, "LfoSync", 0, 0.0f, "LFO Sync", &vxDfx_Decimator_AntiAlias, "", 0},
    {10, "Output", 0, 1.0f, nullptr, &vxDfx_Enhancer_Output, "", 0},
};
const vxParameterInfo vxDfx_VinylRows[] = {
    {0, "Drive", 0, 0.0f, nullptr, &vxDfx_AmpSimulator_SoftClip, "", 0},
    {1, "Freq", 0, 0.5f, nullptr, &vxDfx_Vinyl_Freq, "", 0},
    {2, "Reso", 0, 0.5f, nullptr, &vxDfx_AmpSimulator_SoftClip, "", 0},
    {3, "Saturation", 0, 0.5f, nullptr, &vxDfx_AmpSimulator_SoftClip, "", 0},
    {4, "Wide", 0, 1.0f, nullptr, &vxDfx_Decimator_AntiAlias, "", 0},
    {5, "Noise", 0, 0.5f, "Noise Level", &vxDfx_AmpSimulator_SoftClip, "", 0},
    {6, "Density", 0, 0.5f, nullptr, &vxDfx_AmpSimulator_SoftClip, "", 0},
    {7, "Tone", 0, 1.0f, nullptr, &vxDfx_Vinyl_Tone, "", 0},
    {8, "Pops", 0, 0.330000013f, nullptr, &vxDfx_AmpSimulator_SoftClip, "", 0},
    {9, "Hold", 0, 0.333333343f, nullptr, &vxDfx_Compressor_Release, "", 0},
    {10, "Release", 0, 0.666666687f, nullptr, &vxDfx_Compressor_Release, "", 0},
};
} // namespace

const vxModuleTable vxDynamicsEffectTables[] = {
    {"AmpSimulator", vxDfx_AmpSimulatorRows, 12, 24, static_cast<int32_t>(sizeof(vxDfx_AmpSimulatorRows) / sizeof(vxDfx_AmpSimulatorRows[0]))},
    {"AudioInput", vxDfx_AudioInputRows, 1, 1, static_cast<int32_t>(sizeof(vxDfx_AudioInputRows) / sizeof(vxDfx_AudioInputRows[0]))},
    {"AudioRecorder", vxDfx_AudioRecorderRows, 4, 4, static_cast<int32_t>(sizeof(vxDfx_AudioRecorderRows) / sizeof(vxDfx_AudioRecorderRows[0]))},
    {"ChannelRouter", vxDfx_ChannelRouterRows, 6, 6, static_cast<int32_t>(sizeof(vxDfx_ChannelRouterRows) / sizeof(vxDfx_ChannelRouterRows[0]))},
    {"ChordDisplay", nullptr, 0, 0, 0},
    {"Compressor", vxDfx_CompressorRows, 9, 12, static_cast<int32_t>(sizeof(vxDfx_CompressorRows) / sizeof(vxDfx_CompressorRows[0]))},
    {"Decimator", vxDfx_DecimatorRows, 16, 17, static_cast<int32_t>(sizeof(vxDfx_DecimatorRows) / sizeof(vxDfx_DecimatorRows[0]))},
    {"DeEsser", vxDfx_DeEsserRows, 4, 4, static_cast<int32_t>(sizeof(vxDfx_DeEsserRows) / sizeof(vxDfx_DeEsserRows[0]))},
    {"Distortion", vxDfx_DistortionRows, 9, 9, static_cast<int32_t>(sizeof(vxDfx_DistortionRows) / sizeof(vxDfx_DistortionRows[0]))},
    {"Dyn3Compressor", vxDfx_Dyn3CompressorRows, 6, 6, static_cast<int32_t>(sizeof(vxDfx_Dyn3CompressorRows) / sizeof(vxDfx_Dyn3CompressorRows[0]))},
    {"Enhancer", vxDfx_EnhancerRows, 7, 7, static_cast<int32_t>(sizeof(vxDfx_EnhancerRows) / sizeof(vxDfx_EnhancerRows[0]))},
    {"FuzzWah", vxDfx_FuzzWahRows, 18, 18, static_cast<int32_t>(sizeof(vxDfx_FuzzWahRows) / sizeof(vxDfx_FuzzWahRows[0]))},
    {"Gate", vxDfx_GateRows, 8, 8, static_cast<int32_t>(sizeof(vxDfx_GateRows) / sizeof(vxDfx_GateRows[0]))},
    {"GraphicEQ", vxDfx_GraphicEQRows, 11, 11, static_cast<int32_t>(sizeof(vxDfx_GraphicEQRows) / sizeof(vxDfx_GraphicEQRows[0]))},
    {"KillEQ", vxDfx_KillEQRows, 10, 10, static_cast<int32_t>(sizeof(vxDfx_KillEQRows) / sizeof(vxDfx_KillEQRows[0]))},
    {"Maximizer", vxDfx_MaximizerRows, 6, 6, static_cast<int32_t>(sizeof(vxDfx_MaximizerRows) / sizeof(vxDfx_MaximizerRows[0]))},
    {"Metronome", vxDfx_MetronomeRows, 7, 7, static_cast<int32_t>(sizeof(vxDfx_MetronomeRows) / sizeof(vxDfx_MetronomeRows[0]))},
    {"Oscilloscope", nullptr, 0, 0, 0},
    {"ParametricEQ", vxDfx_ParametricEQRows, 25, 25, static_cast<int32_t>(sizeof(vxDfx_ParametricEQRows) / sizeof(vxDfx_ParametricEQRows[0]))},
    {"SafetyLimiter", vxDfx_SafetyLimiterRows, 2, 2, static_cast<int32_t>(sizeof(vxDfx_SafetyLimiterRows) / sizeof(vxDfx_SafetyLimiterRows[0]))},
    {"StereoPanTrim", vxDfx_StereoPanTrimRows, 8, 8, static_cast<int32_t>(sizeof(vxDfx_StereoPanTrimRows) / sizeof(vxDfx_StereoPanTrimRows[0]))},
    {"StereoSurroundPan", vxDfx_StereoSurroundPanRows, 11, 11, static_cast<int32_t>(sizeof(vxDfx_StereoSurroundPanRows) / sizeof(vxDfx_StereoSurroundPanRows[0]))},
    {"StereoWidth", vxDfx_StereoWidthRows, 8, 8, static_cast<int32_t>(sizeof(vxDfx_StereoWidthRows) / sizeof(vxDfx_StereoWidthRows[0]))},
    {"SurroundDownmix", vxDfx_SurroundDownmixRows, 12, 12, static_cast<int32_t>(sizeof(vxDfx_SurroundDownmixRows) / sizeof(vxDfx_SurroundDownmixRows[0]))},
    {"SurroundPan", vxDfx_SurroundPanRows, 12, 12, static_cast<int32_t>(sizeof(vxDfx_SurroundPanRows) / sizeof(vxDfx_SurroundPanRows[0]))},
    {"SurroundParametricEQ", vxDfx_SurroundParametricEQRows, 25, 25, static_cast<int32_t>(sizeof(vxDfx_SurroundParametricEQRows) / sizeof(vxDfx_SurroundParametricEQRows[0]))},
    {"SurroundTester", nullptr, 0, 0, 0},
    {"ThreeBandEQ", vxDfx_ThreeBandEQRows, 8, 8, static_cast<int32_t>(sizeof(vxDfx_ThreeBandEQRows) / sizeof(vxDfx_ThreeBandEQRows[0]))},
    {"TubeDrive", vxDfx_TubeDriveRows, 4, 4, static_cast<int32_t>(sizeof(vxDfx_TubeDriveRows) / sizeof(vxDfx_TubeDriveRows[0]))},
    {"TuningReference", vxDfx_TuningReferenceRows, 4, 4, static_cast<int32_t>(sizeof(vxDfx_TuningReferenceRows) / sizeof(vxDfx_TuningReferenceRows[0]))},
    {"VintageFilter", vxDfx_VintageFilterRows, 11, 11, static_cast<int32_t>(sizeof(vxDfx_VintageFilterRows) / sizeof(vxDfx_VintageFilterRows[0]))},
    {"Vinyl", vxDfx_VinylRows, 11, 11, static_cast<int32_t>(sizeof(vxDfx_VinylRows) / sizeof(vxDfx_VinylRows[0]))},
};
const int32_t vxDynamicsEffectTablesCount = static_cast<int32_t>(sizeof(vxDynamicsEffectTables) / sizeof(vxDynamicsEffectTables[0]));
