// A FUSE file system with one file, "i2c-sim", that behaves like an i2c-dev
// adapter with the simulated chip behind it: every write is one I2C message
// to the chip, every read one message from it, and the i2c-dev ioctls are
// answered. The static tool runs against it unchanged.
//
// usage: tavrin_fuse_chip <mount point> <chip: 2115|2210> <flash dump file>
// Serves in the foreground, single-threaded, until unmounted or signalled;
// then writes the chip's flash and a state line ("ice=0 resets=1 ...") to
// the dump file and "<dump file>.state".
#define FUSE_USE_VERSION 31

#include "tavrin_upgrade/tavrin_chip.h"
#include "tavrin_upgrade/tests/sim_chip.h"

#include <fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char *kFileName = "/i2c-sim";
SimChip *g_chip = nullptr;

int chipGetattr(const char *path, struct stat *st, struct fuse_file_info *)
{
    std::memset(st, 0, sizeof(*st));
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, kFileName) == 0) {
        st->st_mode = S_IFREG | 0600;
        st->st_nlink = 1;
        return 0;
    }
    return -ENOENT;
}

int chipReaddir(const char *path, void *buf, fuse_fill_dir_t fill, off_t, struct fuse_file_info *,
                enum fuse_readdir_flags)
{
    if (std::strcmp(path, "/") != 0)
        return -ENOENT;
    fill(buf, ".", nullptr, 0, FUSE_FILL_DIR_PLUS);
    fill(buf, "..", nullptr, 0, FUSE_FILL_DIR_PLUS);
    fill(buf, kFileName + 1, nullptr, 0, FUSE_FILL_DIR_PLUS);
    return 0;
}

int chipOpen(const char *path, struct fuse_file_info *fi)
{
    if (std::strcmp(path, kFileName) != 0)
        return -ENOENT;
    // Every read and write must reach the chip: no page cache, no offsets.
    fi->direct_io = 1;
    fi->nonseekable = 1;
    return 0;
}

int chipRead(const char *, char *buf, size_t size, off_t, struct fuse_file_info *)
{
    const int n = g_chip->read(reinterpret_cast<uint8_t *>(buf), int(size));
    return n < 0 ? -EREMOTEIO : n;
}

int chipWrite(const char *, const char *buf, size_t size, off_t, struct fuse_file_info *)
{
    const int n = g_chip->write(reinterpret_cast<const uint8_t *>(buf), int(size));
    return n < 0 ? -EREMOTEIO : n;
}

int chipIoctl(const char *, int cmd, void *arg, struct fuse_file_info *, unsigned int, void *)
{
    const unsigned long request = static_cast<unsigned int>(cmd);
    if (request != kI2cSlaveForce && request != kI2cTimeout && request != kI2cRetries)
        return -ENOTTY;
    return g_chip->ioctl(request, reinterpret_cast<uintptr_t>(arg)) < 0 ? -EINVAL : 0;
}

int chipTruncate(const char *, off_t, struct fuse_file_info *)
{
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <mount point> <2115|2210> <flash dump file>\n", argv[0]);
        return 2;
    }
    SimChipConfig config;
    if (std::strcmp(argv[2], "2210") == 0) {
        config.icType[0] = 11;
        config.chipKind = 0x40;
        config.chipIdRegister = 0x22100000;
        config.family = SimFamily::Chip2210;
        config.expectedId = 0x2210;
    }
    SimChip chip(config);
    g_chip = &chip;

    struct fuse_operations ops;
    std::memset(&ops, 0, sizeof(ops));
    ops.getattr = chipGetattr;
    ops.readdir = chipReaddir;
    ops.open = chipOpen;
    ops.read = chipRead;
    ops.write = chipWrite;
    ops.ioctl = chipIoctl;
    ops.truncate = chipTruncate;

    char foreground[] = "-f";
    char single[] = "-s";
    char *fuseArgv[] = {argv[0], foreground, single, argv[1], nullptr};
    const int status = fuse_main(4, fuseArgv, &ops, nullptr);

    FILE *dump = std::fopen(argv[3], "wb");
    if (dump) {
        std::fwrite(chip.flash.data(), 1, chip.flash.size(), dump);
        std::fclose(dump);
    }
    const std::string statePath = std::string(argv[3]) + ".state";
    FILE *state = std::fopen(statePath.c_str(), "w");
    if (state) {
        std::fprintf(state, "ice=%d resets=%d chip_erases=%d slave=0x%X\n", chip.ice ? 1 : 0, chip.resets,
                     chip.chipErases, chip.slaveAddress);
        std::fclose(state);
    }
    return status;
}
