#pragma once
// The JUCE renderer's render target. Every context draws into its front
// surface, an ARGB image that persists between passes, so a window only
// renders what changed: when a window pass finishes, exactly the paint
// region is copied 1:1 into the window's paint graphics. An offscreen
// context keeps its image as the product. UI thread only.

#include "Renderer/Renderer.h"

#include <memory>

namespace juce {
class Graphics;
class Image;
}

namespace NX {

class LJUCERendererOffscreenSurface : public virtual LRefCountedObject {
public:
    LJUCERendererOffscreenSurface(const SizeT<int>& size, void* nativeTarget);
    ~LJUCERendererOffscreenSurface() override;

    // A new image of that size, cleared to transparent black.
    NXRESULT Resize(const SizeT<int>& size);
    void CreateGraphics();
    void ReleaseGraphics();
    void ReleaseImage();
    juce::Graphics* GetGraphics() const;
    juce::Image* GetImage() const;
    SizeT<int> GetSize() const;

private:
    void* mNativeTarget;
    std::unique_ptr<juce::Graphics> mGraphics;
    std::unique_ptr<juce::Image> mImage;
};

class LJUCERenderContextInfo : public LRenderContextInfo {
public:
    static RCPtr<LJUCERenderContextInfo> Create(const RectT<int>& bounds, void* nativeTarget, bool offscreen);

    LJUCERenderContextInfo(const RectT<int>& bounds, void* nativeTarget, bool offscreen);
    ~LJUCERenderContextInfo() override;

    SizeT<int> GetMaxSize() const override { return SizeT<int>(4096, 4096); }
    // Writes the front image as the PNG file path + ".png". A file that
    // cannot be written is left as it is, without a report.
    void SaveToFile(const StringT<char, unsigned short>& path) override;

    bool IsOffscreen() const { return mOffscreen; }
    void SetGraphics(juce::Graphics* windowGraphics);
    juce::Graphics* GetGraphics() const;
    juce::Image* GetImage() const;
    void OnRenderStart();
    void OnRenderFinish();
    void SwapSurfaces();

    const RCPtr<LJUCERendererOffscreenSurface>& GetFrontSurface() const { return mFrontSurface; }
    const RCPtr<LJUCERendererOffscreenSurface>& GetBackSurface() const { return mBackSurface; }

private:
    bool mOffscreen;
    juce::Graphics* mWindowGraphics = nullptr;
    RCPtr<LJUCERendererOffscreenSurface> mFrontSurface;
    RCPtr<LJUCERendererOffscreenSurface> mBackSurface;
};

} // namespace NX
