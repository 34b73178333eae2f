// Musical keys: the key index 0..23 along the circle of fifths (even major,
// odd relative minor; -1 none), its conversions between the three numberings
// and its display names in five notations. Any thread: tables are constant.
#pragma once

#include <QVariant>

namespace KeyNotation {
// Numberings: 0 stored (library and analyser), 1 chromatic (pitch class,
// +12 for minor), 2 key index. Values outside the tables give -1.
constexpr int kStored = 0;
constexpr int kChromatic = 1;
constexpr int kKeyIndex = 2;
// Display notation that shows no key text.
constexpr int kNoText = 5;

int pitchClass(int keyIndex);
} // namespace KeyNotation

int convertKeyNotation(int key, int from, int to);
// An empty QString for a key of 24 or more or notation 5 (or out of range).
QVariant keyNameVariant(unsigned key, int notation);
