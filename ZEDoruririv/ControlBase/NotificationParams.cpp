#include "ControlBase/NotificationParams.h"

namespace NX {

// Function-local pools are built on first use, so a parameter made during
// another translation unit's static initialisation still finds its pool; they
// are never destroyed, because parameters held by static objects may be
// released after the pools' destructors would have run.
#define NX_DEFINE_POOL(Class)                                                                      \
    Class::Pool& Class::GetPool()                                                                  \
    {                                                                                              \
        static Pool* pool = new Pool(false);                                                       \
        return *pool;                                                                              \
    }                                                                                              \
    void* Class::operator new(std::size_t size) { return GetPool().Allocate(size); }              \
    void Class::operator delete(void* object) { GetPool().Release(object); }

NX_DEFINE_POOL(LMouseButtonParam)
NX_DEFINE_POOL(LMouseWheelParam)
NX_DEFINE_POOL(LConditionsParam)
NX_DEFINE_POOL(LValueParam)
NX_DEFINE_POOL(LPointWithModifiersParam)
NX_DEFINE_POOL(LMenuActivationParam)

#undef NX_DEFINE_POOL

String LPointParam::ToString() const
{
    return String::Format("point(%d, %d)", mPoint.x, mPoint.y);
}

String LPointWithModifiersParam::ToString() const
{
    return String(LPointParam::ToString(), String::Format("  modifiers: 0x%08x", mModifiers));
}

String LMouseWheelParam::ToString() const
{
    return String(LPointWithModifiersParam::ToString(),
                  String::Format("  direction: %s", mDirection != 0 ? "up" : "down"));
}

String LConditionsParam::ToString() const
{
    return String::Format("(%g, %g)", mPoint.x, mPoint.y);
}

String LValueParam::ToString() const
{
    return String::Format("ValueParam = %lf", mValue);
}

} // namespace NX
