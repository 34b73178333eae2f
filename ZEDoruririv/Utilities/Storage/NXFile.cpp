#include "Utilities/Storage/NXFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NX {

namespace {
constexpr mode_t kCreatedFileMode = 0664;
constexpr mode_t kCreatedDirectoryMode = 0777;
constexpr uint32_t kCrcBlockBytes = 4096;
} // namespace

File::File(const File& other) : mHolder(other.mHolder), mName(other.mName), mPath(other.mPath), mFlags(other.mFlags) {}

File::File(const String& folder, const String& name, uint32_t flags) { Open(folder, name, flags); }

File::~File()
{
    try {
        Close();
    } catch (...) {
    }
}

NXRESULT File::Open(const String& folder, const String& name, uint32_t flags)
{
    if (mHolder)
        return 1;
    if (name.IsEmpty()) {
        if (folder.IsEmpty())
            NX_THROW(std::runtime_error, "invalid pathname");
        mPath = folder;
    } else {
        mName = name;
        mPath = String(folder, String("/"));
        mPath.Append(name);
    }
    mFlags = flags;
    int openFlags = (flags & kFileWrite) ? O_RDWR : O_RDONLY;
    if (flags & kFileCreate) {
        openFlags |= O_CREAT;
        if (flags & kFileExclusive)
            openFlags |= O_EXCL;
    }
    std::string mode = (flags & kFileWrite) ? "w" : "r";
    if (flags & kFileCreate)
        mode += "+";
    // "w" on a descriptor does not truncate: the stream only adopts it.
    const int fd = ::open(mPath.GetCStr(), openFlags | O_CLOEXEC, kCreatedFileMode);
    if (fd < 0)
        return NX_E_FAIL;
    FILE* stream = ::fdopen(fd, mode.c_str());
    if (!stream) {
        ::close(fd);
        return NX_E_FAIL;
    }
    mHolder = new LHolder<FILE*>(stream);
    return NX_OK;
}

NXRESULT File::Close()
{
    if (mHolder && mHolder->GetRefCount() == 1 && mHolder->GetValue()) {
        std::fclose(mHolder->GetValue());
        mHolder->SetValue(nullptr);
        if (mFlags & kFileDeleteOnClose)
            ::unlink(mPath.GetCStr());
    }
    mHolder = nullptr;
    return NX_OK;
}

void File::SeekTo(long offset, int line)
{
    if (offset == -1)
        return;
    FILE* stream = GetStream();
    if (offset < 0 || std::fseek(stream, offset, SEEK_SET) != 0 || std::ftell(stream) != offset)
        Exception<std::runtime_error>::ThrowAt("lseek", __FILE__, line);
}

uint32_t File::Read(void* buffer, uint32_t length, long offset)
{
    FILE* stream = GetStream();
    if (!stream)
        return 0; // a closed file reads nothing
    SeekTo(offset, __LINE__);
    const std::size_t n = std::fread(buffer, 1, length, stream);
    if (n < length && std::ferror(stream))
        NX_THROW(std::runtime_error, "read");
    return static_cast<uint32_t>(n);
}

uint32_t File::Write(const void* bytes, uint32_t length, long offset)
{
    if (!(mFlags & kFileWrite))
        NX_THROW(std::runtime_error, "file is read only");
    FILE* stream = GetStream();
    if (!stream)
        return 0;
    SeekTo(offset, __LINE__);
    const std::size_t n = std::fwrite(bytes, 1, length, stream);
    if (n < length)
        NX_THROW(std::runtime_error, "write");
    return static_cast<uint32_t>(n);
}

long File::Seek(long offset, int origin)
{
    FILE* stream = GetStream();
    if (!stream)
        return -1;
    std::fseek(stream, offset, origin);
    return std::ftell(stream);
}

uint32_t File::GetEOF() const
{
    FILE* stream = GetStream();
    if (!stream)
        return 0;
    std::fflush(stream);
    struct stat status;
    if (::fstat(::fileno(stream), &status) != 0)
        NX_THROW(std::runtime_error, "GetEOF");
    return static_cast<uint32_t>(status.st_size);
}

