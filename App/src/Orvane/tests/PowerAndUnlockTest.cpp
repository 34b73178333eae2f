// The power status read from a power-supply tree under the root prefix, and
// the start-up unlock countdown driven by a clock of the test's own.
#include "Orvane/PowerStatusControl.h"
#include "Orvane/SplashScreenController.h"
#include "Orvane/tests/TestApplication.h"

#include "Rovuve/Translators/testing/TestStateMap.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{
const QString kBattery = "/sys/class/power_supply/sbs-3-000b/";
const QString kMains = "/sys/class/power_supply/tr52-ac-power/";

struct Supply
{
    const char* present; // null: no such file
    const char* status;
    const char* capacity;
    const char* online;
};

void writeSupply(const TestApplication::ScopedRoot& root, const Supply& supply)
{
    const std::pair<QString, const char*> files[] = {{kBattery + "present", supply.present},
                                                      {kBattery + "status", supply.status},
                                                      {kBattery + "capacity", supply.capacity},
                                                      {kMains + "online", supply.online}};
    for (const auto& [path, contents] : files) {
        if (contents)
            root.write(path, contents);
        else
            QFile::remove(root.path() + path);
    }
}

class FakeShutdown : public ShutdownInterface
{
public:
    QuitReasons::Reason quitReason() override { return QuitReasons::Poweroff; }
    void quit(QuitReasons::Reason reason, bool force) override
    {
        ++quits;
        lastReason = reason;
        lastForce = force;
    }
    int quits = 0;
    QuitReasons::Reason lastReason = QuitReasons::Reboot;
    bool lastForce = false;
};

class FakePower : public PowerStatusControlInterface
{
public:
    bool isOnAcPowerSource() const override { return onAc; }
    bool onAc = false;
};

TEST(PowerStatus, ReadsTheBatteryAndMainsFiles)
{
    struct Case
    {
        const char* name;
        Supply supply;
        bool hasBattery, charging, onAc;
        float batteryPower;
    } cases[] = {
        {"no battery folder", {nullptr, nullptr, nullptr, nullptr}, false, false, false, 0.0f},
        {"full and charging on mains", {"1\n", "Charging\n", "100\n", "1\n"}, true, true, true, 1.0f},
        {"discharging", {"1", "Discharging", "57", "0"}, true, false, false, 0.57f},
        {"over-full reading is clamped", {"1", "Full", "105", "1"}, true, false, true, 1.0f},
        {"present written as 2", {"2", "Charging", "30", "1"}, false, true, true, 0.3f},
    };
    for (const Case& c : cases) {
        TestApplication::ScopedRoot root;
        writeSupply(root, c.supply);
        PowerStatusControl control(nullptr, true);
        EXPECT_EQ(control.hasBattery(), c.hasBattery) << c.name;
        EXPECT_EQ(control.isCharging(), c.charging) << c.name;
        EXPECT_EQ(control.isOnAcPowerSource(), c.onAc) << c.name;
        EXPECT_FLOAT_EQ(control.batteryPower(), c.batteryPower) << c.name;
        EXPECT_TRUE(control.hasSuperCap()) << c.name;
    }
}

// The first idle tick polls at once, the next one 40 ticks later; a level
// that is not a number keeps the last one; only real changes are announced.
TEST(PowerStatus, PollsEveryFortiethTickAndAnnouncesChangesOnly)
{
    TestApplication::ScopedRoot root;
    writeSupply(root, {"1", "Discharging", "85", "0"});
    PowerStatusControl control(nullptr, false);
    EXPECT_FLOAT_EQ(control.batteryPower(), 0.85f);
    QSignalSpy mains(&control, &PowerStatusControlInterface::isOnAcPowerSourceChanged);
    QSignalSpy level(&control, &PowerStatusControlInterface::batteryPowerChanged);

    writeSupply(root, {"1", "Charging", "not a number", "1"});
    control.idle();
    EXPECT_TRUE(control.isOnAcPowerSource()) << "the first tick polls";
    EXPECT_FLOAT_EQ(control.batteryPower(), 0.85f) << "an unreadable level keeps the last one";
    EXPECT_EQ(mains.count(), 1);
    EXPECT_EQ(level.count(), 0);

    writeSupply(root, {"1", "Charging", "20", "0"});
    for (int tick = 1; tick < int(PowerStatusControl::kPollEveryTicks); ++tick)
        control.idle();
    EXPECT_TRUE(control.isOnAcPowerSource()) << "no poll before the fortieth tick";
    control.idle();
    EXPECT_FALSE(control.isOnAcPowerSource());
    EXPECT_FLOAT_EQ(control.batteryPower(), 0.2f);
    EXPECT_EQ(mains.count(), 2);
    EXPECT_EQ(level.count(), 1);
}

