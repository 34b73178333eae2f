#pragma once

// The models of one deck on the single-deck product's screens: the deck
// itself (which of its seven pads models is current, the pad-mode group
// buttons and the shift button), its play and cue buttons and its loaded
// track's texts (its pads: PadModels.h).
//
// GUI thread only; each is owned by its QObject parent (the UnideckModel tree).
// Each class has its own meta-object so that QML can name it as a property and
// parameter type of the "Unideck" module.

#include "Rovuve/Models/PadModels.h"

#include <QObject>
#include <QStringList>

#include <vector>

class StateMap;

// A deck's play and cue buttons.
class TransportControlsModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* playButton READ playButton NOTIFY playButtonChanged)
    Q_PROPERTY(QObject* cueButton READ cueButton NOTIFY cueButtonChanged)

public:
    explicit TransportControlsModel(QObject* parent = nullptr);
    // Play toggles "/Rovuve/Deck%1/Play" and shows ".../PlayState"; cue holds
    // ".../Track/CueAction", with Shift ".../Track/SetCuePoint".
    static TransportControlsModel* create(QObject* parent, StateMap* map, int deckIndex);

    QObject* playButton() const { return m_play; }
    QObject* cueButton() const { return m_cue; }

signals:
    void playButtonChanged();
    void cueButtonChanged();

private:
    QObject* m_play = nullptr;
    QObject* m_cue = nullptr;
};

// The loaded track's texts of one deck, its time (elapsed or remaining, a
// click switches) and its sync button with the lamp that the deck's sync
// mode and the sync preference give. QML writes only change the cache.
class TrackInfoModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString songName READ songName WRITE setSongName NOTIFY songNameChanged)
    Q_PROPERTY(QString artistName READ artistName WRITE setArtistName NOTIFY artistNameChanged)
    Q_PROPERTY(QString originalKey READ originalKey WRITE setOriginalKey NOTIFY originalKeyChanged)
    Q_PROPERTY(QString originalTempo READ originalTempo WRITE setOriginalTempo NOTIFY originalTempoChanged)
    Q_PROPERTY(QString currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(QString currentTempo READ currentTempo WRITE setCurrentTempo NOTIFY currentTempoChanged)
    Q_PROPERTY(QString currentSpeed READ currentSpeed WRITE setCurrentSpeed NOTIFY currentSpeedChanged)
    Q_PROPERTY(bool isSyncOn READ isSyncOn WRITE setSyncOn NOTIFY isSyncOnChanged)
    Q_PROPERTY(bool isSyncFlashing READ isSyncFlashing WRITE setSyncFlashing NOTIFY isSyncFlashingChanged)

public:
    explicit TrackInfoModel(QObject* parent = nullptr);
    static TrackInfoModel* create(QObject* parent, StateMap* map, int deckIndex);

    QString songName() const { return m_songName; }
    QString artistName() const { return m_artistName; }
    QString originalKey() const { return m_originalKey; }
    QString originalTempo() const { return m_originalTempo; }
    QString currentTime() const { return m_timeViewElapsed ? m_elapsed : m_remaining; }
    QString currentTempo() const { return m_currentTempo; }
    QString currentSpeed() const { return m_currentSpeed; }
    bool isSyncOn() const { return m_syncOn; }
    bool isSyncFlashing() const { return m_syncFlashing; }
    void setSongName(const QString& v);
    void setArtistName(const QString& v);
    void setOriginalKey(const QString& v);
    void setOriginalTempo(const QString& v);
    void setCurrentTempo(const QString& v);
    void setCurrentSpeed(const QString& v);
    void setSyncOn(bool v);
    void setSyncFlashing(bool v);

    // The texts of the numbers the deck reports.
    static QString tempoText(double bpm);
    static QString currentTempoText(double bpm);
    static QString speedText(double percent);

public slots:
    void onSyncClicked();
    void onCurrentTimeClicked();

signals:
    void songNameChanged(QString songName);
    void artistNameChanged(QString artistName);
    void originalKeyChanged(QString originalKey);
    void originalTempoChanged(QString originalTempo);
    void currentTimeChanged(QString currentTime);
    void currentTempoChanged(QString currentTempo);
    void currentSpeedChanged(QString currentSpeed);
    void isSyncOnChanged(bool isSyncOn);
    void isSyncFlashingChanged(bool isSyncFlashing);

private:
    void deckSyncModeChanged();

    QString m_songName, m_artistName, m_originalKey, m_originalTempo, m_elapsed, m_remaining, m_currentTempo,
        m_currentSpeed;
    bool m_timeViewElapsed = false;
    int m_deckSyncMode = 0;
    int m_syncPreference = 0;
    bool m_syncOn = false;
    bool m_syncFlashing = false;
    Translator* m_song = nullptr;
    Translator* m_artist = nullptr;
    Translator* m_key = nullptr;
    Translator* m_tempo = nullptr;
    Translator* m_timeView = nullptr;
    Translator* m_elapsedTime = nullptr;
    Translator* m_remainingTime = nullptr;
    Translator* m_bpm = nullptr;
    Translator* m_speed = nullptr;
    Translator* m_sync = nullptr;
    Translator* m_unsync = nullptr;
    Translator* m_deckSync = nullptr;
    Translator* m_preferenceSync = nullptr;
};