NXRESULT File::SetEOF(uint32_t length)
{
    if (!(mFlags & kFileWrite))
        NX_THROW(std::runtime_error, "file is read only");
    FILE* stream = GetStream();
    if (!stream)
        return NX_E_FAIL;
    std::fflush(stream);
    if (::ftruncate(::fileno(stream), static_cast<off_t>(length)) != 0)
        NX_THROW(std::runtime_error, "ftruncate");
    return NX_OK;
}

bool Exists(const String& path)
{
    struct stat status;
    return ::stat(path.GetCStr(), &status) == 0;
}

bool IsDirectory(const String& path)
{
    struct stat status;
    return ::stat(path.GetCStr(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsFile(const String& path)
{
    struct stat status;
    return ::stat(path.GetCStr(), &status) == 0 && S_ISREG(status.st_mode);
}

NXRESULT CreateDirectory(const String& path)
{
    if (IsDirectory(path))
        return 1;
    const std::string text = path.Narrow();
    ::mkdir(text.c_str(), kCreatedDirectoryMode);
    for (std::size_t i = 1; i < text.size(); ++i)
        if (text[i] == '/' || text[i] == '\\')
            ::mkdir(text.substr(0, i).c_str(), kCreatedDirectoryMode);
    ::mkdir(text.c_str(), kCreatedDirectoryMode);
    return Exists(path) ? NX_OK : NX_E_FAIL;
}

NXRESULT Delete(const String& path)
{
    if (!IsFile(path) || ::remove(path.GetCStr()) != 0)
        return NX_E_FAIL;
    return NX_OK;
}

NXRESULT DeleteTree(const String& path)
{
    if (IsDirectory(path))
        NX_THROW(std::domain_error, "Not Implemented");
    return Delete(path);
}

NXRESULT ListDirectory(const String&, StringArray&)
{
    NX_THROW(std::domain_error, "Not Implemented");
}

String GetFileName(const String& path)
{
    const std::string text = path.Narrow();
    const std::size_t at = text.find_last_of("/\\");
    if (at == std::string::npos || at + 1 == text.size())
        return path;
    return String(text.substr(at + 1).c_str());
}

String GetExtension(const String& path)
{
    const std::string text = path.Narrow();
    const std::size_t at = text.rfind('.');
    if (at == std::string::npos || at + 1 == text.size())
        return path;
    return String(text.substr(at + 1).c_str());
}

String RemoveExtension(const String& path)
{
    const std::string text = path.Narrow();
    const std::size_t at = text.rfind('.');
    if (at == std::string::npos || at == 0)
        return path;
    return String(text.substr(0, at).c_str());
}

String GetDirectory(const String& path)
{
    const std::string text = path.Narrow();
    const std::size_t at = text.rfind('/');
    if (at == std::string::npos)
        return path;
    return String(text.substr(0, at).c_str());
}

String FindFile(const String& name, const StringArray& folders)
{
    if (IsFile(name))
        return name;
    const String file = GetFileName(name);
    for (uint32_t i = 0; i < folders.GetCount(); ++i) {
        String candidate(*folders.GetAt(i), String("/"));
        candidate.Append(file);
        if (IsFile(candidate))
            return candidate;
    }
    return String();
}

String MakeValidFileName(const String& name)
{
    String copy(name);
    copy.Replace("\\/:*?\"<>|&;,^()", '_');
    return copy;
}

NXRESULT GetFileCRC(const String& path, uint32_t& crc)
{
    File file;
    if (file.Open(path, String(), kFileRead) != NX_OK) {
        NX_JASSERTFALSE;
        return NX_E_FAIL;
    }
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    uint32_t value = 0xFFFFFFFFu;
    unsigned char block[kCrcBlockBytes];
    for (;;) {
        const uint32_t n = file.Read(block, kCrcBlockBytes);
        for (uint32_t i = 0; i < n; ++i)
            value = table[(value ^ block[i]) & 0xFFu] ^ (value >> 8);
        if (n < kCrcBlockBytes)
            break;
    }
    file.Close();
    crc = value ^ 0xFFFFFFFFu;
    return NX_OK;
}

} // namespace NX
