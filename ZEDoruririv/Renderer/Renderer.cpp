#include "Renderer/Renderer.h"

#include "Debug/Assert.h"
#include "Debug/Exception.h"
#include "Utilities/Computation/MathUtils.h"

#include <algorithm>
#include <cfloat>
#include <stdexcept>

namespace NX {

namespace {
constexpr const char* kSource = "ZEDoruririv/Renderer/Renderer";
}

NXRESULT LRenderer::SetContextBounds(const RectT<int>& bounds)
{
    LRenderContextInfo* context = GetCurrentContext();
    if (!context) {
        NX_JASSERTFALSE;
        return NX_E_FAIL;
    }
    context->bounds = bounds;
    return NX_OK;
}

NXRESULT LRenderer::SetStencil(const RCPtr<LStencil>& stencil)
{
    LRenderContextInfo* context = GetCurrentContext();
    if (!context) {
        NX_JASSERTFALSE;
        return NX_E_FAIL;
    }
    context->state.stencil = stencil;
    return NX_OK;
}

NXRESULT LRenderer::RenderStart(const RCPtr<LRenderContextInfo>& context)
{
    if (!context) {
        NX_JASSERTFALSE;
        Exception<std::runtime_error>::ThrowAt("Render context is NULL", kSource, __LINE__);
    }
    if (std::find(mContexts.begin(), mContexts.end(), context) != mContexts.end()) {
        NX_JASSERTFALSE;
        Exception<std::runtime_error>::ThrowAt("Render context reentered.", kSource, __LINE__);
    }
    mContexts.push_back(context);
    return NX_OK;
}

NXRESULT LRenderer::RenderFinish(const RCPtr<LRenderContextInfo>& context)
{
    if (mContexts.empty())
        NX_JASSERTFALSE;
    if (!mContexts.empty() && mContexts.back() == context) {
        mContexts.pop_back();
        return NX_OK;
    }
    NX_JASSERTFALSE;
    Exception<std::runtime_error>::ThrowAt("RenderFinish context does not match RenderStart context", kSource, __LINE__);
}

void LRenderer::SetClipRect(const RectT<double>& rect)
{
    LRenderContextInfo* context = GetCurrentContext();
    if (!context) {
        NX_JASSERTFALSE;
        return;
    }
    if (rect.width <= DBL_EPSILON || rect.height <= DBL_EPSILON)
        NX_JASSERTFALSE;
    context->state.clipRect = rect;
}

void LRenderer::TranslateOrigin(const PointT<double>& offset)
{
    LRenderContextInfo* context = GetCurrentContext();
    if (!context) {
        NX_JASSERTFALSE;
        return;
    }
    context->state.origin += offset;
}

void LRenderer::PushState()
{
    LRenderContextInfo* context = GetCurrentContext();
    if (!context) {
        NX_JASSERTFALSE;
        return;
    }
    context->stateStack.push_back(context->state);
}

void LRenderer::PushOrigin(const PointT<double>& offset)
{
    LRenderContextInfo* context = GetCurrentContext();
    if (!context) {
        NX_JASSERTFALSE;
        return;
    }
    // Nothing to come back to: a push here would unbalance the guards.
    if (context->stateStack.empty()) {
        NX_JASSERTFALSE;
        return;
    }
    context->stateStack.push_back(context->state);
    const PointT<double> whole(MathUtils::Round(offset.x), MathUtils::Round(offset.y));
    TranslateOrigin(whole);
    context->state.clipRect.x -= whole.x;
    context->state.clipRect.y -= whole.y;
}

void LRenderer::PushClipAndOrigin(const RectT<double>& area, const RectT<double>& clip, const RCPtr<LStencil>& stencil,
                                  bool nested)
{
    LRenderContextInfo* context = GetCurrentContext();
    if (!context) {
        NX_JASSERTFALSE;
        return;
    }
    PointT<double> offset(area.x, area.y);
    if (!nested)
        offset = offset - context->state.origin;
    offset = PointT<double>(MathUtils::Round(offset.x), MathUtils::Round(offset.y));

    context->stateStack.push_back(context->state);

    RectT<double> newClip = clip;
    if (nested) {
        IntersectRect(newClip, newClip, area);
        IntersectRect(newClip, newClip, context->state.clipRect);
    }
    if (newClip.width < 0) {
        newClip.x += newClip.width;
        newClip.width = -newClip.width;
    }
    if (newClip.height < 0) {
        newClip.y += newClip.height;
        newClip.height = -newClip.height;
    }
    const double left = MathUtils::FloorTolerant(newClip.x);
    const double top = MathUtils::FloorTolerant(newClip.y);
    const double right = MathUtils::FloorTolerant(newClip.x + newClip.width);
    const double bottom = MathUtils::FloorTolerant(newClip.y + newClip.height);
    newClip = RectT<double>(left, top, right - left, bottom - top);

    SetClipRect(newClip);
    TranslateOrigin(offset);
    if (nested) {
        context->state.clipRect.x -= offset.x;
        context->state.clipRect.y -= offset.y;
    }
    if (stencil) {
        if (!context->state.stencilActive) {
            SetStencil(stencil);
            context->state.stencilActive = true;
        } else {
            SetStencil(RCPtr<LStencil>(new LStencil(stencil->size)));
        }
    }
}

void LRenderer::MultiplyOpacity(float factor)
{
    LRenderContextInfo* context = GetCurrentContext();
    if (!context) {
        NX_JASSERTFALSE;
        return;
    }
    context->state.opacity *= factor;
}

void LRenderer::PopClip()
{
    LRenderContextInfo* context = GetCurrentContext();
    if (!context) {
        NX_JASSERTFALSE;
        return;
    }
    if (context->stateStack.empty()) {
        NX_JASSERTFALSE;
        return;
    }
    RenderState saved;
    context->PopRenderState(saved);
    TranslateOrigin(saved.origin - context->state.origin);
    context->state.opacity = saved.opacity;
    SetClipRect(saved.clipRect);
    SetStencil(saved.stencil);
    context->state.stencilActive = saved.stencilActive;
}

PushClip::PushClip(const RCPtr<LRenderer>& renderer, const RectT<double>& area, const RectT<double>& clip,
                   const RCPtr<LStencil>& stencil, bool nested)
    : mRenderer(renderer)
{
    mRenderer->PushClipAndOrigin(area, clip, stencil, nested);
}

PushClip::PushClip(const RCPtr<LRenderer>& renderer, const ClipDescription& description) : mRenderer(renderer)
{
    switch (description.flavour) {
    case 0:
        mRenderer->PushState();
        break;
    case 1:
        mRenderer->PushClipAndOrigin(description.area, description.clip, description.stencil, description.nested);
        break;
    case 2:
        mRenderer->PushOrigin(description.offset);
        break;
    default:
        Exception<std::runtime_error>::ThrowAt("Unknown PushClip flavor", kSource, __LINE__);
    }
}

PushClip::~PushClip()
{
    mRenderer->PopClip();
}

} // namespace NX
