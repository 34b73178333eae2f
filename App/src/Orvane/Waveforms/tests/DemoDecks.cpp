#include "Orvane/Waveforms/tests/DemoDecks.h"

#include "Orvane/Waveforms/WaveformQmlTypes.h"
#include "Rovuve/StateMapQml/StateMapQmlRegistration.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "kivUtils/testing/WaitFor.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QThread>

#include <cmath>

namespace waveform_demo {

uint8_t demoBand(int64_t entry, int band)
{
    // Sums of sines of unrelated periods: smooth, and never the same twice
    // within the track. Heights stay below 60 % so the beat markers' ends
    // show above and below the waveform.
    const double e = double(entry);
    const double v = 0.5 + 0.25 * std::sin(e * (0.031 + 0.007 * band)) + 0.15 * std::sin(e * 0.0043 + band) +
                     0.1 * std::sin(e * (0.17 + 0.05 * band));
    return uint8_t(std::clamp(v, 0.0, 1.0) * 150.0);
}

DemoTrack::DemoTrack(double frames)
    : m_frames(int64_t(frames))
{
    grid = deckengine::steadyGrid(frames);
    grid->isValid = true;
    analysed = true;
    HighResolutionWaveform& high = highResolutionWaveform();
    const int64_t entries = m_frames / int64_t(kSamplesPerEntry);
    high.entries.resize(std::size_t(entries));
    for (int64_t e = 0; e < entries; ++e) {
        for (int b = 0; b < 3; ++b) {
            high.entries[std::size_t(e)][std::size_t(b)] = demoBand(e, b);
            high.entries[std::size_t(e)][std::size_t(3 + b)] = demoBand(e + 5000, b);
        }
    }
    high.totalEntryCount = int32_t(entries);
    high.samplesPerEntry = kSamplesPerEntry;
    high.referenceEntry.fill(255);
    OverviewWaveform& overview = overviewWaveform();
    overview.entries.resize(1024);
    for (int i = 0; i < 1024; ++i)
        for (int b = 0; b < 3; ++b)
            overview.entries[std::size_t(i)][std::size_t(b)] = uint8_t(60 + demoBand(i * 37, b));
    overview.totalEntryCount = 1024;
    overview.referenceEntry.fill(255);
}

DemoDecks::DemoDecks()
{
    // As the program registers them: the state map's types, then ours.
    static const bool registered = (registerStateMapQmlTypes(), registerWaveformQmlTypes("Orvane", 1, 0), true);
    (void)registered;
    if (!m_dir.isValid() || !deckengine::writeToneWav(m_dir.filePath("tone.wav"), kTrackSeconds))
        return;
    m_rig = std::make_unique<deckengine::Rig>(2, false);
    // Both decks render in the block this thread runs.
    m_rig->engine->mixer()->setRoutine(Mixer::Routine::Default);
    for (int d = 0; d < 2; ++d) {
        if (!m_rig->load(d, m_dir.filePath("tone.wav")))
            return;
        m_tracks[d] = kiv::makeRef<DemoTrack>(kTrackSeconds * kRate);
    }
    // The waveform zoom, as the skin binds it: seconds shown across the view.
    const kiv::refptr<Property> zoom = m_rig->map->getProperty("/Test/WaveformZoom");
    uint8_t* payload = nullptr;
    zoom->set(State::makeContinuousValue("%.1fs", 0, &payload, 0.0f, 0.0f, 1.0f, 20.0f, -1.0f), true);
    zoom->getTranslator<NormalizedFloatTranslator>()->setUnnormalized(kSecondsVisible);

    m_view = std::make_unique<QQuickView>();
    QQmlContext* context = m_view->rootContext();
    context->setContextProperty("deck1Track", m_tracks[0].get());
    context->setContextProperty("deck2Track", m_tracks[1].get());
    context->setContextProperty("deck1Ring",
                                new QObjProperty(m_rig->map->getProperty("/Private/Deck1/SamplePosition"), &m_handles));
    context->setContextProperty("deck2Ring",
                                new QObjProperty(m_rig->map->getProperty("/Private/Deck2/SamplePosition"), &m_handles));
    context->setContextProperty("waveformZoom", new QObjProperty(zoom, &m_handles));
    QObject::connect(m_view.get(), &QQuickWindow::frameSwapped, m_view.get(), [this] { m_frames.fetch_add(1); },
                     Qt::DirectConnection);
    m_view->setSource(QUrl::fromLocalFile(QStringLiteral(WAVEFORM_TESTS_DIR "/qml/TwoDecks.qml")));
    if (m_view->status() != QQuickView::Ready)
        return;
    m_view->resize(1280, 800);
    m_view->show();
    if (!kiv::testing::waitFor([this] { return m_view->isExposed(); }))
        return;
    for (int d = 0; d < 2; ++d)
        m_rig->push(d, PlaybackEvents::Play{});
    // Both tracks decoded and playing before the demo starts.
    const bool playing = kiv::testing::waitFor([this] {
        m_rig->block();
        return recordedFrame(0) > 0.0 && recordedFrame(1) > 0.0;
    });
    m_rig->idle();
    m_ready = playing && waitFrames(20);
}

DemoDecks::~DemoDecks()
{
    m_view.reset();
}

QQuickItem& DemoDecks::deckItem(int deck)
{
    return *m_view->rootObject()->findChild<QQuickItem*>(deck == 0 ? "deck1" : "deck2");
}

WaveFormItem& DemoDecks::waveform(int deck)
{
    return *deckItem(deck).property("waveform").value<WaveFormItem*>();
}

WaveformOverviewItem& DemoDecks::overview(int deck)
{
    return *deckItem(deck).property("overview").value<WaveformOverviewItem*>();
}

void DemoDecks::play(int blocks)
{
    for (int b = 1; b <= blocks; ++b) {
        m_rig->block();
        // The display drains the position rings every frame, long before
        // they fill (50 records, about 0.3 s of blocks): so here.
        if (b % kBlocksPerDrain == 0) {
            m_rig->idle();
            waitFrames(1);
        }
    }
    m_rig->idle();
}

bool DemoDecks::waitFrames(int n)
{
    const int target = m_frames.load() + n;
    return kiv::testing::waitFor([&] {
        m_view->update();
        return m_frames.load() >= target;
    });
}

bool DemoDecks::settle()
{
    // A segment's times are real times: after 20 ms the last one has ended.
    QThread::msleep(20);
    return waitFrames(3);
}

QString DemoDecks::saveArtefact(const QImage& image, const QString& name)
{
    QDir().mkpath(QStringLiteral("waveform-screenshots"));
    const QString path = QDir(QStringLiteral("waveform-screenshots")).absoluteFilePath(name + ".png");
    image.save(path);
    return path;
}

} // namespace waveform_demo
