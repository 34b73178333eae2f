// The per-deck stack of sixteen position modifiers: it turns the events of
// the deck's EventManager into a beat position, frame by frame.
//
// Positions are beats on the track's grid; speeds are beats per output
// frame. Every modifier keeps its own speed and state and writes the
// position it is handed in process(); later slots see what earlier ones
// left (playback advances, loops wrap, the scratch takes over).
//
// Threads: step, renderBlock, jump, shift, updateBounds, setReader and
// setBeatGrid run on the deck's audio thread (or before the deck runs) and
// never allocate, free or lock; the stack's own handlers are immediate
// handlers. idle() runs on the idle thread after the deck's processEvents and
// reads the audio side's state through published snapshots.
// Owner: the deck node (kiv::refptr); the last release goes to the collector.
// The stack owns its modifiers, its guards and its event manager. The
// reader is never null: an empty deck holds the shared dummy reader.
#pragma once

#include "Rovuve/Audio/Sync.h"
#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/EventManager.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/LoopRegion.h"

#include "kivUtils/Refcounted.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class BeatAudioReaderBase;
class PositionModifierBase;
class MuteFadeOutModifier;
class BeatGridModifier;
class JumpModifier;
class PlaybackModifier;
class SlipModeModifier;
class QuickCueModifier;
class SlicerModifier;
class LoopRollModifier;
class LoopModifier;
class CueModifier;
class SyncModifier;
class ScratchModifier;
class SeekModifier;
class TimeStretchingModifier;
class RampDownModifier;
class InstantDoubleModifier;
class MuteGuard;
class PlayStateGuard;

class PositionModifierStack : public kiv::refcounted
{
public:
    static constexpr int kModifierCount = 16;
    // The streaming buffer's prefetch head a deferred beat jump asks about.
    static constexpr int kJumpPrefetchHead = 2;

    // Written by the controller threads and read by the audio thread word by
    // word without a lock.
    struct ScratchInput {
        std::atomic<uint32_t> handOver{0}; // cleared by the hand-over
        std::atomic<const void*> source{nullptr};
        std::atomic<double> position{0.0};
    };

    // Builds everything, the modifiers in an order that makes the handler
    // order of every event class right (not the slot order). A throw part
    // way destroys what was built.
    PositionModifierStack(int deckIndex, int numberOfDecks);
    ~PositionModifierStack() override;
    PositionModifierStack(const PositionModifierStack&) = delete;
    PositionModifierStack& operator=(const PositionModifierStack&) = delete;

    // AUDIO THREAD: one output frame.
    void step() { (this->*m_step)(); }
    bool isRunning() const;

    // AUDIO THREAD: the deck's block. Carries out a beat jump whose target
    // is decoded, then per frame steps the stack, lets the mute guard see
    // whether the position moves and renders one frame from the reader at
    // the position. out holds channels planes of frames floats each; a null
    // out (or plane) steps without writing. The caller delivers the queued
    // events first (eventManager().tryProcessEvents()).
    void renderBlock(float* const* out, int channels, int frames);
    // AUDIO THREAD: the beat-jump part of renderBlock, for decks that render
    // on their own. True when the pending jump was carried out.
    bool processPendingJump();

    // AUDIO THREAD: the reader's beat range, or [0, 0].
    void updateBounds();
    // AUDIO THREAD: move the position by offset beats, clamped to the
    // bounds. jump is for moves the user asked for (cues, beat jumps);
    // shift for moves that belong to playing or keep the audible position
    // (loop wraps, seeking, sync corrections, grid replacement). A
    // non-finite offset moves nothing.
    void jump(const double& offset, PositionModifierBase* origin);
    void shift(const double& offset, PositionModifierBase* origin);

    // AUDIO THREAD (immediate handlers) or before the deck runs. A null
    // reader installs the empty deck's reader; a null grid the stack's empty
    // grid. setReader answers the former reader: the caller sends it to the
    // idle thread inside the event it handles, so that neither its last
    // release nor its destruction happens on the audio thread (the idle pass
    // may still ask it about the end until that event is retired).
    std::shared_ptr<BeatAudioReaderBase> setReader(std::shared_ptr<BeatAudioReaderBase> reader);
    void setBeatGrid(kiv::refptr<BeatGrid> grid);
    // The deck's stream-format operation.
    void setSampleRate(double rate);

    // IDLE THREAD: idle on every modifier, then the end, slip-end and
    // position reports.
    void idle();

    // Read by the modifiers (audio thread).
    double position() const { return m_position; }
    double minPosition() const { return m_minPosition; }
    double maxPosition() const { return m_maxPosition; }
    double sampleRate() const { return m_sampleRate; }
    const std::shared_ptr<BeatAudioReaderBase>& reader() const { return m_reader; }
    // IDLE THREAD: the reader installed last, for deferred handlers that may
    // not copy reader() while the audio thread replaces it. It stays valid
    // while the idle thread runs: a replaced reader is released with an event
    // that this thread retires after the current handler.
    BeatAudioReaderBase* idleReader() const { return m_idleReader.load(std::memory_order_acquire); }
    const kiv::refptr<BeatGrid>& beatGrid() const { return m_beatGrid; }
    const kiv::refptr<BeatGrid>& defaultBeatGrid() const { return m_defaultBeatGrid; }
    bool hasDefaultBeatGrid() const { return m_defaultGridInForce.load(std::memory_order_relaxed); }
    BeatQuantizer& beatQuantizer() { return m_beatQuantizer; }
    const BeatQuantizer& beatQuantizer() const { return m_beatQuantizer; }
    EventManager& eventManager() { return *m_eventManager; }
    int deckIndex() const { return m_deckIndex; }
    int numberOfDecks() const { return m_numberOfDecks; }
    // The playback and slip-mode modifiers clear it when they start.
    void clearAtEnd() { m_atEnd.store(false, std::memory_order_relaxed); }
    bool atEnd() const { return m_atEnd.load(std::memory_order_relaxed); }
    bool slipAtEnd() const { return m_slipAtEnd.load(std::memory_order_relaxed); }
    // The empty deck's reader, installed wherever no track is.
    static const std::shared_ptr<BeatAudioReaderBase>& dummyReader();

