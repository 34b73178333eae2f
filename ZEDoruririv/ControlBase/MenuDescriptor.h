#pragma once
// The description of a menu: items in order, each either a command (the
// notification name its hot key also sends) or a submenu. Menus are built
// from (item key, text) pairs of a string table; a dotted key nests: the
// item "View.Zoom" is "Zoom" in the submenu "View". Shared and not changed
// once built.

#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/StringT.h"

#include <string>
#include <utility>
#include <vector>

namespace NX {

class LMenuItem : public virtual LRefCountedObject {
public:
    LMenuItem(const String& key, const String& text) : mKey(key), mText(text) {}
    bool HasSubItems() const { return !mSubItems.empty(); }
    // The command notification of a leaf: its key.
    const String& GetCommand() const { return mKey; }

    String mKey;
    String mText;
    std::vector<RCPtr<LMenuItem>> mSubItems;
};

class LMenuDescriptor : public virtual LRefCountedObject {
public:
    static RCPtr<LMenuDescriptor> FromPairs(const std::vector<std::pair<std::string, std::string>>& pairs);
    uint32_t GetItemCount() const { return static_cast<uint32_t>(mItems.size()); }
    RCPtr<LMenuItem> GetItem(uint32_t index) const
    {
        return index < mItems.size() ? mItems[index] : RCPtr<LMenuItem>();
    }

    std::vector<RCPtr<LMenuItem>> mItems;
};

} // namespace NX
