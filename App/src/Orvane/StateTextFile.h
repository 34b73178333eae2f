#pragma once

#include <QString>

#include "kivUtils/Refcounted.h"

class StateMap;

// Text files of state-map values: one "key value" line per property.
// Any thread that may write the map (the loaders create properties, so in
// practice the main thread).

// Reads a property text file (a resource path works too): "#" in the first column
// starts a comment, the key is the text before the first blank or tab, the value
// the trimmed rest. Each entry becomes a string property prefix + key holding the
// value text. false when the file cannot be opened; nothing changes then.
bool loadStateFromTextFile(const QString& path, StateMap* map, const QString& prefix);

// Writes the text form of the node at nodePath ("path<TAB>text" per property,
// following the child lists) into the file, replacing its content. false when the
// file cannot be opened or a child list is broken.
bool writeStateTextToFile(const QString& filePath, StateMap* map, const QString& nodePath);

// One line of a property text file split into key and value; false for a comment
// or a line without key.
bool splitPropertyLine(const QString& line, QString* key, QString* value);

// The application's JSON state files ("OrvaneClientState.json" and the
// others) live in the folder of the location "/Client/Locations/StatePath".
// The file's path there; empty while the location is not set.
QString applicationStateFile(StateMap* map, const char* fileName);
// Installs the file's stored state as the map's pending restore, checked
// against the application's version; a missing file, one written by a newer
// version or one whose version is not of our numbering restores nothing (one
// log line says why).
void loadApplicationStateFile(StateMap& map, const char* fileName);
// "1.2.3" or "1.2.3.0123abcd": the numbering of our own versions.
bool isOurVersionText(const QString& version);
// Writes the subtree ("/Client/") into the file, stamped with the
// application's version; nothing without the location.
void writeApplicationStateFile(const kiv::refptr<StateMap>& map, const char* fileName, const QString& subtree);
