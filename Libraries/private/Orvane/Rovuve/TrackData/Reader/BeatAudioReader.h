// The reader of a loaded track: turns a beat position into audio through the
// deck's beat grid, straight from the deck's sample provider or through the
// time-stretching stage, with a 20 ms mute fade; answers the modifiers'
// questions about the track in beat terms.
//
// Threads: built on the deck's load thread (with setSampleRate and
// updateBeatRange before the hand-over); then the deck's audio thread, where
// no operation allocates, locks or throws. A beat the grid cannot turn into a
// frame, and a failing stretcher, give silence for the rest of the block and
// one log line from idle(); the stage is reset in the next startBlock (or,
// when nobody calls it, after kFaultSilenceFrames frames).
// Owner: std::shared_ptr holders; the stage is shared with the
// time-stretching modifier.
#pragma once

#include "Rovuve/TrackData/Reader/BeatAudioReaderBase.h"
#include "Rovuve/TrackData/Reader/RenderFaultLog.h"
#include "Rovuve/TrackData/Stretch/TimeStretchKit.h"

#include <atomic>
#include <memory>

class BeatAudioReaderSampleProvider;
class ElastiqueSampleProvider;

class BeatAudioReader final : public BeatAudioReaderBase
{
public:
    // Frames of silence after which a failed stage is reset even if no
    // startBlock came (a little more than the largest audio block).
    static constexpr int kFaultSilenceFrames = 4096;
    // Length of a mute fade.
    static constexpr float kMuteFadeSeconds = 0.02f;

    // With useStretcher the provider must also be an ElastiqueSampleProvider
    // (the program stops otherwise). backing: the stretcher's kit.
    BeatAudioReader(BeatAudioReaderSampleProvider* provider, bool useStretcher, kiv::refptr<BeatGrid> grid,
                    TimeStretchKit::Backing backing);
    BeatAudioReader(BeatAudioReaderSampleProvider* provider, bool useStretcher, kiv::refptr<BeatGrid> grid);
    ~BeatAudioReader() override;

    void renderFrame(const double& beat, int channels, float* out) override;
    void skipFrame(const double& beat) override;
    void setSampleRate(const double& rate) override;
    double sampleRate() const override { return m_sampleRate; }
    double sourceSampleRate() const override { return m_sourceSampleRate; }
    void setBeatGrid(kiv::refptr<BeatGrid> grid) override;
    kiv::refptr<BeatGrid> beatGrid() const override { return m_beatGrid; }
    double endBeat() const override;
    double length() const override;
    double samplePosition() const override { return m_samplePosition; }
    double beatPosition() const override;
    bool isPastEnd() const override;
    double firstBeat() const override { return m_firstBeat.load(std::memory_order_relaxed); }
    double lastBeat() const override { return m_lastBeat.load(std::memory_order_relaxed); }
    bool isBeforeStart(const double& beat) const override;
    bool isAtEnd(const double& beat) const override;
    bool isBeatInRange(double beat) const override;
    void prefetch(const int& head, double beat) override;
    bool isAvailable(const int& head, double beat) override;
    bool wake(double beat) override;
    std::shared_ptr<ElastiqueFader> stretcher() const override { return m_stretcher; }
    void setMuted(bool muted) override;
    bool isMuted() const override { return m_muted; }
    unsigned muteFadeFrames() const override;
    double updateBeatRange() override;
    std::pair<double, double> beatRange() const override { return {firstBeat(), lastBeat()}; }

    void startBlock() override;
    void prepareSampleRate(double rate) override;
    void idle() override;

    float gain() const { return m_gain; }
    // True while the rest of the block is silent after a fault.
    bool isFaulted() const { return m_faultFrames > 0; }
    const RenderFaultLog& faultLog() const { return m_faultLog; }

private:
    using FadeFunction = void (BeatAudioReader::*)();
    using ReadFunction = void (BeatAudioReader::*)(double, int, float*);

    void noFade() {}
    void fadeDown();
    void fadeUp();
    void renderDirect(double frame, int channels, float* out);
    void renderStretched(double frame, int channels, float* out);
    // AUDIO THREAD: the frame of beat; false (with the fault recorded) when
    // the grid cannot give one.
    bool frameOf(double beat, double& frame) noexcept;
    // Grid conversions off the audio path: may throw the grid's numeric errors.
    double frameOfChecked(double beat) const;
    double beatOfChecked(double frame) const;
    void updateSafeBeats();
    void startFault(const char* message, long code);

    FadeFunction m_fadeFunction = &BeatAudioReader::noFade;
    double m_sourceSampleRate;
    double m_sampleRate = 0.0;
    double m_samplePosition = 0.0;
    BeatAudioReaderSampleProvider* m_provider;
    ElastiqueSampleProvider* m_stretchProvider = nullptr;
    std::shared_ptr<ElastiqueFader> m_stretcher;
    kiv::refptr<BeatGrid> m_beatGrid;
    ReadFunction m_readFunction = &BeatAudioReader::renderDirect;
    float m_gain = 0.0f;
    float m_gainStep = 0.0f;
    bool m_muted = true;
    // Written by the audio thread's range update, read by the idle thread's
    // controls (which buttons a loop offers).
    std::atomic<double> m_firstBeat{0.0};
    std::atomic<double> m_lastBeat{0.0};

    // Beats whose frames the grid converts without leaving the int64 range.
    double m_safeBeatLow = 0.0;
    double m_safeBeatHigh = 0.0;
    int m_faultFrames = 0;
    RenderFaultLog m_faultLog;
};
