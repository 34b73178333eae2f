#include "Drives/kivDeviceHotPlugger.h"
#include "Drives/udev/UdevMonitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <sys/socket.h>
#include <thread>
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
        for (int i = 0; i < 200 && r.count() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return r.count() >= n;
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
    ASSERT_TRUE(waitFor(r, 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard l(r.m);
    ASSERT_EQ(r.seen.size(), 2u) << "only the card's control device announces it";
    EXPECT_EQ(r.seen[0].first, kivDeviceHotPluggerObserver::NOTIFY_DEVICE_CHANGED);
    EXPECT_EQ(r.seen[1].first, kivDeviceHotPluggerObserver::NOTIFY_AUDIO_DEVICE_ADDED);
    EXPECT_TRUE(r.seen[1].second.isEmpty());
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
