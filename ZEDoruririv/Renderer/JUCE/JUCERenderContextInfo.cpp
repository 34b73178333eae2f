#include "Renderer/JUCE/JUCERenderContextInfo.h"

#include "Debug/Assert.h"
#include "Utilities/Storage/NXArray.h"

#include <juce_graphics/juce_graphics.h>

#include <fstream>

namespace NX {

namespace {

// A juce::OutputStream over a file stream; failures show as a bad stream
// state, which SaveToFile deliberately does not report.
class OutputStreamImpl : public juce::OutputStream {
public:
    explicit OutputStreamImpl(const char* path) : mFile(path, std::ios::out | std::ios::binary | std::ios::trunc) {}
    ~OutputStreamImpl() override { mFile.close(); }

    void flush() override { mFile.flush(); }
    bool setPosition(juce::int64 position) override
    {
        mFile.seekp(position);
        return mFile.good();
    }
    juce::int64 getPosition() override { return static_cast<juce::int64>(mFile.tellp()); }
    bool write(const void* data, size_t size) override
    {
        mFile.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        return mFile.good();
    }

private:
    std::ofstream mFile;
};

} // namespace

LJUCERendererOffscreenSurface::LJUCERendererOffscreenSurface(const SizeT<int>& size, void* nativeTarget)
    : mNativeTarget(nativeTarget)
{
    Resize(size);
}

LJUCERendererOffscreenSurface::~LJUCERendererOffscreenSurface()
{
    ReleaseGraphics();
    ReleaseImage();
}

NXRESULT LJUCERendererOffscreenSurface::Resize(const SizeT<int>& size)
{
    if (mGraphics)
        NX_JASSERTFALSE;
    mImage.reset();
    mImage = std::make_unique<juce::Image>(juce::Image::ARGB, std::max(size.width, 1), std::max(size.height, 1), true,
                                           juce::NativeImageType());
    if (!mImage->isValid())
        NX_JASSERTFALSE;
    return NX_OK;
}

void LJUCERendererOffscreenSurface::CreateGraphics()
{
    if (!mImage) {
        NX_JASSERTFALSE;
        return;
    }
    if (mGraphics) {
        NX_JASSERTFALSE;
        return;
    }
    mGraphics = std::make_unique<juce::Graphics>(*mImage);
}

void LJUCERendererOffscreenSurface::ReleaseGraphics() { mGraphics.reset(); }
void LJUCERendererOffscreenSurface::ReleaseImage() { mImage.reset(); }

juce::Graphics* LJUCERendererOffscreenSurface::GetGraphics() const
{
    if (!mGraphics)
        NX_JASSERTFALSE;
    return mGraphics.get();
}

juce::Image* LJUCERendererOffscreenSurface::GetImage() const
{
    if (!mImage)
        NX_JASSERTFALSE;
    return mImage.get();
}

SizeT<int> LJUCERendererOffscreenSurface::GetSize() const
{
    return mImage ? SizeT<int>(mImage->getWidth(), mImage->getHeight()) : SizeT<int>(0, 0);
}

RCPtr<LJUCERenderContextInfo> LJUCERenderContextInfo::Create(const RectT<int>& bounds, void* nativeTarget, bool offscreen)
{
    return RCPtr<LJUCERenderContextInfo>(new LJUCERenderContextInfo(bounds, nativeTarget, offscreen));
}

LJUCERenderContextInfo::LJUCERenderContextInfo(const RectT<int>& contextBounds, void* nativeTarget, bool offscreen)
    : LRenderContextInfo(nativeTarget, offscreen), mOffscreen(offscreen)
{
    bounds = contextBounds;
    const SizeT<int> size(contextBounds.width, contextBounds.height);
    mFrontSurface = new LJUCERendererOffscreenSurface(size, nativeTarget);
    mBackSurface = new LJUCERendererOffscreenSurface(size, nativeTarget);
}

LJUCERenderContextInfo::~LJUCERenderContextInfo()
{
    if (mWindowGraphics)
        NX_JASSERTFALSE;
    mBackSurface = nullptr;
    mFrontSurface = nullptr;
}

void LJUCERenderContextInfo::SetGraphics(juce::Graphics* windowGraphics)
{
    if (mOffscreen)
        NX_JASSERTFALSE;
    mWindowGraphics = windowGraphics;
}

juce::Graphics* LJUCERenderContextInfo::GetGraphics() const
{
    return mFrontSurface ? mFrontSurface->GetGraphics() : nullptr;
}

juce::Image* LJUCERenderContextInfo::GetImage() const
{
    if (!mFrontSurface) {
        NX_JASSERTFALSE;
        return nullptr;
    }
    return mFrontSurface->GetImage();
}

void LJUCERenderContextInfo::OnRenderStart()
{
    // Surfaces only grow: a context whose bounds shrink keeps its images and
    // draws into their top-left part.
    const SizeT<int> size = mFrontSurface->GetSize();
    if (size.width < bounds.width || size.height < bounds.height) {
        const SizeT<int> wanted(bounds.width, bounds.height);
        mFrontSurface->Resize(wanted);
        mBackSurface->Resize(wanted);
    }
    mFrontSurface->CreateGraphics();
}

void LJUCERenderContextInfo::OnRenderFinish()
{
    mFrontSurface->ReleaseGraphics();
    if (mOffscreen)
        return;
    if (!mWindowGraphics) {
        NX_JASSERTFALSE;
        return;
    }
    Array<RectT<int>> rects;
    region.ToRectArray(rects);
    const juce::Image& image = *mFrontSurface->GetImage();
    for (int i = static_cast<int>(rects.GetCount()) - 1; i >= 0; --i) {
        const RectT<int>& r = *rects.GetAt(static_cast<uint32_t>(i));
        mWindowGraphics->drawImage(image, r.x, r.y, r.width, r.height, r.x, r.y, r.width, r.height, false);
    }
}

void LJUCERenderContextInfo::SwapSurfaces()
{
    mFrontSurface->ReleaseGraphics();
    std::swap(mFrontSurface, mBackSurface);
    mFrontSurface->CreateGraphics();
}

void LJUCERenderContextInfo::SaveToFile(const StringT<char, unsigned short>& path)
{
    const StringT<char, unsigned short> name(path, StringT<char, unsigned short>(".png"));
    OutputStreamImpl out(name.GetCStr());
    if (const juce::Image* image = mFrontSurface ? mFrontSurface->GetImage() : nullptr) {
        juce::PNGImageFormat png;
        png.writeImageToStream(*image, out);
    }
}

} // namespace NX
