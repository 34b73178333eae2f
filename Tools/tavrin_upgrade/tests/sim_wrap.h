// Link-time stand-ins (-Wl,--wrap=...) for open/close/read/write/ioctl/usleep
// and malloc/calloc/fread: descriptors of the simulated chip's nodes go to the
// attached SimChip, every other call goes to the C library. usleep advances
// the chip's virtual clock, so polls of seconds take no time; malloc/calloc
// can be made to fail for one request size and fread to come up short.
#pragma once

#include "tavrin_upgrade/tests/sim_chip.h"

constexpr const char *kSimAdapterPath = "/dev/i2c-sim";

// Attaches a chip for the nodes "/dev/tavrin_ctrl" and kSimAdapterPath.
void simAttach(SimChip *chip);
void simDetach();

// Makes every fread from the tool deliver only half of what it asked for.
void simShortFread(bool on);

// Makes malloc and calloc fail for requests of exactly `size` bytes; 0 disarms.
void simFailMalloc(size_t size);

struct SimNodeState
{
    int opens = 0;
    int closes = 0;
    int openNow = 0;   // descriptors of the chip still open
};
const SimNodeState &simNodeState();
