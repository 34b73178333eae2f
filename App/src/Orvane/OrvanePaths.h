#pragma once

#include <QString>

// Every fixed path of the unit that Orvane touches, built from one root prefix.
//
// On the unit the prefix is empty and the paths are the unit's own; tests and the
// desktop run set the environment variable ORVANE_ROOT to a folder of their own so
// that nothing outside it is read or written. This is the only place that knows
// the prefix: code elsewhere asks for a path here and never spells one out.
// Any thread may call it; it only reads the environment.
namespace OrvanePaths
{
// The root prefix (ORVANE_ROOT), without a trailing slash; empty on the unit.
QString rootPrefix();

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
