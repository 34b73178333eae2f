#pragma once
// The records a control is built from. The skin reader fills them once; after
// loading they are shared and never changed, except the layout descriptor,
// which each control copies and then changes at run time, the creator cache
// and the visibility forced on a top-level control.

#include "Debug/Exception.h"
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Graphics/Color.h"
#include "Utilities/Graphics/Colorizer.h"
#include "Utilities/Storage/StringT.h"

#include <map>
#include <string>
#include <vector>

namespace NX {

class LControl;
class LVisualPart;

// One axis's position rule. Reference kinds: 0 parent, 1 client, 2 named control.
struct LPositionRule {
    float mAnchor = 0.0f;
    int32_t mKind = 1;
    String mControlName;
    float mRel = 0.0f;
    double mAbs = 0.0;
    bool mDocked = false;
};

// Reference kinds: 0 parent, 1 client, 2 self, 3 named control.
struct LSizeRule {
    int32_t mKind = 2;
    String mControlName;
    float mRel = 0.0f;
    double mAbs = 0.0;
};

// Reference kinds: 0 self, 1 named control.
struct LMinMaxRule {
    uint8_t mKind = 0;
    String mControlName;
    float mRel = 0.0f;
    double mAbs = 0.0;
};

// Floating-point values compare exactly: the setters read back what they stored.
bool RulesDiffer(const LPositionRule& a, const LPositionRule& b);
bool RulesDiffer(const LSizeRule& a, const LSizeRule& b);
bool RulesDiffer(const LMinMaxRule& a, const LMinMaxRule& b);

// The fields of a layout descriptor, apart from its reference count, so that
// they can be assigned as a whole.
struct LLayoutFields {
    bool mClipToParent = true;
    int32_t mZOrder = 0;
    int32_t mTabStop = 0;
    bool mIsVisible = true;
    bool mIsEnabled = true;
    bool mXIsDocked = false;
    bool mYIsDocked = false;
    float mXPlacementAnchor = 0.0f;
    int32_t mXPositionToControl = 1;
    String mXPositionControlName;
    float mXPositionRel = 0.0f;
    double mXPositionAbs = 0.0;
    float mYPlacementAnchor = 0.0f;
    int32_t mYPositionToControl = 1;
    String mYPositionControlName;
    float mYPositionRel = 0.0f;
    double mYPositionAbs = 0.0;
    int32_t mXSizeToControl = 2;
    String mXSizeControlName;
    float mXSizeRel = 0.0f;
    double mXSizeAbs = 16.0;
    int32_t mYSizeToControl = 2;
    String mYSizeControlName;
    float mYSizeRel = 0.0f;
    double mYSizeAbs = 40.0;
    uint8_t mXMinSizeToControl = 0;
    String mXMinSizeControlName;
    float mXMinSizeRel = 0.0f;
    double mXMinSizeAbs = 0.0;
    uint8_t mYMinSizeToControl = 0;
    String mYMinSizeControlName;
    float mYMinSizeRel = 0.0f;
    double mYMinSizeAbs = 0.0;
    uint8_t mXMaxSizeToControl = 0;
    String mXMaxSizeControlName;
    float mXMaxSizeRel = 0.0f;
    double mXMaxSizeAbs = 0.0;
    uint8_t mYMaxSizeToControl = 0;
    String mYMaxSizeControlName;
    float mYMaxSizeRel = 0.0f;
    double mYMaxSizeAbs = 0.0;
    String mTextDecoration;
    int32_t mTextOverflowX = 0;
    int32_t mTextOverflowY = 0;
    int32_t mLayoutOrder = 0;
};

class LLayoutDescriptor : public virtual LRefCountedObject, public LLayoutFields {
public:
    enum Axis { kX = 0, kY = 1 };

    LLayoutDescriptor() = default;
    LLayoutDescriptor(const LLayoutDescriptor& other) = default;
    RCPtr<LRefCountedObject> CreateCopy() const override { return RCPtr<LRefCountedObject>(new LLayoutDescriptor(*this)); }

    // With keepState the run-time state of this descriptor (visibility,
    // enabled flag, absolute values, text decoration and overflow) stays, so a
    // skin change does not move a control the user dragged.
    void CopyFrom(const LLayoutDescriptor& other, bool keepState);

    // True when no name changed. Minimum and maximum names are left alone.
    bool RenameControlReferences(const String& oldName, const String& newName);

    NXRESULT GetAxisRules(int axis, LPositionRule& position, LSizeRule& size) const;
    NXRESULT SetAxisRules(int axis, const LPositionRule& position, const LSizeRule& size);
    NXRESULT GetAxisMinMaxRules(int axis, LMinMaxRule& minimum, LMinMaxRule& maximum) const;
    NXRESULT SetAxisMinMaxRules(int axis, const LMinMaxRule& minimum, const LMinMaxRule& maximum);

    bool IsDocked(int axis) const { return axis == kX ? mXIsDocked : mYIsDocked; }
    void SetDocked(int axis, bool docked) { (axis == kX ? mXIsDocked : mYIsDocked) = docked; }
};

// A table of texts by key: a control's create parameters, or a copy of one of
// the factory's string tables.
class LStringTable : public virtual LRefCountedObject {
public:
    using Map = std::map<std::string, std::string>;

    LStringTable() = default;
    explicit LStringTable(const Map& map) : mStrings(map) {}

    // 0x80000003 for an empty key; 1 when an existing text was replaced; 0 for a new key.
    NXRESULT SetString(const char* key, const String& text);
    bool GetString(const char* key, String& text) const;
    const Map& GetMap() const { return mStrings; }

private:
    Map mStrings;
};

// A rectangle of an image file; an empty path means no picture.
struct ImageRef {
    String mPath;
    int32_t mX = 0;
    int32_t mY = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
};

class LVisualPartDescriptor : public virtual LRefCountedObject {
public:
    enum ResizeType { kStretch = 0, kTile = 1, kCenter = 2 };

