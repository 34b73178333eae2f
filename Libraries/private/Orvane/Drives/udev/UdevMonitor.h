// The seam over udev's device monitor: a file descriptor to wait on and the
// next action read from it. The real monitor listens to udev's netlink
// socket; tests feed a socket pair (makeSocketUdevMonitor) with lines of the
// form "<action> <subsystem> <sysname> [<devnode>]".
//
// Threads: next() runs on the hot-plug service's monitor thread only.
#pragma once

#include <memory>
#include <string>

namespace kivUdev {

struct Action {
    std::string action;      // "add", "remove", "change", ...
    std::string subsystem;   // "sound", "block", ...
    std::string sysname;     // "controlC1", "sdb1", ...
    std::string devnode;     // "/dev/snd/controlC1", may be empty
};

class Monitor
{
public:
    virtual ~Monitor() = default;
    // The descriptor that becomes readable when an action is waiting; -1 when
    // the monitor could not be set up.
    virtual int fd() const = 0;
    // Reads one waiting action; false when nothing could be read.
    virtual bool next(Action& action) = 0;
    // Whether actions already read from the descriptor wait to be taken
    // (the descriptor then no longer shows them).
    virtual bool hasPending() const { return false; }
};

// udev's netlink monitor for the "sound" and "block" subsystems; null (with a
// warning) when udev is not available.
std::unique_ptr<Monitor> makeUdevMonitor();
// A monitor over one end of a socket pair; the test writes lines into the
// other end.
std::unique_ptr<Monitor> makeSocketUdevMonitor(int fd);

} // namespace kivUdev
