#include "JuceBackend/DrmCursor.h"
#include "JuceBackend/PageFlippers.h"
#include "JuceBackend/fakes/MemoryKms.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace juce;

struct RecordingScreen : public FlipTarget {
    explicit RecordingScreen(MemoryKms& k) : kms(k) {}
    uint32_t getCrtcId() const override { return 50; }
    void setCrtc(uint32_t framebufferId) override
    {
        DrmMode mode;
        kms.setCrtc(50, framebufferId, 1, mode);
        ++crtcSets;
    }
    void flipCompleted() override { ++completions; }
    MemoryKms& kms;
    int crtcSets = 0;
    int completions = 0;
};

void fill(DrmDumbBuffer& buffer, uint32_t argb)
{
    for (uint32_t y = 0; y < buffer.height; ++y)
        for (uint32_t x = 0; x < buffer.width; ++x)
            std::memcpy(buffer.mapping + y * buffer.pitch + x * 4, &argb, 4);
}

TEST(DrmDumbBuffers, CreationRetriesOnceAfterDroppingCaches)
{
    MemoryKms kms;
    int drops = 0;
    DrmDumbBuffer buffer(kms, [&] { ++drops; return true; });
    kms.failDumbCreations(1);
    ASSERT_TRUE(buffer.create(16, 8));
    EXPECT_EQ(drops, 1);
    EXPECT_TRUE(buffer.addFramebuffer());
    ASSERT_TRUE(buffer.map());
    EXPECT_EQ(buffer.mapping[0], 0); // mapped buffers start black
    buffer.release();
    EXPECT_EQ(kms.liveDumbBuffers(), 0u);

    DrmDumbBuffer refused(kms, [&] { ++drops; return true; });
    kms.failDumbCreations(2);
    EXPECT_FALSE(refused.create(16, 8));
    DrmDumbBuffer noDrop(kms, [] { return false; });
    kms.failDumbCreations(1);
    EXPECT_FALSE(noDrop.create(16, 8));
}

TEST(DrmDirectPageFlipper, FirstFrameSetsTheCrtcThenFramesFlipBetweenTwoBuffers)
{
    MemoryKms kms;
    RecordingScreen screen(kms);
    DrmDirectPageFlipper flipper(kms, nullptr);
    ASSERT_TRUE(flipper.allocate(32, 16));
    EXPECT_EQ(flipper.bufferCount(), 2);
    EXPECT_FALSE(flipper.isScanningOut());

    int index = flipper.backIndex();
    EXPECT_FALSE(flipper.present(index, screen));
    EXPECT_EQ(screen.crtcSets, 1);
    EXPECT_TRUE(flipper.isScanningOut());
    EXPECT_EQ(flipper.frontIndex(), index);

    const int next = flipper.backIndex();
    EXPECT_NE(next, index);
    EXPECT_TRUE(flipper.present(next, screen));
    EXPECT_EQ(kms.pendingFlips(), 1u);
    kms.handleEvents([](void* user) { static_cast<DrmPageFlipper*>(user)->pageFlipped(); });
    EXPECT_EQ(screen.completions, 1);
    EXPECT_EQ(kms.scannedOutFramebuffer(50), flipper.buffer(next).framebufferId);
}

