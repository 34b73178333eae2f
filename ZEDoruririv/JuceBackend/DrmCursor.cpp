#include "JuceBackend/DrmCursor.h"

#include <iostream>

namespace juce {

DrmCursor::DrmCursor(DrmDevice& device) : buffer(device, nullptr) {}

DrmCursor::~DrmCursor() = default;

bool DrmCursor::createBuffer()
{
    created = buffer.create(kSize, kSize) && buffer.map();
    return created;
}

int DrmCursor::getHandle() const
{
    return created ? static_cast<int>(buffer.handle) : -1;
}

Image DrmCursor::mapImage()
{
    if (!created || !buffer.mapping) {
        std::cerr << "kms_bo_map failed: " << -1 << std::endl;
        return {};
    }
    return Image(new MappedPixelData(kSize, kSize, buffer.mapping, static_cast<int>(buffer.pitch)));
}

Path arrowCursorPath()
{
    Path arrow;
    arrow.startNewSubPath(1.0f, 3.0f);
    arrow.lineTo(1.0f, 19.0f);
    arrow.lineTo(5.5f, 15.0f);
    arrow.lineTo(9.0f, 21.0f);
    arrow.lineTo(11.5f, 20.0f);
    arrow.lineTo(8.0f, 14.0f);
    arrow.lineTo(13.0f, 14.0f);
    arrow.closeSubPath();
    return arrow;
}

void drawOutlined(Graphics& g, const Path& path)
{
    g.setColour(Colours::white);
    g.fillPath(path);
    g.setColour(Colours::black);
    g.strokePath(path, PathStrokeType(1.0f));
}

MappedPixelData::MappedPixelData(int width, int height, uint8_t* p, int stride)
    : ImagePixelData(Image::ARGB, width, height), pixels(p), lineStride(stride)
{
}

std::unique_ptr<LowLevelGraphicsContext> MappedPixelData::createLowLevelContext()
{
    sendDataChangeMessage();
    return std::make_unique<LowLevelGraphicsSoftwareRenderer>(Image(this));
}

ImagePixelData::Ptr MappedPixelData::clone()
{
    jassertfalse; // the pixels belong to a device buffer
    return {};
}

std::unique_ptr<ImageType> MappedPixelData::createType() const
{
    return std::make_unique<NativeImageType>();
}

void MappedPixelData::initialiseBitmapData(Image::BitmapData& data, int x, int y, Image::BitmapData::ReadWriteMode mode)
{
    data.data = pixels + y * lineStride + x * 4;
    data.size = static_cast<size_t>(lineStride) * static_cast<size_t>(height - y) - static_cast<size_t>(x) * 4;
    data.pixelFormat = Image::ARGB;
    data.lineStride = lineStride;
    data.pixelStride = 4;
    if (mode != Image::BitmapData::readOnly)
        sendDataChangeMessage();
}

} // namespace juce
