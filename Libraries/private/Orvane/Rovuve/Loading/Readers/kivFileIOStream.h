// TagLib reads and writes tags through the file layer with this stream, so
// files that are locked, cached or shared by the layer work like local ones.
// The owner opens the file and holds its lock around the TagLib work.
// Threads: the thread running the TagLib operation.
#pragma once

#include "Files/kivFile.h"

#include <taglib/tdebuglistener.h>
#include <taglib/tiostream.h>

class kivFileIOStream final : public TagLib::IOStream
{
public:
    explicit kivFileIOStream(kiv::refptr<kivFile> file);
    ~kivFileIOStream() override;

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start = 0, unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override;
    bool isOpen() const override;
    void seek(long offset, Position p = Beginning) override;
    void clear() override {}
    long tell() const override;
    long length() override;
    void truncate(long length) override;

private:
    kiv::refptr<kivFile> m_file;
};

// Forwards TagLib's diagnostics to "kiv.metadata.reader.taglib".
class TagLibDebugListener final : public TagLib::DebugListener
{
public:
    void printMessage(const TagLib::String& msg) override;
};
