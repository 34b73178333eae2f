// Two playing decks' waveforms and overviews in a real OpenGL window (Xvfb
// with llvmpipe): the programs compile, the waveform scrolls by the distance
// the deck played, beat markers stand where the grid puts them, steady
// scrolling creates no scene-graph nodes, the render thread never waits for
// a tile, and the overview splits at the song position. Screenshots are kept
// in waveform-screenshots/ of the build tree.
#include "Orvane/Waveforms/tests/DemoDecks.h"

#include "Orvane/Waveforms/NodeCache.h"
#include "Orvane/Waveforms/WaveformShaders.h"

#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

#include <cmath>
#include <condition_variable>
#include <mutex>

namespace window_test {

using waveform_demo::DemoDecks;

// Mean absolute channel difference of b against a moved left by shift, over
// the rect (columns near the now line left out: it does not scroll).
double meanDifference(const QImage& a, const QImage& b, const QRect& rect, int shift)
{
    double sum = 0.0;
    long count = 0;
    const int nowLine = rect.left() + rect.width() / 2;
    for (int y = rect.top(); y <= rect.bottom(); y += 2) {
        for (int x = rect.left(); x + shift <= rect.right(); ++x) {
            if (std::abs(x - nowLine) < 3 || std::abs(x + shift - nowLine) < 3)
                continue;
            const QRgb pa = a.pixel(x + shift, y);
            const QRgb pb = b.pixel(x, y);
            sum += std::abs(qRed(pa) - qRed(pb)) + std::abs(qGreen(pa) - qGreen(pb)) + std::abs(qBlue(pa) - qBlue(pb));
            ++count;
        }
    }
    return count ? sum / (3.0 * double(count)) : 1e9;
}

// Where the centres of runs of marker-coloured pixels lie on one row.
std::vector<double> runCentres(const QImage& image, int y, int left, int right,
                               const std::function<bool(QRgb)>& isMarker)
{
    std::vector<double> centres;
    int start = -1;
    for (int x = left; x <= right + 1; ++x) {
        const bool on = x <= right && isMarker(image.pixel(x, y));
        if (on && start < 0)
            start = x;
        if (!on && start >= 0) {
            centres.push_back((start + x - 1) / 2.0);
            start = -1;
        }
    }
    return centres;
}

class WaveformWindow : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(demo.isReady()) << "the demo window did not come up"; }

    // The waveform's on-screen x of a sample position, for the play position
    // the item was drawn at (whole samples).
    double screenX(double sample, double playPosition)
    {
        const WaveFormItem& item = demo.waveform(0);
        const double ppe = double(item.pixelsPerEntry());
        return waveform_demo::kDeck1Waveform.left() + item.width() * double(item.zeroPosition()) +
               (sample / waveform_demo::kSamplesPerEntry - std::trunc(playPosition) / waveform_demo::kSamplesPerEntry) *
                   ppe;
    }
    // Every tile in view drawn (at once when they are).
    bool tilesComplete(int deck)
    {
        return kiv::testing::waitFor([&] {
            if (!demo.waveform(deck).isTileMissing())
                return true;
            demo.waitFrames(1);
            return !demo.waveform(deck).isTileMissing();
        });
    }

    DemoDecks demo;
};

TEST_F(WaveformWindow, EveryProgramCompilesForDesktopOpenGL)
{
    QOpenGLContext context;
    ASSERT_TRUE(context.create());
    QOffscreenSurface surface;
    surface.create();
    ASSERT_TRUE(context.makeCurrent(&surface));
    const QByteArray renderer(reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER)));
    EXPECT_TRUE(renderer.contains("llvmpipe")) << renderer.toStdString();
    ASSERT_FALSE(context.isOpenGLES());
    const ShaderProgramPaths programs[] = {WaveFormTileShader::kPaths,
                                           WaveFormRMSShader::kPaths,
                                           WaveFormBeatShader::kPaths,
                                           PralineWaveformOverviewRMSShader::kPaths,
                                           ButterflyWaveformOverviewRMSShader::kPaths,
                                           RiserCurveShader::kPaths};
    for (const ShaderProgramPaths& p : programs) {
        SCOPED_TRACE(p.fragment);
        QOpenGLShaderProgram program;
        // As the scene graph compiles them: the text for the current context.
        ASSERT_TRUE(program.addShaderFromSourceCode(QOpenGLShader::Vertex, loadProgramText(p.vertex, ProgramStage::Vertex)))
            << program.log().toStdString();
        ASSERT_TRUE(
            program.addShaderFromSourceCode(QOpenGLShader::Fragment, loadProgramText(p.fragment, ProgramStage::Fragment)))
            << program.log().toStdString();
        program.bindAttributeLocation("vertexPosition", 0);
        program.bindAttributeLocation("vertexTexCoord", 1);
        ASSERT_TRUE(program.link()) << program.log().toStdString();
        EXPECT_GE(program.uniformLocation("matrix"), 0);
    }
    // The RMS rows' texture: one row of the image's width, alpha and mipmaps.
    {
        QImage row(1024, 1, QImage::Format_ARGB32);
        row.fill(0xff336699);
        QSG1DMipMappedTexture texture(row);
        EXPECT_NE(texture.textureId(), 0);
        EXPECT_EQ(texture.textureSize(), QSize(1024, 1));
        EXPECT_TRUE(texture.hasAlphaChannel());
        EXPECT_TRUE(texture.hasMipmaps());
    }
    context.doneCurrent();
}

