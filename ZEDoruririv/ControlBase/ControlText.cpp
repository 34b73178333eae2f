// A control's text and font, with the font inherited down the tree.
#include "ControlBase/Control.h"

namespace NX {

namespace {

RCPtr<LFont>& DefaultFontSlot()
{
    static RCPtr<LFont> font;
    return font;
}

bool SameFont(const LFont& a, const LFont& b)
{
    return a.GetName() == b.GetName() && a.GetSize() == b.GetSize() && a.GetStyle() == b.GetStyle();
}

} // namespace

void LControl::SetDefaultFont(const RCPtr<LFont>& font)
{
    DefaultFontSlot() = font;
}

RCPtr<LFont> LControl::GetDefaultFont()
{
    if (!DefaultFontSlot())
        DefaultFontSlot() = LFont::Get(LFont::String("Sans"), 0, 12.0f);
    return DefaultFontSlot();
}

NXRESULT LControl::SetText(const String& text)
{
    return ApplyText(text, true) != 0 ? NX_OK : 1;
}

NXRESULT LControl::ApplyText(const String& text, bool relayout)
{
    if (text == mText)
        return 0;
    mText = text;
    if (!mParentRCPtr)
        if (IControlRootWindow* root = FindRootWindow())
            root->SetWindowTitle(text);
    for (size_t i = mLooks.size(); i-- > 0;)
        if (mLooks[i])
            mLooks[i]->SetText(text);
    // A minimum size that refers to the control itself and lets the text
    // overflow other than by clipping follows the text.
    const LLayoutDescriptor& layout = *mLayoutDescriptorRCPtr;
    const bool followsText = (layout.mXMinSizeToControl == 0 && layout.mTextOverflowX != 0)
                          || (layout.mYMinSizeToControl == 0 && layout.mTextOverflowY != 0);
    if (relayout && followsText)
        UpdateLayout();
    Invalidate();
    return 1;
}

NXRESULT LControl::SetFont(const RCPtr<LFont>& font)
{
    if (!font)
        return NX_E_INVALIDARG;
    for (const RCPtr<LLook>& look : mLooks)
        if (look)
            look->SetFont(font);
    if (mFontRCPtr && SameFont(*font, *mFontRCPtr))
        return 1;
    mFontRCPtr = font;
    mFontNameInherited = false;
    mFontSizeInherited = false;
    mFontStyleInherited = false;
    OnFontChanged();
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i) {
        const RCPtr<LControl> child = mChildren.GetAt(i, kCreationOrder);
        child->OnParentFontChanged();
    }
    // During creation the creation steps lay the control out.
    if (mCreated)
        UpdateLayout();
    Invalidate();
    return NX_OK;
}

NXRESULT LControl::SetFont(const String& name, int32_t style, bool relative, float size)
{
    const RCPtr<LFont> base = mFontInheritsFromParent && mParentRCPtr && mParentRCPtr->mFontRCPtr
                                ? mParentRCPtr->mFontRCPtr
                                : GetDefaultFont();
    const bool nameInherited = name.GetLength() == 0;
    const String fontName = nameInherited ? base->GetName() : name;
    const bool useBaseSize = size <= 0.0f || mFontSizeIsRelative;
    float factor = 1.0f;
    if (useBaseSize) {
        factor = relative && size > 0.0f ? size : 1.0f;
        size = factor * base->GetSize();
    }
    const int32_t fontStyle = style == -1 ? base->GetStyle() : style;
    RCPtr<LFont> font = base;
    if (!(fontName == base->GetName()) || fontStyle != base->GetStyle() || size != base->GetSize()) {
        font = LFont::Get(fontName, fontStyle, size);
        if (!font)
            return NX_E_FAIL;
    }
    const NXRESULT result = SetFont(font);
    if (NX_FAILED(result))
        return result;
    mFontNameInherited = nameInherited;
    mFontSizeInherited = useBaseSize;
    mFontStyleInherited = style == -1;
    mFontSizeIsRelative = relative;
    mFontSizeFactor = factor;
    return result;
}

void LControl::OnParentFontChanged()
{
    if (!mFontInheritsFromParent || !mFontRCPtr)
        return;
    if (!mFontNameInherited && !mFontSizeInherited && !mFontStyleInherited)
        return;
    const String name = mFontNameInherited ? String() : mFontRCPtr->GetName();
    const int32_t style = mFontStyleInherited ? -1 : mFontRCPtr->GetStyle();
    float size = mFontRCPtr->GetSize();
    if (mFontSizeInherited)
        size = mFontSizeIsRelative ? mFontSizeFactor : 0.0f;
    SetFont(name, style, mFontSizeInherited && mFontSizeIsRelative, size);
}

} // namespace NX
