// The plug-in host's path handler for this application: patches and
// instruments store "$ImportedAudio", "$SampleMetaData" and
// "$RenderedDrumLoops" instead of absolute folders, so that sets stay valid
// when the content moves between units and drives; the handler puts the
// folders of the matching locations in their place before a file is opened
// or a path handed back.
//
// Threads: any thread the host opens files from; it reads the locations
// through the state map.
// Ownership: made by the host's handler factory, which the engine sets up
// (registerFactory), and owned by the host; it holds the state map.
#pragma once

#include "Q7/Q7PathHandler.h"
#include "kivUtils/Refcounted.h"

#include <QByteArray>

class StateMap;

class Q7OrvanePathHandler final : public Q7PathHandler
{
public:
    Q7OrvanePathHandler(kiv::refptr<StateMap> map, FileOpen open = &Q7PathHandler::openFile);
    ~Q7OrvanePathHandler() override;

    Q7File* openForReading(const char* path) override;
    Q7File* openForWriting(const char* path) override;
    char* resolvePath(const char* path) override;

    // Main thread: the host's factory makes handlers of this class over the
    // map; unregisterFactory puts the host's default back.
    static void registerFactory(kiv::refptr<StateMap> map);
    static void unregisterFactory();

    // The path with the placeholder replaced when it starts with prefix
    // (case-sensitive); the path unchanged otherwise.
    QByteArray rewrite(const QByteArray& path, const char* prefix, const char* placeholder,
                       const char* location) const;

private:
    QByteArray folder(const char* location) const;

    kiv::refptr<StateMap> m_map;
    FileOpen m_open;
};
