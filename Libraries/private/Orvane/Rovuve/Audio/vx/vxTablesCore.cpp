// Parameter tables of the instance host and patch family. Transcribed row by row; do not
// reorder rows: index and position are the same thing to patches.
#include "Rovuve/Audio/vx/vxModuleParameterTypes.h"
#include "Rovuve/Audio/vx/vxParameterTables.h"

namespace {
// Type objects of this family, built before main, shared by its rows. Each is
// named vx<family>_<module>_<parameter> after the first row that uses it, so a
// reader sees which module it describes; later rows of the family may share it.
vxParameterTypedB vxCore_Q7Instance_MasterVolume{-100.0f, 12.0f};
vxParameterTypeFloat vxCore_Q7Instance_MasterFineTune{"%+.1f", "cents", -100.0f, 100.0f};
vxParameterTypeInt vxCore_Q7Instance_MasterTranspose{-24, 24, "semi", "%+d", 10};
vxParameterTypeInt vxCore_Q7Instance_MaxPolyphony{32, 1024, nullptr, "%d", 10};
vxParameterTypeOnOff vxCore_Q7Instance_BypassAllFX{};
vxParameterTypeInt vxCore_Q7Instance_Knob1DefaultCC{0, 119, nullptr, "%d", 10};
vxParameterTypeNote vxCore_Q7Instance_KeyswitchStart{0, 127};
vxParameterTypeString vxCore_Q7Instance_OctaveDisplay{"60|C3|C4"};
vxParameterTypeFloat vxCore_Q7Instance_MaxCPUUsage{"%.0f", "%", 20.0f, 90.0f};
vxParameterTypedB vxCore_Q7Patch_LevelTrim{-100.0f, 0.0f};
vxParameterTypedB vxCore_Q7Patch_Level{-100.0f, 6.0f};
vxParameterTypePan vxCore_Q7Patch_Pan{100.0f};
vxParameterTypeString vxCore_Q7Patch_OutputBus{"None|Out 1|Out 2|Out 3|Out 4|Out 5|Out 6|Out 7|Out 8|Out 9|Out 10|Out 11|Out 12|Out 13|Out 14|Out 15|Out 16|Out 17|Out 18|Out 19|Out 20|Out 21|Out 22|Out 23|Out 24|Out 25|Out 26|Out 27|Out 28|Out 29|Out 30|Out 31|Out 32"};
vxParameterTypeLin_dB vxCore_Q7Patch_Send1Level{-100.0f, 0.0f, "%+.1f", "dB"};
vxParameterTypeOff123 vxCore_Q7Patch_MidiChannel{16, "OMNI"};
vxParameterTypeString vxCore_Q7Patch_MidiBus{"A|B|C|D|E|F|G|H|FX"};
vxParameterTypeInt vxCore_Q7Patch_Octave{-4, 4, "oct", "%+d", 10};
vxParameterTypeInt vxCore_Q7Patch_Transpose{-12, 12, "semi", "%+d", 10};
vxParameterTypeString vxCore_Q7Patch_LiveTranspose{"-12  (C)|-11  (C#)|-10  (D)|-9  (D#)|-8  (E#)|-7  (F)|-6  (F#)|-5  (G)|-4  (G#)|-3  (A)|-2  (A#)|-1  (B)|0  (C)|+1  (C#)|+2  (D)|+3  (D#)|+4  (E#)|+5  (F)|+6  (F#)|+7  (G)|+8  (G#)|+9  (A)|+10  (A#)|+11  (B)|+12  (C)"};
vxParameterTypeInt vxCore_Q7Patch_BendRangeUp{0, 24, nullptr, "%d", 10};
vxParameterTypeInt vxCore_Q7Patch_KeyLowFade{0, 127, nullptr, "%d", 10};
vxParameterTypeInt vxCore_Q7Patch_VelLow{1, 127, nullptr, "%d", 10};
vxParameterTypeString vxCore_Q7Patch_MonoMode{"-|Poly|Mono"};
vxParameterTypeString vxCore_Q7Patch_GlideMode{"-|Off|Legato|On"};
vxParameterTypePower vxCore_Q7Patch_GlideTime{"%.0f", "%", 0.0f, 1000.0f, 3.32200003f};
vxParameterTypeOff123 vxCore_Q7Patch_MaxPoly{256, "Any"};
vxParameterTypeString vxCore_Q7Patch_Priority{"Low|Normal|High"};
vxParameterTypePercent vxCore_Q7Patch_Edit1{};
vxParameterTypeString vxCore_Q7Patch_Mod1Mode{"Ramp|Step"};
vxParameterTypeLfoRate vxCore_Q7Patch_Mod1Rate{"%.2f", "Hz", 0.00999999978f, 20.0f};
vxParameterTypeString vxCore_Q7Patch_Mod1Trig{"Off|1st|On"};
vxParameterTypeLfoRate vxCore_Q7Patch_Mod1Delay{"%.2f", "s", 0.0f, 10.0f};
vxParameterTypeFloat vxCore_Q7Patch_Mod1RandomDepth{"%.0f", "%", 0.0f, 200.0f};
vxParameterTypeModSourceMix vxCore_Q7Patch_Mod1Source{"%.2f", nullptr, 0.0f, 100.0f};
vxParameterTypeString vxCore_Q7Patch_Mod1Dest{"-|Pitch|Cutoff|Reso|Amp|Pan"};
vxParameterTypeFloat vxCore_Q7Patch_Mod1Depth{"%+.0f", "%", -100.0f, 100.0f};
vxParameterTypeString vxCore_Q7Patch_AutomationChannel{"-|A|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P"};
vxParameterTypeInt vxCore_Q7Patch_CurrentKeyswitch{-1, 31, nullptr, "%+d", 10};
vxParameterTypeString vxCore_Q7Patch_AuxEffectPatch{"-|Master|Send 1|Send 2|Send 3|Send 4"};
vxParameterTypeString vxCore_Q7Patch_Edit1Display{"Value|Percent|Bipolar"};
vxParameterTypeInt vxCore_Q7Patch_MuteGroup1Poly{1, 32, nullptr, "%d", 10};
vxParameterTypeString vxCore_Q7Patch_UiGroup{"A|B|C|D|E|F|G|H"};
vxParameterTypeString vxCore_Q7Patch_SFFiltMode{"OFF|LP24|LP12|LP6|BP24|BP12|HP24|HP12|HQ LP24|HQ LP18|HQ LP12|HQ LP6|HQ BP24|HQ BP12|HQ HP24|HQ HP18|HQ HP12|HQ HP6|HQ BR24|HQ BR12|ECO LP6|Multiple"};

const vxParameterInfo vxCore_Q7InstanceRows[] = {
    {0, "MasterVolume", 0, 0.501187205f, "Master Volume", &vxCore_Q7Instance_MasterVolume, "", 0},
    {1, "MasterFineTune", 0, 0.5f, "Master Fine Tune", &vxCore_Q7Instance_MasterFineTune, "", 0},
    {2, "MasterTranspose", 0, 0.5f, "Master Transpose", &vxCore_Q7Instance_MasterTranspose, "", 0},
    {3, "MaxPolyphony", 0, 1.0f, "Max Polyphony", &vxCore_Q7Instance_MaxPolyphony, "", 0},
    {4, "BypassAllFX", 0, 0.0f, "Bypass All Effects", &vxCore_Q7Instance_BypassAllFX, "", 0},
    {5, "Knob1DefaultCC", 0, 0.764705896f, "Smart Knob 1 CC", &vxCore_Q7Instance_Knob1DefaultCC, "", 0},
    {6, "Knob2DefaultCC", 0, 0.781512618f, "Smart Knob 2 CC", &vxCore_Q7Instance_Knob1DefaultCC, "", 0},
    {7, "Knob3DefaultCC", 0, 0.621848762f, "Smart Knob 3 CC", &vxCore_Q7Instance_Knob1DefaultCC, "", 0},
    {8, "Knob4DefaultCC", 0, 0.59663868f, "Smart Knob 4 CC", &vxCore_Q7Instance_Knob1DefaultCC, "", 0},
    {9, "Knob5DefaultCC", 0, 0.613445401f, "Smart Knob 5 CC", &vxCore_Q7Instance_Knob1DefaultCC, "", 0},
    {10, "Knob6DefaultCC", 0, 0.60504204f, "Smart Knob 6 CC", &vxCore_Q7Instance_Knob1DefaultCC, "", 0},
    {11, "KeyswitchStart", 0, 0.188976377f, "Keyswitch Start", &vxCore_Q7Instance_KeyswitchStart, "", 0},
    {12, "KeyswitchDrums", 0, 0.661417305f, "Keyswitch Start (Drums)", &vxCore_Q7Instance_KeyswitchStart, "", 0},
    {13, "OctaveDisplay", 0, 0.5f, "Label Middle C as", &vxCore_Q7Instance_OctaveDisplay, "", 0},
    {14, "MaxCPUUsage", 0, 1.0f, "Max CPU Usage", &vxCore_Q7Instance_MaxCPUUsage, "", 0},
    {15, "ViewGroupName1", 0, 0.0f, nullptr, nullptr, "", 0},
    {16, "ViewGroupName2", 0, 0.0f, nullptr, nullptr, "", 0},
    {17, "ViewGroupName3", 0, 0.0f, nullptr, nullptr, "", 0},
    {18, "ViewGroupName4", 0, 0.0f, nullptr, nullptr, "", 0},
    {19, "ViewGroupName5", 0, 0.0f, nullptr, nullptr, "", 0},
    {20, "ViewGroupName6", 0, 0.0f, nullptr, nullptr, "", 0},
    {21, "ViewGroupName7", 0, 0.0f, nullptr, nullptr, "", 0},
    {22, "ViewGroupName8", 0, 0.0f, nullptr, nullptr, "", 0},
};
const vxParameterInfo vxCore_Q7PatchRows[] = {
    {0, "Mute", 0, 0.0f, nullptr, &vxCore_Q7Instance_BypassAllFX, "", 0},
    {1, "Solo", 0, 0.0f, nullptr, &vxCore_Q7Instance_BypassAllFX, "", 0},
    {2, "LevelTrim", 0, 0.501187205f, "Level Trim", &vxCore_Q7Patch_LevelTrim, "", 0},
    {3, "Level", 0, 0.707945764f, nullptr, &vxCore_Q7Patch_Level, "", 0},
    {4, "Pan", 0, 0.5f, nullptr, &vxCore_Q7Patch_Pan, "", 0},
    {5, "OutputBus", 0, 0.03125f, "Output", &vxCore_Q7Patch_OutputBus, "", 3},
    {6, "Send1On", 0, 1.0f, "Send 1", &vxCore_Q7Instance_BypassAllFX, "", 0},
    {7, "Send1Pre", 0, 0.0f, "Send 1 Pre", &vxCore_Q7Instance_BypassAllFX, "", 0},
    {8, "Send1Level", 0, 0.0f, "Send 1 Level", &vxCore_Q7Patch_Send1Level, "", 0},
    {9, "Send2On", 0, 1.0f, "Send 2", &vxCore_Q7Instance_BypassAllFX, "", 0},
    {10, "Send2Pre", 0, 0.0f, "Send 2 Pre", &vxCore_Q7Instance_BypassAllFX, "", 0},
    {11, "Send2Level", 0, 0.0f, "Send 2 Level", &vxCore_Q7Patch_Send1Level, "", 0},
    {12, "Send3On", 0, 1.0f, "Send 3", &vxCore_Q7Instance_BypassAllFX, "", 0},
    {13, "Send3Pre", 0, 0.0f, "Send 3 Pre", &vxCore_Q7Instance_BypassAllFX, "", 0},
    {14, "Send3Level", 0, 0.0f, "Send 3 Level", &vxCore_Q7Patch_Send1Level, "", 0},
    {15, "Send4On", 0, 1.0f, "Send 4", &vxCore_Q7Instance_BypassAllFX, "", 0},
    {16, "Send4Pre", 0, 0.0f, "Send 4 Pre", &vxCore_Q7Instance_BypassAllFX, "", 0},
    {17, "Send4Level", 0, 0.0f, "Send 4 Level", &vxCore_Q7Patch_Send1Level, "", 0},
    {18, "PartSends", 0, 1.0f, "Enable Part Sends", &vxCore_Q7Instance_BypassAllFX, "", 0},
    {19, "PartOutputs", 0, 1.0f, "Enable Part Outputs", &vxCore_Q7Instance_BypassAllFX, "", 0},
    {20, "MidiChannel", 0, 0.0f, "MIDI Channel", &vxCore_Q7Patch_MidiChannel, "", 3},
    {21, "MidiBus", 0, 0.0f, "MIDI Bus", &vxCore_Q7Patch_MidiBus, "", 3},
    {22, "Octave", 0, 0.5f, nullptr, &vxCore_Q7Patch_Octave, "", 0},
    {23, "Transpose", 0, 0.5f, "Semitones", &vxCore_Q7Patch_Transpose, "", 0},
    {24, "LiveTranspose", 0, 0.5f, "Semitones", &vxCore_Q7Patch_LiveTranspose, "", 0},
    {25, "FineTune", 0, 0.5f, "Fine Tune", &vxCore_Q7Instance_MasterFineTune, "", 0},
    {26, "BendRangeUp", 0, 0.0833333358f, "Pitch Bend Up", &vxCore_Q7Patch_BendRangeUp, "", 0},
    {27, "BendRangeDown", 0, 0.0833333358f, "Pitch Bend Down", &vxCore_Q7Patch_BendRangeUp, "", 0},
    {28, "KeyLow", 0, 0.0f, "Key Range Low", &vxCore_Q7Instance_KeyswitchStart, "", 3},
    {29, "KeyLowFade", 0, 0.0f, "Key Fade Low", &vxCore_Q7Patch_KeyLowFade, "", 3},
    {30, "KeyHigh", 0, 1.0f, "Key Range High", &vxCore_Q7Instance_KeyswitchStart, "", 3},
    {31, "KeyHighFade", 0, 0.0f, "Key Fade High", &vxCore_Q7Patch_KeyLowFade, "", 3},
    {32, "VelLow", 0, 0.0f, "Vel Range Low", &vxCore_Q7Patch_VelLow, "", 3},
    {33, "VelLowFade", 0, 0.0f, "Vel Fade Low", &vxCore_Q7Patch_KeyLowFade, "", 3},
    {34, "VelHigh", 0, 1.0f, "Vel Range High", &vxCore_Q7Patch_VelLow, "", 3},
    {35, "VelHighFade", 0, 0.0f, "Vel Fade High", &vxCore_Q7Patch_KeyLowFade, "", 3},
    {36, "MonoMode", 0, 0.0f, "Mono/Poly Mode", &vxCore_Q7Patch_MonoMode, "", 0},
    {37, "GlideMode", 0, 0.0f, "Glide Mode", &vxCore_Q7Patch_GlideMode, "", 0},
    {38, "GlideTime", 0, 0.50000751f, "Glide Time", &vxCore_Q7Patch_GlideTime, "", 0},
    {39, "MaxPoly", 0, 0.125f, "Max Polyphony", &vxCore_Q7Patch_MaxPoly, "", 0},
    {40, "Priority", 0, 0.5f, nullptr, &vxCore_Q7Patch_Priority, "", 0},
    {41, "Edit1", 0, 0.5f, "Smart Knob 1", &vxCore_Q7Patch_Edit1, "", 0},
    {42, "Edit2", 0, 0.5f, "Smart Knob 2", &vxCore_Q7Patch_Edit1, "", 0},
    {43, "Edit3", 0, 0.5f, "Smart Knob 3", &vxCore_Q7Patch_Edit1, "", 0},
    {44, "Edit4", 0, 0.5f, "Smart Knob 4", &vxCore_Q7Patch_Edit1, "", 0},
    {45, "Edit5", 0, 0.5f, "Smart Knob 5", &vxCore_Q7Patch_Edit1, "", 0},
    {46, "Edit6", 0, 0.5f, "Smart Knob 6", &vxCore_Q7Patch_Edit1, "", 0},
    {47, "Mod1On", 0, 1.0f, "LFO1 On", &vxCore_Q7Instance_BypassAllFX, "", 0},
    {48, "Mod1Mode", 0, 0.0f, "LFO1 Mode", &vxCore_Q7Patch_Mod1Mode, "", 0},
    {49, "Mod1Sync", 0, 0.0f, "LFO1 Sync", &vxCore_Q7Instance_BypassAllFX, "", 0},
    {50, "Mod1Rate", 0, 0.5f, "LFO1 Rate", &vxCore_Q7Patch_Mod1Rate, "", 0},
    {51, "Mod1Trig", 0, 0.0f, "LFO1 Key Trig", &vxCore_Q7Patch_Mod1Trig, "", 0},
    {52, "Mod1Delay", 0, 0.0f, "LFO1 Delay", &vxCore_Q7Patch_Mod1Delay, "", 0},
    {53, "Mod1Fade", 0, 0.0f, "LFO1 Fade", &vxCore_Q7Patch_Mod1Delay, "", 0},
    {54, "Mod1RandomRate", 0, 0.0f, "LFO1 Random Rate", &vxCore_Q7Patch_Edit1, "", 0},
    {55, "Mod1RandomDepth", 0, 0.0f, "LFO1 Random Depth", &vxCore_Q7Patch_Mod1RandomDepth, "", 0},
    {56, "Mod1RandomStart", 0, 0.0f, "LFO1 Random Start", &vxCore_Q7Patch_Edit1, "", 0},
    {57, "Mod1Source", 0, 0.5f, "LFO1 Source Mix", &vxCore_Q7Patch_Mod1Source, "", 0},
    {58, "Mod1Dest", 0, 0.200000003f, "LFO1 Dest", &vxCore_Q7Patch_Mod1Dest, "", 0},
    {59, "Mod1Depth", 0, 0.5f, "LFO1 Depth", &vxCore_Q7Patch_Mod1Depth, "", 0},
    {60, "Mod2On", 0, 1.0f, "LFO2 On", &vxCore_Q7Instance_BypassAllFX, "", 0},
    {61, "Mod2Mode", 0, 0.0f, "LFO2 Mode", &vxCore_Q7Patch_Mod1Mode, "", 0},
    {62, "Mod2Sync", 0, 0.0f, "LFO2 Sync", &vxCore_Q7Instance_BypassAllFX, "", 0},
    {63, "Mod2Rate", 0, 0.5f, "LFO2 Rate", &vxCore_Q7Patch_Mod1Rate, "", 0},
    {64, "Mod2Trig", 0, 0.0f, "LFO2 Key Trig", &vxCore_Q7Patch_Mod1Trig, "", 0},
    {65, "Mod2Delay", 0, 0.0f, "LFO2 Delay", &vxCore_Q7Patch_Mod1Delay, "", 0},
    {66, "Mod2Fade", 0, 0.0f, "LFO2 Fade", &vxCore_Q7Patch_Mod1Delay, "", 0},
    {67, "Mod2RandomRate", 0, 0.0f, "LFO2 Random Rate", &vxCore_Q7Patch_Edit1, "", 0},
    {68, "Mod2RandomDepth", 0, 0.0f, "LFO2 Random Depth", &vxCore_Q7Patch_Mod1RandomDepth, "", 0},
    {69, "Mod2RandomStart", 0, 0.0f, "LFO2 Random Start", &vxCore_Q7Patch_Edit1, "", 0},
    {70, "Mod2Source", 0, 0.5f, "LFO2 Source Mix", &vxCore_Q7Patch_Mod1Source, "", 0},
    {71, "Mod2Dest", 0, 0.400000006f, "LFO2 Dest", &vxCore_Q7Patch_Mod1Dest, "", 0},
    {72, "Mod2Depth", 0, 0.5f, "LFO2 Depth", &vxCore_Q7Patch_Mod1Depth, "", 0},
    {73, "MasterVolume", 0, 0.501187205f, "Master Volume", &vxCore_Q7Instance_MasterVolume, "", 0},
    {74, "MasterTranspose", 0, 0.5f, "Master Transpose", &vxCore_Q7Instance_MasterTranspose, "", 0},
    {75, "MasterFineTune", 0, 0.5f, "Master Fine Tune", &vxCore_Q7Instance_MasterFineTune, "", 0},
    {76, "AutomationChannel", 0, 0.0f, "Automation Channel", &vxCore_Q7Patch_AutomationChannel, "", 0},
    {77, "SendAllCCsToParts", 0, 0.0f, "Also Send Assigned CCs to Parts", &vxCore_Q7Instance_BypassAllFX, "", 0},
    {78, "KeyswitchStartNote", 0, 0.188976377f, "Keyswitch Start Note", &vxCore_Q7Instance_KeyswitchStart, "", 0},
    {79, "KeyswitchMidiEnable", 0, 1.0f, "Keyswitch MIDI Enable", &vxCore_Q7Instance_BypassAllFX, "", 0},
    {80, "CurrentKeyswitch", 0, 0.0f, "Current Keyswitch", &vxCore_Q7Patch_CurrentKeyswitch, "", 0},
    {81, "SoloSafe", 0, 0.0f, "Solo Safe", &vxCore_Q7Instance_BypassAllFX, "", 0},
    {82, "AuxEffectPatch", 0, 0.0f, "Patch Renders Aux FX", &vxCore_Q7Patch_AuxEffectPatch, "", 0},
    {83, "AuxMasterSend", 0, 0.707945764f, "Master Send Level", &vxCore_Q7Patch_Level, "", 0},
    {84, "BypassAllFX", 0, 0.0f, "Disable All Effects", &vxCore_Q7Instance_BypassAllFX, "", 0},
    {85, "Disabled", 0, 0.0f, "Disable Patch MIDI Input", &vxCore_Q7Instance_BypassAllFX, "", 0},
    {86, "SoloActive", 0, 0.0f, nullptr, nullptr, "", 0},
    {87, "Edit1Display", 0, 0.5f, "Smart Knob 1 Display", &vxCore_Q7Patch_Edit1Display, "", 0},
    {88, "Edit2Display", 0, 0.5f, "Smart Knob 2 Display", &vxCore_Q7Patch_Edit1Display, "", 0},
    {89, "Edit3Display", 0, 0.5f, "Smart Knob 3 Display", &vxCore_Q7Patch_Edit1Display, "", 0},
    {90, "Edit4Display", 0, 0.5f, "Smart Knob 4 Display", &vxCore_Q7Patch_Edit1Display, "", 0},
    {91, "Edit5Display", 0, 0.5f, "Smart Knob 5 Display", &vxCore_Q7Patch_Edit1Display, "", 0},
    {92, "Edit6Display", 0, 0.5f, "Smart Knob 6 Display", &vxCore_Q7Patch_Edit1Display, "", 0},
    {93, "MuteGroup1Poly", 0, 0.0f, "Mute Group 1 Polyphony", &vxCore_Q7Patch_MuteGroup1Poly, "", 0},
    {94, "MuteGroup2Poly", 0, 0.0f, "Mute Group 2 Polyphony", &vxCore_Q7Patch_MuteGroup1Poly, "", 0},
    {95, "MuteGroup3Poly", 0, 0.0f, "Mute Group 3 Polyphony", &vxCore_Q7Patch_MuteGroup1Poly, "", 0},
    {96, "MuteGroup4Poly", 0, 0.0f, "Mute Group 4 Polyphony", &vxCore_Q7Patch_MuteGroup1Poly, "", 0},
    {97, "MuteGroup5Poly", 0, 0.0f, "Mute Group 5 Polyphony", &vxCore_Q7Patch_MuteGroup1Poly, "", 0},
    {98, "MuteGroup6Poly", 0, 0.0f, "Mute Group 6 Polyphony", &vxCore_Q7Patch_MuteGroup1Poly, "", 0},
    {99, "MuteGroup7Poly", 0, 0.0f, "Mute Group 7 Polyphony", &vxCore_Q7Patch_MuteGroup1Poly, "", 0},
    {100, "MuteGroup8Poly", 0, 0.0f, "Mute Group 8 Polyphony", &vxCore_Q7Patch_MuteGroup1Poly, "", 0},
    {101, "Mod1Name", kVxKindText, 0.0f, nullptr, nullptr, "", 0},
    {102, "Mod1Data", 0, 0.0f, nullptr, nullptr, "", 0},
    {103, "Mod2Name", kVxKindText, 0.0f, nullptr, nullptr, "", 0},
    {104, "Mod2Data", 0, 0.0f, nullptr, nullptr, "", 0},
    {105, "Comment", kVxKindText, 0.0f, nullptr, nullptr, "", 0},
    {106, "Keywords", kVxKindText, 0.0f, nullptr, nullptr, "", 0},
    {107, "Author", kVxKindText, 0.0f, nullptr, nullptr, "", 0},
    {108, "Name", kVxKindText, 0.0f, nullptr, nullptr, "", 0},
    {109, "MetaData", kVxKindText, 0.0f, nullptr, nullptr, "", 0},
    {110, "LogoBitmap", 0, 0.0f, nullptr, nullptr, "", 0},
    {111, "UiRef", kVxKindText, 0.0f, nullptr, nullptr, "", 0},
    {112, "UiGroup", 0, 0.0f, "UI Group", &vxCore_Q7Patch_UiGroup, "", 0},
    {113, "SFFiltMode", 0, 1.0f, "Filter Mode", &vxCore_Q7Patch_SFFiltMode, "", 0},
    {114, "SFCutoff", 0, 0.5f, "Cutoff", &vxCore_Q7Patch_Mod1Depth, "", 0},
    {115, "SFReso", 0, 0.5f, "Resonance", &vxCore_Q7Patch_Mod1Depth, "", 0},
    {116, "SFFiltEnvDepth", 0, 0.5f, "Filter Env Depth", &vxCore_Q7Patch_Mod1Depth, "", 0},
    {117, "SFFiltAttack", 0, 0.5f, "Filter Attack", &vxCore_Q7Patch_Mod1Depth, "", 0},
    {118, "SFFiltHold", 0, 0.5f, "Filter Hold", &vxCore_Q7Patch_Mod1Depth, "", 0},
    {119, "SFFiltDecay", 0, 0.5f, "Filter Decay", &vxCore_Q7Patch_Mod1Depth, "", 0},
    {120, "SFFiltSustain", 0, 0.5f, "Filter Sustain", &vxCore_Q7Patch_Mod1Depth, "", 0},
    {121, "SFFiltRelease", 0, 0.5f, "Filter Release", &vxCore_Q7Patch_Mod1Depth, "", 0},
    {122, "SFAmpAttack", 0, 0.5f, "Attack", &vxCore_Q7Patch_Mod1Depth, "", 0},
    {123, "SFAmpHold", 0, 0.5f, "Hold", &vxCore_Q7Patch_Mod1Depth, "", 0},
    {124, "SFAmpDecay", 0, 0.5f, "Decay", &vxCore_Q7Patch_Mod1Depth, "", 0},
    {125, "SFAmpSustain", 0, 0.5f, "Sustain", &vxCore_Q7Patch_Mod1Depth, "", 0},
    {126, "SFAmpRelease", 0, 0.5f, "Release", &vxCore_Q7Patch_Mod1Depth, "", 0},
    {127, "SFAmpVel", 0, 0.5f, "Vel Sens", &vxCore_Q7Patch_Mod1Depth, "", 0},
    {128, "SFPartParamTable", 0, 0.0f, nullptr, nullptr, "", 0},
};
} // namespace

const vxModuleTable vxCoreTables[] = {
    {"Q7Instance", vxCore_Q7InstanceRows, 15, 23, static_cast<int32_t>(sizeof(vxCore_Q7InstanceRows) / sizeof(vxCore_Q7InstanceRows[0]))},
    {"Q7Patch", vxCore_Q7PatchRows, 73, 129, static_cast<int32_t>(sizeof(vxCore_Q7PatchRows) / sizeof(vxCore_Q7PatchRows[0]))},
};
const int32_t vxCoreTablesCount = static_cast<int32_t>(sizeof(vxCoreTables) / sizeof(vxCoreTables[0]));
