// The built program itself: fully static, nothing of the C++ library in it,
// and (where FUSE can be mounted) an upgrade over a FUSE file standing in for
// an i2c-dev adapter.
#include "tavrin_upgrade/tests/tavrin_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

std::string commandOutput(const std::string &command, int *status = nullptr)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0)
        out.append(buf, n);
    const int s = pclose(pipe);
    if (status)
        *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

TEST(StaticBinary, HasNoInterpreterAndNoSharedLibraries)
{
    const std::string binary = TAVRIN_BINARY;
    int status = -1;
    const std::string headers = commandOutput("readelf -lW '" + binary + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << headers;
    EXPECT_EQ(headers.find("INTERP"), std::string::npos) << headers;
    EXPECT_EQ(headers.find("program interpreter"), std::string::npos);
    const std::string dynamic = commandOutput("readelf -dW '" + binary + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << dynamic;
    EXPECT_EQ(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
}

TEST(StaticBinary, HoldsNothingOfTheCxxLibrary)
{
    int status = -1;
    const std::string symbols = commandOutput("nm '" + std::string(TAVRIN_BINARY) + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << symbols.substr(0, 500);
    for (const char *cxx : {" _ZNSt", " _ZSt", " _Znw", " _Zna", " _ZdlPv", " __gxx_personality", " _ZTV", " _ZTI"})
        EXPECT_EQ(symbols.find(cxx), std::string::npos) << "C++ library symbol in the static tool: " << cxx;
}

TEST(StaticBinary, Runs)
{
    int status = -1;
    EXPECT_EQ(commandOutput("'" + std::string(TAVRIN_BINARY) + "' -v", &status), "TAVRIN UPGRADE TOOL V1.3\n");
    EXPECT_EQ(status, 0);
    commandOutput("'" + std::string(TAVRIN_BINARY) + "' -x", &status);
    EXPECT_EQ(status, 2);
}

// Starts `argv` with stdout and stderr into `logPath`; gives the child's id.
pid_t spawn(const std::vector<std::string> &args, const std::string &logPath)
{
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the child; gives its exit status, or -1 when it did not end in time.
int waitFor(pid_t pid, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

class FuseAdapter : public TavrinTest
{
};

TEST_F(FuseAdapter, StaticProgramUpgradesOverAnI2cDevStandIn)
{
#ifndef TAVRIN_FUSE_SERVER
    GTEST_SKIP() << "fuse3 development files were not found when this was built";
#else
    simDetach();   // the chip lives in the FUSE server here
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a FUSE file system needs root here";
    if (access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "/dev/fuse is missing or not usable";

    const std::string mount = tempDir + "/mnt";
    ASSERT_EQ(mkdir(mount.c_str(), 0700), 0);
    const std::string flashDump = tempDir + "/flash.bin";
    const std::string serverLog = tempDir + "/server.log";
    const pid_t server = spawn({TAVRIN_FUSE_SERVER, mount, "2115", flashDump}, serverLog);
    ASSERT_GT(server, 0);

    const std::string node = mount + "/i2c-sim";
    struct stat st;
    bool mounted = false;
    for (int i = 0; i < 250 && !mounted; ++i) {
        mounted = stat(node.c_str(), &st) == 0;
        int status = 0;
        if (!mounted && waitpid(server, &status, WNOHANG) == server)
            GTEST_SKIP() << "FUSE cannot be mounted here: " << readFileBytes(serverLog);
        if (!mounted)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!mounted) {
        kill(server, SIGTERM);
        waitFor(server, std::chrono::seconds(5));
        GTEST_SKIP() << "the FUSE file did not appear within 5 s: " << readFileBytes(serverLog);
    }

    const std::string hex = std::string(TAVRIN_FIXTURE_DIR) + "/fw_small.hex";
    const std::string toolLog = tempDir + "/tool.log";
    const pid_t tool = spawn({TAVRIN_BINARY, "-u", hex, node, "5d"}, toolLog);
    ASSERT_GT(tool, 0);
    const int toolStatus = waitFor(tool, std::chrono::seconds(60));
    if (toolStatus < 0)
        kill(tool, SIGKILL);

    kill(server, SIGTERM);
    if (waitFor(server, std::chrono::seconds(10)) < 0) {
        umount2(mount.c_str(), MNT_DETACH);
        kill(server, SIGKILL);
        waitFor(server, std::chrono::seconds(5));
    }
    const std::string out = readFileBytes(toolLog);
    EXPECT_EQ(toolStatus, 0) << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
    EXPECT_NE(out.find("open_i2c_device, device node is i2c adapter\n"), std::string::npos);
    EXPECT_NE(out.find("upgradefirmware, verify completed\n"), std::string::npos);
    EXPECT_NE(out.find("upgradefirmware, upgrade firmware finish\n"), std::string::npos);

    const std::string expected = readFileBytes(std::string(TAVRIN_FIXTURE_DIR) + "/fw_small.bin");
    const std::string flash = readFileBytes(flashDump);
    ASSERT_GE(flash.size(), expected.size()) << readFileBytes(serverLog);
    EXPECT_TRUE(flash.compare(0, expected.size(), expected) == 0) << "flash differs from objcopy's image";
    EXPECT_EQ(readFileBytes(flashDump + ".state"), "ice=0 resets=1 chip_erases=1 slave=0x5D\n");
#endif
}

} // namespace