    // Any thread: the position as of the end of the last frame or jump.
    double publishedPosition() const { return m_publishedPosition.load(std::memory_order_relaxed); }

    PositionModifierBase* modifier(int slot) const { return m_modifiers[static_cast<std::size_t>(slot)]; }
    MuteFadeOutModifier* muteFadeOutModifier() const { return m_muteFadeOut; }
    BeatGridModifier* beatGridModifier() const { return m_beatGridModifier; }
    JumpModifier* jumpModifier() const { return m_jumpModifier; }
    PlaybackModifier* playbackModifier() const { return m_playbackModifier; }
    SlipModeModifier* slipModeModifier() const { return m_slipModeModifier; }
    QuickCueModifier* quickCueModifier() const { return m_quickCueModifier; }
    SlicerModifier* slicerModifier() const { return m_slicerModifier; }
    LoopRollModifier* loopRollModifier() const { return m_loopRollModifier; }
    LoopModifier* loopModifier() const { return m_loopModifier; }
    CueModifier* cueModifier() const { return m_cueModifier; }
    SyncModifier* syncModifier() const { return m_syncModifier; }
    ScratchModifier* scratchModifier() const { return m_scratchModifier; }
    SeekModifier* seekModifier() const { return m_seekModifier; }
    TimeStretchingModifier* timeStretchingModifier() const { return m_timeStretchingModifier; }
    RampDownModifier* rampDownModifier() const { return m_rampDownModifier; }
    InstantDoubleModifier* instantDoubleModifier() const { return m_instantDoubleModifier; }
    MuteGuard* muteGuard() const { return m_muteGuard; }
    PlayStateGuard* playStateGuard() const { return m_playStateGuard; }

    // Its tempo is the deck's current tempo.
    const std::shared_ptr<kiv::SyncInfo>& syncInfo() const { return m_syncInfo; }
    ScratchInput& scratchInput() { return m_scratch; }

private:
    using StepFunction = void (PositionModifierStack::*)();

    void processAll();
    void stopped() {}
    void onStart(const StackEvents::Start& event);
    void onStop(const StackEvents::Stop& event);
    void onQuantizeChanged(const StackEvents::QuantizeChanged& event);
    void announceJump(const double& offset, double newPosition, PositionModifierBase* origin);
    double clamped(double position) const;
    void storePosition(double position);
    static bool readerReportsEnd(BeatAudioReaderBase& reader, double beat, bool reverse);
    // Swaps reader (null: the dummy) in; reader then holds the former one.
    void installReader(std::shared_ptr<BeatAudioReaderBase>& reader);
    void destroyAll() noexcept;

    template <class M, class... Args>
    M* build(int slot, M*& typed, Args&&... args);

    StepFunction m_step = &PositionModifierStack::stopped;
    std::array<PositionModifierBase*, kModifierCount> m_modifiers{};
    double m_position = 0.0;
    std::atomic<double> m_publishedPosition{0.0};
    double m_reportedPosition = 0.0;
    double m_sampleRate = 44100.0;
    std::shared_ptr<BeatAudioReaderBase> m_reader;
    // The same reader for the idle pass, which must not copy m_reader while
    // the audio thread may replace it.
    std::atomic<BeatAudioReaderBase*> m_idleReader{nullptr};
    kiv::refptr<BeatGrid> m_beatGrid;
    kiv::refptr<BeatGrid> m_defaultBeatGrid;
    std::atomic<bool> m_defaultGridInForce{true};

    MuteFadeOutModifier* m_muteFadeOut = nullptr;
    BeatGridModifier* m_beatGridModifier = nullptr;
    JumpModifier* m_jumpModifier = nullptr;
    PlaybackModifier* m_playbackModifier = nullptr;
    SlipModeModifier* m_slipModeModifier = nullptr;
    QuickCueModifier* m_quickCueModifier = nullptr;
    SlicerModifier* m_slicerModifier = nullptr;
    LoopRollModifier* m_loopRollModifier = nullptr;
    LoopModifier* m_loopModifier = nullptr;
    CueModifier* m_cueModifier = nullptr;
    SyncModifier* m_syncModifier = nullptr;
    ScratchModifier* m_scratchModifier = nullptr;
    SeekModifier* m_seekModifier = nullptr;
    TimeStretchingModifier* m_timeStretchingModifier = nullptr;
    RampDownModifier* m_rampDownModifier = nullptr;
    InstantDoubleModifier* m_instantDoubleModifier = nullptr;

    std::unique_ptr<EventManager> m_eventManager;
    BeatQuantizer m_beatQuantizer;
    // Cleared on the audio thread when playing starts; written by the idle
    // pass.
    std::atomic<bool> m_atEnd{false};
    std::atomic<bool> m_slipAtEnd{false};
    // The target of the waiting beat jump whose decoding was asked for.
    double m_jumpPrefetchTarget = 0.0;
    bool m_jumpPrefetched = false;
    double m_minPosition = 0.0;
    double m_maxPosition = 0.0;
    int m_deckIndex = 0;
    int m_numberOfDecks = 0;
    MuteGuard* m_muteGuard = nullptr;
    PlayStateGuard* m_playStateGuard = nullptr;

    std::shared_ptr<kiv::SyncInfo> m_syncInfo;
    ScratchInput m_scratch;
};
