// The file a recording is written to, behind a seam so that tests can hand
// the recorder a drive that stalls or fills up.
//
// Threads: one owner at a time (the main thread while a recording is
// prepared or closed, the recorder's writer thread while it records).
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class RecorderFile
{
public:
    virtual ~RecorderFile() = default;
    // Appends the bytes; false when not all of them could be written.
    virtual bool append(const void* data, std::size_t bytes) = 0;
    // Overwrites bytes that already exist (the header's sizes).
    virtual bool writeAt(uint64_t offset, const void* data, std::size_t bytes) = 0;
    // Cuts the file to a size (a half-written tail after a failed append).
    virtual bool truncate(uint64_t size) = 0;
    virtual bool close() = 0;
    // The errno of the last failure; 0 when none.
    virtual int lastError() const = 0;
};

using RecorderFileOpener = std::function<std::unique_ptr<RecorderFile>(const QString& path)>;

// A file of the local file system, opened for writing and truncated; null
// when it cannot be opened (errno tells why).
std::unique_ptr<RecorderFile> openLocalRecorderFile(const QString& path);
