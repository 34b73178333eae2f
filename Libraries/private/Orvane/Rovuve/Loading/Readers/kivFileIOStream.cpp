#include "Rovuve/Loading/Readers/kivFileIOStream.h"

#include <QLoggingCategory>
#include <QString>

#include <vector>

namespace {
Q_LOGGING_CATEGORY(lcTagLib, "kiv.metadata.reader.taglib")
constexpr unsigned long kMoveBufferBytes = 8192;
} // namespace

kivFileIOStream::kivFileIOStream(kiv::refptr<kivFile> file) : m_file(std::move(file)) {}

kivFileIOStream::~kivFileIOStream() = default;

TagLib::FileName kivFileIOStream::name() const
{
    return m_file ? m_file->fileName() : "";
}

TagLib::ByteVector kivFileIOStream::readBlock(unsigned long length)
{
    if (!isOpen() || length == 0)
        return TagLib::ByteVector();
    // Never more than the file still holds: a corrupt size field must not
    // make a buffer of its own size.
    const long left = std::max<long>(0, static_cast<long>(m_file->size() - m_file->pos()));
    TagLib::ByteVector data(static_cast<unsigned int>(std::min<unsigned long>(length, static_cast<unsigned long>(left))), 0);
    if (data.isEmpty())
        return data;
    const int64_t n = m_file->read(data.data(), data.size());
    if (n < 0)
        return TagLib::ByteVector();
    data.resize(static_cast<unsigned int>(n));
    return data;
}

void kivFileIOStream::writeBlock(const TagLib::ByteVector& data)
{
    if (!isOpen() || readOnly())
        return;
    m_file->write(data.data(), data.size());
}

void kivFileIOStream::insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace)
{
    if (!isOpen() || readOnly())
        return;
    if (data.size() == replace && static_cast<long>(start) != length()) {
        seek(static_cast<long>(start));
        writeBlock(data);
        return;
    }
    if (data.size() < replace) {
        seek(static_cast<long>(start));
        writeBlock(data);
        removeBlock(start + data.size(), replace - data.size());
        return;
    }
    unsigned long bufferLength = kMoveBufferBytes;
    while (data.size() - replace >= bufferLength)
        bufferLength += kMoveBufferBytes;
    long readPosition = static_cast<long>(start + replace);
    long writePosition = static_cast<long>(start);
    TagLib::ByteVector toWrite(data);
    TagLib::ByteVector spare;
    for (;;) {
        spare.clear();
        if (readPosition != -1) {
            seek(readPosition);
            if (tell() == readPosition) {
                spare = readBlock(bufferLength);
                readPosition += static_cast<long>(spare.size());
            }
        }
        if (spare.size() < bufferLength) {
            clear();
            readPosition = -1;
        }
        seek(writePosition);
        writeBlock(toWrite);
        if (spare.isEmpty())
            break;
        writePosition += static_cast<long>(toWrite.size());
        toWrite = spare;
    }
}

void kivFileIOStream::removeBlock(unsigned long start, unsigned long length)
{
    if (!isOpen())
        return;
    long readPosition = static_cast<long>(start + length);
    const long fileSize = static_cast<long>(m_file->size());
    std::vector<char> buffer(kMoveBufferBytes);
    long writeAt = static_cast<long>(start);
    int64_t n = 0;
    do {
        seek(readPosition);
        n = m_file->read(buffer.data(), static_cast<int64_t>(buffer.size()));
        if (n < 0)
            n = 0;
        readPosition += static_cast<long>(n);
        seek(writeAt);
        m_file->write(buffer.data(), n);
        writeAt += static_cast<long>(n);
    } while (writeAt < fileSize - static_cast<long>(length) && n > 0);
    truncate(fileSize - static_cast<long>(length));
}

bool kivFileIOStream::readOnly() const
{
    return !m_file || !m_file->isWritable();
}

bool kivFileIOStream::isOpen() const
{
    return m_file && (m_file->isReadable() || m_file->isWritable());
}

void kivFileIOStream::seek(long offset, Position p)
{
    if (!m_file)
        return;
    switch (p) {
    case Beginning:
        m_file->seek(offset);
        break;
    case Current:
        m_file->seek(m_file->pos() + offset);
        break;
    case End:
        m_file->seek(m_file->size() + offset);
        break;
    }
}

long kivFileIOStream::tell() const
{
    return m_file ? static_cast<long>(m_file->pos()) : 0;
}

long kivFileIOStream::length()
{
    return m_file ? static_cast<long>(m_file->size()) : 0;
}

void kivFileIOStream::truncate(long length)
{
    if (m_file)
        m_file->resize(length);
}

void TagLibDebugListener::printMessage(const TagLib::String& msg)
{
    if (lcTagLib().isDebugEnabled())
        qCDebug(lcTagLib).noquote() << QString::fromStdWString(msg.toWString());
}
