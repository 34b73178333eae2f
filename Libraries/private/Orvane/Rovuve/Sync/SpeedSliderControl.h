// The pitch (tempo) slider of one deck, under "/Rovuve/Deck%1": turns the
// slider position and the selected range into the deck's speed ratio, hands
// the tempo to the deck and the sync control, and publishes the percentage,
// the tempo, a tempo folded into the mixer's display range, the neutral and
// pick-up indicators and a flash at twice the beat rate. The sync side sets
// the tempo through setTempo, which moves the slider and widens the range
// when the tempo lies outside it.
//
// Threads: main thread only (property changes, timers, the sync controls).
// Owner: the deck control (kiv::refptr); the deck outlives the control.
#pragma once

#include "Rovuve/StateMap/SimpleFilters.h"
#include "Rovuve/StateMap/StateNode.h"

#include <QObject>
#include <QTimer>

#include <cstdint>

class SyncDeck;

class SpeedSliderControl : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    // The slider counts as centred strictly inside this distance of 0.5.
    static constexpr double kCentreTolerance = 0.001;
    static constexpr int kNeutralBlipMs = 5;
    static constexpr int kMaximumFlashIntervalMs = 2000;
    static constexpr double kMixerBpmMinimum = 60.0;
    static constexpr double kMixerBpmMaximum = 300.0;

    // deckNode is the deck's node ("/Rovuve/Deck%1"); the properties sit
    // directly under it.
    SpeedSliderControl(StateNode* deckNode, kiv::refptr<StateMap> map, int deckIndex, SyncDeck* deck);
    ~SpeedSliderControl() override;

    void stateChanged(Property* property) override;

    // Sync side: moves the slider so that the deck plays at bpm.
    virtual void setTempo(double bpm);
    virtual double currentBpm() const { return m_baseTempo * m_speed; }

    void setSpeed(double ratio);
    // The loaded track's tempo at speed 1.
    void setSliderValue(double bpm);
    // After a load: the slider follows the physical slider's position.
    void takeSliderPosition();
    // The speed taken afresh from the slider's position and range and
    // handed on to the deck and sync even when it did not change: what the
    // deck plays at may have been set by sync meanwhile.
    void refreshSpeed();
    void setCurrentBpmEditable(bool editable);
    int rangeIndex() const;
    void setRangeIndex(int index);
    // The range of entry i in percent; an index past the entries means the
    // selected entry.
    int rangePercent(int index) const;

    double speed() const { return m_speed; }
    double baseTempo() const { return m_baseTempo; }
    int deckIndex() const { return m_deckIndex; }
    int flashIntervalMs() const { return m_flashTimer.interval(); }

    kiv::refptr<Property> speedProperty() const { return m_speedPosition; }
    kiv::refptr<Property> speedStateProperty() const { return m_speedState; }
    kiv::refptr<Property> speedRangeProperty() const { return m_speedRange; }
    kiv::refptr<Property> speedNeutralProperty() const { return m_speedNeutral; }
    kiv::refptr<Property> currentBpmProperty() const { return m_currentBpm; }
    kiv::refptr<Property> currentMixerBpmProperty() const { return m_currentMixerBpm; }
    kiv::refptr<Property> speedOffsetUpProperty() const { return m_speedOffsetUp; }
    kiv::refptr<Property> speedOffsetDownProperty() const { return m_speedOffsetDown; }
    kiv::refptr<Property> tempoSyncedFlashProperty() const { return m_tempoSyncedFlashState; }

public slots:
    void updateTempoSyncedFlash();
    void updateSpeedNeutral();

private:
    void onSpeedChanged();
    void onRangeChanged();
    void onDefaultRangeChanged();
    void selectRangeFor(double ratio);
    void publish();
    void publishBpm();
    void updateOffsetIndicators();
    void scheduleNeutralBlip();
    bool isCentred() const;
    double positionFor(double ratio, int percent) const;
    double speedFor(double position, int percent) const;

    kiv::refptr<StateMap> m_stateMap;
    int m_deckIndex;
    SyncDeck* m_deck;
    kiv::refptr<Property> m_speedState;
    kiv::refptr<Property> m_speedRange;
    kiv::refptr<Property> m_speedPosition;
    kiv::refptr<Property> m_speedOffsetUp;
    kiv::refptr<Property> m_speedOffsetDown;
    kiv::refptr<Property> m_speedNeutral;
    kiv::refptr<Property> m_currentBpm;
    kiv::refptr<Property> m_currentMixerBpm;
    kiv::refptr<Property> m_defaultSpeedRange;
    kiv::refptr<Property> m_activeDecks;
    double m_speed = 1.0;
    double m_baseTempo = 120.0;
    kiv::refptr<Property> m_tempoSyncedFlashState;
    QTimer m_flashTimer;
    uint8_t m_rangeIndex = 0;
    kiv::refptr<TimedSimpleFilter> m_neutralFilter;
};
