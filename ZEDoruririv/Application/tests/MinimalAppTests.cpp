// Starts the minimal NX application as a separate program: under Xvfb on
// JUCE's X11 peer, and on the framebuffer back-end over the fake KMS. It
// must paint, save its surface, take the close request and exit with 0.
#include "Utilities/Graphics/ImageDecoder.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

class MinimalApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("nx-app-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "root");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    int Run(const std::string& environment, const std::string& launcher)
    {
        const std::string command = "env " + environment + " NX_SCREENSHOT=" + (dir / "shot").string() + " timeout 60 " +
                                    launcher + " " + NX_MINIMAL_APP + " > " + (dir / "out.txt").string() + " 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The program's own output: a clean run reports no broken check.
    std::string Output() { return juce::File((dir / "out.txt").string()).loadFileAsString().toStdString(); }

    juce::Image Load(const std::string& name)
    {
        juce::MemoryBlock bytes;
        juce::File((dir / name).string()).loadFileAsData(bytes);
        return NX::ImageDecoder::Decode(bytes.getData(), bytes.getSize());
    }

    std::filesystem::path dir;
};

TEST_F(MinimalApp, StartsPaintsAndExitsOnItsCloseRequestUnderXvfb)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    // libX11, which JUCE loads at run time, keeps allocations a leak checker
    // cannot attribute; the framebuffer run below checks this program's own.
    ASSERT_EQ(Run("NX_BACKEND=x11 ASAN_OPTIONS=detect_leaks=0", "xvfb-run -a -s '-screen 0 640x480x24'"), 0) << Output();
    EXPECT_EQ(Output().find("Assertion failure"), std::string::npos) << Output();
    const juce::Image shot = Load("shot.png");
    ASSERT_TRUE(shot.isValid());
    EXPECT_EQ(shot.getPixelAt(5, 5).getARGB(), juce::Colour::fromFloatRGBA(0.95f, 0.6f, 0.1f, 1).getARGB());
    EXPECT_EQ(shot.getPixelAt(200, 150).getARGB(), juce::Colour::fromFloatRGBA(0.1f, 0.2f, 0.4f, 1).getARGB());
}

TEST_F(MinimalApp, RunsOnTheFramebufferBackEndOverTheFakes)
{
    ASSERT_EQ(Run("NX_BACKEND=framebuffer NX_FB_ROOT=" + (dir / "root").string(), ""), 0) << Output();
    EXPECT_EQ(Output().find("Assertion failure"), std::string::npos) << Output();
    const juce::Image panel = Load("shot.panel.png");
    ASSERT_TRUE(panel.isValid());
    EXPECT_EQ(panel.getWidth(), 320);
    EXPECT_EQ(panel.getPixelAt(200, 15).getARGB(), juce::Colour::fromFloatRGBA(0.95f, 0.6f, 0.1f, 1).getARGB());
}

} // namespace
