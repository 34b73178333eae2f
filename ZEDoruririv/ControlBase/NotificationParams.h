#pragma once
// Payloads of the control notifications. The classes that a pointer or value
// change creates for every event come from a pool of their own, so the steady
// stream of input costs no heap call. The pools have no lock: these objects
// are created and finally released on the message thread.

#include "ControlBase/MenuDescriptor.h"
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/ReuseAllocator.h"
#include "Utilities/Storage/StringT.h"

#include <cstddef>
#include <cstdint>

namespace NX {

struct IntPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const IntPoint&, const IntPoint&) = default;
};

struct DoublePoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const DoublePoint&, const DoublePoint&) = default;
};

// Class-level allocation through the class's own pool. Derived classes
// inherit it and, being of another size, are served by the general heap.
#define NX_DECLARE_POOLED(Class, Step)                                                             \
public:                                                                                            \
    using Pool = ReuseAllocator<Class, Step>;                                                      \
    static Pool& GetPool();                                                                        \
    static void* operator new(std::size_t size);                                                   \
    static void operator delete(void* object);

class LPointParam : public virtual LRefCountedObject {
public:
    explicit LPointParam(IntPoint point) : mPoint(point) {}
    String ToString() const override;
    IntPoint mPoint;
};

class LPointWithModifiersParam : public LPointParam {
    NX_DECLARE_POOLED(LPointWithModifiersParam, 32)
public:
    LPointWithModifiersParam(IntPoint point, uint32_t modifiers, uint32_t pointerIndex)
        : LPointParam(point), mModifiers(modifiers), mPointerIndex(pointerIndex)
    {
    }
    String ToString() const override;
    uint32_t mModifiers;
    uint32_t mPointerIndex;
};

class LMouseButtonParam : public LPointWithModifiersParam {
    NX_DECLARE_POOLED(LMouseButtonParam, 32)
public:
    LMouseButtonParam(int32_t button, IntPoint point, uint32_t modifiers, bool doubleClick, uint32_t buttonsHeld,
                      uint32_t pointerIndex)
        : LPointWithModifiersParam(point, modifiers, pointerIndex), mButton(button), mDoubleClick(doubleClick),
          mButtonsHeld(buttonsHeld)
    {
    }
    int32_t mButton;
    bool mDoubleClick;
    uint32_t mButtonsHeld;
};

class LMouseWheelParam : public LPointWithModifiersParam {
    NX_DECLARE_POOLED(LMouseWheelParam, 4)
public:
    LMouseWheelParam(IntPoint point, uint32_t modifiers, int32_t direction)
        : LPointWithModifiersParam(point, modifiers, 0), mDirection(direction)
    {
    }
    String ToString() const override;
    int32_t mDirection;
};

class LConditionsParam : public virtual LRefCountedObject {
    NX_DECLARE_POOLED(LConditionsParam, 4)
public:
    LConditionsParam(uint32_t previous, uint32_t conditions, DoublePoint point)
        : mPreviousConditions(previous), mConditions(conditions), mPoint(point)
    {
    }
    String ToString() const override;
    // Refreshed in place by the owning control.
    uint32_t mPreviousConditions;
    uint32_t mConditions;
    DoublePoint mPoint;
};

class LValueParam : public virtual LRefCountedObject {
    NX_DECLARE_POOLED(LValueParam, 4)
public:
    LValueParam(double value, double scaledValue) : mValue(value), mScaledValue(scaledValue) {}
    String ToString() const override;
    double mValue;
    double mScaledValue;
};

// The item a popup menu activated: the menu it showed and the item's index there.
class LMenuActivationParam : public virtual LRefCountedObject {
    NX_DECLARE_POOLED(LMenuActivationParam, 4)
public:
    LMenuActivationParam(const RCPtr<LMenuDescriptor>& menu, int32_t index) : mMenu(menu), mIndex(index) {}
    RCPtr<LMenuDescriptor> mMenu;
    int32_t mIndex;
};

#undef NX_DECLARE_POOLED

} // namespace NX
