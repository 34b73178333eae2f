// How the plug-in host reaches files: every sample, metadata and rendered
// loop path a patch or instrument names goes through a path handler, which
// the host makes with its global factory. The application puts its own
// factory in place so that paths can be stored with placeholders instead of
// absolute folders; without one the host uses DefaultQ7PathHandler, which
// takes every path as it is.
//
// Threads: the factory is set on the main thread and used from any thread
// the host opens files from (never the audio thread); a handler is used by
// the thread that made it.
// Ownership: the caller of make owns the handler; files and resolved paths
// belong to whoever asked for them.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>

// The host's file object: an open file of the C library, closed with it.
struct Q7File
{
    std::FILE* handle = nullptr;
    Q7File() = default;
    explicit Q7File(std::FILE* f) : handle(f) {}
    Q7File(const Q7File&) = delete;
    Q7File& operator=(const Q7File&) = delete;
    ~Q7File()
    {
        if (handle)
            std::fclose(handle);
    }
};

class Q7PathHandler
{
public:
    enum Mode { Read = 0, Write = 1 };
    // The host's file-open function; tests put their own in its place.
    using FileOpen = std::function<Q7File*(const char* path, int mode)>;
    using Factory = std::function<std::unique_ptr<Q7PathHandler>()>;

    virtual ~Q7PathHandler() = default;
    virtual int hostOperation() { return 0; }
    // A file the caller owns, or null.
    virtual Q7File* openForReading(const char* path) = 0;
    virtual Q7File* openForWriting(const char* path) = 0;
    // A newly allocated zero-terminated text the caller frees with
    // delete[], or null.
    virtual char* resolvePath(const char* path) = 0;

    // The host's file-open function: the path as given, binary, mode 0 for
    // reading and 1 for writing; null when it cannot be opened.
    static Q7File* openFile(const char* path, int mode);

    // The host's global factory; an empty one brings the default back.
    static void setFactory(Factory factory);
    // A handler from the factory in place (the default one without).
    static std::unique_ptr<Q7PathHandler> make();
};

class DefaultQ7PathHandler final : public Q7PathHandler
{
public:
    Q7File* openForReading(const char* path) override { return path ? openFile(path, Read) : nullptr; }
    Q7File* openForWriting(const char*) override { return nullptr; }
    char* resolvePath(const char*) override { return nullptr; }
};
