// A kivFile over bytes in memory, so the fuzz targets hand file contents to
// the readers without touching the disk.
#pragma once

#include "Files/kivFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

class MemoryFile final : public kivFile
{
public:
    MemoryFile(std::string name, std::vector<unsigned char> bytes)
        : kivFile(std::make_shared<kivFileLockMaster>())
        , m_name(std::move(name))
        , m_bytes(std::make_shared<std::vector<unsigned char>>(std::move(bytes)))
    {
    }
    const char* fileName() const override { return m_name.c_str(); }
    bool open(int mode) override
    {
        m_open = (mode & kWrite) == 0;
        m_pos = 0;
        return m_open;
    }
    void close() override { m_open = false; }
    kiv::refptr<kivFile> duplicate() const override
    {
        auto copy = kiv::makeRef<MemoryFile>(m_name, std::vector<unsigned char>());
        copy->m_bytes = m_bytes;
        return copy;
    }
    int64_t read(void* dest, int64_t maxBytes) override
    {
        if (!m_open || maxBytes <= 0 || m_pos >= size())
            return 0;
        const int64_t n = std::min<int64_t>(maxBytes, size() - m_pos);
        std::memcpy(dest, m_bytes->data() + m_pos, static_cast<std::size_t>(n));
        m_pos += n;
        return n;
    }
    int64_t write(const void*, int64_t) override { return 0; }
    bool seek(int64_t position) override
    {
        if (!m_open || position < 0)
            return false;
        m_pos = position;
        return true;
    }
    int64_t pos() const override { return m_pos; }
    int64_t size() const override { return static_cast<int64_t>(m_bytes->size()); }
    bool isReadable() const override { return m_open; }
    bool isWritable() const override { return false; }
    bool resize(int64_t) override { return false; }

private:
    std::string m_name;
    std::shared_ptr<std::vector<unsigned char>> m_bytes;
    bool m_open = false;
    int64_t m_pos = 0;
};
