// The time-stretching stage of a deck's beat reader: renders one output
// frame per call at a fractional source frame, either direct (interpolated
// from the source, so the pitch follows the speed) or stretched (through an
// ElastiqueReader, so the pitch stays while the tempo follows the speed).
// Every change of mode is covered by a 100-frame crossfade; jumps and turns
// fade over 100 frames from a history of what would have been heard next.
//
// Threads: built on the load thread with its reader; then the deck's audio
// thread only: the beat reader calls render() once per frame, and the
// time-stretching modifier writes the public fields and calls the refills
// between frames. Never allocates, locks or throws there.
// Owner: shared by the beat reader and the time-stretching modifier.
#pragma once

#include "Rovuve/TrackData/Reader/ElastiqueReader.h"
#include "Rovuve/TrackData/Stretch/TimeStretchKit.h"

#include <memory>
#include <vector>

class ElastiqueSampleProvider;
class RenderFaultLog;

struct StretchStage {
    std::unique_ptr<ElastiqueReader> reader;
    // The tempo factor the stretcher must realise.
    double stretchSpeed = 1.0;
    // A copy of the pitch factor the time-stretching modifier also writes
    // into the reader.
    double pitchFactor = 1.0;
    // Source position (output-rate frames) of the last reset of the reader.
    double lastResyncPosition = 0.0;
};

// The frames that would follow the last position, one ring per channel.
class HistoryRing
{
public:
    static constexpr int kFrames = 100;
    void clear() { m_read = m_write = m_count = 0; }
    void push(float v);
    float pop();
    int count() const { return m_count; }
    bool empty() const { return m_count == 0; }

private:
    float m_data[kFrames] = {};
    int m_read = 0;
    int m_write = 0;
    int m_count = 0;
};

class ElastiqueFader
{
public:
    static constexpr int kCrossfadeFrames = 100;

    enum class Mode {
        Direct,
        Stretched,
        DirectToStretched,
        StretchedToDirect,
        StretchedToDirectContinuing,
        HistoryToDirect,
        HistoryToStretched,
    };

    explicit ElastiqueFader(ElastiqueSampleProvider* provider,
                            TimeStretchKit::Backing backing = ElastiqueReader::defaultBacking());
    ~ElastiqueFader();
    ElastiqueFader(const ElastiqueFader&) = delete;
    ElastiqueFader& operator=(const ElastiqueFader&) = delete;

    // AUDIO THREAD: one frame at position (source frames after the direction
    // mapping) through the current state; then lastFrame, lastPosition and
    // lastDelta follow. A faulted stage writes silence.
    void render(int channels, float* out, double position);
    // AUDIO THREAD: one frame through the stage's reader.
    void renderStretchedFrame(int channels, float* out, double position);
    // AUDIO THREAD: refill the history from direct reads or stretched renders.
    void fillHistoryDirect();
    void fillHistoryStretched();

    // Load thread (before the hand-over) or audio thread; see ElastiqueReader.
    void updateForSampleRate(double rate);
    // Off the audio thread: builds the kit a later updateForSampleRate(rate)
    // takes over. False when the kit refuses (logged).
    bool prepareSampleRate(double rate);
    // Off the audio thread: frees a replaced kit instance.
    void collectRetired();

    // AUDIO THREAD: the pitch factor, into the stage and its reader.
    void setPitchFactor(double pitch);
    // AUDIO THREAD: plays the provider mirrored around pivot (reverse 1) or
    // plainly (0).
    void setDirection(int reverse, double pivot);

    // AUDIO THREAD: true once the stage met a fault since its last recovery;
    // it renders silence until recover() resets the reader at the position.
    bool faulted() const;
    void recover();
    void setFaultLog(RenderFaultLog* log);

    Mode mode() const;
    ElastiqueSampleProvider* provider() const { return m_provider; }
    StretchStage& stage() { return *m_stage; }
    const StretchStage& stage() const { return *m_stage; }
    double outputRate() const { return m_outputRate; }
    double rateRatio() const { return m_rateRatio; }
    double crossfadeProgress() const { return m_crossfadeProgress; }
    int historyFrames() const { return m_history.empty() ? 0 : m_history[0].count(); }
    int channels() const { return m_channels; }
    const std::vector<float>& lastFrame() const { return m_lastFrame; }

    // Written by the time-stretching modifier, on the audio thread.
    double speed = 1.0;
    bool pitchFollowsSpeed = false;
    bool fromHistoryRequested = false;
    bool toDirectRequested = false;
    bool toStretchedRequested = false;
    bool toDirectContinuingRequested = false;
    // Read by the modifier: true while in stretched mode.
    bool stretchedActive = false;
    // Written by the beat reader after each frame.
    double lastPosition = 0.0;
    double lastDelta = 0.0;

private:
    using State = void (ElastiqueFader::*)(int, float*, double);

    void direct(int channels, float* out, double position);
    void stretched(int channels, float* out, double position);
    void directToStretched(int channels, float* out, double position);
    void stretchedToDirect(int channels, float* out, double position);
    void stretchedToDirectContinuing(int channels, float* out, double position);
    void historyToDirect(int channels, float* out, double position);
    void historyToStretched(int channels, float* out, double position);

    void enter(State state, int channels, float* out, double position);
    void applySpeed();
    void directRead(int channels, float* out, double position);
    void mix(int channels, float* out, const float* from, const float* to) const;
    bool historyEmpty() const;

    State m_state = &ElastiqueFader::direct;
    ElastiqueSampleProvider* m_provider;
    std::unique_ptr<StretchStage> m_stage;
    std::vector<float> m_scratch[2];
    std::vector<float> m_lastFrame;
    int m_channels;
    std::vector<HistoryRing> m_history;
    double m_crossfadeStep = 1.0 / kCrossfadeFrames;
    double m_crossfadeProgress = 0.0;
    double m_appliedSpeed = 1.0;
    bool m_appliedPitchFollowsSpeed = false;
    double m_crossfadeStart = 0.0;
    double m_outputRate = 44100.0;
    double m_rateRatio = 1.0;
    double m_continuingPosition = 0.0;
};
