// The analyzer program's link mode: "Kestrune <port> [-discoPort <port>]
// [--script <file>] [--record <file>]". It connects back to the analysis
// manager on the local host and analyses the tracks it is sent, until the
// connection closes, it is told to quit or its parent goes. The script and
// record files may also come from KESTRUNE_SCRIPT and KESTRUNE_RECORD, so
// that the analyzers a manager starts in a test run scripted.
#pragma once

#include <QStringList>

namespace kestrune {

// Runs the link with the program's arguments (without the program name) on
// the running application; returns the exit code.
int runLink(const QStringList& arguments);

} // namespace kestrune