// Both ways of drawing the waveform: the RMS program and pre-rendered tiles.
class ScrollingWaveform : public WaveformWindow, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ScrollingWaveform, APlayingDecksWaveformMovesByTheDistancePlayed)
{
    const bool shader = GetParam();
    WaveFormItem& item = demo.waveform(0);
    item.setUseShaderForWaveform(shader);
    demo.play(200);
    ASSERT_TRUE(demo.settle());
    ASSERT_TRUE(tilesComplete(0));
    ASSERT_TRUE(demo.settle());
    ASSERT_NEAR(item.pixelsPerEntry(), 1.0f, 1e-4f) << "two seconds across 1260 pixels";
    const double before = demo.recordedFrame(0);
    const QImage a = demo.grab();
    // 35 blocks of 256 frames: 128 entries of 70 samples.
    demo.play(35);
    ASSERT_TRUE(demo.settle());
    ASSERT_TRUE(tilesComplete(0));
    ASSERT_TRUE(demo.settle());
    const double after = demo.recordedFrame(0);
    const QImage b = demo.grab();
    const QString mode = shader ? QStringLiteral("rms") : QStringLiteral("tiles");
    DemoDecks::saveArtefact(a, "scroll-" + mode + "-before");
    DemoDecks::saveArtefact(b, "scroll-" + mode + "-after");

    const double expected = (std::trunc(after) - std::trunc(before)) / waveform_demo::kSamplesPerEntry *
                            double(item.pixelsPerEntry());
    ASSERT_GT(expected, 50.0) << "the deck played";
    int best = -1;
    double bestDifference = 1e9;
    for (int shift = 0; shift <= 300; ++shift) {
        const double d = meanDifference(a, b, waveform_demo::kDeck1Waveform, shift);
        if (d < bestDifference) {
            bestDifference = d;
            best = shift;
        }
    }
    EXPECT_NEAR(best, expected, 1.0) << "the picture moved by " << best << " pixels";
    EXPECT_LT(bestDifference, 2.0) << "and is otherwise the same picture";
    EXPECT_GT(meanDifference(a, b, waveform_demo::kDeck1Waveform, int(std::lround(expected)) + 8), 5.0 * bestDifference + 2.0)
        << "a wrong shift does not match";
}

INSTANTIATE_TEST_SUITE_P(Waveform, ScrollingWaveform, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("RmsProgram") : std::string("Tiles");
                         });

