#include "Rovuve/TrackData/KeyNotation.h"

#include <QString>

#include <array>

namespace {
constexpr int kKeys = 24;
constexpr std::array<int, kKeys> kPitchClass = {0, 9, 7, 4, 2, 11, 9, 6, 4, 1, 11, 8,
                                                6, 3, 1, 10, 8, 5, 3, 0, 10, 7, 5, 2};

constexpr const char* kNames[5][kKeys] = {
    {"C", "Am", "G", "Em", "D", "Bm", "A", "F#m", "E", "C#m", "B", "G#m",
     "F#", "D#m", "Db", "Bbm", "Ab", "Fm", "Eb", "Cm", "Bb", "Gm", "F", "Dm"},
    {"C", "Am", "G", "Em", "D", "Bm", "A", "F#m", "E", "C#m", "B", "G#m",
     "F#", "D#m", "C#", "A#m", "G#", "Fm", "D#", "Cm", "A#", "Gm", "F", "Dm"},
    {"C", "Am", "G", "Em", "D", "Bm", "A", "Gbm", "E", "Dbm", "B", "Abm",
     "Gb", "Ebm", "Db", "Bbm", "Ab", "Fm", "Eb", "Cm", "Bb", "Gm", "F", "Dm"},
    {"1d", "1m", "2d", "2m", "3d", "3m", "4d", "4m", "5d", "5m", "6d", "6m",
     "7d", "7m", "8d", "8m", "9d", "9m", "10d", "10m", "11d", "11m", "12d", "12m"},
    {"8B", "8A", "9B", "9A", "10B", "10A", "11B", "11A", "12B", "12A", "1B", "1A",
     "2B", "2A", "3B", "3A", "4B", "4A", "5B", "5A", "6B", "6A", "7B", "7A"},
};

bool isIndex(int key) { return key >= 0 && key < kKeys; }

int chromaticToIndex(int key)
{
    if (key < 0 || key >= 2 * 12)
        return -1;
    const int p = key % 12;
    const bool minor = key > 11;
    for (int i = 0; i < kKeys; ++i) {
        if (kPitchClass[i] == p && ((i % 2) == 1) == minor)
            return i;
    }
    return -1;
}
} // namespace

int KeyNotation::pitchClass(int keyIndex)
{
    return isIndex(keyIndex) ? kPitchClass[keyIndex] : -1;
}

int convertKeyNotation(int key, int from, int to)
{
    if (key == -1)
        return -1;
    if (from != KeyNotation::kStored && from != KeyNotation::kKeyIndex)
        from = KeyNotation::kChromatic;
    int index = -1;
    if (from == KeyNotation::kChromatic) {
        if (to == KeyNotation::kChromatic)
            return key;
        index = chromaticToIndex(key);
    } else {
        // Stored values and key indexes share one numbering (identity table).
        index = isIndex(key) ? key : -1;
    }
    if (index == -1)
        return -1;
    switch (to) {
    case KeyNotation::kChromatic:
        return kPitchClass[index];
    case KeyNotation::kStored:
    case KeyNotation::kKeyIndex:
        return index;
    default:
        return -1;
    }
}

QVariant keyNameVariant(unsigned key, int notation)
{
    if (key >= static_cast<unsigned>(kKeys) || notation < 0 || notation >= KeyNotation::kNoText)
        return QVariant(QString());
    return QVariant(QString::fromLatin1(kNames[notation][key]));
}
