// Slot 6: the slicer. An 8-beat stretch of the track (two bars) is cut into
// eight one-beat slots that the performer triggers from eight pads. While a
// pad is held the play head repeats a slice of that slot; a pad change takes
// effect at the end of the slice being played; when the pads are released
// playing goes on and the slip-mode modifier returns the play head to where
// the music would have been. Without pads held the stretch moves on by 8
// beats whenever the music passes its end; in fixed mode it stays put and
// the play head loops inside it.
//
// Threads: process, reset and the handlers on the deck's audio thread; they
// never allocate, free or lock. idle on the idle thread, which reads the
// slicer loop and the play state only through the copies published here.
#pragma once

#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/LoopRegion.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

#include "kivUtils/Refcounted.h"

#include <atomic>
#include <cstdint>

class PlayDirectionObserver;

class SlicerModifier : public PositionModifierBase
{
public:
    static constexpr double kStretchBeats = 8.0;
    static constexpr double kShortestSliceBeats = 0.125;
    static constexpr double kLongestSliceBeats = 1.0;
    // Prefetch heads: one per slot beat of the stretch and of the next one,
    // and one for the slice being played.
    static constexpr int kFirstSlotHead = 29;
    static constexpr int kLastFixedSlotHead = 36;
    static constexpr int kLastSlotHead = 44;
    static constexpr int kSliceHead = 45;

    explicit SlicerModifier(PositionModifierStack* stack);
    ~SlicerModifier() override;

    // AUDIO THREAD
    void process(double& position) override;
    void reset() override;
    // IDLE THREAD: reports the slicer loop and the slot under the play head.
    void idle() override;

    // AUDIO THREAD.
    bool isActive() const { return m_active; }
    bool isFixed() const { return m_fixed; }
    bool isSlicePlaying() const { return m_slicePlaying; }
    const kivDj::LoopRegion& slicerLoop() const { return m_slicerLoop; }
    const kivDj::LoopRegion& followStretch() const { return m_followStretch; }
    const kivDj::LoopRegion& activeSlice() const { return m_activeSlice; }
    double sliceLength() const { return m_sliceLength; }
    double nextSliceLength() const { return m_nextSliceLength; }

private:
    // A loop region written whole by the audio thread and read whole by the
    // idle thread: a reader that overlapped a write reads again.
    class PublishedLoop
    {
    public:
        void store(const kivDj::LoopRegion& loop);
        kivDj::LoopRegion load() const;

    private:
        std::atomic<uint32_t> m_sequence{0};
        std::atomic<double> m_start{0.0};
        std::atomic<double> m_end{0.0};
        std::atomic<bool> m_inSet{false};
        std::atomic<bool> m_outSet{false};
        std::atomic<bool> m_active{false};
    };

    template <bool Add>
    void subscribeAll();

    void onActivate(const SlicerEvents::Activate& event);
    void onDeactivate(const SlicerEvents::Deactivate& event);
    void onPlaySlice(const SlicerEvents::PlaySlice& event);
    void onStopSlicing(const SlicerEvents::StopSlicing& event);
    void onHalve(const SlicerEvents::Halve& event);
    void onDouble(const SlicerEvents::Double& event);
    void onFixed(const SlicerEvents::Fixed& event);
    void onPlay(const PlaybackEvents::Play& event);
    void onStop(const PlaybackEvents::Stop& event);

    int playDirection() const;
    int effectiveDirection() const;
    bool inBounds(double beat) const;
    bool advance(kivDj::LoopRegion& region);
    void checkNext();
    void prefetchSlices();
    void publishSlicerLoop(const kivDj::LoopRegion& region);
    void setSlicerLoop(const kivDj::LoopRegion& region);
    void sendSlicerLoopChanged();
    void sendActiveSliceLoopChanged();
    void shiftBy(double offset);

    kiv::refptr<PlayDirectionObserver> m_observer;
    kivDj::LoopRegion m_activeSlice;
    kivDj::LoopRegion m_followStretch;
    kivDj::LoopRegion m_slicerLoop;
    kivDj::LoopRegion m_reportedLoop; // idle thread
    unsigned int m_currentSlice = 0;
    unsigned int m_requestedSlice = 0;
    bool m_slicePlaying = false;
    double m_sliceLength = 1.0;
    double m_nextSliceLength = 1.0;
    bool m_active = false;
    unsigned int m_reportedSlice = 0; // idle thread
    std::atomic<bool> m_playing{false};
    bool m_fixed = false;
    PublishedLoop m_publishedLoop;
};
