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
QString hardwareCheckMemoryDevice();     // "/dev/mem"

// The program's private runtime folder, "/run/solvar" under the prefix: made
// with mode 0700 when missing, and refused (empty result, errorText says why)
// when it is a link, not a folder, another user's, or open to others. Files
// that other programs read after Orvane ended live here instead of under a
// fixed name in the shared /tmp, where anyone may plant a link or a file first.
QString runtimeFolder(QString* errorText = nullptr);
// The quit reason for the unit's start-up scripts, in the runtime folder;
// empty when the folder cannot be had.
QString quitReasonFile(QString* errorText = nullptr);

// The Linux power-supply class: the smart battery's and the mains adapter's
// folders, each ending in "/".
QString batteryFolder();
QString acPowerFolder();

// The user's music folder: the platform's music location on the unit, the
// folder "Music" of the internal drive under any other prefix, so that tests
// and the desktop run never write to the machine's own.
QString musicFolder();

// "<internal drive>/AppDataUser/<first>/<second>", made when missing.
QString appDataUserPath(const QString& first, const QString& second);
} // namespace OrvanePaths
