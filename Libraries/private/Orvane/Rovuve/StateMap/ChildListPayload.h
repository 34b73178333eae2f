#pragma once

// The child-list payload (State code 6): i32 count, then per entry i32
// nameLength, name bytes with NUL, i32 typeLength, type bytes with NUL (a
// length of 0 means the string is absent). The state nodes and the child-list
// translator share these readers and the request arithmetic, so the nodes do
// not need the translator class to keep their list.
//
// Threads: pure functions over States; any thread. Never: writes into a State
// it did not build (every change yields a new buffer).

#include "Rovuve/StateMap/State.h"

#include <string>
#include <vector>

class QStringList;

namespace ChildListPayload {

constexpr int kCountBytes = 4;
constexpr int kLengthBytes = 4;

struct Entry
{
    const char* name = nullptr; // points into the State's payload; null when absent
    const char* type = nullptr;
};

// Number of entries; 0 for an empty payload; -1 for a malformed payload.
int count(const State& list);
// Entries in order; stops at the first malformed entry.
std::vector<Entry> entries(const State& list);
// Index of the first entry with that name (byte comparison), or -1.
int indexOf(const State& list, const char* name);
QStringList names(const State& list);

// Request 1044: i32 nameLength, i32 typeLength, name, type.
State makeAddRequest(const char* name, const char* type);
// Request 1045: i32 index.
State makeRemoveRequest(int32_t index);

// The next list for a request; a current State that is not a child list gives
// a State of code -1. Unknown request codes and out-of-range indexes leave the
// list unchanged.
State applyRequest(const State& current, const State& request);

} // namespace ChildListPayload
