// The demo of two decks' waveforms and overviews (tests/qml/TwoDecks.qml) in
// a real window, fed by two playing track decks of an engine the test drives
// block by block: what the window tests and the frame-time benchmark show.
//
// Threads: the test's main thread runs the engine's blocks and idle passes
// and the GUI; Qt Quick renders on its own thread.
#pragma once

#include "Orvane/Waveforms/WaveFormItems.h"

#include "Rovuve/Loading/tests/DeckEngineRig.h"
#include "Rovuve/StateMapQml/QObjProperty.h"
#include "Rovuve/TrackData/tests/StubTrackData.h"

#include <QImage>
#include <QQuickView>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

namespace waveform_demo {

constexpr double kRate = 44100.0;
constexpr double kSamplesPerEntry = 70.0;
constexpr double kSamplesPerBeat = 22050.0; // the rig's 120 BPM grid
constexpr double kTrackSeconds = 60.0;
// The view spans this many seconds: with a waveform 1260 pixels wide and 70
// samples per entry, one entry is one pixel.
constexpr float kSecondsVisible = 2.0f;
// Where the first deck's waveform and overview lie in the window.
const QRect kDeck1Waveform(10, 80, 1260, 200);
const QRect kDeck1Overview(10, 10, 1260, 60);

// A track whose waveforms, grid and length the demo sets.
class DemoTrack : public kiv::testing::StubTrackData
{
public:
    explicit DemoTrack(double frames);
    int64_t lengthInSamples() override { return m_frames; }

private:
    int64_t m_frames;
};

// The band value pattern of entry e (0 to 255), distinct along the track so
// that a shifted picture matches itself only at the right shift.
uint8_t demoBand(int64_t entry, int band);

class DemoDecks
{
public:
    // QT_QPA_PLATFORM etc. are set by the caller's main (xcb under Xvfb).
    DemoDecks();
    ~DemoDecks();

    bool isReady() const { return m_ready; }
    QQuickView& view() { return *m_view; }
    WaveFormItem& waveform(int deck);
    WaveformOverviewItem& overview(int deck);
    QQuickItem& deckItem(int deck);
    deckengine::Rig& rig() { return *m_rig; }
    DemoTrack& track(int deck) { return *m_tracks[deck]; }
    double recordedFrame(int deck) { return m_rig->decks[std::size_t(deck)]->positionInfo().recordedFrame; }

    static constexpr int kBlocksPerDrain = 16;
    // Engine blocks (both decks play), then the idle pass that announces
    // the new positions; frames are drawn in between, as they would be.
    void play(int blocks);
    // Asks for frames until n more have been drawn; false on a timeout.
    bool waitFrames(int n);
    // Waits until the last segment has ended (its time is real time) and
    // the waveforms show the last recorded positions.
    bool settle();
    int framesDrawn() const { return m_frames.load(); }
    QImage grab() { return m_view->grabWindow(); }
    // Saves an image among the test's artefacts in the build tree.
    static QString saveArtefact(const QImage& image, const QString& name);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<deckengine::Rig> m_rig;
    kiv::refptr<DemoTrack> m_tracks[2];
    QObject m_handles;
    std::unique_ptr<QQuickView> m_view;
    std::atomic<int> m_frames{0};
    bool m_ready = false;
};

} // namespace waveform_demo
