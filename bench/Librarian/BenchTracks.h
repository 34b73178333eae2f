// The tracks the library benchmarks fill their drives with: the tags an
// import writes (title, artist of 300, album, genre of two, key) and the
// length and tempo an analysis finds.
#pragma once

#include "Librarian/src/Columns/TrackRow.h"

#include <string>

namespace librarian::bench
{
inline TrackRow taggedTrack(const std::string& root, int i)
{
    static const char* const kWords[] = {"Amber",  "Basalt", "Cobalt", "Dune", "Ember", "Fjord", "Garnet", "Harbor",
                                         "Indigo", "Jade",   "Kelp",   "Lumen", "Mica", "Nadir", "Onyx",   "Prism"};
    TrackRow track;
    const std::string name = "Track " + std::to_string(i) + ".mp3";
    track.path.set(root + "/Music/Artist " + std::to_string(i % 300) + "/" + name);
    track.filename.set(name);
    track.length.set(180 + i % 240);
    track.bpm.set(90 + i % 80);
    track.setText("title", std::string(kWords[i % 16]) + " " + kWords[(i / 16) % 16] + " " + std::to_string(i));
    track.setText("artist", "Artist " + std::to_string(i % 300));
    track.setText("album", std::string("Album ") + kWords[(i / 7) % 16]);
    track.setText("genre", i % 3 ? "House" : "Techno");
    track.category("key").set(i % 24);
    return track;
}
} // namespace librarian::bench
