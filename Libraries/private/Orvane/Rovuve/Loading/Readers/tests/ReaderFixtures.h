// Audio fixtures for reader and streaming tests: made once per test program
// by make_fixtures.sh (ffmpeg), with an ffmpeg reference decode of each file.
#pragma once

#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace readerfixtures {

// Why a test fails when the fixtures cannot be made: ffmpeg is part of the
// set-up, never a reason to skip.
inline constexpr const char* kCannotMake =
    "ffmpeg could not make the fixtures (scripts/install-deps.sh installs it)";

// The folder holding the fixtures, or empty when they cannot be made (no ffmpeg).
inline std::filesystem::path folder(int seconds = 12)
{
    static std::map<int, std::string> made;
    std::string& slot = made[seconds];
    if (slot.empty()) {
        const auto dir = std::filesystem::temp_directory_path()
                         / ("orvane-reader-fixtures-" + std::to_string(::getpid()) + "-" + std::to_string(seconds));
        const std::string cmd = std::string("bash '") + READER_FIXTURE_SCRIPT + "' '" + dir.string() + "' "
                                + std::to_string(seconds) + " >/dev/null 2>&1";
        slot = std::system(cmd.c_str()) == 0 ? dir.string() : std::string("-");
    }
    return slot == "-" ? std::filesystem::path() : std::filesystem::path(slot);
}

// A reader of one fixture through the factory; null when the fixtures
// cannot be made or the file does not open.
inline std::unique_ptr<kivAudioFormatReader> open(const std::string& name, int seconds = 12)
{
    const auto dir = folder(seconds);
    if (dir.empty())
        return nullptr;
    return createAudioFileReader(std::make_shared<kivFileFactory>(), QString::fromStdString((dir / name).string()));
}

inline std::vector<float> reference(const std::filesystem::path& file)
{
    std::ifstream in(file.string() + ".f32", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

inline void removeAll()
{
    const std::string prefix = "orvane-reader-fixtures-" + std::to_string(::getpid()) + "-";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
        if (e.path().filename().string().rfind(prefix, 0) == 0)
            std::filesystem::remove_all(e.path(), ec);
    }
}

} // namespace readerfixtures
