#include "ControlBase/MenuDescriptor.h"

namespace NX {

namespace {

RCPtr<LMenuItem> FindOrAdd(std::vector<RCPtr<LMenuItem>>& items, const std::string& key, const std::string& text)
{
    for (const RCPtr<LMenuItem>& item : items)
        if (item->mKey == key.c_str())
            return item;
    RCPtr<LMenuItem> item(new LMenuItem(String(key.c_str()), String(text.c_str())));
    items.push_back(item);
    return item;
}

} // namespace

RCPtr<LMenuDescriptor> LMenuDescriptor::FromPairs(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    RCPtr<LMenuDescriptor> menu(new LMenuDescriptor());
    for (const auto& [key, text] : pairs) {
        if (key.empty())
            continue;
        std::vector<RCPtr<LMenuItem>>* level = &menu->mItems;
        size_t start = 0;
        for (;;) {
            const size_t dot = key.find('.', start);
            if (dot == std::string::npos) {
                const RCPtr<LMenuItem> leaf = FindOrAdd(*level, key.substr(start), text);
                leaf->mText = String(text.c_str());
                break;
            }
            // A submenu named by the part before the dot; its text is its name
            // until an entry of its own gives one.
            const std::string name = key.substr(start, dot - start);
            level = &FindOrAdd(*level, name, name)->mSubItems;
            start = dot + 1;
        }
    }
    return menu;
}

} // namespace NX
