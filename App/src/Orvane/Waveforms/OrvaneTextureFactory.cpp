#include "Orvane/Waveforms/OrvaneTextureFactory.h"

#include <QQuickWindow>

OrvaneTextureFactory::OrvaneTextureFactory(const QImage& image, const QSize& requestedSize)
    : m_image(image)
    , m_requestedSize(requestedSize)
{
}

QSize OrvaneTextureFactory::textureSize() const
{
    if (m_requestedSize.width() >= 0 && m_requestedSize.height() >= 0)
        return m_requestedSize;
    return m_image.size();
}

int OrvaneTextureFactory::textureByteCount() const
{
    const QSize size = textureSize();
    return size.width() * size.height() * kBytesPerPixel;
}

QSGTexture* OrvaneTextureFactory::createTexture(QQuickWindow* window) const
{
    if (m_image.isNull())
        return window->createTextureFromImage(m_image);
    return window->createTextureFromImage(
        m_image.scaled(textureSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QImage OrvaneTextureFactory::image() const
{
    return m_image;
}
