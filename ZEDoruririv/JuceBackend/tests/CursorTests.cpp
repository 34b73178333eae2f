#include "JuceBackend/DrmCursorHooks.h"
#include "JuceBackend/LinuxFbComponentPeer.h"
#include "JuceBackend/LinuxFbDisplay.h"
#include "JuceBackend/fakes/MemoryKms.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace {

using namespace juce;

// One 320 x 200 panel over the memory KMS, without a device tree (no rotation).
class Cursors : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path() / ("nx-cursor-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        display = LinuxFbDisplay::getInstance();
        display->setPlatform(
            devices.platform(root.string(), [](MemoryKms& kms) { kms.addOutput(1, kDrmConnectorDsi, 320, 200); }, false));
        ASSERT_TRUE(display->open());
    }
    void TearDown() override
    {
        if (auto* open = LinuxFbDisplay::getInstanceWithoutCreating())
            open->close();
        std::filesystem::remove_all(root);
    }

    std::filesystem::path root;
    FakeDisplayDevices devices;
    LinuxFbDisplay* display = nullptr;
};

TEST_F(Cursors, TheSameImageGivesTheSameCursorAndLargeImagesAreCut)
{
    Image image(Image::ARGB, 100, 100, true);
    image.clear(image.getBounds(), Colours::red);
    image.setPixelAt(0, 0, Colours::blue);
    DrmCursor::Ptr first = createDrmCursor(image, {4, 5});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->hotspotX, 4);
    EXPECT_EQ(first->hotspotY, 5);
    EXPECT_EQ(createDrmCursor(image, {4, 5}), first);
    Image copy = image.createCopy();
    DrmCursor::Ptr second = createDrmCursor(copy, {4, 5});
    EXPECT_NE(second, first) << "an equal but separate image is a new cursor";

    const Image shown = first->mapImage();
    ASSERT_TRUE(shown.isValid());
    EXPECT_EQ(shown.getWidth(), DrmCursor::kSize);
    EXPECT_EQ(shown.getPixelAt(0, 0).getARGB(), Colours::blue.getARGB());
    EXPECT_EQ(shown.getPixelAt(63, 63).getARGB(), Colours::red.getARGB());
}

TEST_F(Cursors, StandardShapesWithoutAnImageShowTheScreensArrow)
{
    EXPECT_EQ(createStandardDrmCursor(MouseCursor::NormalCursor), nullptr);
    EXPECT_EQ(createStandardDrmCursor(MouseCursor::IBeamCursor), nullptr);
    struct Case {
        MouseCursor::StandardCursorType type;
        int hotspotX, hotspotY;
    };
    for (const Case& c : {Case{MouseCursor::NoCursor, 0, 0}, Case{MouseCursor::CopyingCursor, 1, 3},
                          Case{MouseCursor::DraggingHandCursor, 8, 7}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        DrmCursor::Ptr cursor = createStandardDrmCursor(c.type);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(cursor->hotspotX, c.hotspotX);
        EXPECT_EQ(cursor->hotspotY, c.hotspotY);
        EXPECT_EQ(createStandardDrmCursor(c.type), cursor) << "asked twice, made once";
    }
    const Image none = createStandardDrmCursor(MouseCursor::NoCursor)->mapImage();
    for (int y = 0; y < DrmCursor::kSize; y += 7)
        for (int x = 0; x < DrmCursor::kSize; x += 7)
            ASSERT_EQ(none.getPixelAt(x, y).getAlpha(), 0) << x << "," << y;
}

TEST_F(Cursors, TheScreenUnderTheMouseShowsTheWindowsCursor)
{
    FbWindow::UseFramebuffer(true);
    auto window = std::make_unique<FbWindow>();
    window->addToDesktop(0);
    auto* peer = dynamic_cast<LinuxFbComponentPeer*>(window->getPeer());
    ASSERT_NE(peer, nullptr);
    window->setBounds(0, 0, 320, 200);
    window->setVisible(true);
    display->setPointerDeviceCount(1);
    display->setMousePosition(40, 50);
    DrmScreen& screen = *display->getFirstScreen();
    MemoryKms& kms = *devices.kms;
    const uint32_t arrowHandle = kms.cursor(screen.getCrtcId()).handle;
    EXPECT_NE(arrowHandle, 0u) << "a visible cursor starts as the screen's arrow";

    DrmCursor::Ptr hand = createStandardDrmCursor(MouseCursor::DraggingHandCursor);
    showDrmCursorInPeer(hand.get(), peer);
    EXPECT_EQ(screen.getCurrentCursor(), hand.get());
    EXPECT_EQ(kms.cursor(screen.getCrtcId()).handle, static_cast<uint32_t>(hand->getHandle()));
    EXPECT_EQ(kms.cursor(screen.getCrtcId()).hotX, 8);

    showDrmCursorInPeer(nullptr, peer);
    EXPECT_EQ(screen.getCurrentCursor(), nullptr);
    EXPECT_EQ(kms.cursor(screen.getCrtcId()).handle, arrowHandle);

    window.reset();
    display->setPointerDeviceCount(0);
    FbWindow::UseFramebuffer(false);
}

} // namespace
