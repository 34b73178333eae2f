#pragma once
// The application's one control factory: creators by dotted class name
// ("Framework.Button", "TestApp.…"). A descriptor of an unregistered class
// gets the "Framework.Panel" creator. Message thread only.

#include "ControlBase/ControlDescriptor.h"

#include <map>
#include <string>

namespace NX {

class LControl;

class LControlFactory {
public:
    using Creator = RCPtr<LControl> (*)(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor);

    static LControlFactory& Get();

    // 0, or 0x80000003 for a missing name or creator. A second registration
    // of a name replaces the first.
    NXRESULT RegisterCreator(const char* className, Creator creator);
    void UnregisterCreator(const char* className);

    // A null pointer when the descriptor is missing or no creator fits.
    RCPtr<LControl> CreateControl(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor) const;

private:
    std::map<std::string, Creator> mCreators;
};

} // namespace NX