TEST(DrmRgaPageFlipper, RotatedPanelsPaintLogicallyAndScanOutRotated)
{
    MemoryKms kms;
    SoftwareBlitter blitter(kms);
    RecordingScreen screen(kms);
    DrmRgaPageFlipper flipper(kms, blitter, 90, nullptr);
    ASSERT_TRUE(flipper.allocate(1280, 800));
    DrmDumbBuffer& render = flipper.buffer(0);
    EXPECT_EQ(render.width, 800u);
    EXPECT_EQ(render.height, 1280u);
    EXPECT_EQ(flipper.scanoutBuffer(0).width, 1280u);
    EXPECT_EQ(flipper.scanoutBuffer(1).height, 800u);

    // The logical corners land on the panel's corners.
    float x = 0, y = 0;
    flipper.getPanelTransform().transformPoint(x, y);
    EXPECT_NEAR(x, 1280.0f, 0.01f);
    EXPECT_NEAR(y, 0.0f, 0.01f);
    x = 800;
    y = 1280;
    flipper.getPanelTransform().transformPoint(x, y);
    EXPECT_NEAR(x, 0.0f, 0.01f);
    EXPECT_NEAR(y, 800.0f, 0.01f);

    fill(render, 0xFF000000u);
    const uint32_t red = 0xFFFF0000u;
    std::memcpy(render.mapping, &red, 4); // logical top-left pixel
    EXPECT_TRUE(flipper.present(0, screen));
    EXPECT_EQ(blitter.lastDestination(), flipper.getScanoutHandle(1)); // the second scan-out buffer first
    EXPECT_TRUE(handleRgaEvents(&blitter));
    EXPECT_EQ(screen.crtcSets, 1);
    EXPECT_EQ(screen.completions, 1);
    const Image panel = kms.scanoutImage(50);
    EXPECT_EQ(panel.getPixelAt(1279, 0).getARGB(), 0xFFFF0000u); // top-left turns to top-right
    EXPECT_EQ(panel.getPixelAt(0, 0).getARGB(), 0xFF000000u);

    // A failed job still completes its frame through a page flip.
    blitter.setNextStatus(5);
    EXPECT_TRUE(flipper.present(0, screen));
    EXPECT_EQ(blitter.lastDestination(), flipper.getScanoutHandle(0));
    EXPECT_TRUE(handleRgaEvents(&blitter));
    EXPECT_EQ(kms.pendingFlips(), 1u);
    EXPECT_FALSE(handleRgaEvents(&blitter)); // nothing more to read
}

TEST(DrmRgaPageFlipper, CompletionRecordsAreWalkedInOrderAndCheckedBeforeUse)
{
    MemoryKms kms;
    SoftwareBlitter blitter(kms);
    RecordingScreen screen(kms);
    auto flipper = std::make_unique<DrmRgaPageFlipper>(kms, blitter, 0, nullptr);
    ASSERT_TRUE(flipper->allocate(64, 32));
    EXPECT_TRUE(flipper->present(0, screen));
    // The flipper goes away with its job in flight: the record must not
    // reach it.
    flipper.reset();
    EXPECT_TRUE(handleRgaEvents(&blitter));
    EXPECT_EQ(screen.completions, 0);
    EXPECT_EQ(blitter.liveHandles(), 0u);
}

TEST(DrmRgaPageFlipper, CursorHotspotsTurnWithThePanel)
{
    MemoryKms kms;
    SoftwareBlitter blitter(kms);
    DrmRgaPageFlipper flipper(kms, blitter, 90, nullptr);
    ASSERT_TRUE(flipper.allocate(1280, 800));
    DrmCursor::Ptr cursor(new DrmCursor(kms));
    ASSERT_TRUE(cursor->createBuffer());
    cursor->hotspotX = 1;
    cursor->hotspotY = 3;
    ASSERT_TRUE(flipper.setCursor(50, cursor.get()));
    EXPECT_EQ(kms.cursor(50).hotX, 61);
    EXPECT_EQ(kms.cursor(50).hotY, 1);
    EXPECT_NE(kms.cursor(50).handle, static_cast<uint32_t>(cursor->getHandle())); // the rotated copy is shown
    ASSERT_TRUE(flipper.moveCursor(50, 10, 20));
    EXPECT_EQ(kms.cursor(50).x, 1280 - 20 - 61);
    EXPECT_EQ(kms.cursor(50).y, 10 - 1);

    DrmRgaPageFlipper upright(kms, blitter, 0, nullptr);
    ASSERT_TRUE(upright.allocate(64, 32));
    ASSERT_TRUE(upright.setCursor(51, cursor.get()));
    EXPECT_EQ(kms.cursor(51).handle, static_cast<uint32_t>(cursor->getHandle()));
}

} // namespace
