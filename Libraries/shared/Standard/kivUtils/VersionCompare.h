#pragma once

// Ordering of dotted version strings ("1.10" is newer than "1.9", "1.2" equals
// "1.2.0"). Used by the state files, the device configuration file and the
// pad-set and profile readers to refuse files written by a newer application:
// compareVersions(application, file) > 0 means the file is newer.
//
// Threads: pure function, any thread.

class QString;

// 0 when a and b name the same version, 1 when a is older than b, -1 when a is
// newer. A component that is not a decimal number counts as 0.
int compareVersions(const QString& a, const QString& b);
