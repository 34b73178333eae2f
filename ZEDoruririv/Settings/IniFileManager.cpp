#include "Settings/IniFileManager.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unistd.h>

namespace NX {

struct CIniFileManagerProxy::MemberData {
    struct IniFileInfo {
        String path;
        String prefix;
        XNodeRef root;
        bool changed = false;
    };

    IniFileInfo* Find(IniFileHandle handle)
    {
        for (uint32_t i = files.GetCount(); i > 0; --i)
            if (*files.GetAt(i - 1) == handle)
                return *files.GetAt(i - 1);
        return nullptr;
    }

    // The node of a key (created on the way with kFindCreate), or null; info
    // is null when the handle is not open.
    XNode* Lookup(IniFileHandle handle, const String& key, int mode, IniFileInfo*& info)
    {
        info = Find(handle);
        return info ? info->root->Find(PathOf(*info, key), mode) : nullptr;
    }

    // Creates the key's path, gives its node a value and marks the file changed.
    template <class Apply>
    int Store(IniFileHandle handle, const String& key, Apply apply)
    {
        IniFileInfo* info = nullptr;
        XNode* node = Lookup(handle, key, XNode::kFindCreate, info);
        if (!info)
            return kIniNotOpen;
        if (!node)
            return kIniFailed;
        apply(*node);
        info->changed = true;
        return kIniOk;
    }

    std::string PathOf(const IniFileInfo& info, const String& key) const
    {
        return info.prefix.Narrow() + key.Narrow();
    }

    Array<IniFileInfo*> files;
};

namespace {

using IniFileInfo = CIniFileManagerProxy::MemberData::IniFileInfo;

// Writes the document next to its path and renames it into place, so the old
// file stays whole until the new one is complete on disk.
int SaveAtomically(const XNode* root, const std::string& path)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return errno != 0 ? errno : EIO;
    FILE* file = ::fdopen(fd, "w");
    if (!file) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return EIO;
    }
    XNode::OutputFile output(file);
    int result = XNode::Write(root, output, XNode::kWriteHeader);
    if (result == 0 && std::fflush(file) != 0)
        result = errno != 0 ? errno : EIO;
    if (result == 0 && ::fsync(::fileno(file)) != 0)
        result = errno != 0 ? errno : EIO;
    if (std::fclose(file) != 0 && result == 0)
        result = errno != 0 ? errno : EIO;
    if (result == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
        result = errno != 0 ? errno : EIO;
    if (result != 0)
        ::unlink(temporary.c_str());
    return result;
}

} // namespace

CIniFileManagerProxy::CIniFileManagerProxy() : mData(new MemberData()) {}

CIniFileManagerProxy::~CIniFileManagerProxy()
{
    // Forgets the open files without saving.
    for (uint32_t i = 0; i < mData->files.GetCount(); ++i)
        delete *mData->files.GetAt(i);
}

int CIniFileManagerProxy::Initialize(const String&) { return kIniOk; }

int CIniFileManagerProxy::CloseAll()
{
    for (uint32_t i = mData->files.GetCount(); i > 0; --i)
        Save(*mData->files.GetAt(i - 1));
    for (uint32_t i = 0; i < mData->files.GetCount(); ++i)
        delete *mData->files.GetAt(i);
    mData->files.RemoveAll();
    return kIniOk;
}

