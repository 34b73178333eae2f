// The swing of the drum-pattern sequencer: a step on beat position t plays at
// t + swing * swingCurve(t).
//
// Threads: any; pure functions, safe on the audio thread.
#pragma once

namespace BPCSequencerSwing {

// Largest offset of the curve in beats: the float with bits 0x3DAAAA9F, just
// below the float nearest to 1/12.
constexpr float kSwingPeak = 0.083333246f;

// A triangle of period half a beat: 0 on every multiple of 0.5, kSwingPeak a
// quarter beat later. Negative positions less than a quarter beat past a
// half-beat mark give negative offsets, further ones 0.
float swingCurve(float beats);

// Where a step on position t plays with the given swing amount.
float swungPosition(float beats, float swing);

} // namespace BPCSequencerSwing
