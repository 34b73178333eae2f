#include "System/HotKeys.h"

#include <cstring>

namespace NX {

namespace {
const char* IdOf(const char* name)
{
    return (name && *name) ? LNotification::GetNotificationID(name) : nullptr;
}
} // namespace

const char* FindHotKeyName(const HotKeyTable& table, const KeyCode& key)
{
    for (const auto& entry : table) {
        const Array<KeyCode>& keys = entry.second;
        for (uint32_t i = keys.GetCount(); i > 0; --i)
            if (*keys.GetAt(i - 1) == key)
                return entry.first;
    }
    return "";
}

NXRESULT RegisterHotKey(HotKeyTable& table, const KeyCode& key, const char* name)
{
    const char* id = IdOf(name);
    if (!id || *FindHotKeyName(table, key) != 0)
        return NX_E_INVALIDARG;
    table[id].Add(key);
    return NX_OK;
}

int RemoveHotKey(HotKeyTable& table, const KeyCode& key)
{
    for (auto& entry : table) {
        Array<KeyCode>& keys = entry.second;
        for (uint32_t i = keys.GetCount(); i > 0; --i) {
            if (*keys.GetAt(i - 1) == key) {
                keys.RemoveRange(i - 1, 1);
                return 0;
            }
        }
    }
    return 1;
}

NXRESULT UnregisterHotKeys(HotKeyTable& table, const char* name)
{
    const char* id = IdOf(name);
    if (!id)
        return NX_E_INVALIDARG;
    return table.erase(id) ? NX_OK : 1;
}

bool IsHotKeyRegistered(const HotKeyTable& table, const char* name)
{
    const char* id = IdOf(name);
    return id && table.count(id) != 0;
}

Array<KeyCode> GetHotKeys(const HotKeyTable& table, const char* name)
{
    const char* id = IdOf(name);
    const auto it = id ? table.find(id) : table.end();
    return it == table.end() ? Array<KeyCode>() : it->second;
}

NXRESULT LoadHotKeysFromStringTable(HotKeyTable& table, const StringTableEntries* stringTable, const String& prefix)
{
    if (!stringTable)
        return NX_E_INVALIDARG;
    String search(prefix);
    search.Append('.');
    for (uint32_t i = 0; i < stringTable->GetCount(); ++i) {
        const StringTableEntry& entry = *stringTable->GetAt(i);
        if (entry.key.Find(search) != 0)
            continue;
        const int lastPoint = entry.key.ReverseFind('.');
        const String name = entry.key.Mid(lastPoint + 1);
        if (RegisterHotKey(table, TextToKeyCode(entry.text), name.GetCStr()) != NX_OK)
            NX_JASSERTFALSE;
    }
    return NX_OK;
}

int LGlobalHotKeyManager::HandleKey(const KeyCode& key)
{
    const char* name = FindHotKeyName(mTable, key);
    if (*name == 0)
        return 1;
    RCPtr<LHotKeyParam> parameter(new LHotKeyParam());
    parameter->key = key;
    parameter->value = 1;
    RCPtr<LNotification> notification = LNotification::Create(name, RCPtr<LRefCountedObject>(parameter));
    if (!notification) {
        NX_JASSERTFALSE;
        return 0;
    }
    if (!mTarget) {
        NX_JASSERTFALSE;
        return 0;
    }
    mTarget->ProcessNotification(RCPtr<LNotificationDistributor>(), ConstRCPtr<LNotification>(notification));
    return 0;
}

} // namespace NX
