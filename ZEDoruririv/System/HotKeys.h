#pragma once
// Hot keys: key presses bound to notifications by the string tables ("GHK."
// global, "LHK." local entries whose key ends in the notification name and
// whose text is a key text). Message thread only; no lock.

#include "Notification/NotificationDistributor.h"
#include "System/KeyCode.h"
#include "Utilities/Storage/NXArray.h"
#include "Utilities/Storage/Wrapper.h"

#include <map>

namespace NX {

// Ids are canonical name pointers, so the map compares pointers.
using HotKeyTable = std::map<const char*, Array<KeyCode>>;

// One string-table entry as the string tables hand them out, in key order.
struct StringTableEntry {
    String key;
    String text;
};
using StringTableEntries = Array<StringTableEntry>;

// The parameter of a hot-key notification: the key and its value (1).
struct HotKeyPress {
    KeyCode key;
    int value = 1;
};
using LHotKeyParam = LWrapper<HotKeyPress>;

NXRESULT RegisterHotKey(HotKeyTable& table, const KeyCode& key, const char* name);
const char* FindHotKeyName(const HotKeyTable& table, const KeyCode& key);
int RemoveHotKey(HotKeyTable& table, const KeyCode& key);
NXRESULT UnregisterHotKeys(HotKeyTable& table, const char* name);
bool IsHotKeyRegistered(const HotKeyTable& table, const char* name);
Array<KeyCode> GetHotKeys(const HotKeyTable& table, const char* name);
NXRESULT LoadHotKeysFromStringTable(HotKeyTable& table, const StringTableEntries* stringTable, const String& prefix);

class LGlobalHotKeyManager : public virtual LRefCountedObject {
public:
    explicit LGlobalHotKeyManager(const RCPtr<LNotificationReceiver>& target) : mTarget(target) {}
    // 0 when the key was consumed, 1 when it is no hot key.
    int HandleKey(const KeyCode& key);
    HotKeyTable& GetTable() { return mTable; }
    const HotKeyTable& GetTable() const { return mTable; }
    // The client the table's notifications go to.
    const RCPtr<LNotificationReceiver>& GetTarget() const { return mTarget; }

private:
    HotKeyTable mTable;
    RCPtr<LNotificationReceiver> mTarget;
};

} // namespace NX
