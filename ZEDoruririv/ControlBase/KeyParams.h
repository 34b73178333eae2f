#pragma once
// Key payloads. They are not pooled: keys are rare next to pointer events,
// and the root window may queue them from other threads.

#include "ControlBase/Control.h"
#include "System/KeyCode.h"

namespace NX {

class LKeyParam : public virtual LRefCountedObject {
public:
    LKeyParam(const KeyCode& key, bool flag) : mKey(key), mFlag(flag) {}
    String ToString() const override { return KeyCodeToText(mKey); }

    KeyCode mKey;
    // True for keys from the OS window and hot-key commands, false for the
    // Tab keys that focus navigation makes up.
    bool mFlag;
    // Controls that passed the key on, each appended before handing it over.
    ControlArray mVisitedControls;
};

class LSiblingKeyParam : public virtual LRefCountedObject {
public:
    LSiblingKeyParam(const KeyCode& key, const RCPtr<LControl>& source) : mKey(key), mSource(source) {}

    KeyCode mKey;
    RCPtr<LControl> mSource;
    // -1 until a receiver turns the key into a command of its own and sets 0.
    int32_t mResult = -1;
};

} // namespace NX