int CIniFileManagerProxy::Open(const String& path, const String& section, const String& application, IniFileHandle& handle)
{
    handle = nullptr;
    for (uint32_t i = mData->files.GetCount(); i > 0; --i) {
        IniFileInfo* info = *mData->files.GetAt(i - 1);
        if (info->path == path) {
            handle = info;
            return kIniAlreadyOpen;
        }
    }
    auto info = std::make_unique<IniFileInfo>();
    info->path = path;
    String prefix(section);
    prefix.Replace(".", '_');
    prefix.Append('.');
    info->prefix = prefix;

    const std::string file = path.Narrow();
    if (::access(file.c_str(), F_OK) == 0) {
        XNodeRef loaded(XNode::LoadFile(file.c_str(), nullptr));
        // A damaged file is refused rather than silently replaced, so the
        // next Save cannot overwrite what is left of the operator's settings.
        if (!loaded || loaded->GetType() != XNode::kDict)
            return kIniFailed;
        info->root = loaded;
    } else {
        // Built node by node, so no application name can change the document.
        XNodeRef root(new XNode());
        root->SetType(XNode::kDict);
        XNodeRef name(XNode::NewString(application.Narrow()));
        name->SetKey("Application");
        root->AddChild(name.Get());
        root->ClearDirty();
        info->root = root;
    }
    handle = info.get();
    mData->files.Add(info.release());
    return kIniOk;
}

int CIniFileManagerProxy::Save(IniFileHandle handle)
{
    IniFileInfo* info = mData->Find(handle);
    if (!info)
        return kIniNotOpen;
    if (!info->changed)
        return kIniOk;
    try {
        if (SaveAtomically(info->root.Get(), info->path.Narrow()) != 0)
            return kIniFailed;
    } catch (...) {
        return kIniFailed;
    }
    info->changed = false;
    return kIniOk;
}

int CIniFileManagerProxy::HasKey(IniFileHandle handle, const String& key)
{
    IniFileInfo* info = mData->Find(handle);
    if (!info)
        return 0;
    return info->root->Find(mData->PathOf(*info, key), 0) ? 1 : 0;
}

int CIniFileManagerProxy::Close(IniFileHandle handle, bool save)
{
    IniFileInfo* info = mData->Find(handle);
    if (!info)
        return kIniNotOpen;
    const int result = save ? Save(handle) : kIniOk;
    for (uint32_t i = 0; i < mData->files.GetCount(); ++i) {
        if (*mData->files.GetAt(i) == info) {
            mData->files.RemoveRange(i, 1);
            break;
        }
    }
    delete info;
    return result;
}

int CIniFileManagerProxy::GetInt(IniFileHandle handle, const String& key, int defaultValue, int& out)
{
    out = defaultValue;
    IniFileInfo* info = nullptr;
    const XNode* node = mData->Lookup(handle, key, 0, info);
    if (!info)
        return kIniNotOpen;
    if (!node)
        return kIniOk;
    switch (node->GetType()) {
    case XNode::kInt: out = node->GetInt(); break;
    case XNode::kReal: {
        const double value = std::trunc(static_cast<double>(node->GetReal()));
        if (std::isnan(value))
            out = 0;
        else if (value >= std::numeric_limits<int>::max())
            out = std::numeric_limits<int>::max();
        else if (value <= std::numeric_limits<int>::min())
            out = std::numeric_limits<int>::min();
        else
            out = static_cast<int>(value);
        break;
    }
    case XNode::kBool: out = node->GetBool() ? 1 : 0; break;
    default: out = 0;
    }
    return kIniOk;
}

int CIniFileManagerProxy::SetInt(IniFileHandle handle, const String& key, int value)
{
    return mData->Store(handle, key, [value](XNode& node) { node.SetInt(value); });
}

int CIniFileManagerProxy::GetString(IniFileHandle handle, const String& key, String defaultValue, String& out)
{
    out = defaultValue;
    IniFileInfo* info = nullptr;
    const XNode* node = mData->Lookup(handle, key, 0, info);
    if (!info)
        return kIniNotOpen;
    if (node)
        out = String(node->GetText().c_str());
    return kIniOk;
}

int CIniFileManagerProxy::SetString(IniFileHandle handle, const String& key, String value)
{
    return mData->Store(handle, key, [&value](XNode& node) { node.SetString(value.Narrow()); });
}

