// A deck's time display: position in the track ("SongPosition"), elapsed and
// remaining time, elapsed and remaining bars from the main cue, and the
// end-of-track warning (the flashing flag of position and times). The
// properties sit directly under the deck's track node.
//
// Threads: main thread only: the preference handler, the deck control's
// calls and the engine's periodic update.
// Ownership: kiv::refcounted, held by the deck's track control; it reaches
// the deck through a weak link and skips the step when the deck is gone.
#pragma once

#include "Rovuve/StateMap/StateNode.h"

#include <memory>

// What the time display reads of its deck and of the loaded track.
class TimeDisplaySource
{
public:
    virtual ~TimeDisplaySource() = default;

    virtual bool playing() const = 0;
    virtual bool slipModeActive() const = 0;
    // The beat at the current play position on the deck's beat grid.
    virtual double playPositionBeat() const = 0;
    // The speed slider's current ratio (1 = original speed).
    virtual double speedRatio() const = 0;
    // The deck's beat grid: the sample position of a beat and its rate.
    virtual double samplePositionOfBeat(double beat) const = 0;
    virtual double gridSampleRate() const = 0;
    // The audio reader: absent before a track is loaded.
    virtual bool hasReader() const = 0;
    virtual double readerBeatPosition() const = 0;
    virtual double trackLengthBeats() const = 0;
    virtual double beatCount() const = 0;
    // The loaded track: its sample rate (0 when none), its main cue position
    // in samples (-1 when none) and that cue's beat (0 without a beat grid).
    virtual double trackSampleRate() const = 0;
    virtual double mainCuePosition() const = 0;
    virtual double mainCueBeat() const = 0;
};

class TimeDisplayControl : public RefcountedStateNode
{
public:
    struct Clock
    {
        int hours, minutes, seconds, hundredths;
        bool operator==(const Clock&) const = default;
    };
    // Seconds to the set-time fields; every field carries the value's sign.
    static Clock split(double seconds);
    // Bars from the bar holding the main cue (beat u) to beat b: 1, 2, …
    // forward, -1, -2, … before it; there is no bar 0.
    static int barsElapsed(double beat, double cueBeat);
    static int barsRemaining(double beat, double beatCount);
    static bool warns(int warningSeconds, bool playing, double elapsed, double total);

    TimeDisplayControl(StateNode* trackNode, kiv::refptr<StateMap> map, std::weak_ptr<TimeDisplaySource> deck);
    ~TimeDisplayControl() override;

    void setWarning(bool warning);
    void refreshBeatPosition();
    void setBeatPosition(double beat) { m_beatPosition = beat; }
    // The engine's periodic update, once per tick.
    void update();
    // Back to an empty deck's display: zero times, no warning, the position
    // at the start; the next update writes everything anew.
    void reset();
    void stateChanged(Property* property) override;

    int warningTime() const { return m_warningTime; }
    bool trackTimeMode() const { return m_trackTimeMode; }

private:
    void updateBars(const TimeDisplaySource& deck, double beat);

    std::weak_ptr<TimeDisplaySource> m_deck;
    kiv::refptr<Property> m_songPosition, m_elapsed, m_remaining, m_barsElapsed, m_barsRemaining;
    kiv::refptr<Property> m_modePreference, m_warningPreference;
    int m_warningTime = 0;
    bool m_trackTimeMode = true;
    double m_beatPosition = 0.0;
    double m_lastElapsed = -1.0;
    double m_lastCuePosition = -1.0;
    double m_lastCueBeat = -1.0;
    double m_lastBarBeat = -1.0;
    int m_updateCount = 0;
    bool m_refreshRequested = false;
};
