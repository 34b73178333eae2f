// Sensor self-test: short test per axis, open test and all-node test over
// every crossing of an x and a y channel, judged against the thresholds of
// the command line. A measurement that cannot be read fails its test: stale
// buffer bytes are never judged as values.
#include "tavrin_upgrade/tavrin_chip.h"
#include "tavrin_upgrade/tavrin_upgrade.h"

#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

constexpr unsigned kSensorModePauseUs = 20000;
constexpr unsigned kFramePauseUs = 20000;
constexpr int kFrameHeaderBytes = 2;            // not values
constexpr int kModeShortFirst = 9;
constexpr int kModeShortSecond = 10;
constexpr int kModeOpen = 12;
constexpr int kModeAllNode = 2;
constexpr int kAxisX = 0xE0;
constexpr int kAxisY = 0xE1;
constexpr int kAxisNodes = 0xE6;
constexpr int kPanelInfoSelfTestBytes = 9;
// A channel count is one byte, so 256 values always fit an axis.
constexpr int kMaxAxisChannels = 256;

static const char *const kSeparator = "----------------------------------------------";

int sensor_test(int fd, int count, int test_mode, int axis)
{
    uint8_t buf[64];
    buf[0] = kCmdFirmwareMode;
    buf[1] = 0x01;
    int failed = 0;
    if (write_data(fd, buf, 2) < 0)
        failed = -1;
    usleep(kSensorModePauseUs);
    buf[0] = kCmdSensorTest;
    buf[1] = (uint8_t)test_mode;
    buf[2] = 0x00;
    buf[3] = (uint8_t)axis;
    if (write_data(fd, buf, 4) < 0)
        failed = -1;
    check_busy(fd);
    const uint8_t axis_byte = (uint8_t)axis;
    if (write_data(fd, &axis_byte, 1) < 0)
        failed = -1;

    for (int f = 0; f * kSelfTestFrameValues < count; ++f) {
        const int remaining = count - f * kSelfTestFrameValues;
        if (f > 0 && (test_mode == kModeShortFirst || test_mode == kModeShortSecond)) {
            if (write_data(fd, &axis_byte, 1) < 0)
                failed = -1;
        }
        const int values = remaining >= kSelfTestFrameValues ? kSelfTestFrameValues : remaining;
        memset(buf, 0, sizeof(buf));
        if (read_data(fd, buf, values + kFrameHeaderBytes) < 0)
            failed = -1;
        memcpy(temp_buf + f * kSelfTestFrameValues, buf + kFrameHeaderBytes, (size_t)values);
        if (remaining >= kSelfTestFrameValues)
            usleep(kFramePauseUs);
    }
    if (failed < 0)
        tavrin_printf("%s, read command fail\n", "sensor_test");
    return failed;
}

// One short test of an axis; gives true when a channel is short (or unreadable).
static bool short_test(int fd, int channels, int axis, const char *first_label, const char *second_label,
                       int threshold)
{
    static int first[kMaxAxisChannels];
    static int second[kMaxAxisChannels];
    bool failed = sensor_test(fd, channels, kModeShortFirst, axis) < 0;
    tavrin_printf("%s", first_label);
    for (int i = 0; i < channels; ++i) {
        first[i] = temp_buf[i];
        tavrin_printf("%d,", first[i]);
    }
    tavrin_printf("%s", second_label);
    failed = sensor_test(fd, channels, kModeShortSecond, axis) < 0 || failed;
    for (int i = 0; i < channels; ++i) {
        second[i] = temp_buf[i];
        tavrin_printf("%d,", second[i]);
    }
    for (int i = 0; i < channels; ++i) {
        const int diff = first[i] > second[i] ? first[i] - second[i] : second[i] - first[i];
        if (diff >= threshold)
            return true;
    }
    return failed;
}

static void print_node_header(int xch, int ych, const char *title)
{
    tavrin_printf("node_number=%d\n", xch * ych);
    tavrin_printf("%s", title);
    for (int x = 0; x < xch; ++x)
        tavrin_printf("X%2d,", x);
    tavrin_printf("\n");
}

// Measures every node and prints the rows; gives true when a node is out of
// [low, high] (unsigned) or the measurement could not be read.
static bool node_test(int fd, int xch, int ych, int mode, uint32_t low, uint32_t high)
{
    const int nodes = xch * ych;
    memset(temp_buf, 0, (size_t)nodes);
    bool failed = sensor_test(fd, nodes, mode, kAxisNodes) < 0;
    for (int y = 0; y < ych; ++y) {
        tavrin_printf("   Y_%2dCH:", y);
        for (int x = 0; x < xch; ++x) {
            const uint32_t value = temp_buf[y * xch + x];
            if (value < low || value > high)
                failed = true;
            tavrin_printf("%3d,", (int)value);
        }
        tavrin_printf("\n");
    }
    return failed;
}

int sensor_self_test(int short_threshold, int open_threshold, int maximum, int minimum, const char *node,
                     const char *address)
{
    tavrin_printf("short:%d, open:%d ,max:%d, min:%d\n", short_threshold, open_threshold, maximum, minimum);
    const int fd = open_i2c_device(node, address);
    if (fd < 0)
        return -1;
    check_busy(fd);
    uint8_t buf[64];
    memset(buf, 0, sizeof(buf));
    buf[0] = kCmdFirmwareMode;
    buf[1] = 0x01;
    write_data(fd, buf, 2);
    buf[0] = kCmdPanelInfo;
    if (handle_data(fd, buf, 1, kPanelInfoSelfTestBytes) < 0) {
        tavrin_printf("%s, i2c communiction error\n", "sensor_self_test");
        buf[0] = kCmdFirmwareMode;
        buf[1] = 0x00;
        write_data(fd, buf, 2);
        close_device(fd);
        return -1;
    }
    const int xch = buf[4];
    const int ych = buf[5];
    tavrin_printf("ch_x:%d ch_y:%d\n", xch, ych);
    ioctl(fd, kTavrinIoctlSelfTestOn, 1UL);
    tavrin_puts(kSeparator);

    bool short_failed = short_test(fd, xch, kAxisX, "X_Short_LK: ", "\nX_Short_SLK:", short_threshold);
    tavrin_printf("\n");
    tavrin_puts(kSeparator);
    short_failed = short_test(fd, ych, kAxisY, "Y_Short_LK: ", "\nY_Short_SLK:", short_threshold) || short_failed;
    tavrin_printf("\n");
    tavrin_puts(short_failed ? "touch short: fail" : "touch short: pass");
    tavrin_printf("\n");
    tavrin_puts(kSeparator);

    print_node_header(xch, ych, "Open test:");
    const bool open_failed = node_test(fd, xch, ych, kModeOpen, (uint32_t)open_threshold, 0xFFFFFFFFu);
    tavrin_puts(open_failed ? "touch open: fail" : "touch open: pass");
    tavrin_printf("\n");
    tavrin_puts(kSeparator);

    print_node_header(xch, ych, "All node test:");
    const bool all_failed = node_test(fd, xch, ych, kModeAllNode, (uint32_t)minimum, (uint32_t)maximum);
    tavrin_puts(all_failed ? "touch all node: fail" : "touch all node: pass");
    tavrin_puts(kSeparator);

    ioctl(fd, kTavrinIoctlSelfTestOff, 0UL);
    buf[0] = kCmdFirmwareMode;
    buf[1] = 0x00;
    write_data(fd, buf, 2);
    close_device(fd);
    return short_failed || open_failed || all_failed ? 1 : 0;
}
