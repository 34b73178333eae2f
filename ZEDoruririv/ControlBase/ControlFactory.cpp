#include "ControlBase/ControlFactory.h"

#include "ControlBase/Control.h"
#include "Debug/DebugTracer.h"

namespace NX {

LControlFactory& LControlFactory::Get()
{
    static LControlFactory factory;
    return factory;
}

NXRESULT LControlFactory::RegisterCreator(const char* className, Creator creator)
{
    if (!className || !*className || !creator)
        return NX_E_INVALIDARG;
    mCreators[className] = creator;
    return NX_OK;
}

void LControlFactory::UnregisterCreator(const char* className)
{
    if (className)
        mCreators.erase(className);
}

RCPtr<LControl> LControlFactory::CreateControl(const RCPtr<LControl>& parent,
                                               const RCPtr<LControlDescriptor>& descriptor) const
{
    if (!descriptor)
        return RCPtr<LControl>();
    auto it = mCreators.find(descriptor->mClassName.GetCStr());
    if (it == mCreators.end()) {
        GetDebugTracer().WriteMessage(1, "%s not registered.\n", descriptor->mClassName.GetCStr());
        it = mCreators.find("Framework.Panel");
        if (it == mCreators.end())
            return RCPtr<LControl>();
    }
    return it->second(parent, descriptor);
}

} // namespace NX
