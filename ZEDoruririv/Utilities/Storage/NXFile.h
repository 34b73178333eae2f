#pragma once
// File object over a stdio stream shared by copies through an LHolder, and
// path helpers. Exceptions for programming errors (bad path, write without the
// write flag); result codes for expected failures. No lock.

#include "Utilities/Storage/StringArray.h"
#include "Utilities/Storage/Wrapper.h"

#include <cstdio>

namespace NX {

inline constexpr uint32_t kFileRead = 0x10000;
inline constexpr uint32_t kFileWrite = 0x20000;
inline constexpr uint32_t kFileExclusive = 0x40000;
inline constexpr uint32_t kFileCreate = 0x80000;
inline constexpr uint32_t kFileDeleteOnClose = 0x100000;

class File {
public:
    File() = default;
    File(const File& other);
    File(const String& folder, const String& name, uint32_t flags);
    virtual ~File();
    File& operator=(const File&) = delete;

    virtual NXRESULT Open(const String& folder, const String& name, uint32_t flags);
    virtual NXRESULT Close();
    virtual uint32_t Read(void* buffer, uint32_t length, long offset = -1);
    virtual uint32_t Write(const void* bytes, uint32_t length, long offset = -1);
    virtual long Seek(long offset, int origin);

    uint32_t GetEOF() const;
    NXRESULT SetEOF(uint32_t length);
    FILE* GetStream() const { return mHolder ? mHolder->GetValue() : nullptr; }
    const String& GetPath() const { return mPath; }

private:
    void SeekTo(long offset, int line);

    RCPtr<LHolder<FILE*>> mHolder;
    String mName;
    String mPath;
    uint32_t mFlags = kFileRead;
};

bool Exists(const String& path);
bool IsDirectory(const String& path);
bool IsFile(const String& path);
NXRESULT CreateDirectory(const String& path);
NXRESULT Delete(const String& path);
NXRESULT DeleteTree(const String& path);
NXRESULT ListDirectory(const String& path, StringArray& out);
String GetFileName(const String& path);
String GetExtension(const String& path);
String RemoveExtension(const String& path);
String GetDirectory(const String& path);
String FindFile(const String& name, const StringArray& folders);
String MakeValidFileName(const String& name);
NXRESULT GetFileCRC(const String& path, uint32_t& crc);

} // namespace NX
