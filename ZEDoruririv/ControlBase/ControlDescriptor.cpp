#include "ControlBase/ControlDescriptor.h"
#include "ControlBase/VisualPart.h"

#include "Debug/Assert.h"

#include <algorithm>

namespace NX {

namespace {

// The unit's field logs name these checks by source and line; the numbers
// stay fixed so that logs of different releases can be compared.
constexpr const char* kDescriptorSource = "ZEDoruririv/ControlBase/ControlDescriptor";
constexpr const char* kPartSource = "ZEDoruririv/ControlBase/VisualPartDescriptor";
constexpr const char* kDockSource = "ZEDoruririv/ControlBase/DockedPart";

} // namespace

bool RulesDiffer(const LPositionRule& a, const LPositionRule& b)
{
    if (a.mAnchor != b.mAnchor || a.mKind != b.mKind || (a.mKind == 2 && a.mControlName != b.mControlName) ||
        a.mRel != b.mRel || a.mAbs != b.mAbs)
        return true;
    return a.mDocked != b.mDocked;
}

bool RulesDiffer(const LSizeRule& a, const LSizeRule& b)
{
    return a.mKind != b.mKind || (a.mKind == 3 && a.mControlName != b.mControlName) || a.mRel != b.mRel ||
           a.mAbs != b.mAbs;
}

bool RulesDiffer(const LMinMaxRule& a, const LMinMaxRule& b)
{
    return a.mKind != b.mKind || (a.mKind == 1 && a.mControlName != b.mControlName) || a.mRel != b.mRel ||
           a.mAbs != b.mAbs;
}

void LLayoutDescriptor::CopyFrom(const LLayoutDescriptor& other, bool keepState)
{
    LLayoutFields& fields = *this;
    if (!keepState) {
        fields = other;
        return;
    }
    const LLayoutFields kept(fields);
    fields = other;
    mIsVisible = kept.mIsVisible;
    mIsEnabled = kept.mIsEnabled;
    mXPositionAbs = kept.mXPositionAbs;
    mYPositionAbs = kept.mYPositionAbs;
    mXSizeAbs = kept.mXSizeAbs;
    mYSizeAbs = kept.mYSizeAbs;
    mXMinSizeAbs = kept.mXMinSizeAbs;
    mYMinSizeAbs = kept.mYMinSizeAbs;
    mXMaxSizeAbs = kept.mXMaxSizeAbs;
    mYMaxSizeAbs = kept.mYMaxSizeAbs;
    mTextDecoration = kept.mTextDecoration;
    mTextOverflowX = kept.mTextOverflowX;
    mTextOverflowY = kept.mTextOverflowY;
}

bool LLayoutDescriptor::RenameControlReferences(const String& oldName, const String& newName)
{
    bool unchanged = true;
    for (String* name :
         {&mXPositionControlName, &mXSizeControlName, &mYPositionControlName, &mYSizeControlName}) {
        if (*name == oldName) {
            *name = newName;
            unchanged = false;
        }
    }
    return unchanged;
}

NXRESULT LLayoutDescriptor::GetAxisRules(int axis, LPositionRule& position, LSizeRule& size) const
{
    if (axis != kX && axis != kY) {
        LogAssertion(kDescriptorSource, 217);
        return NX_E_INVALIDARG;
    }
    const bool x = axis == kX;
    position.mAnchor = x ? mXPlacementAnchor : mYPlacementAnchor;
    position.mKind = x ? mXPositionToControl : mYPositionToControl;
    position.mControlName = x ? mXPositionControlName : mYPositionControlName;
    position.mRel = x ? mXPositionRel : mYPositionRel;
    position.mAbs = x ? mXPositionAbs : mYPositionAbs;
    position.mDocked = x ? mXIsDocked : mYIsDocked;
    size.mKind = x ? mXSizeToControl : mYSizeToControl;
    size.mControlName = x ? mXSizeControlName : mYSizeControlName;
    size.mRel = x ? mXSizeRel : mYSizeRel;
    size.mAbs = x ? mXSizeAbs : mYSizeAbs;
    return NX_OK;
}

NXRESULT LLayoutDescriptor::SetAxisRules(int axis, const LPositionRule& position, const LSizeRule& size)
{
    if (axis != kX && axis != kY) {
        LogAssertion(kDescriptorSource, 255);
        return NX_E_INVALIDARG;
    }
    const bool x = axis == kX;
    (x ? mXPlacementAnchor : mYPlacementAnchor) = position.mAnchor;
    (x ? mXPositionToControl : mYPositionToControl) = position.mKind;
    (x ? mXPositionControlName : mYPositionControlName) = position.mControlName;
    (x ? mXPositionRel : mYPositionRel) = position.mRel;
    (x ? mXPositionAbs : mYPositionAbs) = position.mAbs;
    (x ? mXIsDocked : mYIsDocked) = position.mDocked;
    (x ? mXSizeToControl : mYSizeToControl) = size.mKind;
    (x ? mXSizeControlName : mYSizeControlName) = size.mControlName;
    (x ? mXSizeRel : mYSizeRel) = size.mRel;
    (x ? mXSizeAbs : mYSizeAbs) = size.mAbs;
    return NX_OK;
}

NXRESULT LLayoutDescriptor::GetAxisMinMaxRules(int axis, LMinMaxRule& minimum, LMinMaxRule& maximum) const
{
    if (axis != kX && axis != kY) {
        LogAssertion(kDescriptorSource, 289);
        return NX_E_INVALIDARG;
    }
    const bool x = axis == kX;
    minimum.mKind = x ? mXMinSizeToControl : mYMinSizeToControl;
    minimum.mControlName = x ? mXMinSizeControlName : mYMinSizeControlName;
    minimum.mRel = x ? mXMinSizeRel : mYMinSizeRel;
    minimum.mAbs = x ? mXMinSizeAbs : mYMinSizeAbs;
    maximum.mKind = x ? mXMaxSizeToControl : mYMaxSizeToControl;
    maximum.mControlName = x ? mXMaxSizeControlName : mYMaxSizeControlName;
    maximum.mRel = x ? mXMaxSizeRel : mYMaxSizeRel;
    maximum.mAbs = x ? mXMaxSizeAbs : mYMaxSizeAbs;
    return NX_OK;
}

NXRESULT LLayoutDescriptor::SetAxisMinMaxRules(int axis, const LMinMaxRule& minimum, const LMinMaxRule& maximum)
{
    if (axis != kX && axis != kY) {
        LogAssertion(kDescriptorSource, 323);
        return NX_E_INVALIDARG;
    }
    const bool x = axis == kX;
    (x ? mXMinSizeToControl : mYMinSizeToControl) = minimum.mKind;
    (x ? mXMinSizeControlName : mYMinSizeControlName) = minimum.mControlName;
    (x ? mXMinSizeRel : mYMinSizeRel) = minimum.mRel;
    (x ? mXMinSizeAbs : mYMinSizeAbs) = minimum.mAbs;
    (x ? mXMaxSizeToControl : mYMaxSizeToControl) = maximum.mKind;
    (x ? mXMaxSizeControlName : mYMaxSizeControlName) = maximum.mControlName;
    (x ? mXMaxSizeRel : mYMaxSizeRel) = maximum.mRel;
    (x ? mXMaxSizeAbs : mYMaxSizeAbs) = maximum.mAbs;
    return NX_OK;
}

NXRESULT LStringTable::SetString(const char* key, const String& text)
{
    if (!key || !*key)
        return NX_E_INVALIDARG;
    auto [it, inserted] = mStrings.try_emplace(key, std::string(text.GetCStr(), text.GetLength()));
    if (inserted)
        return NX_OK;
    it->second.assign(text.GetCStr(), text.GetLength());
    return 1;
}

bool LStringTable::GetString(const char* key, String& text) const
{
    if (!key)
        return false;
    const auto it = mStrings.find(key);
    if (it == mStrings.end())
        return false;
    text = String(it->second.c_str(), static_cast<uint32_t>(it->second.size()));
    return true;
}

LVisualPartDescriptor::LVisualPartDescriptor(const String& name, const ImageRef& image, int32_t resizeType,
                                             const RCPtr<LColorizer>& colorizer, int32_t width,
                                             int32_t height, const ImageRef& mask, float alphaMod)
    : mName(name)
    , mImage(image)
    , mWidth(width)
    , mHeight(height)
    , mResizeType(resizeType)
    , mColorizer(colorizer)
    , mColorizerAlphaMod(alphaMod)
    , mMask(mask)
{
    if (!mImage.mPath.IsEmpty()) {
        if (mImage.mWidth != mWidth || mImage.mHeight != mHeight)
            LogAssertion(kPartSource, 112);
        mWidth = mImage.mWidth;
        mHeight = mImage.mHeight;
    }
    if (!mMask.mPath.IsEmpty() && (mMask.mWidth != mWidth || mMask.mHeight != mHeight))
        LogAssertion(kPartSource, 117);
}

LDockedPart::LDockedPart(const RCPtr<LVisualPartDescriptor>& part, const LDockRecord& dock)
    : mPart(part)
    , mDockedEdges(dock.mEdges)
    , mOffsetLeft(dock.mOffsetLeft)
    , mOffsetTop(dock.mOffsetTop)
    , mOffsetRight(dock.mOffsetRight)
    , mOffsetBottom(dock.mOffsetBottom)
    , mHasWidth(dock.mHasWidth)
    , mWidth(dock.mWidth)
    , mHasHeight(dock.mHasHeight)
    , mHeight(dock.mHeight)
{
    if (static_cast<uint32_t>(mDockedEdges) > kAllEdges)
        LogAssertion(kDockSource, 126);
}

RCPtr<LControlDescriptor> LControlDescriptor::Create(const String& className, const String& name,
                                                     LControlDescriptor* parent)
{
    return RCPtr<LControlDescriptor>(new LControlDescriptor(className, name, parent));
}

RCPtr<LControlDescriptor> LControlDescriptor::Clone(const RCPtr<LControlDescriptor>& source,
                                                    const String& newName)
{
    if (!source)
        return RCPtr<LControlDescriptor>();
    RCPtr<LControlDescriptor> clone =
        Create(source->mClassName, newName.IsEmpty() ? source->mName : newName, source->mParent);
    clone->mChildren = source->mChildren;
    clone->mSkin = source->mSkin;
    clone->mLayout = source->mLayout;
    clone->mCreateParams = source->mCreateParams;
    clone->mCreator = source->mCreator;
    return clone;
}

RCPtr<LControlDescriptor> LControlDescriptor::CloneWithLayout(const RCPtr<LControlDescriptor>& source,
                                                              const String& name,
                                                              const RCPtr<LLayoutDescriptor>& layout)
{
    RCPtr<LControlDescriptor> clone = Clone(source, String(""));
    if (clone) {
        clone->mName = name;
        clone->mLayout = layout;
    }
    return clone;
}

NXRESULT LControlDescriptor::SortChildren()
{
    if (mChildren.size() < 2)
        return NX_OK;
    std::stable_sort(mChildren.begin(), mChildren.end(),
                     [](const RCPtr<LControlDescriptor>& a, const RCPtr<LControlDescriptor>& b) {
                         const int32_t oa = a->mLayout ? a->mLayout->mLayoutOrder : 0;
                         const int32_t ob = b->mLayout ? b->mLayout->mLayoutOrder : 0;
                         return oa < ob;
                     });
    return NX_OK;
}

void LControlDescriptor::SetCreateParam(const char* key, const char* value)
{
    if (!mCreateParams)
        mCreateParams = new LStringTable;
    mCreateParams->SetString(key, String(value));
}

} // namespace NX
