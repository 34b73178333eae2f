#pragma once

#include <QString>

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
