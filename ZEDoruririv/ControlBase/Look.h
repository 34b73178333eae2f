#pragma once
// The drawable form of a look descriptor for one control at one size: the
// client part inside its offsets, the docked non-client parts, and a text
// area holding the control's label. A control draws every look whose weight
// is above 0 with that weight as opacity, which is how it cross-fades.

#include "ControlBase/ControlDescriptor.h"
#include "ControlBase/VisualPart.h"
#include "Utilities/Graphics/CTTypes.h"
#include "Utilities/Graphics/FontText.h"
#include "Utilities/Graphics/RgnLight.h"

#include <vector>

namespace NX {

class LRenderer;

class LLook : public virtual LRefCountedObject {
public:
    static RCPtr<LLook> Create(const RCPtr<LLookDescriptor>& descriptor, bool wrapText);
    ~LLook() override;

    NXRESULT SetDescriptor(const RCPtr<LLookDescriptor>& descriptor, bool wrapText);
    const RCPtr<LLookDescriptor>& GetDescriptor() const { return mDescriptor; }
    // Lays the look out for the size. 1.
    int SetSize(int32_t width, int32_t height);
    // 1 without a text area; 0 when the text is unchanged, else 1.
    int SetText(const String& text);
    // 1 without a text area; 1 when the font changed, else 0.
    int SetFont(const RCPtr<LFont>& font);
    // A null bitmap removes the client picture (1 when there was none).
    int SetClientBitmap(const RCPtr<LBitmap>& bitmap, int32_t resizeType, bool hideClientPart);
    // Replaces the part drawn in the client area; 0x80000003 for none.
    NXRESULT SetVisualPart(const RCPtr<LVisualPart>& part);
    // Look coordinates; above 0xFFFFFF is a hit.
    uint32_t HitTest(const PointT<int32_t>& point) const;

    // The dirty region is in window coordinates. 1 when a part's Draw answered non-zero.
    virtual int DrawNonClientParts(const RCPtr<LRenderer>& renderer, const RgnLight& dirty);
    virtual int DrawClientPart(const RCPtr<LRenderer>& renderer, const RgnLight& dirty);
    // The text's lines are moved back by offset (content that scrolls). 1 without a text area.
    virtual int DrawText(const RCPtr<LRenderer>& renderer, const RgnLight& dirty, const PointT<double>& offset);

    // Every drawing pass is limited to the stencil, in look coordinates; a
    // new size empties it.
    void SetStencil(const RgnLight& stencil);
    void ClearStencil();
    bool HasStencil() const { return mHasStencil; }
    const RgnLight& GetStencil() const { return mStencil; }

    const RectT<int32_t>& GetClientRect() const { return mClientRect; }
    const std::vector<RectT<int32_t>>& GetNonClientRects() const { return mNonClientRects; }
    SizeT<int32_t> GetSize() const { return SizeT<int32_t>(mWidth, mHeight); }
    const RCPtr<LFontText>& GetFontText() const { return mFontText; }
    RectT<int32_t> GetTextRect() const;
    const RCPtr<LVisualPart>& GetClientBitmapPart() const { return mClientBitmapPart; }
    const RCPtr<LVisualPart>& GetClientPart() const { return mClientPart; }
    bool IsClientPartHidden() const { return mHideClientPart; }
    // The width of the text area for a look as wide as width; without a text
    // area the look's own width.
    int32_t GetTextAreaWidth(int32_t width) const;

private:
    LLook() = default;
    // The dirty rectangles in look-parent coordinates, limited to the stencil.
    void CollectDirty(const RCPtr<LRenderer>& renderer, const RgnLight& dirty, RgnLight& out) const;
    template <class DrawFn>
    int ForEachTarget(const RCPtr<LRenderer>& renderer, const RgnLight& dirty, const RectT<int32_t>& target,
                      DrawFn draw);
    void DrawTextLines(const RCPtr<LRenderer>& renderer, const PointT<double>& offset);

    RCPtr<LLookDescriptor> mDescriptor;
    RCPtr<LVisualPart> mTextForegroundPart;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    RectT<int32_t> mClientRect;
    std::vector<RectT<int32_t>> mNonClientRects;
    std::vector<RCPtr<LVisualPart>> mNonClientParts;
    RCPtr<LVisualPart> mClientPart;
    RCPtr<LVisualPart> mClientBitmapPart;
    bool mHideClientPart = false;
    bool mHasStencil = false;
    RgnLight mStencil;
    RCPtr<LFontText> mFontText;
    int32_t mTextX = 0;
    int32_t mTextY = 0;
};

} // namespace NX