TEST_F(WaveformWindow, BeatMarkersStandOnTheGrid)
{
    demo.play(800);
    ASSERT_TRUE(demo.settle());
    const double played = std::trunc(demo.recordedFrame(0));
    struct Case
    {
        const char* name;
        double firstBeat; // in samples: where the grid's beat 0 lies
    };
    // The second grid starts some seconds into the track, so that the beat
    // at the view's left edge is its beat 1.9: the markers of the beats in
    // view are found by their positions, not by counting beats from the
    // track's start.
    const double leftEdge = played - waveform_demo::kRate * double(waveform_demo::kSecondsVisible) / 2.0;
    const Case cases[] = {{"a grid from the first sample", 0.0},
                          {"a grid that starts later", leftEdge - 1.9 * waveform_demo::kSamplesPerBeat}};
    ASSERT_GT(cases[1].firstBeat, 3.0 * waveform_demo::kSamplesPerBeat);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        waveform_demo::DemoTrack& track = demo.track(0);
        constexpr uint32_t kBeats = 200;
        std::vector<BeatAnchor> anchors{{c.firstBeat, 0, kBeats},
                                        {c.firstBeat + kBeats * waveform_demo::kSamplesPerBeat, kBeats, 0}};
        track.grid = kiv::makeRef<BeatGrid>(std::move(anchors), waveform_demo::kRate, double(track.lengthInSamples()));
        track.grid->isValid = true;
        emit track.beatDataChanged();
        ASSERT_TRUE(demo.settle());
        const double position = demo.recordedFrame(0);
        const QImage image = demo.grab();
        DemoDecks::saveArtefact(image, QStringLiteral("beat-markers-%1").arg(int(c.firstBeat)));
        const QRect r = waveform_demo::kDeck1Waveform;
        // The markers' coloured ends, two pixels below the waveform's top
        // edge, where the waveform never reaches.
        const int y = r.top() + 2;
        const auto red = [](QRgb p) { return qRed(p) > 120 && qGreen(p) < 80 && qBlue(p) < 80; };
        const auto green = [](QRgb p) { return qGreen(p) > 120 && qRed(p) < 80 && qBlue(p) < 80; };
        const std::vector<double> beats = runCentres(image, y, r.left(), r.right(), red);
        const std::vector<double> downbeats = runCentres(image, y, r.left(), r.right(), green);

        // From the grid alone: 120 BPM from its first beat, every fourth beat
        // a downbeat.
        std::vector<double> expectedBeats;
        std::vector<double> expectedDownbeats;
        const auto inside = [&](double x) { return x > r.left() + 32 && x < r.right() - 32; };
        for (int k = 0; k < int(kBeats); ++k) {
            const double x = screenX(c.firstBeat + k * waveform_demo::kSamplesPerBeat, position);
            if (x > r.right())
                break;
            if (inside(x))
                (k % 4 == 0 ? expectedDownbeats : expectedBeats).push_back(x);
        }
        ASSERT_GE(expectedBeats.size() + expectedDownbeats.size(), 3u) << "a few beats are in view";
        const auto matches = [&](const std::vector<double>& expected, const std::vector<double>& found,
                                 const char* kind) {
            for (double x : expected) {
                const bool hit =
                    std::any_of(found.begin(), found.end(), [&](double f) { return std::fabs(f - x) <= 1.0; });
                EXPECT_TRUE(hit) << kind << " expected at x " << x;
            }
            for (double f : found) {
                if (!inside(f))
                    continue;
                const bool known =
                    std::any_of(expected.begin(), expected.end(), [&](double x) { return std::fabs(f - x) <= 1.0; });
                EXPECT_TRUE(known) << kind << " drawn at x " << f << " where the grid has none";
            }
        };
        matches(expectedBeats, beats, "beat");
        matches(expectedDownbeats, downbeats, "downbeat");

        // Each downbeat's bar number stands left of its marker, above the
        // bottom edge.
        for (double x : expectedDownbeats) {
            if (x < r.left() + 60)
                continue;
            int white = 0;
            for (int yy = r.bottom() - 16; yy <= r.bottom(); ++yy)
                for (int xx = int(x) - 30; xx < int(x) - 4; ++xx) {
                    const QRgb p = image.pixel(xx, yy);
                    white += qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
                }
            EXPECT_GT(white, 3) << "a bar number left of the downbeat at x " << x;
        }

        // Equal markers in a row upload their uniforms once: at most one
        // upload per run of beats and one per run of downbeats, per deck and
        // frame (a frame may be drawing while the count is read).
        const int uploads = WaveFormBeatShader::markerUploads();
        const int frames = demo.framesDrawn();
        ASSERT_TRUE(demo.waitFrames(10));
        const int drawn = demo.framesDrawn() - frames;
        EXPECT_LE(WaveFormBeatShader::markerUploads() - uploads, 4 * (drawn + 1)) << "over " << drawn << " frames";
    }
}

class SteadyScrolling : public WaveformWindow, public ::testing::WithParamInterface<bool>
{
};

