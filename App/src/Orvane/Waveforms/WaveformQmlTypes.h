#pragma once

// Registers the waveform items under their QML names in the given module:
// WaveFormItem, WaveFormPosition, WaveFormZoom, WaveFormSubItem, RiserCurve
// and WaveformOverviewView. Main thread, once, before a QML engine loads a
// document that uses them.
void registerWaveformQmlTypes(const char* uri, int major, int minor);
