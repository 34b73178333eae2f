// The deck screen's scrolling waveform in Orvane's own window (Xvfb, Mesa's
// llvmpipe): a loaded, analysed track that plays moves past the play head by
// the distance the deck played, and the beat ticks stand where the track's
// beat grid puts them, to the pixel. The expected places come from the grid's
// anchors, the deck's position and the waveform zoom alone, not from the
// item's own layout. Screenshots stay in deck-screen-screenshots/ of this
// build folder.
#include "Orvane/OrvaneApp.h"
#include "Orvane/Waveforms/WaveFormItems.h"
#include "Orvane/tests/TestApplication.h"

#include "Rovuve/Audio/Host/alsa/AlsaApi.h"
#include "Rovuve/Audio/Host/alsa/FakeAlsaApi.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// A named namespace: the unity build puts this file beside the other deck
// screen tests, whose helpers have the same names.
namespace deck_screen_waveform
{

// The sound goes to one stereo card that is paced like a real one, so the
// deck plays in real time.
std::shared_ptr<kivAlsa::FakeAlsaApi> makePacedNullDevice()
{
    kivAlsa::FakeAlsaApi::Options options;
    options.pace = 1.0;
    auto api = std::make_shared<kivAlsa::FakeAlsaApi>(options);
    kivAlsa::FakePcmDevice pcm;
    pcm.device = 0;
    pcm.name = "Null Audio";
    pcm.playback = kivAlsa::FakePcmCaps{};
    pcm.capture = kivAlsa::FakePcmCaps{};
    api->setCards({kivAlsa::FakeCard{"Null", {pcm}, false}});
    return api;
}

QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (!item || item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

void setIndex(StateMap* map, const std::string& path, int index)
{
    map->getProperty(path)->getTranslator<TwoStateTranslator>()->setIndex(index);
}

bool on(StateMap* map, const std::string& path)
{
    const auto t = map->getProperty(path)->getTranslator<TwoStateTranslator>();
    return t && t->state();
}

QString keep(const QImage& image, const QString& name)
{
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("deck-screen-screenshots"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
    std::printf("Screenshot: %s\n", qPrintable(path));
    return path;
}

// Mean absolute channel difference between b and a moved left by shift over
// the rect, leaving out the columns near the play head (it stands still).
double meanDifference(const QImage& a, const QImage& b, const QRect& rect, int shift, int playHeadX)
{
    double sum = 0.0;
    long count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x + shift <= rect.right(); ++x) {
            if (std::abs(x - playHeadX) < 7 || std::abs(x + shift - playHeadX) < 7)
                continue;
            const QRgb pa = a.pixel(x + shift, y);
            const QRgb pb = b.pixel(x, y);
            sum += std::abs(qRed(pa) - qRed(pb)) + std::abs(qGreen(pa) - qGreen(pb)) + std::abs(qBlue(pa) - qBlue(pb));
            ++count;
        }
    }
    return count ? sum / (3.0 * double(count)) : 1e9;
}

// Centres of the runs of pixels on row y that the predicate takes.
std::vector<double> runCentres(const QImage& image, int y, int left, int right, const std::function<bool(QRgb)>& take)
{
    std::vector<double> centres;
    int start = -1;
    for (int x = left; x <= right + 1; ++x) {
        const bool in = x <= right && take(image.pixel(x, y));
        if (in && start < 0)
            start = x;
        if (!in && start >= 0) {
            centres.push_back((start + x - 1) / 2.0);
            start = -1;
        }
    }
    return centres;
}

// Every beat of the grid, in samples, straight from its anchors: each
// segment spreads its beats evenly up to the next anchor.
std::vector<double> beatsOfGrid(const BeatGrid& grid)
{
    std::vector<double> beats;
    const std::vector<BeatAnchor>& anchors = grid.collection.anchors;
    for (std::size_t i = 0; i + 1 < anchors.size(); ++i) {
        const BeatAnchor& a = anchors[i];
        const BeatAnchor& b = anchors[i + 1];
        const double beatsBetween = double(b.beatNumber - a.beatNumber);
        if (beatsBetween <= 0.0)
            continue;
        const double step = (b.samplePosition - a.samplePosition) / beatsBetween;
        for (int64_t k = 0; k < b.beatNumber - a.beatNumber; ++k)
            beats.push_back(a.samplePosition + double(k) * step);
    }
    if (!anchors.empty())
        beats.push_back(anchors.back().samplePosition);
    return beats;
}

class DeckScreenWaveform : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(QStringLiteral(DEMO_TRACK_FILE)));
        // The analyzer beside the program, as the program's start names it.
        qApp->setProperty("Kestrune", QStringLiteral("Kestrune"));
        kivAlsa::setCurrentApi(m_api);
        OrvaneApp::Options options;
        options.configuration = QStringLiteral("Desktop");
        options.noSplashScreen = true;
        m_app = kiv::makeRef<OrvaneApp>(kivFreezeDetector::ProbePtr(), options);
        ASSERT_TRUE(m_app->initialize());
        map = m_app->stateMap().get();
        view = m_app->view();
        ASSERT_TRUE(view && view->rootObject());
        ASSERT_TRUE(kiv::testing::waitFor([&] { return view->isExposed(); }));
    }
    void TearDown() override
    {
        m_app.reset();
        kivAlsa::setCurrentApi(nullptr);
    }

    // Loads the demo track on deck 1 and waits until its waveform and grid
    // are in the scrolling waveform.
    WaveFormItem* loadAnalysedTrack()
    {
        map->getProperty("/Rovuve/Deck1/LoadToDeck")->getTranslator<StringTranslator>()->setString(DEMO_TRACK_FILE);
        EXPECT_TRUE(kiv::testing::waitFor([&] { return on(map, "/Rovuve/Deck1/Track/SongLoaded"); }, 30000));
        WaveFormItem* item = nullptr;
        const bool ready = kiv::testing::waitFor(
            [&] {
                item = qobject_cast<WaveFormItem*>(findItem(view->rootObject(), QStringLiteral("waveform1")));
                ITrackData* track = item ? item->trackData() : nullptr;
                return track && track->isAnalysed() && track->beatGrid() && track->highResolutionSamplesPerEntry() > 0.0;
            },
            60000);
        EXPECT_TRUE(ready) << "the track's analysis reached the deck screen's waveform";
        return ready ? item : nullptr;
    }

    // Pauses the deck and waits until the animated position stands still
    // and a frame shows it; the position in whole samples.
    double pauseAndSettle(WaveFormItem& item)
    {
        setIndex(map, "/Rovuve/Deck1/Play", 0);
        EXPECT_TRUE(kiv::testing::waitFor([&] { return !on(map, "/Rovuve/Deck1/PlayState"); }));
        // At rest when a third of a second goes by without a move; the
        // frames keep coming for a second after the last one.
        int last = item.positionItem()->currentPosition();
        bool still = false;
        for (int tries = 0; tries < 40 && !still; ++tries) {
            kiv::testing::waitFor([] { return false; }, 300);
            const int now = item.positionItem()->currentPosition();
            still = now == last;
            last = now;
        }
        EXPECT_TRUE(still) << "the position came to rest";
        kiv::testing::waitFor([] { return false; }, 1200);
        return double(last);
    }

    QRect itemRect(const QQuickItem& item) const
    {
        const QPointF topLeft = item.mapToScene(QPointF(0, 0));
        return QRect(int(std::lround(topLeft.x())), int(std::lround(topLeft.y())), int(item.width()),
                     int(item.height()));
    }

    // Pixels per sample that the screen's zoom asks for: the item's width over
    // the seconds visible (the deck plays at its own speed) of the track.
    double pixelsPerSample(const WaveFormItem& item)
    {
        const auto zoom = map->getProperty("/Rovuve/Master/WaveformZoom")->getTranslator<NormalizedFloatTranslator>();
        EXPECT_TRUE(zoom);
        const double seconds = zoom ? double(zoom->unnormalized()) : 0.0;
        EXPECT_GT(seconds, 0.0) << "the screen shows some seconds of the track";
        return item.width() / (seconds * item.trackData()->sampleRate());
    }

    StateMap* map = nullptr;
    QQuickView* view = nullptr;

