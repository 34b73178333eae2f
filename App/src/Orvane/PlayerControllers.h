#pragma once

#include "Rovuve/StateMap/StateNode.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class kivFileFactory;
class SimplePlayer;
class ZonePlayer;
class ZonePlayerList;
namespace PlayerEvents
{
class TrackEnded;
}

// The browser's preview player: one track on the mixer's preview channel,
// routed to the headphones while it plays ("/Client/Librarian/Preview").
// QML calls previewTrack(path) to start a track, the same path again (or an
// empty one) to stop it; "Position" seeks, "Enabled" changing stops.
// On products with preview safety a preview that could be heard on the main
// output is refused (rejected) or stopped.
//
// Main thread; kiv::refcounted, owned by the application beside the GUI.
// It drives the engine's player only through the player's own requests.
class PreviewController : public QObject, public StateNode
{
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY currentPathChanged)

public:
    enum RejectReason { Accepted = 0, DeckProtected = 1, OnAir = 2, PFLDisabled = 3 };
    Q_ENUM(RejectReason)

    PreviewController(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map,
                      kiv::refptr<SimplePlayer> player, std::shared_ptr<kivFileFactory> files);
    ~PreviewController() override;

    bool isPlaying() const { return m_playing; }
    QString currentPath() const { return m_currentPath; }

    Q_INVOKABLE void previewTrack(const QString& path);
    Q_INVOKABLE void stopPreview();
    void stateChanged(Property* property) override;

signals:
    void isPlayingChanged();
    void currentPathChanged();
    void rejected(PreviewController::RejectReason reason);

private:
    void togglePlayPause();
    void onTrackEnded(const PlayerEvents::TrackEnded& event);
    RejectReason safetyCheck() const;

    kiv::refptr<SimplePlayer> m_player;
    std::shared_ptr<kivFileFactory> m_files;
    QString m_currentPath;
    bool m_playing = false;
    bool m_previewSafety = false;
    bool m_tb31 = false;
    int m_previewDeckIndex = 0;
    kiv::refptr<Property> m_enabled;
    kiv::refptr<Property> m_percentage;
    kiv::refptr<Property> m_position;
    kiv::refptr<Property> m_failedToLoad;
    kiv::refptr<Property> m_headphonePreview;
    kiv::refptr<Property> m_previewDeck;
    kiv::refptr<Property> m_mixerUuid;
    std::vector<kiv::refptr<Property>> m_deckVolumes;
    std::vector<kiv::refptr<Property>> m_deckPlayStates;
    std::vector<kiv::refptr<Property>> m_deckPfls;
};

// The zone-out auto player ("/Client/Librarian/ZoneOut"): a list of tracks
// played one after the other on the zone output, crossfading before the end
// of long tracks. QML hands the list in with setTracks; "Active" switches
// the zone output and the list on, "NextTrack" and "PreviousTrack" step,
// "Play" pauses and resumes, "ZoneCrossfadeTime" sets the fade.
//
// Main thread; kiv::refcounted, owned by the application beside the GUI.
class ZonePlayerController : public QObject, public StateNode
{
    Q_OBJECT
    Q_PROPERTY(QStringList tracks READ tracks NOTIFY tracksChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)

public:
    ZonePlayerController(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map,
                         kiv::refptr<ZonePlayer> player, ZonePlayerList* list);
    ~ZonePlayerController() override;

    QStringList tracks() const { return m_tracks; }
    int currentIndex() const { return m_index; }

    Q_INVOKABLE void setTracks(const QStringList& tracks);
    void stateChanged(Property* property) override;
    // The idle tick: follows the list as it advances.
    void idle();

signals:
    void tracksChanged();
    void currentIndexChanged();

private:
    void startFrom(int index);
    void setTransportEditable(bool editable);

    kiv::refptr<ZonePlayer> m_player;
    ZonePlayerList* m_list;
    QStringList m_tracks;
    int m_index = -1; // the list entry playing, in m_tracks
    int m_startIndex = 0;
    kiv::refptr<Property> m_active;
    kiv::refptr<Property> m_previous;
    kiv::refptr<Property> m_next;
    kiv::refptr<Property> m_play;
    kiv::refptr<Property> m_playState;
    kiv::refptr<Property> m_crossfade;
    kiv::refptr<Property> m_zoneActive;
};
