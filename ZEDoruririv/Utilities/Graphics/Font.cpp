#include "Utilities/Graphics/Font.h"

#include "Debug/Assert.h"
#include "Utilities/Graphics/MeasurementRenderer.h"
#include "Utilities/Storage/RCPtrArray.h"

#include <cctype>
#include <cstring>

namespace NX {

namespace {

RCPtrArray<LFont, 1u, 0u>& Registry()
{
    static RCPtrArray<LFont, 1u, 0u> registry;
    return registry;
}

int gLastFontId = 0;

bool SameFaceName(const LFont::String& a, const LFont::String& b)
{
    if (a.GetBufferObject() == b.GetBufferObject())
        return true;
    const char* x = a.GetCStr();
    const char* y = b.GetCStr();
    for (;; ++x, ++y) {
        const int cx = std::tolower(static_cast<unsigned char>(*x));
        const int cy = std::tolower(static_cast<unsigned char>(*y));
        if (cx != cy)
            return false;
        if (cx == 0)
            return true;
    }
}

} // namespace

LFont::LFont(const String& name, int style, float size) : mName(name), mSize(size), mStyle(style), mId(++gLastFontId)
{
}

int LFont::Find(const String& name, int style, float size)
{
    auto& registry = Registry();
    for (int i = static_cast<int>(registry.GetCount()) - 1; i >= 0; --i) {
        const LFont* font = registry.GetAt(static_cast<uint32_t>(i))->Get();
        if (font && SameFaceName(font->mName, name) && font->mSize == size && font->mStyle == style)
            return i;
    }
    return -1;
}

RCPtr<LFont> LFont::Get(const String& name, int style, float size)
{
    const int index = Find(name, style, size);
    if (index >= 0)
        return *Registry().GetAt(static_cast<uint32_t>(index));
    RCPtr<LFont> font(new LFont(name, style, size));
    Registry().Add(font);
    return font;
}

const RCPtr<LFont>& LFont::FindById(int id)
{
    auto& registry = Registry();
    for (int i = static_cast<int>(registry.GetCount()) - 1; i >= 0; --i) {
        const RCPtr<LFont>& font = *registry.GetAt(static_cast<uint32_t>(i));
        if (font && font->mId == id)
            return font;
    }
    return EmptyRCPtr<LFont>();
}

void LFont::Measure() const
{
    if (mHeight >= 0)
        return;
    RCPtr<LMeasurementRenderer> renderer = GetMeasurementRenderer();
    if (!renderer) {
        NX_JASSERTFALSE;
        return;
    }
    const int result = renderer->GetFontMetrics(RCPtr<const LFont>(this), &mHeight, &mAscent, &mDescent);
    if (result < 0)
        NX_JASSERTFALSE;
    if (mHeight < 0)
        NX_JASSERTFALSE;
}

int LFont::GetHeight() const
{
    Measure();
    return mHeight;
}

int LFont::GetAscent() const
{
    Measure();
    return mAscent;
}

int LFont::GetDescent() const
{
    Measure();
    return mDescent;
}

NXRESULT LFont::RemoveContainedReferences()
{
    const int index = Find(mName, mStyle, mSize);
    if (index < 0) {
        NX_JASSERTFALSE;
        return NX_E_FAIL;
    }
    Registry().RemoveRange(static_cast<uint32_t>(index), 1);
    return NX_OK;
}

} // namespace NX
