#pragma once
// The records a control is built from. The skin reader fills them once; after
// loading they are shared and never changed, except the layout descriptor,
// which each control copies and then changes at run time.

#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/StringT.h"

#include <map>
#include <string>
#include <vector>

namespace NX {

// The layout settings the child orders and sibling references depend on.
class LLayoutDescriptor : public virtual LRefCountedObject {
public:
    enum Axis { kX = 0, kY = 1 };
    // A position or size rule may be measured from a sibling named here.
    enum Rule { kXPosition = 0, kYPosition = 1, kWidth = 2, kHeight = 3, kRuleCount = 4 };

    LLayoutDescriptor() = default;
    LLayoutDescriptor(const LLayoutDescriptor& other) = default;
    RCPtr<LRefCountedObject> CreateCopy() const override { return RCPtr<LRefCountedObject>(new LLayoutDescriptor(*this)); }

    // Replaces every sibling reference to oldName by newName.
    void RenameSiblingReferences(const String& oldName, const String& newName)
    {
        for (auto& name : mSiblingRef)
            if (!name.IsEmpty() && name == oldName)
                name = newName;
    }

    int32_t mZOrder = 0;
    int32_t mTabStop = -1;
    bool mClipToParent = true;
    bool mIsDocked[2] = {false, false};
    bool mIsVisible = true;
    bool mIsEnabled = true;
    String mSiblingRef[kRuleCount];
};

class LControlDescriptor : public virtual LRefCountedObject {
public:
    LControlDescriptor(const String& className, const String& name) : mClassName(className), mName(name) {}

    // The create parameter for key, or false when there is none.
    bool GetCreateParam(const char* key, String& value) const
    {
        const auto it = mCreateParams.find(key);
        if (it == mCreateParams.end())
            return false;
        value = String(it->second.c_str());
        return true;
    }
    bool HasCreateParams() const { return !mCreateParams.empty(); }

    String mClassName;
    String mName;
    RCPtr<LLayoutDescriptor> mLayout = RCPtr<LLayoutDescriptor>(new LLayoutDescriptor);
    std::map<std::string, std::string> mCreateParams;
    std::vector<RCPtr<LControlDescriptor>> mSubControls;
};

} // namespace NX