private:
    TestApplication::ScopedRoot m_root;
    std::shared_ptr<kivAlsa::FakeAlsaApi> m_api = makePacedNullDevice();
    kiv::refptr<OrvaneApp> m_app;
};

TEST_F(DeckScreenWaveform, APlayingTrackScrollsByTheDistancePlayed)
{
    WaveFormItem* item = loadAnalysedTrack();
    ASSERT_TRUE(item);
    setIndex(map, "/Rovuve/Deck1/Play", 1);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return item->positionItem()->currentPosition() > 2 * 44100; }, 20000));
    // While it plays, the picture keeps changing.
    const QRect rect = itemRect(*item).adjusted(3, 3, -3, -3);
    const int playHeadX = itemRect(*item).left() + int(item->width() * item->nowLinePosition());
    const QImage moving1 = view->grabWindow();
    kiv::testing::waitFor([] { return false; }, 250);
    const QImage moving2 = view->grabWindow();
    EXPECT_GT(meanDifference(moving1, moving2, rect, 0, playHeadX), 1.0) << "the waveform moves while playing";

    const double before = pauseAndSettle(*item);
    const QImage a = view->grabWindow();
    setIndex(map, "/Rovuve/Deck1/Play", 1);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return item->positionItem()->currentPosition() > before + 1.5 * 44100; },
                                      20000));
    const double after = pauseAndSettle(*item);
    const QImage b = view->grabWindow();
    keep(a, QStringLiteral("waveform-scroll-before.png"));
    keep(b, QStringLiteral("waveform-scroll-after.png"));

    const double expected = (after - before) * pixelsPerSample(*item);
    ASSERT_GT(expected, 15.0) << "the deck played " << after - before << " samples";
    ASSERT_LT(expected, rect.width() / 2.0);
    int best = -1;
    double bestDifference = 1e9;
    for (int shift = 0; shift < rect.width() / 2; ++shift) {
        const double d = meanDifference(a, b, rect, shift, playHeadX);
        if (d < bestDifference) {
            bestDifference = d;
            best = shift;
        }
    }
    EXPECT_NEAR(best, expected, 1.0) << "the picture moved by " << best << " pixels";
    EXPECT_LT(bestDifference, 4.0) << "and is otherwise the same picture";
    EXPECT_GT(meanDifference(a, b, rect, int(std::lround(expected)) + 6, playHeadX), 2.0 * bestDifference + 1.0)
        << "a wrong shift does not match";
}

