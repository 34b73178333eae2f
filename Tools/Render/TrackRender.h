// Renders an audio file through a deck's reader chain, as the deck plays it:
// file reader → compressed audio source → streaming buffer and direct access
// source → beat reader with its stretching stage, driven by a deck's
// position-modifier stack (track start, tempo, key lock, play). Offline: the
// render waits for the streaming buffer to decode what the next block needs.
//
// Threads: the caller's; the streaming buffer runs its own decoding threads.
#pragma once

#include "Rovuve/TrackData/Stretch/TimeStretchKit.h"

#include <QString>

#include <cstdint>

struct RenderSettings {
    QString input;
    QString output;
    // Tempo factor: 1.08 plays 8 % faster.
    double speed = 1.0;
    bool keyLock = false;
    TimeStretchKit::Backing backing;
    // Output rate; 0 keeps the file's.
    int outputRate = 0;
    int blockFrames = 256;
};

struct RenderResult {
    bool ok = false;
    QString error;
    int64_t inputFrames = 0;
    int64_t outputFrames = 0;
    int sampleRate = 0;
    // Render faults logged by the reader (silenced blocks).
    long faults = 0;
};

RenderSettings defaultRenderSettings();
RenderResult renderTrack(const RenderSettings& settings);

// The backing named on the command line ("r2", "r3", "r3short",
// "soundtouch", "r2fast", "r3shortfast"); false for an unknown name.
bool backingFromName(const QString& name, TimeStretchKit::Backing& backing);