    LVisualPartDescriptor(const String& name, const ImageRef& image, int32_t resizeType,
                          const RCPtr<LColorizer>& colorizer, int32_t width, int32_t height, const ImageRef& mask,
                          float alphaMod);
    ~LVisualPartDescriptor() override;

    // The one shared part of this descriptor, made on first use; null when
    // its picture cannot be read.
    RCPtr<LVisualPart> GetVisualPart() const;
    // Only the part itself, when it lets the descriptor go.
    void ForgetVisualPart() const;
    bool HasVisualPart() const { return mVisualPart.Get() != nullptr; }

    String mName;
    ImageRef mImage;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mResizeType = kStretch;
    RCPtr<LColorizer> mColorizer;
    float mColorizerAlphaMod = 1.0f;
    ImageRef mMask;

private:
    mutable RCPtr<LVisualPart> mVisualPart;
};

// The placement of a part in a look, as the file gives it.
struct LDockRecord {
    int32_t mEdges = 0;
    int32_t mOffsetLeft = 0;
    int32_t mOffsetTop = 0;
    int32_t mOffsetRight = 0;
    int32_t mOffsetBottom = 0;
    bool mHasWidth = false;
    int32_t mWidth = 0;
    bool mHasHeight = false;
    int32_t mHeight = 0;
};

class LDockedPart : public virtual LRefCountedObject {
public:
    enum Edge { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8, kAllEdges = 15 };

    LDockedPart(const RCPtr<LVisualPartDescriptor>& part, const LDockRecord& dock);

    RCPtr<LVisualPartDescriptor> mPart;
    int32_t mDockedEdges = 0;
    int32_t mOffsetLeft = 0;
    int32_t mOffsetTop = 0;
    int32_t mOffsetRight = 0;
    int32_t mOffsetBottom = 0;
    bool mHasWidth = false;
    int32_t mWidth = 0;
    bool mHasHeight = false;
    int32_t mHeight = 0;
};

class LLookDescriptor : public virtual LRefCountedObject {
public:
    explicit LLookDescriptor(const String& name) : mName(name) {}

    String mName;
    RCPtr<LDockedPart> mClientPart;
    std::vector<RCPtr<LDockedPart>> mNonClientParts;
    bool mHasTextProperties = false;
    float mTextLeftRel = 0.0f;
    int32_t mTextLeftAbs = 0;
    float mTextRightRel = 0.0f;
    int32_t mTextRightAbs = 0;
    float mTextHAlign = 0.0f;
    float mTextTopRel = 0.0f;
    int32_t mTextTopAbs = 0;
    float mTextBottomRel = 0.0f;
    int32_t mTextBottomAbs = 0;
    float mTextVAlign = 0.0f;
    RCPtr<LVisualPartDescriptor> mTextForegroundPart;
};

// A control's looks by look index; the slot count is fixed at creation and
// slots the file never names stay null.
class LLookList : public virtual LRefCountedObject {
public:
    explicit LLookList(uint32_t count) : mSlots(count) {}
    uint32_t GetCount() const { return static_cast<uint32_t>(mSlots.size()); }
    RCPtr<LLookDescriptor> GetAt(uint32_t index) const
    {
        return index < mSlots.size() ? mSlots[index] : RCPtr<LLookDescriptor>();
    }

    std::vector<RCPtr<LLookDescriptor>> mSlots;
};

class LSkinDescriptor : public virtual LRefCountedObject {
public:
    explicit LSkinDescriptor(const String& name) : mName(name) {}

    String mName;
    RCPtr<LLookList> mLookList;
    bool mFontInheritsFromParent = false;
    bool mFontSizeIsRelative = false;
    String mFontName;
    float mFontSize = 0.0f;
    int32_t mFontStyle = -1;
};

class LControlDescriptor : public virtual LRefCountedObject {
public:
    using Creator = RCPtr<LControl> (*)(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor);

    LControlDescriptor(const String& className, const String& name, LControlDescriptor* parent = nullptr)
        : mClassName(className), mName(name), mParent(parent)
    {
    }

    static RCPtr<LControlDescriptor> Create(const String& className, const String& name, LControlDescriptor* parent);
    // The clone shares children, skin, layout, create parameters and creator with the source.
    static RCPtr<LControlDescriptor> Clone(const RCPtr<LControlDescriptor>& source, const String& newName);
    static RCPtr<LControlDescriptor> CloneWithLayout(const RCPtr<LControlDescriptor>& source, const String& name,
                                                     const RCPtr<LLayoutDescriptor>& layout);

    // Ascending layout order, equal orders in their present order.
    NXRESULT SortChildren();

    // The create parameter for key, or false when there is none.
    bool GetCreateParam(const char* key, String& value) const
    {
        return mCreateParams && mCreateParams->GetString(key, value);
    }
    bool HasCreateParams() const { return mCreateParams && !mCreateParams->GetMap().empty(); }
    // Creates the parameter table on first use; for code that builds descriptors by hand.
    void SetCreateParam(const char* key, const char* value);

    String mClassName;
    String mName;
    // Not owned: the parent's children array keeps the children, never the reverse.
    LControlDescriptor* mParent = nullptr;
    std::vector<RCPtr<LControlDescriptor>> mChildren;
    RCPtr<LSkinDescriptor> mSkin;
    RCPtr<LLayoutDescriptor> mLayout = RCPtr<LLayoutDescriptor>(new LLayoutDescriptor);
    RCPtr<LStringTable> mCreateParams;
    Creator mCreator = nullptr;
};

} // namespace NX