TEST_F(DeckScreenWaveform, BeatTicksStandOnTheTracksGrid)
{
    WaveFormItem* item = loadAnalysedTrack();
    ASSERT_TRUE(item);
    setIndex(map, "/Rovuve/Deck1/Play", 1);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return item->positionItem()->currentPosition() > 3 * 44100; }, 20000));
    const double position = pauseAndSettle(*item);
    const QImage image = view->grabWindow();
    keep(image, QStringLiteral("waveform-beats.png"));

    const kiv::refptr<BeatGrid> grid = item->trackData()->beatGrid();
    ASSERT_TRUE(grid);
    const QRect r = itemRect(*item);
    const double nowX = r.left() + item->width() * double(item->zeroPosition());
    const double scale = pixelsPerSample(*item);
    // The view is laid out around the play position in whole samples.
    const double reference = std::trunc(position);
    const auto inside = [&](double x) { return x > r.left() + 8 && x < r.right() - 8 && std::fabs(x - nowX) > 8; };
    std::vector<double> expected;
    for (double beat : beatsOfGrid(*grid)) {
        const double x = nowX + (beat - reference) * scale;
        if (inside(x))
            expected.push_back(x);
    }
    ASSERT_GE(expected.size(), 4u) << "beats in view";

    // The ticks at the top edge, above the bands: the grey of the beats or
    // the white of the downbeats (the cue triangle is orange, the ground
    // near black).
    const auto tick = [](QRgb p) {
        const int hi = std::max({qRed(p), qGreen(p), qBlue(p)});
        const int lo = std::min({qRed(p), qGreen(p), qBlue(p)});
        return lo > 90 && hi - lo < 50;
    };
    const int y = r.top() + 5;
    std::vector<double> found;
    for (double x : runCentres(image, y, r.left() + 2, r.right() - 2, tick))
        if (inside(x))
            found.push_back(x);
    for (double x : expected) {
        const bool hit = std::any_of(found.begin(), found.end(), [&](double f) { return std::fabs(f - x) <= 1.0; });
        EXPECT_TRUE(hit) << "a beat tick expected at x " << x;
    }
    for (double f : found) {
        const bool known = std::any_of(expected.begin(), expected.end(), [&](double x) { return std::fabs(f - x) <= 1.0; });
        EXPECT_TRUE(known) << "a tick at x " << f << " where the grid has no beat";
    }

    // Downbeats are the white ones, every fourth beat, each with its bar
    // number left of it at the bottom edge.
    const auto white = [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; };
    std::vector<double> downbeats;
    for (double x : runCentres(image, y, r.left() + 2, r.right() - 2, white))
        if (inside(x))
            downbeats.push_back(x);
    ASSERT_FALSE(downbeats.empty()) << "a downbeat in view";
    const double beatPixels = 60.0 / grid->averageBpm() * item->trackData()->sampleRate() * scale;
    for (std::size_t i = 1; i < downbeats.size(); ++i)
        EXPECT_NEAR(downbeats[i] - downbeats[i - 1], 4.0 * beatPixels, 2.0) << "a bar apart";
    for (double x : downbeats) {
        if (x < r.left() + 40)
            continue;
        int label = 0;
        for (int yy = r.bottom() - 14; yy <= r.bottom() - 1; ++yy)
            for (int xx = int(x) - 24; xx < int(x) - 3; ++xx)
                label += white(image.pixel(xx, yy));
        EXPECT_GT(label, 3) << "a bar number left of the downbeat at x " << x;
    }
}

