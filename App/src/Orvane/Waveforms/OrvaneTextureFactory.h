#pragma once

#include <QImage>
#include <QQuickTextureFactory>
#include <QSize>

// A texture factory over one image, made on the QML image-loading thread and
// turned into a texture on the render thread. Owns its image; never changes it.
class OrvaneTextureFactory : public QQuickTextureFactory
{
public:
    OrvaneTextureFactory(const QImage& image, const QSize& requestedSize);

    QSize textureSize() const override;
    int textureByteCount() const override;
    QSGTexture* createTexture(QQuickWindow* window) const override;
    QImage image() const override;

private:
    // 3 bytes per pixel: the budget the image cache counts, alpha or not.
    static constexpr int kBytesPerPixel = 3;
    QImage m_image;
    QSize m_requestedSize;
};
