#pragma once
// The framework's 2-D drawing interface. A render pass opens a render
// context, draws through the renderer and closes it again; passes nest, and
// drawing always goes to the innermost open context. Each context keeps a
// current render state (origin, clip, stencil) and a stack of saved states,
// so a control moves the origin to its own corner, clips to itself, and its
// parent's state comes back afterwards (through the PushClip guard).
// UI thread only; nothing here is locked.

#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Graphics/CTTypes.h"
#include "Utilities/Graphics/Color.h"
#include "Utilities/Graphics/MeasurementRenderer.h"
#include "Utilities/Graphics/RgnLight.h"
#include "Utilities/Storage/StringT.h"

#include <vector>

namespace NX {

class LBitmap;
class LFont;

// A clip mask record of a size; the control tree builds them.
class LStencil : public virtual LRefCountedObject {
public:
    explicit LStencil(const SizeT<int>& size) : size(size), bounds(0, 0, size.width, size.height) {}
    SizeT<int> size;
    RectT<int> bounds;
};

struct RenderState {
    virtual ~RenderState() = default;
    PointT<double> origin{0.0, 0.0};
    // "No clipping": the float constants as doubles.
    RectT<double> clipRect{static_cast<double>(-5e15f), static_cast<double>(-5e15f), static_cast<double>(1e16f),
                           static_cast<double>(1e16f)};
    float opacity = 1.0f;
    bool stencilActive = false;
    RCPtr<LStencil> stencil;
};

// One render target with its current state and saved states.
class LRenderContextInfo : public LRefCountedObject {
public:
    LRenderContextInfo(void* nativeTarget, bool offscreenFlag) : mNativeTarget(nativeTarget), mOffscreenFlag(offscreenFlag) {}
    ~LRenderContextInfo() override { region.Clear(); }

    virtual SizeT<int> GetMaxSize() const = 0;
    virtual void SaveToFile(const StringT<char, unsigned short>& path) = 0;

    void* GetNativeTarget() const { return mNativeTarget; }

    // Copies the top of the saved states into out and removes it.
    bool PopRenderState(RenderState& out)
    {
        if (stateStack.empty())
            return false;
        out = stateStack.back();
        stateStack.pop_back();
        return true;
    }

    RgnLight region; // the area of the current paint
    RectT<int> bounds;
    RenderState state;
    std::vector<RenderState> stateStack;

private:
    void* mNativeTarget;
    bool mOffscreenFlag;
};

enum ResizeType : int { kResizeStretch = 0, kResizeTile = 1, kResizeCenter = 2 };

// Rectangles with one ARGB colour each, scaled on drawing.
struct RectList {
    std::vector<RectT<float>> rects;
    std::vector<uint32_t> colours;
    PointT<float> scale{1.0f, 1.0f};
};

class LRenderer : public LMeasurementRenderer {
public:
    enum RendererType : int { kJuceRenderer = 3 };

    // Type 3 is the JUCE renderer; any other type throws a domain error.
    static RCPtr<LRenderer> Create(int rendererType, void* reserved1 = nullptr, void* reserved2 = nullptr);

    ~LRenderer() override = default;

    virtual int GetRendererType() const = 0;
    virtual NXRESULT CreateRenderContext(const RectT<int>& bounds, void* nativeTarget, bool offscreen,
                                         RCPtr<LRenderContextInfo>& out) = 0;
    virtual NXRESULT SetContextBounds(const RectT<int>& bounds);
    virtual NXRESULT SetStencil(const RCPtr<LStencil>& stencil);
    virtual NXRESULT RenderStart(const RCPtr<LRenderContextInfo>& context);
    virtual NXRESULT RenderFinish(const RCPtr<LRenderContextInfo>& context);
    virtual void DrawText(const StringT<char, unsigned short>& text, const RCPtr<const LFont>& font,
                          const PointT<int>& position, const Color& colour) = 0;
    virtual void DrawRect(const RectT<int>& rect, const Color& colour, float thickness) = 0;
    virtual void FillRect(const RectT<int>& rect, const Color& colour, bool flag) = 0;
    // Makes the pixels fully transparent (black), whatever was there.
    virtual void ClearRect(const RectT<int>& rect) = 0;
    virtual void FillAndFrameRect(const RectT<int>& rect, const Color& fill, const Color& frame, float thickness) = 0;
    virtual void FillRectList(const RectList& list, const PointT<double>& offset) = 0;
    virtual void DrawLine(const PointT<float>& from, const PointT<float>& to, const Color& colour, float thickness) = 0;
    virtual void DrawLineSegments(PolylineT<float>& line, const Color& colour, const PointT<float>& offset,
                                  const PointT<float>& scale, bool keep) = 0;
    virtual void DrawPolyline(PolylineT<float>& line, const Color& colour, const PointT<float>& offset,
                              const PointT<float>& scale, bool keep) = 0;
    virtual void DrawPolygon(PolylineT<float>& line, const Color& colour, const PointT<float>& offset,
                             const PointT<float>& scale, bool keep) = 0;
    virtual void FillPolygon(PolylineT<float>& line, const Color& colour, const PointT<float>& offset,
                             const PointT<float>& scale, bool keep) = 0;
    virtual void DrawBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int>& destination, int resizeType) = 0;
    virtual NXRESULT DrawRenderContext(const RCPtr<LRenderContextInfo>& source, const PointT<int>& destination,
                                       const RectT<int>& sourceRect) = 0;
    virtual NXRESULT ScrollRenderContext(const RCPtr<LRenderContextInfo>& context, const PointT<int>& offset) = 0;
    virtual void PushState();
    virtual void PushClipAndOrigin(const RectT<double>& area, const RectT<double>& clip, const RCPtr<LStencil>& stencil,
                                   bool nested);
    virtual void PushOrigin(const PointT<double>& offset);
    virtual void PopClip();
    virtual void SetClipRect(const RectT<double>& rect);
    virtual void TranslateOrigin(const PointT<double>& offset);
    // Everything drawn until the state is restored is faded by the factor,
    // on top of the fading already in force.
    void MultiplyOpacity(float factor);

    // The innermost open context, or null outside a pass.
    LRenderContextInfo* GetCurrentContext() const { return mContexts.empty() ? nullptr : mContexts.back().Get(); }
    size_t GetOpenContextCount() const { return mContexts.size(); }

private:
    std::vector<RCPtr<LRenderContextInfo>> mContexts;
};

// How the control tree describes a child's clip.
struct ClipDescription {
    int flavour = 0; // 0 PushState, 1 PushClipAndOrigin, 2 PushOrigin
    RectT<double> area;
    RectT<double> clip;
    RCPtr<LStencil> stencil;
    bool nested = true;
    PointT<double> offset;
};

// Scoped state push: the destructor pops what the constructor pushed.
class PushClip {
public:
    PushClip(const RCPtr<LRenderer>& renderer, const RectT<double>& area, const RectT<double>& clip,
             const RCPtr<LStencil>& stencil, bool nested);
    PushClip(const RCPtr<LRenderer>& renderer, const ClipDescription& description);
    ~PushClip();
    PushClip(const PushClip&) = delete;
    PushClip& operator=(const PushClip&) = delete;

private:
    RCPtr<LRenderer> mRenderer;
};

} // namespace NX
