// The cue metronome: a decaying square-wave click on every beat of the tempo
// master, an accented, higher click on the first beat of each bar, added to
// the headphone cue signal.
//
// Threads: the metronome control writes the settings and recomputes the
// derived values on the main thread (single float stores); process runs on
// the audio thread and does one multiply, one compare and two adds per
// sample: no transcendental function, no allocation, no lock. tempo() may be
// called from any thread.
// Ownership: kiv::refcounted, element of the cue chain; it owns its stream
// description (inside the sync chain base) and its sync connector.
#pragma once

#include "Rovuve/Audio/Sync.h"

class ChannelMetronome : public kiv::SyncableDspChain
{
public:
    static constexpr float kSilentLevel = 0.0001f;
    static constexpr float kAccentScale = 0.7f;

    ChannelMetronome();

    // AUDIO THREAD: adds clicks to output from the frame given by context.
    void process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames,
                 int32_t* flags, void* context) override;
    bool setStreamInfo(vxStreamInfo* info) override;
    double getTempo() override { return tempo(); }

    // Any thread: the tempo the connector advances the beat position with.
    double tempo() const;

    // Main thread, for the control: the settings with their derived values.
    void setLevel(float v) { level = v * v; }
    void setAccent(float v) { accent = kAccentScale * v; }
    void setDecay(float v);
    void setPitch(float v);
    void setAccentPitch(float v);
    void recomputeDerived();

    bool on = true;
    float level = 0.5f;
    float decayFactor = 0.0f;
    float beatHalfPeriod = 0.0f;
    float accent = 0.2f;
    float barHalfPeriod = 0.0f;
    float amplitude = 0.0f;
    float halfPeriod = 0.0f;
    float countdown = 0.0f;
    float decay = 0.5f;
    float pitch = 0.5f;
    float accentPitch = 0.5f;

private:
    // AUDIO THREAD
    void render(float** output, int32_t start, int32_t frames);
    bool m_described = false;
};
