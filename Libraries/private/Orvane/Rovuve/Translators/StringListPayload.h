#pragma once

// Reading and rebuilding the string-list payload shared by the list, the
// selectable list and the string map (codes 4, 5, 25):
//   header (48 bytes) | extension area | entry offset table | NUL-terminated texts
//
// List States arrive from state files and linked units, so nothing here trusts
// a count, an offset or a terminator: every read is bounded by the payload
// size and a broken entry reads as the empty text.
//
// Threads: any; works on States the caller holds. Never throws.

#include "Rovuve/StateMap/State.h"

#include <QByteArray>
#include <QList>

namespace StringListPayload {

constexpr int kHeaderBytes = StringListLayout::kBaseBytes;

// The header fits, count is not negative and the offset table lies inside the
// payload after the header. Texts are checked one by one when read.
bool isWellFormed(const State& state);

int32_t count(const State& state);
int32_t tableOffset(const State& state);

// Entry i without its NUL; empty when i is out of range or the entry's offset
// or terminator lies outside the payload.
QByteArray entry(const State& state, int i);
QList<QByteArray> entries(const State& state);

// A new payload of the same type and the same header and extension area
// (bytes 0 .. tableOffset) as `from`, with `entries` as the list and count set
// to their number. `from` must be well formed.
State rebuild(const State& from, const QList<QByteArray>& entries);

} // namespace StringListPayload
