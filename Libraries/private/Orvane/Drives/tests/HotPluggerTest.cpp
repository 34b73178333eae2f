#include "Drives/kivDeviceHotPlugger.h"
#include "Drives/udev/UdevMonitor.h"

#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

struct Recorder : kivDeviceHotPluggerObserver {
    std::mutex m;
    std::vector<std::pair<int, QString>> seen;
    void notifyDeviceChanged(NotificationType type, const QString& path) override
    {
        std::lock_guard l(m);
        seen.emplace_back(int(type), path);
    }
    std::size_t count()
    {
        std::lock_guard l(m);
        return seen.size();
    }
};

} // namespace

struct SocketFixture : ::testing::Test {
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    void TearDown() override { ::close(fds[0]); }
    void send(const std::string& line) { ASSERT_EQ(::write(fds[0], line.data(), line.size()), ssize_t(line.size())); }
    bool waitFor(Recorder& r, std::size_t n)
    {
        return kiv::testing::waitFor([&] { return r.count() >= n; });
    }
    int fds[2];
};

TEST_F(SocketFixture, AnAddedSoundCardSendsChangedThenAudioAdded)
{
    auto plugger = kiv::makeRef<kivDeviceHotPlugger>(kivUdev::makeSocketUdevMonitor(fds[1]));
    Recorder r;
    EXPECT_TRUE(plugger->addObserver(&r));
    EXPECT_FALSE(plugger->addObserver(&r)) << "no duplicates";
    EXPECT_EQ(r.count(), 0u) << "adding does not call";

    send("add block sdb1 /dev/sdb1\nadd sound pcmC1D0p /dev/snd/pcmC1D0p\n");
    send("add sound controlC1 /dev/snd/controlC1\n");
    // A second card, handled in order after the first: once its two calls are
    // in, every call the first card's lines caused is in too.
    send("add sound controlC2 /dev/snd/controlC2\n");
    ASSERT_TRUE(waitFor(r, 4));
    std::lock_guard l(r.m);
    ASSERT_EQ(r.seen.size(), 4u) << "only a card's control device announces it";
    for (std::size_t card = 0; card < 2; ++card) {
        EXPECT_EQ(r.seen[2 * card].first, kivDeviceHotPluggerObserver::NOTIFY_DEVICE_CHANGED);
        EXPECT_EQ(r.seen[2 * card + 1].first, kivDeviceHotPluggerObserver::NOTIFY_AUDIO_DEVICE_ADDED);
        EXPECT_TRUE(r.seen[2 * card + 1].second.isEmpty());
    }
}

TEST_F(SocketFixture, RemovalsAndOtherSubsystemsAreIgnored)
{
    auto plugger = kiv::makeRef<kivDeviceHotPlugger>(kivUdev::makeSocketUdevMonitor(fds[1]));
    Recorder r;
    plugger->addObserver(&r);
    // Split across writes: the monitor must join the parts of one line.
    send("remove sound controlC1 /dev/snd/controlC1\nadd sou");
    send("nd controlC2\n");
    ASSERT_TRUE(waitFor(r, 2));
    EXPECT_EQ(r.count(), 2u);
    EXPECT_EQ(QMetaType::type("kivDeviceHotPluggerObserver::NotificationType") != 0, true);
}

TEST(HotPlugger, WithoutMonitorItStillTakesObservers)
{
    auto plugger = kiv::makeRef<kivDeviceHotPlugger>(nullptr);
    Recorder r;
    EXPECT_TRUE(plugger->addObserver(&r));
    plugger->d()->soundDeviceAdded();
    EXPECT_EQ(r.count(), 2u);
}
