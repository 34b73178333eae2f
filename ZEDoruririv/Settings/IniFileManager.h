#pragma once
// Named settings files ("AppSettings.ini", "UserSettings.ini", ...): despite
// the name, property-list XML documents. Values are addressed by dotted key
// paths below a section dictionary. A file is read once at Open and written
// only by Save, atomically (a temporary file renamed over the old one), so a
// crash never leaves a half-written settings file.
//
// Results: 0 success, 1 already open, -1 failure, -3 handle not open.
// No lock: one manager is used by one thread at a time.

#include "ObjectBase/RefCountedObject.h"
#include "Settings/PropertyList.h"
#include "Utilities/Storage/NXArray.h"
#include "Utilities/Storage/StringT.h"

#include <memory>

namespace NX {

using IniFileHandle = const void*;

inline constexpr int kIniOk = 0;
inline constexpr int kIniAlreadyOpen = 1;
inline constexpr int kIniFailed = -1;
inline constexpr int kIniNotOpen = -3;

class IIniFileManager {
public:
    virtual ~IIniFileManager() = default;
    virtual int Initialize(const String& unused) = 0;
    virtual int CloseAll() = 0;
    virtual int Open(const String& path, const String& section, const String& application, IniFileHandle& handle) = 0;
    virtual int Save(IniFileHandle handle) = 0;
    virtual int HasKey(IniFileHandle handle, const String& key) = 0;
    virtual int Close(IniFileHandle handle, bool save) = 0;
    virtual int GetInt(IniFileHandle handle, const String& key, int defaultValue, int& out) = 0;
    virtual int SetInt(IniFileHandle handle, const String& key, int value) = 0;
    virtual int GetString(IniFileHandle handle, const String& key, String defaultValue, String& out) = 0;
    virtual int SetString(IniFileHandle handle, const String& key, String value) = 0;
    virtual int GetChildCount(IniFileHandle handle, const String& key, int& count) = 0;
    virtual int GetChildKey(IniFileHandle handle, const String& key, int index, String& out) = 0;
    virtual int GetArraySize(IniFileHandle handle, const String& key, int& count) = 0;
    virtual int SetArraySize(IniFileHandle handle, const String& key, int count) = 0;
    virtual int GetArrayString(IniFileHandle handle, const String& key, int index, String& out) = 0;
    virtual int SetArrayString(IniFileHandle handle, const String& key, int index, String value) = 0;
    virtual int RemoveArrayElement(IniFileHandle handle, const String& key, int index) = 0;
};

class CIniFileManagerProxy : public IIniFileManager {
public:
    CIniFileManagerProxy();
    ~CIniFileManagerProxy() override;

    int Initialize(const String& unused) override;
    int CloseAll() override;
    int Open(const String& path, const String& section, const String& application, IniFileHandle& handle) override;
    int Save(IniFileHandle handle) override;
    int HasKey(IniFileHandle handle, const String& key) override;
    int Close(IniFileHandle handle, bool save) override;
    int GetInt(IniFileHandle handle, const String& key, int defaultValue, int& out) override;
    int SetInt(IniFileHandle handle, const String& key, int value) override;
    int GetString(IniFileHandle handle, const String& key, String defaultValue, String& out) override;
    int SetString(IniFileHandle handle, const String& key, String value) override;
    int GetChildCount(IniFileHandle handle, const String& key, int& count) override;
    int GetChildKey(IniFileHandle handle, const String& key, int index, String& out) override;
    int GetArraySize(IniFileHandle handle, const String& key, int& count) override;
    int SetArraySize(IniFileHandle handle, const String& key, int count) override;
    int GetArrayString(IniFileHandle handle, const String& key, int index, String& out) override;
    int SetArrayString(IniFileHandle handle, const String& key, int index, String value) override;
    int RemoveArrayElement(IniFileHandle handle, const String& key, int index) override;

    struct MemberData;

private:
    std::unique_ptr<MemberData> mData;
};

class LIniFileManager : public IIniFileManager, public virtual LRefCountedObject {
public:
    LIniFileManager() : mProxy(new CIniFileManagerProxy()) {}
    ~LIniFileManager() override { delete mProxy; }

    int Initialize(const String& unused) override { return mProxy->Initialize(unused); }
    int CloseAll() override { return mProxy->CloseAll(); }
    int Open(const String& path, const String& section, const String& application, IniFileHandle& handle) override
    {
        return mProxy->Open(path, section, application, handle);
    }
    int Save(IniFileHandle handle) override { return mProxy->Save(handle); }
    int HasKey(IniFileHandle handle, const String& key) override { return mProxy->HasKey(handle, key); }
    int Close(IniFileHandle handle, bool save) override { return mProxy->Close(handle, save); }
    int GetInt(IniFileHandle handle, const String& key, int defaultValue, int& out) override
    {
        return mProxy->GetInt(handle, key, defaultValue, out);
    }
    int SetInt(IniFileHandle handle, const String& key, int value) override { return mProxy->SetInt(handle, key, value); }
    int GetString(IniFileHandle handle, const String& key, String defaultValue, String& out) override
    {
        return mProxy->GetString(handle, key, defaultValue, out);
    }
    int SetString(IniFileHandle handle, const String& key, String value) override
    {
        return mProxy->SetString(handle, key, value);
    }
    int GetChildCount(IniFileHandle handle, const String& key, int& count) override
    {
        return mProxy->GetChildCount(handle, key, count);
    }
    int GetChildKey(IniFileHandle handle, const String& key, int index, String& out) override
    {
        return mProxy->GetChildKey(handle, key, index, out);
    }
    int GetArraySize(IniFileHandle handle, const String& key, int& count) override
    {
        return mProxy->GetArraySize(handle, key, count);
    }
    int SetArraySize(IniFileHandle handle, const String& key, int count) override
    {
        return mProxy->SetArraySize(handle, key, count);
    }
    int GetArrayString(IniFileHandle handle, const String& key, int index, String& out) override
    {
        return mProxy->GetArrayString(handle, key, index, out);
    }
    int SetArrayString(IniFileHandle handle, const String& key, int index, String value) override
    {
        return mProxy->SetArrayString(handle, key, index, value);
    }
    int RemoveArrayElement(IniFileHandle handle, const String& key, int index) override
    {
        return mProxy->RemoveArrayElement(handle, key, index);
    }

private:
    CIniFileManagerProxy* mProxy;
};

} // namespace NX
