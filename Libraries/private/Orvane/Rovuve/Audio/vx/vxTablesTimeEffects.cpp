// Parameter tables of the time and modulation effect family. Transcribed row by row; do not
// reorder rows: index and position are the same thing to patches.
#include "Rovuve/Audio/vx/vxModuleParameterTypes.h"
#include "Rovuve/Audio/vx/vxParameterTables.h"

namespace {
// Type objects of this family, built before main, shared by its rows. Each is
// named vx<family>_<module>_<parameter> after the first row that uses it, so a
// reader sees which module it describes; later rows of the family may share it.
vxParameterTypeString vxTfx_BeatCutter_Speed{"1/8 note|1/16 note|1/8 triplet|1/16 triplet"};
vxParameterTypeSquared vxTfx_BeatCutter_Repeat{"%.0f", "%", 0.0f, 100.0f};
vxParameterTypeOnOff vxTfx_BeatCutter_RepeatNow{};
vxParameterTypePercent vxTfx_BeatCutter_GateTime{};
vxParameterTypeString vxTfx_BeatCutter_ScratchType{"1|2|3|4|5|6|Random|Oct Up|Oct Down"};
vxParameterTypeFloat vxTfx_BeatCutter_Rate{"%.1f", "ms", 68.0f, 2.0f};
vxParameterTypeFloat vxTfx_BeatCutter_Sweep{"%+.2f", "semi", -12.0f, 12.0f};
vxParameterTypeLfoRate vxTfx_Chorus_Rate{"%.2f", "Hz", 0.00999999978f, 10.0f};
vxParameterTypeSquared vxTfx_Chorus_Depth{"%.2f", "ms", 0.0f, 24.0f};
vxParameterTypeString vxTfx_Chorus_LfoWave{"Tri|Sine"};
vxParameterTypeFloat vxTfx_Chorus_LfoPhase{"%+.0f", "deg", -180.0f, 180.0f};
vxParameterTypeString vxTfx_Delay_Mode{"Mono|Stereo|Cross"};
vxParameterTypeDelayTime vxTfx_Delay_Time{"%.0f", "ms", 1.0f, 4000.0f};
vxParameterTypeDelayRatio vxTfx_Delay_Ratio{"%.2f", nullptr, 0.0f, 100.0f};
vxParameterTypeExp vxTfx_Delay_LowCut{"Hz", nullptr, 20.0f, 1000.0f};
vxParameterTypeExp vxTfx_Delay_HighCut{"Hz", nullptr, 1000.0f, 20000.0f};
vxParameterTypeBiPercent vxTfx_DynamicDelay_EnvFbk{"%+.0f"};
vxParameterTypeExp vxTfx_DynamicDelay_EnvRate{"s", nullptr, 0.00999999978f, 1.0f};
vxParameterTypeSquared vxTfx_EconomyReverb_PreDelay{"%.0f", "ms", 0.0f, 250.0f};
vxParameterTypeSquared vxTfx_EconomyReverb_RevTime{"%.1f", "s", 0.5f, 10.0f};
vxParameterTypeExp vxTfx_FilterTapDelay_MasterDelay{"s", nullptr, 0.0500000007f, 4.0f};
vxParameterTypeFbkDel vxTfx_FilterTapDelay_FeedbackDelay{"s", nullptr, 0.0500000007f, 4.0f};
vxParameterTypeString vxTfx_FilterTapDelay_ModMode{"Off|Sine|Square|S&H|Saw|Pitch"};
vxParameterTypePower vxTfx_FilterTapDelay_ModRate{"%.3f", "Hz", 0.0f, 50.0f, 4.0f};
vxParameterTypeFloat vxTfx_FilterTapDelay_Tap1Delay{"%.2f", "%", 0.0f, 100.0f};
vxParameterTypedB vxTfx_FilterTapDelay_Tap1Level{-100.0f, 12.0f};
vxParameterTypeString vxTfx_FilterTapDelay_Tap1Phase{"+|-"};
vxParameterTypePan vxTfx_FilterTapDelay_Tap1Pan{100.0f};
vxParameterTypeString vxTfx_FilterTapDelay_Tap1Filter{"Off|Lowpass|Bandpass|Highpass"};
vxParameterTypeExp vxTfx_FilterTapDelay_Tap1Cutoff{"Hz", nullptr, 40.0f, 16000.0f};
vxParameterTypeSquared vxTfx_Flanger_Depth{"%.2f", "ms", 0.0f, 12.0f};
vxParameterTypeString vxTfx_FrequencyShifter_Mode{"Up|Down|Up & Down|Stereo"};
vxParameterTypeExp vxTfx_FrequencyShifter_Freq{"Hz", nullptr, 0.00999999978f, 10000.0f};
vxParameterTypeExp vxTfx_GrainCloud_Rate{"Hz", nullptr, 1.0f, 100.0f};
vxParameterTypeSquared vxTfx_GrainCloud_Length{"%.1f", "%", 0.0f, 800.0f};
vxParameterTypeString vxTfx_GrainCloud_Direction{"Forwards|Reverse|Alternating|Random"};
vxParameterTypeSquared vxTfx_GrainCloud_RandomPitch{"%.1f", "%", 0.0f, 100.0f};
vxParameterTypeString vxTfx_GrainCloud_PitchQuantize{"Off|1 semi|2 semi|Major|Minor|Fifths|Octaves"};
vxParameterTypeSquared vxTfx_GrainCloud_Delay{"%.0f", "ms", 0.0f, 4000.0f};
vxParameterTypeSquared vxTfx_GrainCloud_RandomDelay{"%.0f", "ms", 0.0f, 2000.0f};
vxParameterTypeString vxTfx_MultiChorus_Mode{"3|4|6"};
vxParameterTypeDelay vxTfx_MultiTapDelay_Delay{nullptr, nullptr, 0.0f, 4.0f};
vxParameterTypeString vxTfx_MultiTapDelay_From{"Tap 1|Tap 2|Tap 3|Tap 4|Tap 5"};
vxParameterTypeString vxTfx_MultiTapDelay_To{"Input|Tap 1|Tap 2|Tap 3|Tap 4|Tap 5"};
vxParameterTypedB vxTfx_MultiTapDelay_Tap1Level{-100.0f, 0.0f};
vxParameterTypeString vxTfx_MultiTapDelay_Preset{"Init|One Tap|Ping Pong|Shuffle|L-C-R|Four Taps|Four-And Pan|Four Swing Pan|Four Autopan|Five Fade|Checkin' It Out|House Pattern|Gallop Cloud|Three Fast|Three Slow|Three Early|Three Swung"};
vxParameterTypeString vxTfx_MultiTapSurround_Preset{"Init|One Tap|Ping-Pong|Shuffle|L-C-R|Four Taps"};
vxParameterTypeSquared vxTfx_NonLinearReverb_DryDelay{"%.0f", "ms", 0.0f, 1500.0f};
vxParameterTypeSquared vxTfx_NonLinearReverb_RevTime{"%.0f", "ms", 0.0f, 1000.0f};
vxParameterTypeString vxTfx_NonLinearReverb_Shape{"Gated|Reverse"};
vxParameterTypeExp vxTfx_Phaser_Centre{"Hz", nullptr, 100.0f, 10000.0f};
vxParameterTypeString vxTfx_Phaser_Poles{"2|4|6|8"};
vxParameterTypeBiSquared vxTfx_Pumper_Shift{"%.1f", "ms", -100.0f, 100.0f};
vxParameterTypeString vxTfx_Pumper_Speed{"Bar|1/2|1/2T|1/4|1/4T|1/8|1/8T|1/16|1/16T|1/32|1/32T"};
vxParameterTypeString vxTfx_RotarySpeaker_Speed{"Slow|Stop|Fast"};
vxParameterTypeFloat vxTfx_RotarySpeaker_Slow{"%.1f", "Hz", 0.5f, 1.5f};
vxParameterTypeFloat vxTfx_RotarySpeaker_Fast{"%.1f", "Hz", 3.0f, 9.0f};
vxParameterTypeExp vxTfx_RotarySpeaker_Xover{"Hz", nullptr, 400.0f, 1600.0f};
vxParameterTypeLoHiBal vxTfx_RotarySpeaker_Balance{nullptr, nullptr, 0.0f, 100.0f};
vxParameterTypeString vxTfx_RotarySpeaker_Model{"A|B"};
vxParameterTypeExp vxTfx_Spectral_MinFreq{"Hz", nullptr, 20.0f, 20000.0f};
vxParameterTypeFloat vxTfx_Spectral_MinLev{"%.1f", "dB", -100.0f, 0.0f};
vxParameterTypeExp vxTfx_Spectral_Attack{"s", nullptr, 0.00999999978f, 10.0f};
vxParameterTypeExp vxTfx_SpringReverb_RevTime{"s", "%.1f", 1.0f, 10.0f};
vxParameterTypeW2RevT vxTfx_StereoReverb_RTimeMain{"%.1f", "s", 0.449999988f, 144.0f};
vxParameterTypeExp vxTfx_StereoReverb_RTFreqHigh{"Hz", nullptr, 2000.0f, 20000.0f};
vxParameterTypeString vxTfx_StereoReverb_ERType{"Off|Booth|Club|Room|Small Chamber|Medium Chamber|Large Chamber|Small Studio|Large Studio|Scoring Stage|Philharmonic|Concert Hall|Church|Opera House|Vintage 1|Vintage 2"};
vxParameterTypeExp vxTfx_StereoReverb_RTFreqLow{"Hz", nullptr, 20.0f, 2000.0f};
vxParameterTypeW5RevT vxTfx_SurroundReverb_RTimeMain{"%.1f", "s", 0.449999988f, 144.0f};
vxParameterTypeString vxTfx_SurroundReverb_ERType{"Off|Booth|Club|Room|Small Chamber|Medium Chamber|Large Chamber|Small Studio|Large Studio|Scoring Stage|Philharmonic|Concert Hall|Large Church|Opera|Stage|Small Church"};
vxParameterTypeVowel vxTfx_TalkBox_Vowel{nullptr, nullptr, 0.0f, 1.0f};
vxParameterTypeFloat vxTfx_TalkBox_Formant{"%.2f", nullptr, -12.0f, 12.0f};
vxParameterTypeString vxTfx_TalkBox_LfoWave{"Sine|Tri|Saw|Square|S&H|Random"};
vxParameterTypeFloat vxTfx_TalkBox_EnvThresh{"%.1f", "dB", -60.0f, 0.0f};
vxParameterTypeExp vxTfx_TalkBox_EnvAttack{"s", "%.1f", 0.100000001f, 10.0f};
vxParameterTypeSquared vxTfx_TapeDelay_Time{"%.0f", "ms", 1.0f, 4000.0f};
vxParameterTypeFloat vxTfx_TapeDelay_Speed{"%.1f", "ips", 0.0f, 15.0f};
vxParameterTypeExp vxTfx_TapeDelay_Lowpass{"Hz", nullptr, 1000.0f, 16000.0f};
vxParameterTypeExp vxTfx_TapeDelay_FlutRate{"Hz", nullptr, 10.0f, 1000.0f};
vxParameterTypeLfoRate vxTfx_TapeDelay_WowRate{"%.2f", "Hz", 0.100000001f, 20.0f};
vxParameterTypeString vxTfx_TapeDelay_Preset{"Single|Swing|Panning|Chaos|Space Echo"};
vxParameterTypeInt vxTfx_TranceGate_Pattern{1, 32, nullptr, "%d", 10};
vxParameterTypeString vxTfx_TranceGate_Rate{"1/2 dotted|1/4 dotted|1/8 dotted|1/16 dotted|1/32 dotted|1/2 note|1/4 note|1/8 note|1/16 note|1/32 note|1/2 triplet|1/4 triplet|1/8 triplet|1/16 triplet|1/32 triplet"};
vxParameterTypeFloat vxTfx_TranceGate_Swing{"%.1f", "%", 50.0f, 66.6699982f};
vxParameterTypeString vxTfx_TranceGate_FilterMode{"Off|LP|BP|HP|Phaser"};
vxParameterTypeString vxTfx_TranceGate_LfoSteps{"Random|2 steps|3 steps|4 steps|5 steps|6 steps|7 steps|8 steps|9 steps|10 steps|11 steps|12 steps|16 steps|24 steps|32 steps|48 steps|64 steps|96 steps|128 steps|192 steps|256 steps"};
ParameterInfoDelayTime vxTfx_VacuumDelay_Time{"%.0f", "ms", 1.0f, 8000.0f};
vxParameterTypeFloat vxTfx_VintageChorus_Rate{"%.2f", "Hz", 0.400000006f, 3.20000005f};
vxParameterTypeSquared vxTfx_VintageChorus_Depth{"%.2f", "ms", 0.0f, 10.0f};
vxParameterTypeExp vxTfx_VintageFlanger_Rate{"Hz", "%.2f", 0.0160000008f, 10.0f};
vxParameterTypeFloat vxTfx_VintageFlanger_Headroom{"%.1f", "dB FS", -20.0f, 0.0f};
vxParameterTypeExp vxTfx_VintagePhaser_Rate{"Hz", "%.2f", 0.100000001f, 10.0f};
vxParameterTypeString vxTfx_VintagePhaser_OffsetType{"Phase|Rate"};
vxParameterTypeString vxTfx_VintagePhaser_Model{"Vibe|Stone|Ninety|Tron"};
vxParameterTypeExp vxTfx_VintageTremolo_Rate{"Hz", "%.2f", 0.25f, 13.0f};
vxParameterTypeString vxTfx_VintageTremolo_Shape{"Sine|Square"};
vxParameterTypeString vxTfx_VintageTremolo_Mode{"Trem|Pan"};
vxParameterTypeString vxTfx_Vocoder_Modulator{"Left|Right"};
vxParameterTypeString vxTfx_Vocoder_Mode{"Digital|Analog"};
vxParameterTypeInt vxTfx_Vocoder_Bands{4, 24, nullptr, "%d", 10};
vxParameterTypeExp vxTfx_Vocoder_LowBand{"Hz", "%.0f", 50.0f, 800.0f};
vxParameterTypeExp vxTfx_Vocoder_HighBand{"kHz", "%.1f", 2.0f, 8.0f};
vxParameterTypeFloat vxTfx_Vocoder_Formant{"%+.2f", nullptr, -12.0f, 12.0f};

const vxParameterInfo vxTfx_BeatCutterRows[] = {
    {0, "Speed", 0, 0.333333343f, nullptr, &vxTfx_BeatCutter_Speed, "", 2},
    {1, "Repeat", 0, 0.0f, "Repeat Probability", &vxTfx_BeatCutter_Repeat, "", 0},
    {2, "RepeatNow", kVxKindButton, 0.0f, "Repeat", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {3, "Reorder", 0, 0.0f, "Re-order Probability", &vxTfx_BeatCutter_Repeat, "", 0},
    {4, "ReorderNow", kVxKindButton, 0.0f, "Re-order", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {5, "Gate", 0, 0.0f, "Gate Probability", &vxTfx_BeatCutter_Repeat, "", 0},
    {6, "GateNow", kVxKindButton, 0.0f, "Gate", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {7, "GateTime", 0, 0.330000013f, "Gate Time", &vxTfx_BeatCutter_GateTime, "", 0},
    {8, "AutoPan", 0, 0.5f, "Auto Pan", &vxTfx_BeatCutter_GateTime, "", 0},
    {9, "Scratch", 0, 0.0f, "Scratch Probability", &vxTfx_BeatCutter_Repeat, "", 0},
    {10, "ScratchNow", kVxKindButton, 0.0f, "Scratch", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {11, "ScratchType", 0, 0.75f, "Scratch Type", &vxTfx_BeatCutter_ScratchType, "", 2},
    {12, "Freeze", 0, 0.0f, "Freeze Probability", &vxTfx_BeatCutter_Repeat, "", 0},
    {13, "FreezeNow", kVxKindButton, 0.0f, "Freeze", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {14, "Rate", 0, 0.5f, nullptr, &vxTfx_BeatCutter_Rate, "", 0},
    {15, "RandomRate", 0, 0.0f, "Random Rate", &vxTfx_BeatCutter_GateTime, "", 0},
    {16, "Sweep", 0, 0.5f, nullptr, &vxTfx_BeatCutter_Sweep, "", 0},
    {17, "RandomSweep", 0, 0.0f, "Random Sweep", &vxTfx_BeatCutter_GateTime, "", 0},
    {18, "Steps", 0, 0.0f, nullptr, nullptr, "", 0},
};
const vxParameterInfo vxTfx_ChorusRows[] = {
    {0, "Rate", 0, 0.5f, nullptr, &vxTfx_Chorus_Rate, "", 0},
    {1, "Depth", 0, 0.25f, nullptr, &vxTfx_Chorus_Depth, "", 0},
    {2, "PreDelay", 0, 0.5f, "Delay", &vxTfx_Chorus_Depth, "", 0},
    {3, "Feedback", 0, 0.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {4, "LfoWave", 0, 1.0f, "LFO Wave", &vxTfx_Chorus_LfoWave, "", 0},
    {5, "LfoPhase", 0, 0.75f, "Offset", &vxTfx_Chorus_LfoPhase, "", 0},
    {6, "Mix", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
};
const vxParameterInfo vxTfx_ConvolutionLeslieRows[] = {
    {0, "Speed", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
};
const vxParameterInfo vxTfx_DelayRows[] = {
    {0, "Mode", 0, 0.0f, nullptr, &vxTfx_Delay_Mode, "", 2},
    {1, "Sync", 0, 1.0f, nullptr, &vxTfx_BeatCutter_RepeatNow, "", 0},
    {2, "Time", 0, 0.353199989f, "Delay", &vxTfx_Delay_Time, "", 0},
    {3, "Feedback", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {4, "Ratio", 0, 0.5f, "L/R Ratio", &vxTfx_Delay_Ratio, "Balance of left and right delay times", 0},
    {5, "Width", 0, 1.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {6, "LowCut", 0, 0.0f, "Low Cut", &vxTfx_Delay_LowCut, "", 0},
    {7, "HighCut", 0, 1.0f, "High Cut", &vxTfx_Delay_HighCut, "", 0},
    {8, "Mix", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
};
const vxParameterInfo vxTfx_DynamicDelayRows[] = {
    {0, "Mode", 0, 0.0f, nullptr, &vxTfx_Delay_Mode, "", 0},
    {1, "Sync", 0, 1.0f, nullptr, &vxTfx_BeatCutter_RepeatNow, "", 0},
    {2, "Time", 0, 0.353199989f, "Delay", &vxTfx_Delay_Time, "", 0},
    {3, "Feedback", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {4, "Ratio", 0, 0.5f, nullptr, &vxTfx_Delay_Ratio, "Balance of left and right delay times", 0},
    {5, "Width", 0, 1.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {6, "LowCut", 0, 0.0f, "Low Cut", &vxTfx_Delay_LowCut, "", 0},
    {7, "HighCut", 0, 1.0f, "High Cut", &vxTfx_Delay_HighCut, "", 0},
    {8, "EnvFbk", 0, 0.25f, "Env > Fbk", &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {9, "EnvMix", 0, 0.0f, "Env > Mix", &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {10, "EnvRate", 0, 0.5f, "Env Rate", &vxTfx_DynamicDelay_EnvRate, "", 0},
    {11, "Mix", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
};
const vxParameterInfo vxTfx_EconomyReverbRows[] = {
    {0, "PreDelay", 0, 0.0f, "Pre-Delay", &vxTfx_EconomyReverb_PreDelay, "", 0},
    {1, "RevTime", 0, 0.502624691f, "Time", &vxTfx_EconomyReverb_RevTime, "", 0},
    {2, "LowCut", 0, 0.499237239f, "Low Cut", &vxTfx_Delay_LowCut, "", 0},
    {3, "HighCut", 0, 0.750091195f, "High Cut", &vxTfx_Delay_HighCut, "", 0},
    {4, "Damping", 0, 0.750091195f, nullptr, &vxTfx_Delay_HighCut, "", 0},
    {5, "Size", 0, 1.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {6, "Width", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {7, "Mix", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
};
const vxParameterInfo vxTfx_EnsembleRows[] = {
    {0, "Rate", 0, 0.5f, nullptr, &vxTfx_Chorus_Rate, "", 0},
    {1, "Depth", 0, 0.5f, nullptr, &vxTfx_Chorus_Depth, "", 0},
    {2, "Delay", 0, 0.0f, nullptr, &vxTfx_Chorus_Depth, "", 0},
    {3, "Shimmer", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {4, "Width", 0, 1.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {5, "Mix", 0, 0.75f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
};
const vxParameterInfo vxTfx_FilterTapDelayRows[] = {
    {0, "Sync", 0, 1.0f, nullptr, &vxTfx_BeatCutter_RepeatNow, "", 0},
    {1, "MasterDelay", 0, 0.567067921f, "Delay", &vxTfx_FilterTapDelay_MasterDelay, "", 0},
    {2, "Feedback", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {3, "FeedbackDelay", 0, 1.0f, "Feedback Delay", &vxTfx_FilterTapDelay_FeedbackDelay, "", 0},
    {4, "LowCut", 0, 0.0f, "Low Cut", &vxTfx_Delay_LowCut, "", 0},
    {5, "HighCut", 0, 1.0f, "High Cut", &vxTfx_Delay_HighCut, "", 0},
    {6, "ModMode", 0, 0.0f, "Delay Mod", &vxTfx_FilterTapDelay_ModMode, "", 2},
    {7, "ModRate", 0, 0.5f, "Mod Rate", &vxTfx_FilterTapDelay_ModRate, "", 0},
    {8, "ModDepth", 0, 0.5f, "Mod Depth", &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {9, "MasterCutoff", 0, 0.5f, "Cutoff", &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {10, "CutoffRate", 0, 0.5f, "Cutoff Rate", &vxTfx_Chorus_Rate, "", 0},
    {11, "CutoffDepth", 0, 0.0f, "Cutoff Depth", &vxTfx_BeatCutter_GateTime, "", 0},
    {12, "MasterReso", 0, 0.5f, "Resonance", &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {13, "Mix", 0, 0.330000013f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {14, "Tap1", 0, 1.0f, "Tap 1", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {15, "Tap1Delay", 0, 0.125f, "Tap 1 Delay", &vxTfx_FilterTapDelay_Tap1Delay, "", 0},
    {16, "Tap1Level", 0, 0.501187205f, "Tap 1 Level", &vxTfx_FilterTapDelay_Tap1Level, "", 0},
    {17, "Tap1Phase", 0, 0.0f, "Tap 1 Phase", &vxTfx_FilterTapDelay_Tap1Phase, "", 0},
    {18, "Tap1Pan", 0, 0.0f, "Tap 1 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {19, "Tap1Filter", 0, 0.666666687f, "Tap 1 Filter", &vxTfx_FilterTapDelay_Tap1Filter, "", 2},
    {20, "Tap1Cutoff", 0, 0.200530216f, "Tap 1 Cutoff", &vxTfx_FilterTapDelay_Tap1Cutoff, "", 0},
    {21, "Tap1Reso", 0, 0.699999988f, "Tap 1 Resonance", &vxTfx_BeatCutter_GateTime, "", 0},
    {22, "Tap2", 0, 1.0f, "Tap 2", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {23, "Tap2Delay", 0, 0.25f, "Tap 2 Delay", &vxTfx_FilterTapDelay_Tap1Delay, "", 0},
    {24, "Tap2Level", 0, 0.501187205f, "Tap 2 Level", &vxTfx_FilterTapDelay_Tap1Level, "", 0},
    {25, "Tap2Phase", 0, 0.0f, "Tap 2 Phase", &vxTfx_FilterTapDelay_Tap1Phase, "", 0},
    {26, "Tap2Pan", 0, 0.25f, "Tap 2 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {27, "Tap2Filter", 0, 0.666666687f, "Tap 2 Filter", &vxTfx_FilterTapDelay_Tap1Filter, "", 2},
    {28, "Tap2Cutoff", 0, 0.299745977f, "Tap 2 Cutoff", &vxTfx_FilterTapDelay_Tap1Cutoff, "", 0},
    {29, "Tap2Reso", 0, 0.5f, "Tap 2 Resonance", &vxTfx_BeatCutter_GateTime, "", 0},
    {30, "Tap3", 0, 1.0f, "Tap 3", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {31, "Tap3Delay", 0, 0.375f, "Tap 3 Delay", &vxTfx_FilterTapDelay_Tap1Delay, "", 0},
    {32, "Tap3Level", 0, 0.501187205f, "Tap 3 Level", &vxTfx_FilterTapDelay_Tap1Level, "", 0},
    {33, "Tap3Phase", 0, 0.0f, "Tap 3 Phase", &vxTfx_FilterTapDelay_Tap1Phase, "", 0},
    {34, "Tap3Pan", 0, 0.5f, "Tap 3 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {35, "Tap3Filter", 0, 0.666666687f, "Tap 3 Filter", &vxTfx_FilterTapDelay_Tap1Filter, "", 2},
    {36, "Tap3Cutoff", 0, 0.399838805f, "Tap 3 Cutoff", &vxTfx_FilterTapDelay_Tap1Cutoff, "", 0},
    {37, "Tap3Reso", 0, 0.5f, "Tap 3 Resonance", &vxTfx_BeatCutter_GateTime, "", 0},
    {38, "Tap4", 0, 1.0f, "Tap 4", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {39, "Tap4Delay", 0, 0.5f, "Tap 4 Delay", &vxTfx_FilterTapDelay_Tap1Delay, "", 0},
    {40, "Tap4Level", 0, 0.501187205f, "Tap 4 Level", &vxTfx_FilterTapDelay_Tap1Level, "", 0},
    {41, "Tap4Phase", 0, 0.0f, "Tap 4 Phase", &vxTfx_FilterTapDelay_Tap1Phase, "", 0},
    {42, "Tap4Pan", 0, 0.75f, "Tap 4 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {43, "Tap4Filter", 0, 0.666666687f, "Tap 4 Filter", &vxTfx_FilterTapDelay_Tap1Filter, "", 2},
    {44, "Tap4Cutoff", 0, 0.5f, "Tap 4 Cutoff", &vxTfx_FilterTapDelay_Tap1Cutoff, "", 0},
    {45, "Tap4Reso", 0, 0.5f, "Tap 4 Resonance", &vxTfx_BeatCutter_GateTime, "", 0},
    {46, "Tap5", 0, 1.0f, "Tap 5", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {47, "Tap5Delay", 0, 0.625f, "Tap 5 Delay", &vxTfx_FilterTapDelay_Tap1Delay, "", 0},
    {48, "Tap5Level", 0, 0.501187205f, "Tap 5 Level", &vxTfx_FilterTapDelay_Tap1Level, "", 0},
    {49, "Tap5Phase", 0, 0.0f, "Tap 5 Phase", &vxTfx_FilterTapDelay_Tap1Phase, "", 0},
    {50, "Tap5Pan", 0, 1.0f, "Tap 5 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {51, "Tap5Filter", 0, 0.666666687f, "Tap 5 Filter", &vxTfx_FilterTapDelay_Tap1Filter, "", 2},
    {52, "Tap5Cutoff", 0, 0.60040617f, "Tap 5 Cutoff", &vxTfx_FilterTapDelay_Tap1Cutoff, "", 0},
    {53, "Tap5Reso", 0, 0.5f, "Tap 5 Resonance", &vxTfx_BeatCutter_GateTime, "", 0},
    {54, "Tap6", 0, 1.0f, "Tap 6", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {55, "Tap6Delay", 0, 0.75f, "Tap 6 Delay", &vxTfx_FilterTapDelay_Tap1Delay, "", 0},
    {56, "Tap6Level", 0, 0.501187205f, "Tap 6 Level", &vxTfx_FilterTapDelay_Tap1Level, "", 0},
    {57, "Tap6Phase", 0, 0.0f, "Tap 6 Phase", &vxTfx_FilterTapDelay_Tap1Phase, "", 0},
    {58, "Tap6Pan", 0, 0.75f, "Tap 6 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {59, "Tap6Filter", 0, 0.666666687f, "Tap 6 Filter", &vxTfx_FilterTapDelay_Tap1Filter, "", 2},
    {60, "Tap6Cutoff", 0, 0.699901581f, "Tap 6 Cutoff", &vxTfx_FilterTapDelay_Tap1Cutoff, "", 0},
    {61, "Tap6Reso", 0, 0.5f, "Tap 6 Resonance", &vxTfx_BeatCutter_GateTime, "", 0},
    {62, "Tap7", 0, 1.0f, "Tap 7", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {63, "Tap7Delay", 0, 0.875f, "Tap 7 Delay", &vxTfx_FilterTapDelay_Tap1Delay, "", 0},
    {64, "Tap7Level", 0, 0.501187205f, "Tap 7 Level", &vxTfx_FilterTapDelay_Tap1Level, "", 0},
    {65, "Tap7Phase", 0, 0.0f, "Tap 7 Phase", &vxTfx_FilterTapDelay_Tap1Phase, "", 0},
    {66, "Tap7Pan", 0, 0.5f, "Tap 7 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {67, "Tap7Filter", 0, 0.666666687f, "Tap 7 Filter", &vxTfx_FilterTapDelay_Tap1Filter, "", 2},
    {68, "Tap7Cutoff", 0, 0.800091922f, "Tap 7 Cutoff", &vxTfx_FilterTapDelay_Tap1Cutoff, "", 0},
    {69, "Tap7Reso", 0, 0.5f, "Tap 7 Resonance", &vxTfx_BeatCutter_GateTime, "", 0},
    {70, "Tap8", 0, 1.0f, "Tap 8", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {71, "Tap8Delay", 0, 1.0f, "Tap 8 Delay", &vxTfx_FilterTapDelay_Tap1Delay, "", 0},
    {72, "Tap8Level", 0, 0.501187205f, "Tap 8 Level", &vxTfx_FilterTapDelay_Tap1Level, "", 0},
    {73, "Tap8Phase", 0, 0.0f, "Tap 8 Phase", &vxTfx_FilterTapDelay_Tap1Phase, "", 0},
    {74, "Tap8Pan", 0, 0.25f, "Tap 8 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {75, "Tap8Filter", 0, 0.666666687f, "Tap 8 Filter", &vxTfx_FilterTapDelay_Tap1Filter, "", 2},
    {76, "Tap8Cutoff", 0, 0.900028765f, "Tap 8 Cutoff", &vxTfx_FilterTapDelay_Tap1Cutoff, "", 0},
    {77, "Tap8Reso", 0, 0.5f, "Tap 8 Resonance", &vxTfx_BeatCutter_GateTime, "", 0},
};
const vxParameterInfo vxTfx_FlangerRows[] = {
    {0, "Trigger", kVxKindButton, 0.0f, nullptr, &vxTfx_BeatCutter_RepeatNow, "", 0},
    {1, "Sync", 0, 0.0f, nullptr, &vxTfx_BeatCutter_RepeatNow, "", 0},
    {2, "Rate", 0, 0.5f, nullptr, &vxTfx_Chorus_Rate, "", 0},
    {3, "Depth", 0, 0.5f, nullptr, &vxTfx_Flanger_Depth, "", 0},
    {4, "PreDelay", 0, 0.25f, "Delay", &vxTfx_Flanger_Depth, "", 0},
    {5, "Feedback", 0, 0.5f, nullptr, &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {6, "Invert", 0, 0.0f, nullptr, &vxTfx_BeatCutter_RepeatNow, "", 0},
    {7, "LowCut", 0, 0.0f, "Low Cut", &vxTfx_Delay_LowCut, "", 0},
    {8, "LfoWave", 0, 0.0f, "LFO Wave", &vxTfx_BeatCutter_GateTime, "Adjust from triangle to sine wave modulation", 0},
    {9, "LfoPhase", 0, 0.5f, "Offset", &vxTfx_Chorus_LfoPhase, "", 0},
    {10, "Mix", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
};
const vxParameterInfo vxTfx_FrequencyShifterRows[] = {
    {0, "Mode", 0, 0.0f, nullptr, &vxTfx_FrequencyShifter_Mode, "", 0},
    {1, "Freq", 0, 0.249947846f, nullptr, &vxTfx_FrequencyShifter_Freq, "", 0},
    {2, "Feedback", 0, 0.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {3, "Mix", 0, 1.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
};
const vxParameterInfo vxTfx_GrainCloudRows[] = {
    {0, "RateSync", 0, 0.0f, "Sync", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {1, "Rate", 0, 0.5f, nullptr, &vxTfx_GrainCloud_Rate, "", 0},
    {2, "Length", 0, 0.5f, nullptr, &vxTfx_GrainCloud_Length, "", 0},
    {3, "Attack", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {4, "Direction", 0, 0.0f, nullptr, &vxTfx_GrainCloud_Direction, "", 0},
    {5, "Probability", 0, 1.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {6, "RandomPan", 0, 0.0f, "Random Pan", &vxTfx_BeatCutter_GateTime, "", 0},
    {7, "Pitch", 0, 0.5f, nullptr, &vxTfx_BeatCutter_Sweep, "", 0},
    {8, "RandomPitch", 0, 0.0f, "Random Pitch", &vxTfx_GrainCloud_RandomPitch, "", 0},
    {9, "PitchQuantize", 0, 0.0f, "Pitch Quantize", &vxTfx_GrainCloud_PitchQuantize, "", 0},
    {10, "DelaySync", 0, 0.0f, "Sync", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {11, "Delay", 0, 0.0f, nullptr, &vxTfx_GrainCloud_Delay, "", 0},
    {12, "RandomDelay", 0, 0.0f, "Random Delay", &vxTfx_GrainCloud_RandomDelay, "", 0},
    {13, "AltDelay", 0, 0.0f, "Alternating Delay", &vxTfx_GrainCloud_RandomDelay, "", 0},
    {14, "Feedback", 0, 0.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {15, "FeedbackDelay", 0, 0.0f, "Feedback Delay", &vxTfx_GrainCloud_Delay, "", 0},
    {16, "LowCut", 0, 0.0f, "Low Cut", &vxTfx_Delay_LowCut, "", 0},
    {17, "HighCut", 0, 1.0f, "High Cut", &vxTfx_Delay_HighCut, "", 0},
    {18, "Mix", 0, 1.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
};
const vxParameterInfo vxTfx_MultiChorusRows[] = {
    {0, "Rate", 0, 0.5f, nullptr, &vxTfx_Chorus_Rate, "", 0},
    {1, "Depth", 0, 0.5f, nullptr, &vxTfx_Chorus_Depth, "", 0},
    {2, "PreDelay", 0, 0.5f, "Delay", &vxTfx_Chorus_Depth, "", 0},
    {3, "Width", 0, 1.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {4, "LowCut", 0, 0.0f, "Low Cut", &vxTfx_Delay_LowCut, "", 0},
    {5, "Mode", 0, 0.5f, "Voices", &vxTfx_MultiChorus_Mode, "", 0},
    {6, "LfoWave", 0, 1.0f, "LFO Wave", &vxTfx_Chorus_LfoWave, "", 0},
    {7, "Mix", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
};
const vxParameterInfo vxTfx_MultiTapDelayRows[] = {
    {0, "Sync", 0, 1.0f, nullptr, &vxTfx_BeatCutter_RepeatNow, "", 0},
    {1, "Delay", 0, 0.5f, nullptr, &vxTfx_MultiTapDelay_Delay, "", 0},
    {2, "Feedback", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {3, "From", 0, 1.0f, nullptr, &vxTfx_MultiTapDelay_From, "", 0},
    {4, "To", 0, 0.0f, nullptr, &vxTfx_MultiTapDelay_To, "", 0},
    {5, "LowCut", 0, 0.0f, "Low Cut", &vxTfx_Delay_LowCut, "", 0},
    {6, "HighCut", 0, 1.0f, "High Cut", &vxTfx_Delay_HighCut, "", 0},
    {7, "Mix", 0, 0.25f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {8, "Tap1", 0, 1.0f, "Tap 1", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {9, "Tap1Delay", 0, 0.25f, "Tap 1 Delay", &vxTfx_MultiTapDelay_Delay, "", 0},
    {10, "Tap1Level", 0, 1.0f, "Tap 1 Level", &vxTfx_MultiTapDelay_Tap1Level, "", 0},
    {11, "Tap1Pan", 0, 0.5f, "Tap 1 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {12, "Tap2", 0, 1.0f, "Tap 2", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {13, "Tap2Delay", 0, 0.375f, "Tap 2 Delay", &vxTfx_MultiTapDelay_Delay, "", 0},
    {14, "Tap2Level", 0, 1.0f, "Tap 2 Level", &vxTfx_MultiTapDelay_Tap1Level, "", 0},
    {15, "Tap2Pan", 0, 0.5f, "Tap 2 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {16, "Tap3", 0, 1.0f, "Tap 3", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {17, "Tap3Delay", 0, 0.625f, "Tap 3 Delay", &vxTfx_MultiTapDelay_Delay, "", 0},
    {18, "Tap3Level", 0, 1.0f, "Tap 3 Level", &vxTfx_MultiTapDelay_Tap1Level, "", 0},
    {19, "Tap3Pan", 0, 0.0f, "Tap 3 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {20, "Tap4", 0, 1.0f, "Tap 4", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {21, "Tap4Delay", 0, 0.75f, "Tap 4 Delay", &vxTfx_MultiTapDelay_Delay, "", 0},
    {22, "Tap4Level", 0, 1.0f, "Tap 4 Level", &vxTfx_MultiTapDelay_Tap1Level, "", 0},
    {23, "Tap4Pan", 0, 1.0f, "Tap 4 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {24, "Tap5", 0, 1.0f, "Tap 5", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {25, "Tap5Delay", 0, 1.0f, "Tap 5 Delay", &vxTfx_MultiTapDelay_Delay, "", 0},
    {26, "Tap5Level", 0, 1.0f, "Tap 5 Level", &vxTfx_MultiTapDelay_Tap1Level, "", 0},
    {27, "Tap5Pan", 0, 0.5f, "Tap 5 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {28, "Preset", 0, 0.0f, nullptr, &vxTfx_MultiTapDelay_Preset, "", 0},
};
const vxParameterInfo vxTfx_MultiTapSurroundRows[] = {
    {0, "Sync", 0, 1.0f, nullptr, &vxTfx_BeatCutter_RepeatNow, "", 0},
    {1, "Delay", 0, 0.5f, nullptr, &vxTfx_MultiTapDelay_Delay, "", 0},
    {2, "Feedback", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {3, "From", 0, 1.0f, nullptr, &vxTfx_MultiTapDelay_From, "", 0},
    {4, "To", 0, 0.0f, nullptr, &vxTfx_MultiTapDelay_To, "", 0},
    {5, "LowCut", 0, 0.0f, "Low Cut", &vxTfx_Delay_LowCut, "", 0},
    {6, "HighCut", 0, 1.0f, "High Cut", &vxTfx_Delay_HighCut, "", 0},
    {7, "CentreOutput", 0, 0.0f, "Center Output", &vxTfx_BeatCutter_GateTime, "", 0},
    {8, "Mix", 0, 0.25f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {9, "Tap1", 0, 1.0f, "Tap 1", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {10, "Tap1Delay", 0, 0.25f, "Tap 1 Delay", &vxTfx_MultiTapDelay_Delay, "", 0},
    {11, "Tap1Level", 0, 1.0f, "Tap 1 Level", &vxTfx_MultiTapDelay_Tap1Level, "", 0},
    {12, "Tap1Pan", 0, 0.5f, "Tap 1 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {13, "Tap1Rear", 0, 0.0f, "Tap 1 Rear", &vxTfx_BeatCutter_GateTime, "", 0},
    {14, "Tap2", 0, 1.0f, "Tap 2", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {15, "Tap2Delay", 0, 0.375f, "Tap 2 Delay", &vxTfx_MultiTapDelay_Delay, "", 0},
    {16, "Tap2Level", 0, 1.0f, "Tap 2 Level", &vxTfx_MultiTapDelay_Tap1Level, "", 0},
    {17, "Tap2Pan", 0, 0.5f, "Tap 2 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {18, "Tap2Rear", 0, 0.0f, "Tap 2 Rear", &vxTfx_BeatCutter_GateTime, "", 0},
    {19, "Tap3", 0, 1.0f, "Tap 3", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {20, "Tap3Delay", 0, 0.625f, "Tap 3 Delay", &vxTfx_MultiTapDelay_Delay, "", 0},
    {21, "Tap3Level", 0, 1.0f, "Tap 3 Level", &vxTfx_MultiTapDelay_Tap1Level, "", 0},
    {22, "Tap3Pan", 0, 0.0f, "Tap 3 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {23, "Tap3Rear", 0, 0.0f, "Tap 3 Rear", &vxTfx_BeatCutter_GateTime, "", 0},
    {24, "Tap4", 0, 1.0f, "Tap 4", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {25, "Tap4Delay", 0, 0.75f, "Tap 4 Delay", &vxTfx_MultiTapDelay_Delay, "", 0},
    {26, "Tap4Level", 0, 1.0f, "Tap 4 Level", &vxTfx_MultiTapDelay_Tap1Level, "", 0},
    {27, "Tap4Pan", 0, 1.0f, "Tap 4 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {28, "Tap4Rear", 0, 0.0f, "Tap 4 Rear", &vxTfx_BeatCutter_GateTime, "", 0},
    {29, "Tap5", 0, 1.0f, "Tap 5", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {30, "Tap5Delay", 0, 1.0f, "Tap 5 Delay", &vxTfx_MultiTapDelay_Delay, "", 0},
    {31, "Tap5Level", 0, 1.0f, "Tap 5 Level", &vxTfx_MultiTapDelay_Tap1Level, "", 0},
    {32, "Tap5Pan", 0, 0.5f, "Tap 5 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {33, "Tap5Rear", 0, 0.0f, "Tap 5 Rear", &vxTfx_BeatCutter_GateTime, "", 0},
    {34, "Preset", 0, 0.0f, nullptr, &vxTfx_MultiTapSurround_Preset, "", 0},
};
const vxParameterInfo vxTfx_NonLinearReverbRows[] = {
    {0, "DryDelay", 0, 0.0f, "Dry Delay", &vxTfx_NonLinearReverb_DryDelay, "", 0},
    {1, "PreDelay", 0, 0.0f, "Pre-Delay", &vxTfx_EconomyReverb_PreDelay, "", 0},
    {2, "RevTime", 0, 0.5f, "Time", &vxTfx_NonLinearReverb_RevTime, "", 0},
    {3, "Diffusion", 0, 1.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {4, "LowCut", 0, 0.499237239f, "Low Cut", &vxTfx_Delay_LowCut, "", 0},
    {5, "HighCut", 0, 0.750091195f, "High Cut", &vxTfx_Delay_HighCut, "", 0},
    {6, "Width", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {7, "Shape", 0, 0.0f, nullptr, &vxTfx_NonLinearReverb_Shape, "", 0},
    {8, "Mix", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
};
const vxParameterInfo vxTfx_PhaserRows[] = {
    {0, "Sync", 0, 0.0f, nullptr, &vxTfx_BeatCutter_RepeatNow, "", 0},
    {1, "Rate", 0, 0.5f, nullptr, &vxTfx_Chorus_Rate, "", 0},
    {2, "Depth", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {3, "Feedback", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {4, "LowCut", 0, 0.0f, "Low Cut", &vxTfx_Delay_LowCut, "Reduce bass boost caused by feedback", 0},
    {5, "Centre", 0, 0.5f, "Center", &vxTfx_Phaser_Centre, "Centre frequency for Depth control", 0},
    {6, "Poles", 0, 0.666666687f, nullptr, &vxTfx_Phaser_Poles, "Each pair of poles produces one notch", 2},
    {7, "LfoWave", 0, 0.0f, "LFO Wave", &vxTfx_BeatCutter_GateTime, "Adjust from Triangle to Sine wave modulation", 0},
    {8, "Offset", 0, 0.5f, nullptr, &vxTfx_Chorus_LfoPhase, "LFO phase offset between left/right channels", 0},
    {9, "Mix", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
};
const vxParameterInfo vxTfx_PumperRows[] = {
    {0, "Depth", 0, 0.800000012f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {1, "AttackTime", 0, 0.0500000007f, "Attack Time", &vxTfx_BeatCutter_GateTime, "", 0},
    {2, "HoldTime", 0, 0.100000001f, "Hold Time", &vxTfx_BeatCutter_GateTime, "", 0},
    {3, "ReleaseTime", 0, 0.600000024f, "Release Time", &vxTfx_BeatCutter_GateTime, "", 0},
    {4, "ReleaseShape", 0, 0.100000001f, "Release Shape", &vxTfx_BeatCutter_GateTime, "", 0},
    {5, "AutoOn", 0, 1.0f, "Auto Trigger", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {6, "Shift", 0, 0.5f, "Trigger Offset", &vxTfx_Pumper_Shift, "", 0},
    {7, "Speed", 0, 0.300000012f, nullptr, &vxTfx_Pumper_Speed, "", 2},
    {8, "Trigger", 0, 0.0f, "Manual Trigger", &vxTfx_BeatCutter_RepeatNow, "", 0},
};
const vxParameterInfo vxTfx_RotarySpeakerRows[] = {
    {0, "Speed", 0, 1.0f, nullptr, &vxTfx_RotarySpeaker_Speed, "", 0},
    {1, "Slow", 0, 0.5f, "Slow Speed", &vxTfx_RotarySpeaker_Slow, "", 0},
    {2, "Fast", 0, 0.5f, "Fast Speed", &vxTfx_RotarySpeaker_Fast, "", 0},
    {3, "Xover", 0, 0.5f, "Crossover", &vxTfx_RotarySpeaker_Xover, "", 0},
    {4, "Balance", 0, 0.5f, "Lo/Hi Balance", &vxTfx_RotarySpeaker_Balance, "", 0},
    {5, "Drive", 0, 0.200000003f, "Overdrive", &vxTfx_BeatCutter_GateTime, "", 0},
    {6, "Width", 0, 1.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {7, "Mix", 0, 1.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {8, "Model", 0, 0.0f, nullptr, &vxTfx_RotarySpeaker_Model, "", 0},
    {9, "Chorus", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {10, "FlaDepth", 0, 0.449999988f, "Fla Mix", &vxTfx_BeatCutter_GateTime, "", 0},
    {11, "ChoDepth", 0, 0.5f, "Cho Mix", &vxTfx_BeatCutter_GateTime, "", 0},
};
const vxParameterInfo vxTfx_SpectralRows[] = {
    {0, "MinFreq", 0, 0.0f, "Min Freq", &vxTfx_Spectral_MinFreq, "", 0},
    {1, "MaxFreq", 0, 1.0f, "Max Freq", &vxTfx_Spectral_MinFreq, "", 0},
    {2, "MinLev", 0, 0.0f, "Min Level", &vxTfx_Spectral_MinLev, "", 0},
    {3, "MaxLev", 0, 1.0f, "Max Level", &vxTfx_Spectral_MinLev, "", 0},
    {4, "Attack", 0, 0.0f, nullptr, &vxTfx_Spectral_Attack, "", 0},
    {5, "Release", 0, 0.0f, nullptr, &vxTfx_Spectral_Attack, "", 0},
    {6, "Dissolve", 0, 0.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {7, "Sync", 0, 0.0f, nullptr, &vxTfx_BeatCutter_RepeatNow, "", 0},
    {8, "Rate", 0, 0.0f, nullptr, &vxTfx_Spectral_Attack, "", 0},
};
const vxParameterInfo vxTfx_SpringReverbRows[] = {
    {0, "PreDelay", 0, 0.109544508f, "Pre Delay", &vxTfx_EconomyReverb_PreDelay, "", 0},
    {1, "RevTime", 0, 0.60206002f, "Time", &vxTfx_SpringReverb_RevTime, "", 0},
    {2, "LowCut", 0, 0.499237239f, "Low Cut", &vxTfx_Delay_LowCut, "", 0},
    {3, "Diffusion", 0, 1.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {4, "Width", 0, 0.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {5, "Mix", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
};
const vxParameterInfo vxTfx_StereoReverbRows[] = {
    {0, "PreDelay", 0, 0.0f, "Pre-Delay", &vxTfx_EconomyReverb_PreDelay, "", 0},
    {1, "ERGain", 0, 0.5f, "ER/Tail Mix", &vxTfx_BeatCutter_GateTime, "", 0},
    {2, "RoomSize", 0, 1.0f, "Room Size", &vxTfx_BeatCutter_GateTime, "", 0},
    {3, "RTimeMain", 0, 0.5f, "Rev Time", &vxTfx_StereoReverb_RTimeMain, "", 0},
    {4, "RTimeHigh", 0, 0.5f, "Rev Time High", &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {5, "RTFreqHigh", 0, 0.499687076f, "Rev Freq High", &vxTfx_StereoReverb_RTFreqHigh, "", 0},
    {6, "HighCut", 0, 0.750091195f, "High Cut", &vxTfx_Delay_HighCut, "", 0},
    {7, "Mix", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {8, "InWidth", 0, 0.5f, "Input Width", &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {9, "ERType", 0, 0.0f, "ER Type", &vxTfx_StereoReverb_ERType, "", 2},
    {10, "ERSpread", 0, 1.0f, "ER Length", &vxTfx_BeatCutter_GateTime, "", 0},
    {11, "ReverbDelay", 0, 0.0f, "Reverb Delay", &vxTfx_EconomyReverb_PreDelay, "", 0},
    {12, "Density", 0, 1.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {13, "Ambience", 0, 0.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {14, "RTimeLow", 0, 0.5f, "Rev Time Low", &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {15, "RTFreqLow", 0, 0.5f, "Rev Freq Low", &vxTfx_StereoReverb_RTFreqLow, "", 0},
    {16, "OutWidth", 0, 0.5f, "Output Width", &vxTfx_DynamicDelay_EnvFbk, "", 0},
};
const vxParameterInfo vxTfx_SurroundReverbRows[] = {
    {0, "PreDelay", 0, 0.0f, "Pre-Delay", &vxTfx_EconomyReverb_PreDelay, "", 0},
    {1, "ERGain", 0, 0.5f, "ER/Tail Mix", &vxTfx_BeatCutter_GateTime, "", 0},
    {2, "RoomSize", 0, 1.0f, "Room Size", &vxTfx_BeatCutter_GateTime, "", 0},
    {3, "RTimeMain", 0, 0.5f, "Rev Time", &vxTfx_SurroundReverb_RTimeMain, "", 0},
    {4, "RTimeHigh", 0, 0.5f, "Rev Time High", &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {5, "RTFreqHigh", 0, 0.499687076f, "Rev Freq High", &vxTfx_StereoReverb_RTFreqHigh, "", 0},
    {6, "HighCut", 0, 0.750091195f, "High Cut", &vxTfx_Delay_HighCut, "", 0},
    {7, "Mix", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {8, "InWidth", 0, 0.5f, "Input Width", &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {9, "ERType", 0, 0.0f, "ER Type", &vxTfx_SurroundReverb_ERType, "", 0},
    {10, "ERSpread", 0, 1.0f, "ER Length", &vxTfx_BeatCutter_GateTime, "", 0},
    {11, "ReverbDelay", 0, 0.0f, "Reverb Delay", &vxTfx_EconomyReverb_PreDelay, "", 0},
    {12, "Density", 0, 1.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {13, "Ambience", 0, 0.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {14, "RTimeLow", 0, 0.5f, "Rev Time Low", &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {15, "RTFreqLow", 0, 0.5f, "Rev Freq Low", &vxTfx_StereoReverb_RTFreqLow, "", 0},
    {16, "OutWidth", 0, 0.5f, "Output Width", &vxTfx_DynamicDelay_EnvFbk, "", 0},
};
const vxParameterInfo vxTfx_TalkBoxRows[] = {
    {0, "Vowel", 0, 0.300000012f, nullptr, &vxTfx_TalkBox_Vowel, "", 0},
    {1, "Formant", 0, 0.5f, "Formant Shift", &vxTfx_TalkBox_Formant, "", 0},
    {2, "LfoSync", 0, 0.0f, "LFO Sync", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {3, "LfoRate", 0, 0.5f, "LFO Rate", &vxTfx_Chorus_Rate, "", 0},
    {4, "LfoWave", 0, 0.0f, "LFO Wave", &vxTfx_TalkBox_LfoWave, "", 0},
    {5, "LfoDepth", 0, 0.5f, "LFO Depth", &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {6, "EnvThresh", 0, 0.5f, "Env Thresh", &vxTfx_TalkBox_EnvThresh, "", 0},
    {7, "EnvAttack", 0, 0.34948501f, "Env Attack", &vxTfx_TalkBox_EnvAttack, "", 0},
    {8, "EnvRelease", 0, 0.34948501f, "Env Release", &vxTfx_TalkBox_EnvAttack, "", 0},
    {9, "EnvDepth", 0, 0.5f, "Env Depth", &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {10, "Mix", 0, 1.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
};
const vxParameterInfo vxTfx_TapeDelayRows[] = {
    {0, "Sync", 0, 0.0f, nullptr, &vxTfx_BeatCutter_RepeatNow, "", 0},
    {1, "Time", 0, 0.250031263f, "Delay", &vxTfx_TapeDelay_Time, "", 0},
    {2, "Speed", 0, 1.0f, "Tape Speed", &vxTfx_TapeDelay_Speed, "", 0},
    {3, "Input", 0, 0.501187205f, "Tape Input", &vxTfx_FilterTapDelay_Tap1Level, "", 0},
    {4, "Output", 0, 0.501187205f, "Tape Output", &vxTfx_FilterTapDelay_Tap1Level, "", 0},
    {5, "Feedback", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {6, "Highpass", 0, 0.5f, "Low Cut", &vxTfx_StereoReverb_RTFreqLow, "", 0},
    {7, "Lowpass", 0, 0.75f, "High Cut", &vxTfx_TapeDelay_Lowpass, "", 0},
    {8, "FlutRate", 0, 0.5f, "Flutter Rate", &vxTfx_TapeDelay_FlutRate, "", 0},
    {9, "Flutter", 0, 0.5f, "Flutter Depth", &vxTfx_BeatCutter_GateTime, "", 0},
    {10, "WowRate", 0, 0.5f, "Wow Rate", &vxTfx_TapeDelay_WowRate, "", 0},
    {11, "Wow", 0, 0.0f, "Wow Depth", &vxTfx_BeatCutter_GateTime, "", 0},
    {12, "Mix", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {13, "On1", 0, 0.0f, "Tap 1", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {14, "Del1", 0, 0.25f, "Tap 1 Delay", &vxTfx_BeatCutter_GateTime, "", 0},
    {15, "Mix1", 0, 1.0f, "Tap 1 Mix", &vxTfx_MultiTapDelay_Tap1Level, "", 0},
    {16, "Pan1", 0, 0.5f, "Tap 1 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {17, "Fbk1", 0, 0.5f, "Tap 1 Feedback", &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {18, "On2", 0, 0.0f, "Tap 2", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {19, "Del2", 0, 0.5f, "Tap 2 Delay", &vxTfx_BeatCutter_GateTime, "", 0},
    {20, "Mix2", 0, 1.0f, "Tap 2 Mix", &vxTfx_MultiTapDelay_Tap1Level, "", 0},
    {21, "Pan2", 0, 0.5f, "Tap 2 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {22, "Fbk2", 0, 0.5f, "Tap 2 Feedback", &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {23, "On3", 0, 0.0f, "Tap 3", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {24, "Del3", 0, 0.75f, "Tap 3 Delay", &vxTfx_BeatCutter_GateTime, "", 0},
    {25, "Mix3", 0, 1.0f, "Tap 3 Mix", &vxTfx_MultiTapDelay_Tap1Level, "", 0},
    {26, "Pan3", 0, 0.5f, "Tap 3 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {27, "Fbk3", 0, 0.5f, "Tap 3 Feedback", &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {28, "On4", 0, 1.0f, "Tap 4", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {29, "Del4", 0, 1.0f, "Tap 4 Delay", &vxTfx_BeatCutter_GateTime, "", 0},
    {30, "Mix4", 0, 1.0f, "Tap 4 Mix", &vxTfx_MultiTapDelay_Tap1Level, "", 0},
    {31, "Pan4", 0, 0.5f, "Tap 4 Pan", &vxTfx_FilterTapDelay_Tap1Pan, "", 0},
    {32, "Fbk4", 0, 1.0f, "Tap 4 Feedback", &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {33, "Preset", 0, 0.0f, nullptr, &vxTfx_TapeDelay_Preset, "", 0},
};
const vxParameterInfo vxTfx_TranceGateRows[] = {
    {0, "Pattern", 0, 0.0f, nullptr, &vxTfx_TranceGate_Pattern, "", 2},
    {1, "Rate", 0, 0.571428597f, nullptr, &vxTfx_TranceGate_Rate, "", 2},
    {2, "Swing", 0, 0.0f, nullptr, &vxTfx_TranceGate_Swing, "", 0},
    {3, "Attack", 0, 0.25f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {4, "Gate", 0, 0.5f, "Hold", &vxTfx_BeatCutter_GateTime, "", 0},
    {5, "Release", 0, 0.25f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {6, "FilterMode", 0, 0.25f, "Filter Mode", &vxTfx_TranceGate_FilterMode, "", 2},
    {7, "Cutoff", 0, 0.5f, nullptr, &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {8, "Reso", 0, 0.5f, "Resonance", &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {9, "EnvMod", 0, 0.5f, "Env Mod", &vxTfx_DynamicDelay_EnvFbk, "", 0},
    {10, "LfoMod", 0, 0.0f, "LFO Mod", &vxTfx_BeatCutter_GateTime, "", 0},
    {11, "LfoSteps", 0, 0.0f, "LFO Wave", &vxTfx_TranceGate_LfoSteps, "", 2},
    {12, "Mix", 0, 1.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {13, "Pattern1", 0, 0.0f, nullptr, nullptr, "", 0},
    {14, "Pattern2", 0, 0.0f, nullptr, nullptr, "", 0},
    {15, "Pattern3", 0, 0.0f, nullptr, nullptr, "", 0},
    {16, "Pattern4", 0, 0.0f, nullptr, nullptr, "", 0},
    {17, "Pattern5", 0, 0.0f, nullptr, nullptr, "", 0},
    {18, "Pattern6", 0, 0.0f, nullptr, nullptr, "", 0},
    {19, "Pattern7", 0, 0.0f, nullptr, nullptr, "", 0},
    {20, "Pattern8", 0, 0.0f, nullptr, nullptr, "", 0},
    {21, "Pattern9", 0, 0.0f, nullptr, nullptr, "", 0},
    {22, "Pattern10", 0, 0.0f, nullptr, nullptr, "", 0},
    {23, "Pattern11", 0, 0.0f, nullptr, nullptr, "", 0},
    {24, "Pattern12", 0, 0.0f, nullptr, nullptr, "", 0},
    {25, "Pattern13", 0, 0.0f, nullptr, nullptr, "", 0},
    {26, "Pattern14", 0, 0.0f, nullptr, nullptr, "", 0},
    {27, "Pattern15", 0, 0.0f, nullptr, nullptr, "", 0},
    {28, "Pattern16", 0, 0.0f, nullptr, nullptr, "", 0},
    {29, "Pattern17", 0, 0.0f, nullptr, nullptr, "", 0},
    {30, "Pattern18", 0, 0.0f, nullptr, nullptr, "", 0},
    {31, "Pattern19", 0, 0.0f, nullptr, nullptr, "", 0},
    {32, "Pattern20", 0, 0.0f, nullptr, nullptr, "", 0},
    {33, "Pattern21", 0, 0.0f, nullptr, nullptr, "", 0},
    {34, "Pattern22", 0, 0.0f, nullptr, nullptr, "", 0},
    {35, "Pattern23", 0, 0.0f, nullptr, nullptr, "", 0},
    {36, "Pattern24", 0, 0.0f, nullptr, nullptr, "", 0},
    {37, "Pattern25", 0, 0.0f, nullptr, nullptr, "", 0},
    {38, "Pattern26", 0, 0.0f, nullptr, nullptr, "", 0},
    {39, "Pattern27", 0, 0.0f, nullptr, nullptr, "", 0},
    {40, "Pattern28", 0, 0.0f, nullptr, nullptr, "", 0},
    {41, "Pattern29", 0, 0.0f, nullptr, nullptr, "", 0},
    {42, "Pattern30", 0, 0.0f, nullptr, nullptr, "", 0},
    {43, "Pattern31", 0, 0.0f, nullptr, nullptr, "", 0},
    {44, "Pattern32", 0, 0.0f, nullptr, nullptr, "", 0},
};
const vxParameterInfo vxTfx_VacuumDelayRows[] = {
    {0, "Mode", 0, 1.0f, "Delay Ping-Pong", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {1, "Sync", 0, 1.0f, "Delay Sync", &vxTfx_BeatCutter_RepeatNow, "", 0},
    {2, "Time", 0, 0.439999998f, "Delay Time", &vxTfx_VacuumDelay_Time, "", 0},
    {3, "Feedback", 0, 0.400000006f, "Delay Feedback", &vxTfx_BeatCutter_GateTime, "", 0},
    {4, "LowCut", 0, 0.100000001f, "Delay Low Cut", &vxTfx_BeatCutter_GateTime, "", 0},
    {5, "HighCut", 0, 0.699999988f, "Delay High Cut", &vxTfx_BeatCutter_GateTime, "", 0},
    {6, "Mix", 0, 0.400000006f, "Delay Mix", &vxTfx_BeatCutter_GateTime, "", 0},
};
const vxParameterInfo vxTfx_VintageChorusRows[] = {
    {0, "Rate", 0, 0.5f, nullptr, &vxTfx_VintageChorus_Rate, "", 0},
    {1, "Depth", 0, 0.5f, nullptr, &vxTfx_VintageChorus_Depth, "", 0},
    {2, "Mix", 0, 0.5f, "Mix/Width", &vxTfx_BeatCutter_GateTime, "", 0},
    {3, "Feedback", 0, 0.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
};
const vxParameterInfo vxTfx_VintageFlangerRows[] = {
    {0, "Rate", 0, 0.5f, nullptr, &vxTfx_VintageFlanger_Rate, "", 0},
    {1, "Depth", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {2, "Feedback", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {3, "Headroom", 0, 0.5f, nullptr, &vxTfx_VintageFlanger_Headroom, "", 0},
    {4, "Mix", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
};
const vxParameterInfo vxTfx_VintagePhaserRows[] = {
    {0, "Rate", 0, 0.5f, nullptr, &vxTfx_VintagePhaser_Rate, "", 0},
    {1, "Depth", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {2, "Feedback", 0, 0.0f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {3, "Offset", 0, 0.5f, nullptr, &vxTfx_Chorus_LfoPhase, "", 0},
    {4, "OffsetType", 0, 0.0f, "Offset Type", &vxTfx_VintagePhaser_OffsetType, "", 0},
    {5, "Model", 0, 0.666666687f, nullptr, &vxTfx_VintagePhaser_Model, "", 0},
    {6, "Mix", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
};
const vxParameterInfo vxTfx_VintageTremoloRows[] = {
    {0, "Depth", 0, 0.75f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {1, "Sync", 0, 0.0f, nullptr, &vxTfx_BeatCutter_RepeatNow, "", 0},
    {2, "Rate", 0, 0.779984772f, nullptr, &vxTfx_VintageTremolo_Rate, "", 0},
    {3, "Shape", 0, 1.0f, nullptr, &vxTfx_VintageTremolo_Shape, "", 0},
    {4, "SyncPhase", 0, 0.5f, "Sync Phase", &vxTfx_Chorus_LfoPhase, "", 0},
    {5, "Mode", 0, 0.0f, nullptr, &vxTfx_VintageTremolo_Mode, "", 0},
};
const vxParameterInfo vxTfx_VocoderRows[] = {
    {0, "Modulator", 0, 0.0f, nullptr, &vxTfx_Vocoder_Modulator, "", 0},
    {1, "Mode", 0, 1.0f, nullptr, &vxTfx_Vocoder_Mode, "", 0},
    {2, "Bands", 0, 0.5f, nullptr, &vxTfx_Vocoder_Bands, "", 0},
    {3, "LowBand", 0, 0.25f, "Low Band", &vxTfx_Vocoder_LowBand, "", 0},
    {4, "HighBand", 0, 0.792481244f, "High Band", &vxTfx_Vocoder_HighBand, "", 0},
    {5, "LogLin", 0, 0.0f, "Log / Lin", &vxTfx_BeatCutter_GateTime, "", 0},
    {6, "Resonance", 0, 0.5f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {7, "Attack", 0, 0.200000003f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {8, "Release", 0, 0.200000003f, nullptr, &vxTfx_BeatCutter_GateTime, "", 0},
    {9, "Formant", 0, 0.5f, "Formant Shift", &vxTfx_Vocoder_Formant, "", 0},
    {10, "ModMix", 0, 0.0f, "Modulator Mix", &vxTfx_FilterTapDelay_Tap1Level, "", 0},
    {11, "ModHigh", 0, 0.0f, "Modulator Hi", &vxTfx_FilterTapDelay_Tap1Level, "", 0},
    {12, "VocMix", 0, 0.501187205f, "Vocoder Mix", &vxTfx_FilterTapDelay_Tap1Level, "", 0},
    {13, "VocHigh", 0, 0.501187205f, "Vocoder Hi", &vxTfx_FilterTapDelay_Tap1Level, "", 0},
    {14, "CarMix", 0, 0.0f, "Carrier Mix", &vxTfx_FilterTapDelay_Tap1Level, "", 0},
};
} // namespace

const vxModuleTable vxTimeEffectTables[] = {
    {"BeatCutter", vxTfx_BeatCutterRows, 18, 19, static_cast<int32_t>(sizeof(vxTfx_BeatCutterRows) / sizeof(vxTfx_BeatCutterRows[0]))},
    {"Chorus", vxTfx_ChorusRows, 7, 7, static_cast<int32_t>(sizeof(vxTfx_ChorusRows) / sizeof(vxTfx_ChorusRows[0]))},
    {"ConvolutionLeslie", vxTfx_ConvolutionLeslieRows, 1, 1, static_cast<int32_t>(sizeof(vxTfx_ConvolutionLeslieRows) / sizeof(vxTfx_ConvolutionLeslieRows[0]))},
    {"Delay", vxTfx_DelayRows, 9, 9, static_cast<int32_t>(sizeof(vxTfx_DelayRows) / sizeof(vxTfx_DelayRows[0]))},
    {"DynamicDelay", vxTfx_DynamicDelayRows, 12, 12, static_cast<int32_t>(sizeof(vxTfx_DynamicDelayRows) / sizeof(vxTfx_DynamicDelayRows[0]))},
    {"EconomyReverb", vxTfx_EconomyReverbRows, 8, 8, static_cast<int32_t>(sizeof(vxTfx_EconomyReverbRows) / sizeof(vxTfx_EconomyReverbRows[0]))},
    {"Ensemble", vxTfx_EnsembleRows, 6, 6, static_cast<int32_t>(sizeof(vxTfx_EnsembleRows) / sizeof(vxTfx_EnsembleRows[0]))},
    {"FilterTapDelay", vxTfx_FilterTapDelayRows, 78, 78, static_cast<int32_t>(sizeof(vxTfx_FilterTapDelayRows) / sizeof(vxTfx_FilterTapDelayRows[0]))},
    {"Flanger", vxTfx_FlangerRows, 11, 11, static_cast<int32_t>(sizeof(vxTfx_FlangerRows) / sizeof(vxTfx_FlangerRows[0]))},
    {"FrequencyShifter", vxTfx_FrequencyShifterRows, 4, 4, static_cast<int32_t>(sizeof(vxTfx_FrequencyShifterRows) / sizeof(vxTfx_FrequencyShifterRows[0]))},
    {"GrainCloud", vxTfx_GrainCloudRows, 19, 19, static_cast<int32_t>(sizeof(vxTfx_GrainCloudRows) / sizeof(vxTfx_GrainCloudRows[0]))},
    {"MultiChorus", vxTfx_MultiChorusRows, 8, 8, static_cast<int32_t>(sizeof(vxTfx_MultiChorusRows) / sizeof(vxTfx_MultiChorusRows[0]))},
    {"MultiTapDelay", vxTfx_MultiTapDelayRows, 28, 29, static_cast<int32_t>(sizeof(vxTfx_MultiTapDelayRows) / sizeof(vxTfx_MultiTapDelayRows[0]))},
    {"MultiTapSurround", vxTfx_MultiTapSurroundRows, 34, 35, static_cast<int32_t>(sizeof(vxTfx_MultiTapSurroundRows) / sizeof(vxTfx_MultiTapSurroundRows[0]))},
    {"NonLinearReverb", vxTfx_NonLinearReverbRows, 9, 9, static_cast<int32_t>(sizeof(vxTfx_NonLinearReverbRows) / sizeof(vxTfx_NonLinearReverbRows[0]))},
    {"Phaser", vxTfx_PhaserRows, 10, 10, static_cast<int32_t>(sizeof(vxTfx_PhaserRows) / sizeof(vxTfx_PhaserRows[0]))},
    {"Pumper", vxTfx_PumperRows, 9, 9, static_cast<int32_t>(sizeof(vxTfx_PumperRows) / sizeof(vxTfx_PumperRows[0]))},
    {"RotarySpeaker", vxTfx_RotarySpeakerRows, 9, 12, static_cast<int32_t>(sizeof(vxTfx_RotarySpeakerRows) / sizeof(vxTfx_RotarySpeakerRows[0]))},
    {"Spectral", vxTfx_SpectralRows, 9, 9, static_cast<int32_t>(sizeof(vxTfx_SpectralRows) / sizeof(vxTfx_SpectralRows[0]))},
    {"SpringReverb", vxTfx_SpringReverbRows, 6, 6, static_cast<int32_t>(sizeof(vxTfx_SpringReverbRows) / sizeof(vxTfx_SpringReverbRows[0]))},
    {"StereoReverb", vxTfx_StereoReverbRows, 17, 17, static_cast<int32_t>(sizeof(vxTfx_StereoReverbRows) / sizeof(vxTfx_StereoReverbRows[0]))},
    {"SurroundReverb", vxTfx_SurroundReverbRows, 8, 17, static_cast<int32_t>(sizeof(vxTfx_SurroundReverbRows) / sizeof(vxTfx_SurroundReverbRows[0]))},
    {"TalkBox", vxTfx_TalkBoxRows, 11, 11, static_cast<int32_t>(sizeof(vxTfx_TalkBoxRows) / sizeof(vxTfx_TalkBoxRows[0]))},
    {"TapeDelay", vxTfx_TapeDelayRows, 33, 34, static_cast<int32_t>(sizeof(vxTfx_TapeDelayRows) / sizeof(vxTfx_TapeDelayRows[0]))},
    {"TranceGate", vxTfx_TranceGateRows, 13, 45, static_cast<int32_t>(sizeof(vxTfx_TranceGateRows) / sizeof(vxTfx_TranceGateRows[0]))},
    {"VacuumDelay", vxTfx_VacuumDelayRows, 7, 7, static_cast<int32_t>(sizeof(vxTfx_VacuumDelayRows) / sizeof(vxTfx_VacuumDelayRows[0]))},
    {"VintageChorus", vxTfx_VintageChorusRows, 3, 4, static_cast<int32_t>(sizeof(vxTfx_VintageChorusRows) / sizeof(vxTfx_VintageChorusRows[0]))},
    {"VintageFlanger", vxTfx_VintageFlangerRows, 5, 5, static_cast<int32_t>(sizeof(vxTfx_VintageFlangerRows) / sizeof(vxTfx_VintageFlangerRows[0]))},
    {"VintagePhaser", vxTfx_VintagePhaserRows, 7, 7, static_cast<int32_t>(sizeof(vxTfx_VintagePhaserRows) / sizeof(vxTfx_VintagePhaserRows[0]))},
    {"VintageTremolo", vxTfx_VintageTremoloRows, 6, 6, static_cast<int32_t>(sizeof(vxTfx_VintageTremoloRows) / sizeof(vxTfx_VintageTremoloRows[0]))},
    {"Vocoder", vxTfx_VocoderRows, 15, 15, static_cast<int32_t>(sizeof(vxTfx_VocoderRows) / sizeof(vxTfx_VocoderRows[0]))},
};
const int32_t vxTimeEffectTablesCount = static_cast<int32_t>(sizeof(vxTimeEffectTables) / sizeof(vxTimeEffectTables[0]));