// One deck: owns its transport, track-info and pads models.
class DeckModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TransportControlsModel* transportControls READ transportControls NOTIFY transportControlsChanged)
    Q_PROPERTY(TrackInfoModel* trackInfo READ trackInfo NOTIFY trackInfoChanged)
    Q_PROPERTY(PadsControlModel* padsControl READ padsControl NOTIFY padsControlChanged)
    Q_PROPERTY(int performancePadsMode READ performancePadsMode WRITE setPerformancePadsMode
                   NOTIFY performancePadsModeChanged)
    Q_PROPERTY(int performancePadsModeGroup READ performancePadsModeGroup WRITE setPerformancePadsModeGroup
                   NOTIFY performancePadsModeGroupChanged)
    Q_PROPERTY(QStringList performancePadsModeGroupNames READ performancePadsModeGroupNames CONSTANT)
    Q_PROPERTY(bool shiftMode READ shiftMode WRITE setShiftMode NOTIFY shiftModeChanged)

public:
    // The pad modes as QML names them; the same values as PerformancePadsMode.
    enum PerformancePadsMode { Cue = 0, LoopRegion, ManualLoop, AutoLoop, LoopRoll, Slicer, SlicerFixed };
    Q_ENUM(PerformancePadsMode)

    explicit DeckModel(QObject* parent = nullptr);
    ~DeckModel() override;

    // Set once by the root model.
    void setParts(TransportControlsModel* transport, TrackInfoModel* trackInfo,
                  std::vector<PadsControlModel*> padsModels);
    // The seven pads models of a deck, in mode order, as children of the deck.
    static std::vector<PadsControlModel*> createPadsModels(QObject* parent, StateMap& map, int deckIndex);

    TransportControlsModel* transportControls() const { return m_transport; }
    TrackInfoModel* trackInfo() const { return m_trackInfo; }
    PadsControlModel* padsControl() const { return m_current; }
    const std::vector<PadsControlModel*>& padsModels() const { return m_padsModels; }
    int performancePadsMode() const { return m_mode; }
    void setPerformancePadsMode(int mode);
    int performancePadsModeGroup() const { return m_group; }
    void setPerformancePadsModeGroup(int group);
    static QStringList performancePadsModeGroupNames();
    bool shiftMode() const { return m_shiftMode; }
    void setShiftMode(bool shift);

    // Makes the mode's pads model current: the old one is deactivated first.
    void selectPerformancePadsMode(int mode);

public slots:
    void onPerformanceModeButtonClicked(int index);
    void onShiftButtonClicked();

signals:
    void transportControlsChanged();
    void trackInfoChanged();
    void padsControlChanged();
    void performancePadsModeChanged();
    void performancePadsModeGroupChanged();
    void shiftModeChanged(bool shift);

private:
    TransportControlsModel* m_transport = nullptr;
    TrackInfoModel* m_trackInfo = nullptr;
    PadsControlModel* m_current = nullptr;
    int m_mode = -1;
    int m_group = -1;
    bool m_shiftMode = false;
    std::vector<PadsControlModel*> m_padsModels;
};
