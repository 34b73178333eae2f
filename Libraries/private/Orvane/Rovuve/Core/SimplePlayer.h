// The audio nodes that play one track outside the decks: the browser's
// preview player (SimplePlayer) and the zone-out auto player (ZonePlayer),
// which preloads the next track of its list and crossfades into it.
//
// Both are driven only through their EventManager: PlayPause, Deactivate and
// TriggerCrossfade take effect on the audio thread at the start of a block;
// Load, UnLoad and LoadIdleTrack are carried out on the idle (main) thread
// once the audio side has seen them. A track swapped into a source becomes
// audible when the audio thread commits it at the start of a block.
//
// Threads: process on the audio thread (no allocation, no lock, no free);
// update (the idle pass), setStreamInfo and the deferred handlers on the main
// thread. Starting and stopping are never abrupt: one block fades in or out.
// The players add into the block they are given, so they share a chain's
// output with what is already there.
// Ownership: kiv::refcounted; the mixer's preview or zone chain and the
// player's controller hold it. The event manager is shared with the
// controller.
#pragma once

#include "Rovuve/Audio/Dsp.h"
#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"
#include "Rovuve/Loading/Streaming/DirectAccessSource.h"
#include "Rovuve/TrackData/Events.h"

#include <atomic>
#include <map>
#include <memory>

// One track of a player, read at the player's output rate.
class PlayerTrackSource
{
public:
    PlayerTrackSource();

    // Main thread: the track (or none) to play from its start. It is put in
    // force by the audio thread's next commit.
    void setSource(std::unique_ptr<kivAudioFormatReader> reader);
    // AUDIO THREAD: puts a new track in force; true when one was pending.
    bool commit();
    // AUDIO THREAD: adds frames of the track into channels 0 and 1 (times a
    // gain ramp when one is given), advancing the position.
    void render(float** out, int32_t channels, int32_t frames, float gain = 1.0f, float gainStep = 0.0f);
    bool hasTrack() const { return m_length.load(std::memory_order_relaxed) > 0; }
    bool isReady();
    void setOutputRate(double rate);

    int64_t length() const { return m_length.load(std::memory_order_relaxed); }
    double position() const { return m_position.load(std::memory_order_relaxed); }
    double outputRate() const { return m_outputRate.load(std::memory_order_relaxed); }
    // True while a track set on the main thread waits for its commit.
    bool pending() const { return m_pending.load(std::memory_order_acquire); }
    // Set by the idle pass once the end was reported; a new track clears it.
    std::atomic<bool> endReported{false};

private:
    std::unique_ptr<PlayerSource> m_source;
    std::atomic<int64_t> m_length{0};
    std::atomic<double> m_position{0.0};
    std::atomic<double> m_outputRate{44100.0};
    std::atomic<double> m_increment{1.0};
    std::atomic<bool> m_pending{false};
    float m_frame[2] = {0.0f, 0.0f};
};

class SimplePlayer : public kiv::Dsp
{
public:
    explicit SimplePlayer(std::shared_ptr<EventManager> events);
    ~SimplePlayer() override;

    // AUDIO THREAD
    void process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames, int32_t* flags,
                 void* context) override;
    // Main thread: the idle pass (deferred events, the end-of-track check).
    void update() override;
    void syncChanged(int32_t, double) override {}
    bool setStreamInfo(vxStreamInfo* info) override;
    // Main thread: the channel is about to switch the player off; what it
    // plays fades out.
    void stop() override { deactivate(); }

    // Main thread: the owner's requests, queued as the player's events. A
    // track travels as a ticket in its Load event; the reader waits here,
    // on the main thread, until the event's deferred handler takes it.
    void load(std::unique_ptr<kivAudioFormatReader> reader);
    void unload();
    void playPause();
    void deactivate();

    const std::shared_ptr<EventManager>& events() const { return m_events; }
    bool playing() const { return m_playing.load(std::memory_order_relaxed); }
    // The track being played (during a crossfade, the incoming one).
    PlayerTrackSource& track() { return *m_sources[std::size_t(m_current.load(std::memory_order_acquire))]; }

protected:
    enum class Mode : uint8_t { Silent, Playing, FadingIn, FadingOut, Crossfading };

    // AUDIO THREAD
    virtual void renderCrossfade(float**, int32_t, int32_t) {}
    virtual void commitTracks();
    void renderMode(float** out, int32_t channels, int32_t frames);
    // Main thread: true when the end of the track was reported just now.
    template <class EndEvent>
    bool checkEnd();

    uint32_t deposit(std::unique_ptr<kivAudioFormatReader> reader);
    std::unique_ptr<kivAudioFormatReader> withdraw(uint32_t ticket);

    std::shared_ptr<EventManager> m_events;
    std::map<uint32_t, std::unique_ptr<kivAudioFormatReader>> m_readers;
    uint32_t m_nextTicket = 1;
    // The zone player's second source is the preloaded next track before a
    // crossfade and the outgoing one during it; the audio thread swaps the
    // two by the index, so the main thread never sees a pointer change.
    std::unique_ptr<PlayerTrackSource> m_sources[2];
    std::atomic<int> m_current{0};
    Mode m_mode = Mode::Silent;
    std::atomic<bool> m_playing{false};

private:
    void onPlayPause(const PlayerEvents::PlayPause& event);
    void onDeactivate(const PlayerEvents::Deactivate& event);
    void onLoad(const PlayerEvents::Load& event);
    void onUnLoad(const PlayerEvents::UnLoad& event);
};

class ZonePlayer final : public SimplePlayer
{
public:
    // A track this long or shorter plays to its end without a crossfade.
    static constexpr double kMinFadeTrackSeconds = 30.0;

    explicit ZonePlayer(std::shared_ptr<EventManager> events);
    ~ZonePlayer() override;

    void update() override;
    bool setStreamInfo(vxStreamInfo* info) override;
    // Switching the zone output off only disables the node: the list holds
    // its place and goes on from there when the output is on again.
    void stop() override {}

    // Main thread: preloads the next track into the second source, and
    // starts the crossfade into it.
    void loadIdle(std::unique_ptr<kivAudioFormatReader> reader);
    void triggerCrossfade();

    // Written by the owner: ceil(output rate × crossfade seconds).
    std::atomic<uint32_t> crossfadeFrames{0};
    PlayerTrackSource& other() { return *m_sources[std::size_t(1 - m_current.load(std::memory_order_acquire))]; }
    bool crossfading() const { return m_crossfading.load(std::memory_order_relaxed); }

private:
    void renderCrossfade(float** out, int32_t channels, int32_t frames) override;
    void commitTracks() override;
    void onTriggerCrossfade(const ZonePlayerEvents::TriggerCrossfade& event);
    void onLoadIdleTrack(const ZonePlayerEvents::LoadIdleTrack& event);

    uint32_t m_activeCrossfadeFrames = 0;
    uint32_t m_blockCount = 0;
    float m_gainIn = 0.0f, m_gainOut = 1.0f;
    std::atomic<bool> m_fadeRequested{false};
    std::atomic<bool> m_crossfading{false};
};
