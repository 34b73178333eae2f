#include "Utilities/Graphics/Color.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kByteScale = 1.0f / 255.0f;

uint32_t ChannelToByte(float v)
{
    const float x = v * 255.0f;
    const float rounded = std::trunc(x < 0.0f ? x - 0.5f : x + 0.5f);
    if (!(rounded > 0.0f))
        return 0;
    if (rounded > 255.0f)
        return 255;
    return static_cast<uint32_t>(rounded);
}

} // namespace

Color Color::FromARGB(uint32_t value)
{
    Color c;
    c.alpha = static_cast<float>((value >> 24) & 0xFF) * kByteScale;
    c.red = static_cast<float>((value >> 16) & 0xFF) * kByteScale;
    c.green = static_cast<float>((value >> 8) & 0xFF) * kByteScale;
    c.blue = static_cast<float>(value & 0xFF) * kByteScale;
    return c;
}

void Color::FromString(const char* text)
{
    if (!text)
        return;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    unsigned long v = 0;
    std::sscanf(text, "%08lx", &v);
    switch (std::strlen(text)) {
    case 2:
        alpha = static_cast<float>(v & 0xFF) * kByteScale;
        break;
    case 6:
        red = static_cast<float>((v >> 16) & 0xFF) * kByteScale;
        green = static_cast<float>((v >> 8) & 0xFF) * kByteScale;
        blue = static_cast<float>(v & 0xFF) * kByteScale;
        break;
    case 8:
        *this = FromARGB(static_cast<uint32_t>(v));
        break;
    default:
        break;
    }
}

uint32_t Color::ToARGB() const
{
    return ChannelToByte(alpha) << 24 | ChannelToByte(red) << 16 | ChannelToByte(green) << 8 | ChannelToByte(blue);
}

std::string Color::ToString() const
{
    char text[48]; // room for out-of-range channels, which print eight digits each
    std::snprintf(text, sizeof text, "0x%02x%02x%02x%02x", static_cast<int>(alpha * 255.0f),
                  static_cast<int>(red * 255.0f), static_cast<int>(green * 255.0f), static_cast<int>(blue * 255.0f));
    return text;
}
