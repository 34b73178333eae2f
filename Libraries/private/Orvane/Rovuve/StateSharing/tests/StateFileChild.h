#pragma once

// The second process of the state-file test: rebuilds /Client from a file and
// prints what it restored.

constexpr char kRestoreChildOption[] = "--restore-child";

int runRestoreChild(const char* fileName);
