#include "Librarian/src/Columns/TrackPaths.h"

#include <gtest/gtest.h>

namespace librarian::trackpaths
{
namespace
{
TEST(TrackPaths, Absolute)
{
    const std::string net = "net://0123456789abcdef0123456789abcdef/./"; // 41 characters
    ASSERT_EQ(net.size(), kNetworkPrefixLength);
    const struct
    {
        const char* root;
        std::string stored;
        bool asStored;
        std::string expected;
    } cases[] = {
        {"/media/usb1", "/media/usb1/Music/a.mp3", false, "/media/usb1/Music/a.mp3"},
        {"/media/usb1", "Music/../Music/a.mp3", false, "/media/usb1/Music/a.mp3"},
        {"/media/usb1/", "Music/a.mp3", false, "/media/usb1/Music/a.mp3"},
        {"/media/sd", "Music/a.mp3", false, "/media/sd/Music/a.mp3"},
        {"/media/usb1", "", false, "/media/usb1"},
        {"/media/usb1", "Music/./a.mp3", true, "Music/a.mp3"},
        {"/media/usb1", net + "x/../a.mp3", true, net + "a.mp3"},
        {"/media/usb1", net, true, net},
    };
    for (const auto& c : cases)
        EXPECT_EQ(absolute(c.root, c.stored, c.asStored), c.expected) << c.root << " + " << c.stored;
}

TEST(TrackPaths, RelativeBeforeWritingAndFolders)
{
    EXPECT_EQ(makeRelative("/media/usb1", "/media/usb1/Music/a.mp3", false), "Music/a.mp3");
    EXPECT_EQ(makeRelative("/media/usb1", "/media/usb1/Music/a.mp3", true), "/media/usb1/Music/a.mp3");
    EXPECT_EQ(makeRelative("/media/usb1", "Music/a.mp3", false), "Music/a.mp3");
    EXPECT_EQ(makeRelative("/media/usb1", "net://unit/Music/a.mp3", false), "net://unit/Music/a.mp3");
    EXPECT_EQ(absolute("/media/usb1", makeRelative("/media/usb1", "/media/usb1/M/a.mp3", false), false),
              "/media/usb1/M/a.mp3");
    EXPECT_EQ(folderOf("/media/usb1/Music/a.mp3"), "/media/usb1/Music");
    EXPECT_EQ(folderOf("a.mp3"), "a.mp3");
    EXPECT_TRUE(pathsUsedAsStored(0x02, false));
    EXPECT_TRUE(pathsUsedAsStored(0x01, true));
    EXPECT_FALSE(pathsUsedAsStored(0x01 | 0x08, false));
}
} // namespace
} // namespace librarian::trackpaths