TEST_P(SteadyScrolling, CreatesNoSceneGraphNodesOnceTheCachesAreWarm)
{
    const bool shader = GetParam();
    for (int d = 0; d < 2; ++d)
        demo.waveform(d).setUseShaderForWaveform(shader);
    // Three blocks a frame: about the pace of playback at 60 frames a second.
    // With tiles, each frame also waits until the tiles in view are drawn,
    // as they are on the unit long before the next segment scrolls in: a tile
    // still rendering holds one more entry, and when that happens depends on
    // the machine's load.
    const auto frame = [&] {
        demo.play(3);
        if (!demo.waitFrames(1))
            return false;
        return shader || (tilesComplete(0) && tilesComplete(1));
    };
    // Warm: no node created for 200 frames in a row (two bars, two segments).
    int quiet = 0;
    long seen = waveformNodesCreated();
    for (int f = 0; f < 3000 && quiet < 200; ++f) {
        ASSERT_TRUE(frame());
        const long now = waveformNodesCreated();
        quiet = now == seen ? quiet + 1 : 0;
        seen = now;
    }
    ASSERT_EQ(quiet, 200) << "the caches never settled";
    const long created = waveformNodesCreated();
    const double start = demo.recordedFrame(0);
    const int framesBefore = demo.framesDrawn();
    for (int f = 0; f < 600; ++f)
        ASSERT_TRUE(frame());
    EXPECT_GE(demo.framesDrawn() - framesBefore, 600);
    EXPECT_EQ(waveformNodesCreated() - created, 0) << "nodes created while scrolling steadily";
    const double scrolledEntries = (demo.recordedFrame(0) - start) / waveform_demo::kSamplesPerEntry;
    EXPECT_GT(scrolledEntries, 5.0 * demo.waveform(0).tileStep()) << "several segments and bars went by";
    DemoDecks::saveArtefact(demo.grab(), shader ? "steady-rms" : "steady-tiles");
}

INSTANTIATE_TEST_SUITE_P(Waveform, SteadyScrolling, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("RmsProgram") : std::string("Tiles");
                         });

// Holds a tile renderer inside its jobs until opened.
class TileGate
{
public:
    TileRenderer::RenderHook hook()
    {
        return [this](const TileRenderer::Job&) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_open; });
        };
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_wake.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_open = false;
};

int waveformPixels(const QImage& image, const QRect& rect)
{
    int count = 0;
    // The middle rows, where only the waveform draws (markers draw a thin
    // grey line there).
    for (int y = rect.center().y() - 10; y <= rect.center().y() + 10; ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += qBlue(image.pixel(x, y)) > 100;
    return count;
}

TEST_F(WaveformWindow, TheRenderThreadNeverWaitsForATile)
{
    WaveFormItem& item = demo.waveform(0);
    TileGate gate;
    const TileRenderer::RenderHook hook = gate.hook();
    item.tileRenderer().setRenderHook(&hook);
    item.setUseShaderForWaveform(false);
    demo.play(100);
    // The renderer is stuck in its first job; frames go on all the same.
    const int before = demo.framesDrawn();
    for (int f = 0; f < 30; ++f) {
        demo.play(3);
        ASSERT_TRUE(demo.waitFrames(1)) << "frame " << f << " while no tile could be rendered";
    }
    EXPECT_GE(demo.framesDrawn() - before, 30);
    EXPECT_TRUE(item.isTileMissing());
    ASSERT_TRUE(demo.settle());
    const QImage waiting = demo.grab();
    DemoDecks::saveArtefact(waiting, "tiles-waiting");
    EXPECT_LT(waveformPixels(waiting, waveform_demo::kDeck1Waveform), 50) << "no tile drawn yet";

    gate.open();
    ASSERT_TRUE(tilesComplete(0));
    ASSERT_TRUE(demo.settle());
    const QImage drawn = demo.grab();
    DemoDecks::saveArtefact(drawn, "tiles-drawn");
    EXPECT_GT(waveformPixels(drawn, waveform_demo::kDeck1Waveform), 2000);
    item.tileRenderer().setRenderHook(nullptr);
}

TEST_F(WaveformWindow, TheOverviewSplitsAtTheSongPosition)
{
    struct Case
    {
        const char* name;
        WaveformOverviewItem::DisplayType type;
        int row; // from the overview's top
    };
    const Case cases[] = {
        {"butterfly: bars about the middle", WaveformOverviewItem::Butterfly, 30},
        {"praline: bars from the bottom", WaveformOverviewItem::Praline, 57},
    };
    demo.deckItem(0).setProperty("followPosition", false);
    WaveformOverviewItem& overview = demo.overview(0);
    const QRect r = waveform_demo::kDeck1Overview;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        overview.setDisplayType(c.type);
        overview.setSongPosition(0.25f);
        ASSERT_TRUE(demo.settle());
        const QImage image = demo.grab();
        DemoDecks::saveArtefact(image, QStringLiteral("overview-%1").arg(int(c.type)));
        EXPECT_TRUE(overview.hasValidData());
        // Elapsed colours are reddish, remaining ones bluish.
        int split = -1;
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, r.top() + c.row);
            if (qBlue(p) > qRed(p) + 20) {
                split = x;
                break;
            }
        }
        EXPECT_NEAR(split, r.left() + 0.25 * r.width(), 1.0);
        const QRgb elapsed = image.pixel(r.left() + r.width() / 8, r.top() + c.row);
        EXPECT_GT(qRed(elapsed), qBlue(elapsed)) << "left of the position: elapsed";
    }
}

} // namespace window_test
