// Opening the chip's node and moving bytes to and from it: by the vendor
// driver's ioctls on "/dev/tavrin_ctrl", by plain read and write on an i2c-dev
// adapter. Every other part of the tool talks to the chip only through here.
#include "tavrin_upgrade/tavrin_chip.h"
#include "tavrin_upgrade/tavrin_upgrade.h"

#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

char TAVRIN_I2C_CONTROLLER[kNodePathBytes];
int TAVRIN_DEFAULT_I2C_ADDRESS;
int active_interface = -1;
uint8_t temp_buf[kTempBufBytes];
FILE *tavrin_out;

constexpr unsigned kTransactionPauseUs = 1000;   // between command and reply
constexpr unsigned kIrqSwitchPauseUs = 10000;
constexpr int kBusyTries = 20;
constexpr unsigned kBusyPollPauseUs = 50000;
constexpr unsigned kFirmwareModePauseUs = 100000;

static FILE *tavrin_stream()
{
    return tavrin_out ? tavrin_out : stdout;
}

int tavrin_printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = vfprintf(tavrin_stream(), format, args);
    va_end(args);
    return n;
}

void tavrin_puts(const char *text)
{
    fputs(text, tavrin_stream());
    fputc('\n', tavrin_stream());
}

int open_i2c_device(const char *node, const char *address)
{
    static const char *const fn = "open_i2c_device";
    // A path that does not fit would otherwise be cut and open another node.
    if (strlen(node) >= sizeof(TAVRIN_I2C_CONTROLLER)) {
        tavrin_printf("%s, device node path too long\n", fn);
        return -1;
    }
    strcpy(TAVRIN_I2C_CONTROLLER, node);
    TAVRIN_DEFAULT_I2C_ADDRESS = hex_2_dec(address, 2);
    active_interface = strcmp(node, TAVRIN_VENDOR_NODE) == 0 ? kInterfaceVendorNode : kInterfaceI2cAdapter;

    const int fd = open(TAVRIN_I2C_CONTROLLER, O_RDWR);
    if (fd < 0) {
        tavrin_printf("%s, tavrin controller doesn't exist or no control permission\n", fn);
        return -1;
    }
    if (active_interface == kInterfaceVendorNode) {
        tavrin_printf("%s, device node is /dev/tavrin_ctrl\n", fn);
        return fd;
    }
    tavrin_printf("%s, device node is i2c adapter\n", fn);
    if (ioctl(fd, kI2cSlaveForce, (unsigned long)(long)TAVRIN_DEFAULT_I2C_ADDRESS) < 0) {
        tavrin_printf("%s, set i2c slave address, failed\n", fn);
        close(fd);
        return -1;
    }
    if (ioctl(fd, kI2cTimeout, (unsigned long)kI2cTimeout10ms) < 0) {
        tavrin_printf("%s, set i2c timeout, failed\n", fn);
        close(fd);
        return -1;
    }
    if (ioctl(fd, kI2cRetries, (unsigned long)kI2cRetryCount) < 0) {
        tavrin_printf("%s, set i2c retry, failed\n", fn);
        close(fd);
        return -1;
    }
    return fd;
}

void close_device(int fd)
{
    if (fd >= 0)
        close(fd);
}

int write_data(int fd, const uint8_t *bytes, int length)
{
    if (active_interface == kInterfaceVendorNode) {
        ioctl(fd, kTavrinIoctlWriteLength, (unsigned long)length);
        return ioctl(fd, kTavrinIoctlWrite, bytes);
    }
    if (active_interface == kInterfaceI2cAdapter)
        return (int)write(fd, bytes, (size_t)length);
    tavrin_printf("%s, invalid active interface\n", "write_data");
    return 0;
}

int read_data(int fd, uint8_t *buffer, int length)
{
    if (active_interface == kInterfaceVendorNode) {
        ioctl(fd, kTavrinIoctlReadLength, (unsigned long)length);
        return ioctl(fd, kTavrinIoctlRead, buffer);
    }
    if (active_interface == kInterfaceI2cAdapter)
        return (int)read(fd, buffer, (size_t)length);
    tavrin_printf("%s, invalid active interface\n", "read_data");
    return 0;
}

int handle_data(int fd, uint8_t *buffer, int write_length, int read_length)
{
    int ret = 0;
    if (write_length != 0)
        ret = write_data(fd, buffer, write_length);
    if (ret < 0 || read_length == 0)
        return ret;
    usleep(kTransactionPauseUs);
    ret = read_data(fd, buffer, read_length);
    if (ret < 0)
        tavrin_printf("%s, read command fail\n", "handle_data");
    return ret;
}

int switch_irq(int fd, int on)
{
    usleep(kIrqSwitchPauseUs);
    if (active_interface == kInterfaceVendorNode) {
        uint8_t value = (uint8_t)on;
        return ioctl(fd, kTavrinIoctlIrq, &value);
    }
    // An i2c-dev adapter has no interrupt switch.
    tavrin_printf("%s, invalid active interface\n", "switch_irq");
    return 0;
}

int check_busy(int fd)
{
    for (int i = 0; i < kBusyTries; ++i) {
        uint8_t buf[1] = {kCmdBusy};
        write_data(fd, buf, 1);
        usleep(kBusyPollPauseUs);
        // A failed read leaves the command byte, which counts as busy.
        read_data(fd, buf, 1);
        if (buf[0] == kReplyReady)
            return 0;
    }
    return -1;
}

// Gives the switch-off write's result, or -1 when any query failed, so that
// a chip that does not answer is never reported as read.
int information(const char *node, const char *address)
{
    static const char *const fn = "information";
    uint8_t buf[256];
    memset(buf, 0, sizeof(buf));
    const int fd = open_i2c_device(node, address);
    if (fd < 0)
        return -1;

    bool failed = false;
    buf[0] = kCmdFirmwareMode;
    buf[1] = 0x01;
    write_data(fd, buf, 2);
    usleep(kFirmwareModePauseUs);

    buf[0] = kCmdFirmwareVersion;
    int ret = handle_data(fd, buf, 1, 4);
    if (ret < 0) {
        tavrin_printf("%s, i2c communiction error\n", fn);
        failed = true;
    } else {
        tavrin_printf("%s, firmware version: %x.%x.%x.%x, ret=%d\n", fn, buf[0], buf[1], buf[2], buf[3], ret);
        buf[0] = kCmdProtocolVersion;
        ret = handle_data(fd, buf, 1, 2);
        failed = failed || ret < 0;
        tavrin_printf("%s, protocol version: %d.%d, ret=%d\n", fn, buf[0], buf[1], ret);
        buf[0] = kCmdPanelInfo;
        ret = handle_data(fd, buf, 1, 6);
        failed = failed || ret < 0;
        tavrin_printf("%s, max_x=%d, max_y=%d, xch=%d, ych=%d, ret=%d\n", fn,
                      buf[1] * 256 + buf[0], buf[3] * 256 + buf[2], buf[4], buf[5], ret);
    }

    buf[0] = kCmdFirmwareMode;
    buf[1] = 0x00;
    ret = write_data(fd, buf, 2);
    usleep(kFirmwareModePauseUs);
    close_device(fd);
    return failed ? -1 : ret;
}
