// Shared fixture of the tavrin_upgrade tests: a simulated chip attached to
// the wrapped system calls, the tool's output captured in memory, and a
// private temporary folder for HEX files.
#pragma once

#include "tavrin_upgrade/tests/sim_chip.h"
#include "tavrin_upgrade/tests/sim_wrap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class TavrinTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the chip (before a run) with one built from `config`.
    void useChip(const SimChipConfig &config);

    // Starts capturing the tool's output; output() gives what it printed.
    void beginCapture();
    std::string output();

    // Runs the command line; gives the exit status, output() the text.
    int run(const std::vector<const char *> &args);

    // Writes `text` to a file in the temporary folder; gives its path.
    std::string writeFile(const std::string &name, const std::string &text);

    std::unique_ptr<SimChip> chip;
    std::string tempDir;

private:
    FILE *m_stream = nullptr;
    char *m_buffer = nullptr;
    size_t m_size = 0;
};

// Chip configurations of the identified chip types.
SimChipConfig chip2115();
SimChipConfig chip2210();

std::string readFileBytes(const std::string &path);
size_t countOf(const std::string &text, const std::string &needle);