class UnlockTest : public ::testing::Test
{
protected:
    void makeController(bool unlockToBoot)
    {
        map = kiv::testing::makeTestStateMap();
        map->getProperty("/Configuration/UnlockToBoot")
            ->set(State::makeStringLiteral(unlockToBoot ? "true" : "false"), true);
        controller = std::make_unique<SplashScreenController>(map.get(), &power, &shutdown, [this] { return now; });
    }
    void advance(int milliseconds)
    {
        now += std::chrono::milliseconds(milliseconds);
        controller->tick();
    }
    SplashScreenViewModelInterface* model() const { return controller->viewModel(); }

    kiv::refptr<StateMap> map;
    FakePower power;
    FakeShutdown shutdown;
    SplashScreenController::Clock::time_point now{};
    std::unique_ptr<SplashScreenController> controller;
};

TEST_F(UnlockTest, CountdownRunsOutAndPowersOffUntilTheProgramEnds)
{
    makeController(true);
    EXPECT_TRUE(model()->hasConfirmation());
    EXPECT_FALSE(model()->isUnlocked());
    controller->activateTimers();
    advance(4000);
    EXPECT_EQ(model()->millisecondsLeftUntilShutdown(), 6000);
    advance(5999);
    EXPECT_EQ(shutdown.quits, 0);
    advance(1);
    EXPECT_EQ(shutdown.quits, 1);
    EXPECT_EQ(shutdown.lastReason, QuitReasons::Poweroff);
    EXPECT_TRUE(shutdown.lastForce) << "the quit filter is bypassed";
    advance(40);
    EXPECT_EQ(shutdown.quits, 2) << "asked again on every later tick";
}

TEST_F(UnlockTest, HoldingTheButtonUnlocksAndReleasingRestartsTheHold)
{
    makeController(true);
    controller->activateTimers();
    advance(3000);
    controller->unlockPressed();
    EXPECT_EQ(model()->millisecondsLeftUntilShutdown(), 10000) << "pressing restarts the power-off countdown";
    advance(1960);
    EXPECT_EQ(model()->millisecondsLeftUntilUnlock(), 40);
    controller->unlockReleased();
    EXPECT_EQ(model()->millisecondsLeftUntilUnlock(), 2000);
    advance(0);
    controller->unlockPressed();
    advance(1999);
    EXPECT_FALSE(model()->isUnlocked());
    advance(1);
    EXPECT_TRUE(model()->isUnlocked());
    EXPECT_FALSE(controller->isActive());
    advance(20000);
    EXPECT_EQ(shutdown.quits, 0);
}

TEST_F(UnlockTest, MainsPowerAndAnUnconfiguredUnitNeedNoConfirmation)
{
    makeController(false);
    EXPECT_TRUE(model()->isUnlocked());
    controller->activateTimers();
    EXPECT_FALSE(controller->isActive());

    power.onAc = true;
    makeController(true);
    EXPECT_FALSE(model()->hasConfirmation());
    EXPECT_TRUE(model()->isUnlocked());

    power.onAc = false;
    makeController(true);
    controller->activateTimers();
    advance(5000);
    power.onAc = true;
    advance(40);
    EXPECT_TRUE(model()->isUnlocked()) << "mains power during the countdown unlocks at the next tick";
    EXPECT_FALSE(controller->isActive());
}

TEST_F(UnlockTest, SubMillisecondTickSubtractsNothing)
{
    makeController(true);
    controller->activateTimers();
    now += std::chrono::microseconds(500);
    controller->tick();
    EXPECT_EQ(model()->millisecondsLeftUntilShutdown(), 10000);
}
} // namespace
