#pragma once

#include <QString>

// Every fixed path of the unit that Orvane touches, built from one root prefix.
//
// On the unit the prefix is empty and the paths are the unit's own; tests and the
// desktop run set the environment variable ORVANE_ROOT to a folder of their own so
// that nothing outside it is read or written. Started by hand on any other machine
// without ORVANE_ROOT, Orvane keeps its files in a per-user data folder, never in
// the machine's /media, /tmp or /var/tmp. This is the only place that knows the
// prefix: code elsewhere asks for a path here and never spells one out.
// Any thread may call it; it only reads the environment and the file system.
namespace OrvanePaths
{
// The root prefix without a trailing slash: ORVANE_ROOT when set ("/" means the
// machine's own paths), else empty on the unit, else desktopDataFolder().
QString rootPrefix();

// The unit is recognised by its device tree's product code, read from the real
// path and only when ORVANE_ROOT is unset (as the scheduling layer decides).
bool runsOnUnit();

// "$XDG_DATA_HOME/Orvane", by default "~/.local/share/Orvane".
QString desktopDataFolder();
// True when rootPrefix() is desktopDataFolder(): off the unit, no ORVANE_ROOT.
bool usesDesktopDataFolder();

// Prefix + an absolute unit path ("/tmp/x" -> "<root>/tmp/x").
QString unitPath(const QString& absoluteUnitPath);

QString productCodeFile();               // device-tree product code
QString internalDrive();                 // the internal drive's mount point
QString userSettingsFile(const QString& productCode);
QString systemSettingsFile(const QString& productCode);
QString loggingRulesFile();              // QT_LOGGING_CONF
QString versionFile();                   // written by the client, printed by -v
QString quitReasonFile();                // read by the unit's start-up scripts
QString hardwareCheckMemoryDevice();     // "/dev/mem"
} // namespace OrvanePaths
