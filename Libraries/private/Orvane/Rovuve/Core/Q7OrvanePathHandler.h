// The plug-in host's path handler for this application: patches and
// instruments store "$ImportedAudio", "$SampleMetaData" and
// "$RenderedDrumLoops" instead of absolute folders, so that sets stay valid
// when the content moves between units and drives; the handler puts the
// folders of the matching locations in their place before a file is opened
// or a path handed back.
//
// Threads: any thread the host opens files from; it reads the locations
// through the state map.
// Ownership: made by the host's handler factory, owned by the host.
#pragma once

#include "kivUtils/Refcounted.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <functional>
#include <memory>

class StateMap;

// The host's file object.
struct Q7File
{
    std::FILE* handle = nullptr;
    ~Q7File()
    {
        if (handle)
            std::fclose(handle);
    }
};

// The host's abstract path handler; its default opens every path as given
// for reading, nothing for writing and resolves nothing.
class Q7PathHandler
{
public:
    enum Mode { Read = 0, Write = 1 };
    // The host's file-open function.
    using FileOpen = std::function<Q7File*(const char* path, int mode)>;

    virtual ~Q7PathHandler() = default;
    virtual int hostOperation() { return 0; }
    virtual Q7File* openForReading(const char* path) = 0;
    virtual Q7File* openForWriting(const char* path) = 0;
    // A newly allocated zero-terminated text the caller frees with
    // delete[], or null.
    virtual char* resolvePath(const char* path) = 0;

    static Q7File* openFile(const char* path, int mode);
};

class Q7OrvanePathHandler final : public Q7PathHandler
{
public:
    Q7OrvanePathHandler(kiv::refptr<StateMap> map, FileOpen open = &Q7PathHandler::openFile);
    ~Q7OrvanePathHandler() override;

    Q7File* openForReading(const char* path) override;
    Q7File* openForWriting(const char* path) override;
    char* resolvePath(const char* path) override;

    // The path with the placeholder replaced when it starts with prefix
    // (case-sensitive); the path unchanged otherwise.
    QByteArray rewrite(const QByteArray& path, const char* prefix, const char* placeholder,
                       const char* location) const;

private:
    QByteArray folder(const char* location) const;

    kiv::refptr<StateMap> m_map;
    FileOpen m_open;
};
