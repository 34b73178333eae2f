#include "ObjectBase/RefCountedObject.h"

#include "Debug/Assert.h"
#include "Debug/DebugTracer.h"
#include "Utilities/Storage/StringT.h"

namespace NX {

namespace detail {

void ThrowUnshareFailed(const char* typeName, const char* source, int line)
{
    Exception<std::logic_error>::ThrowAt(typeName, source, line);
}

const char* DemangledTypeName(const char* encoded)
{
    return (encoded && *encoded == '*') ? encoded + 1 : encoded;
}

} // namespace detail

LRefCountedObject& LRefCountedObject::operator=(const LRefCountedObject&)
{
    NX_THROW(std::domain_error, "Invalid Assignment of RefCountedObject");
}

const char* LRefCountedObject::GetTypeName() const
{
    return detail::DemangledTypeName(typeid(*this).name());
}

StringT<char, unsigned short> LRefCountedObject::ToString() const
{
    StringT<char, unsigned short> text("LRefCountedObject::ToString() not overridden. Returning TypeName: ");
    text.Append(StringT<char, unsigned short>(GetTypeName()));
    return text;
}

void LRefCountedObject::Undo()
{
    NX_THROW(std::logic_error, "Undo() not implemented for RefCountedObject");
}

uint32_t LRefCountedObject::AddRef()
{
    return static_cast<uint32_t>(mRefCount.Increment());
}

uint32_t LRefCountedObject::Release()
{
    const int32_t count = mRefCount.Get();
    const int32_t contained = mContainedRefCount.Get();
    if (count - contained == 1 && mReleasing.CompareExchange(0, 1) == 0) {
        if (contained > 0)
            RemoveContainedReferences();
        const int32_t after = mRefCount.Get();
        if (after != 1) {
            GetDebugTracer().Trace(1, "%s RefCount == %u after RemoveContainedReferences (ContainedRefCount == %u)",
                GetTypeName(), static_cast<unsigned>(after), static_cast<unsigned>(mContainedRefCount.Get()));
            NX_JASSERTFALSE;
            mReleasing.CompareExchange(1, 0);
        }
    }
    return ReleaseBase();
}

uint32_t LRefCountedObject::ReleaseBase()
{
    const int32_t remaining = mRefCount.Decrement();
    if (remaining == 0)
        delete this;
    return static_cast<uint32_t>(remaining);
}

NXRESULT LRefCountedObject::RemoveContainedReferences()
{
    if (mContainedRefCount.Get() == 0 && mRefCount.Get() == 1)
        return NX_OK;
    NX_JASSERTFALSE;
    return NX_E_FAIL;
}

RCPtr<LRefCountedObject> LRefCountedObject::CreateCopy() const
{
    NX_THROW(std::logic_error, "CreateCopy() not implemented for RefCountedObject");
}

void LRefCountedObject::SetUnshareable(bool unshareable)
{
    if (unshareable && mRefCount.Get() > 1)
        NX_THROW(std::runtime_error, "");
    mShareable = unshareable ? 0 : 1;
}

void LRefCountedObject::AddContainedReferences(int delta)
{
    const int32_t current = mContainedRefCount.Get();
    mContainedRefCount.Set(current + delta);
}

} // namespace NX