int CIniFileManagerProxy::GetChildCount(IniFileHandle handle, const String& key, int& count)
{
    count = 0;
    IniFileInfo* info = nullptr;
    const XNode* node = mData->Lookup(handle, key, 0, info);
    if (!info)
        return kIniNotOpen;
    if (!node)
        return kIniFailed;
    count = static_cast<int>(node->GetCount());
    return kIniOk;
}

int CIniFileManagerProxy::GetChildKey(IniFileHandle handle, const String& key, int index, String& out)
{
    out = String();
    IniFileInfo* info = nullptr;
    const XNode* node = mData->Lookup(handle, key, 0, info);
    if (!info)
        return kIniNotOpen;
    if (!node || (node->GetType() != XNode::kDict && node->GetType() != XNode::kArray) || index < 0)
        return kIniFailed;
    const XNode* child = node->GetChild(static_cast<uint32_t>(index));
    if (!child)
        return kIniFailed;
    out = String(child->GetKey().c_str());
    return kIniOk;
}

int CIniFileManagerProxy::GetArraySize(IniFileHandle handle, const String& key, int& count)
{
    count = 0;
    IniFileInfo* info = nullptr;
    const XNode* node = mData->Lookup(handle, key, 0, info);
    if (!info)
        return kIniNotOpen;
    if (!node || node->GetType() != XNode::kArray)
        return kIniFailed;
    count = static_cast<int>(node->GetCount());
    return kIniOk;
}

int CIniFileManagerProxy::SetArraySize(IniFileHandle handle, const String& key, int count)
{
    IniFileInfo* info = nullptr;
    XNode* node = mData->Lookup(handle, key, XNode::kFindCreate, info);
    if (!info)
        return kIniNotOpen;
    if (!node || count < 0)
        return kIniFailed;
    node->SetType(XNode::kArray);
    node->ResizeArray(static_cast<uint32_t>(count));
    for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
        if (!node->GetChild(i)) {
            XNodeRef empty(XNode::NewString(std::string()));
            node->SetElement(i, empty.Get());
        }
    }
    info->changed = true;
    return kIniOk;
}

int CIniFileManagerProxy::GetArrayString(IniFileHandle handle, const String& key, int index, String& out)
{
    out = String();
    IniFileInfo* info = nullptr;
    const XNode* node = mData->Lookup(handle, key, 0, info);
    if (!info)
        return kIniNotOpen;
    if (!node || node->GetType() != XNode::kArray || index < 0)
        return kIniFailed;
    const XNode* element = node->GetChild(static_cast<uint32_t>(index));
    if (!element)
        return kIniFailed;
    out = String(element->GetText().c_str());
    return kIniOk;
}

int CIniFileManagerProxy::SetArrayString(IniFileHandle handle, const String& key, int index, String value)
{
    IniFileInfo* info = nullptr;
    XNode* node = mData->Lookup(handle, key, XNode::kFindCreate, info);
    if (!info)
        return kIniNotOpen;
    if (!node || index < 0)
        return kIniFailed;
    node->SetType(XNode::kArray);
    if (static_cast<uint32_t>(index) >= node->GetCount() && SetArraySize(handle, key, index + 1) != kIniOk)
        return kIniFailed;
    XNode* element = node->GetChild(static_cast<uint32_t>(index));
    if (!element)
        return kIniFailed;
    element->SetString(value.Narrow());
    info->changed = true;
    return kIniOk;
}

int CIniFileManagerProxy::RemoveArrayElement(IniFileHandle handle, const String& key, int index)
{
    IniFileInfo* info = nullptr;
    XNode* node = mData->Lookup(handle, key, 0, info);
    if (!info)
        return kIniNotOpen;
    if (!node || node->GetType() != XNode::kArray || index < 0 || static_cast<uint32_t>(index) >= node->GetCount())
        return kIniFailed;
    node->RemoveChild(node->GetChild(static_cast<uint32_t>(index)));
    return kIniOk;
}

} // namespace NX