TEST_F(DeckScreenWaveform, HotCuesAndTheLoopAreMarkedWhereTheDeckKeepsThem)
{
    WaveFormItem* item = loadAnalysedTrack();
    ASSERT_TRUE(item);
    const auto press = [&](const char* leaf) {
        const std::string path = std::string("/Rovuve/Deck1/Track/") + leaf;
        setIndex(map, path, 1);
        kiv::testing::waitFor([] { return false; }, 100);
        setIndex(map, path, 0);
    };
    const auto number = [&](const char* leaf) {
        const kiv::refptr<Property> p = map->getProperty(std::string("/Rovuve/Deck1/Track/") + leaf);
        if (const auto d = p->getTranslator<DoubleTranslator>())
            return d->value();
        const auto i = p->getTranslator<IntegerTranslator>();
        return i ? double(i->getUnnormalizedInt()) : -1.0;
    };
    setIndex(map, "/Rovuve/Deck1/Play", 1);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return item->positionItem()->currentPosition() > 2 * 44100; }, 20000));
    const double start = pauseAndSettle(*item);
    // Hot cue 3 where the deck stands; the loop from there to a second on.
    press("QuickCue3");
    ASSERT_TRUE(kiv::testing::waitFor([&] { return on(map, "/Rovuve/Deck1/Track/QuickCue3Exists"); }));
    press("LoopIn");
    setIndex(map, "/Rovuve/Deck1/Play", 1);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return item->positionItem()->currentPosition() > start + 44100; }, 20000));
    press("LoopOut");
    ASSERT_TRUE(kiv::testing::waitFor([&] { return on(map, "/Rovuve/Deck1/Track/LoopEnableState"); }));
    const double position = pauseAndSettle(*item);
    const QImage image = view->grabWindow();
    keep(image, QStringLiteral("waveform-marks.png"));

    const double cue = number("QuickCue3Position");
    const double loopIn = number("CurrentLoopInPosition");
    const double loopOut = number("CurrentLoopOutPosition");
    ASSERT_GT(loopOut - loopIn, 0.5 * 44100) << loopIn << " .. " << loopOut;
    const QRect r = itemRect(*item);
    const double nowX = r.left() + item->width() * double(item->zeroPosition());
    const double scale = pixelsPerSample(*item);
    const auto xOf = [&](double sample) { return nowX + (sample - std::trunc(position)) * scale; };

    // The hot cue's pennant: a saturated colour just right of its line at the
    // top, and nothing of the kind half a second further on.
    const auto coloured = [](QRgb p) {
        const int hi = std::max({qRed(p), qGreen(p), qBlue(p)});
        const int lo = std::min({qRed(p), qGreen(p), qBlue(p)});
        return hi > 150 && hi - lo > 80;
    };
    const int flagX = int(std::lround(xOf(cue))) + 4;
    ASSERT_TRUE(r.contains(flagX, r.top() + 5));
    EXPECT_TRUE(coloured(image.pixel(flagX, r.top() + 5)))
        << "the pennant of hot cue 3 at x " << flagX << ": " << std::hex << image.pixel(flagX, r.top() + 5);
    const int elsewhere = int(std::lround(xOf(cue + 0.5 * 44100))) + 4;
    if (r.contains(elsewhere, r.top() + 5) && std::fabs(elsewhere - xOf(loopOut)) > 4)
        EXPECT_FALSE(coloured(image.pixel(elsewhere, r.top() + 5)));

    // The loop lays the loop colour over the ground between its ends, in
    // the margin above the bands; outside it the ground stays dark.
    const auto greenAt = [&](double x0, double x1) {
        std::vector<int> greens;
        for (int x = int(x0); x <= int(x1); ++x)
            if (x > r.left() + 2 && x < r.right() - 2 && std::fabs(x - nowX) > 6)
                greens.push_back(qGreen(image.pixel(x, r.top() + 7)));
        std::sort(greens.begin(), greens.end());
        return greens.empty() ? -1 : greens[greens.size() / 2];
    };
    const double inside = greenAt(xOf(loopIn) + 4, xOf(loopOut) - 4);
    const double before = greenAt(xOf(loopIn) - 40, xOf(loopIn) - 4);
    EXPECT_GT(inside, 35) << "loop colour between x " << xOf(loopIn) << " and " << xOf(loopOut);
    if (before >= 0)
        EXPECT_LT(before, 25) << "the ground before the loop";
    // Its ends are lines of the loop colour from top to bottom.
    for (double x : {xOf(loopIn) + 1, xOf(loopOut) - 1}) {
        if (x < r.left() + 2 || x > r.right() - 2)
            continue;
        const QRgb p = image.pixel(int(x), r.top() + r.height() / 4);
        EXPECT_TRUE(qGreen(p) > 150 && qRed(p) < 120) << "a loop end at x " << x;
    }
}

} // namespace deck_screen_waveform
