#include "Utilities/Graphics/ImageDecoder.h"

#include <juce_graphics/juce_graphics.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace NX::ImageDecoder {

namespace {

struct PngSource {
    const unsigned char* data;
    std::size_t size;
    std::size_t position;
};

void PngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->position)
        png_error(png, "truncated");
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

void PngWarning(png_structp, png_const_charp) {}

void PngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Rows of 8-bit R, G, B, A (or R, G, B) into a premultiplied ARGB image.
juce::Image ToImage(const std::vector<unsigned char>& pixels, int width, int height, int channels)
{
    juce::Image image(juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData target(image, juce::Image::BitmapData::writeOnly);
    const unsigned char* from = pixels.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, from += channels) {
            juce::PixelARGB pixel(channels == 4 ? from[3] : 0xFF, from[0], from[1], from[2]);
            pixel.premultiply();
            *reinterpret_cast<juce::PixelARGB*>(target.getPixelPointer(x, y)) = pixel;
        }
    }
    return image;
}

// No object with a destructor is created between setjmp and the last call
// that may jump: the jump would skip it.
juce::Image DecodePng(const unsigned char* data, std::size_t size)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return {};
    }
    PngSource source{data, size, 0};
    std::vector<unsigned char> pixels;
    std::vector<png_bytep> rows;
    volatile png_uint_32 width = 0;
    volatile png_uint_32 height = 0;
    volatile bool complete = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &source, PngRead);
        png_set_user_limits(png, kMaxDimension, kMaxDimension);
        png_read_info(png, info);
        width = png_get_image_width(png, info);
        height = png_get_image_height(png, info);
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) == std::size_t(width) * 4) {
            pixels.resize(std::size_t(width) * height * 4);
            rows.resize(height);
            for (png_uint_32 y = 0; y < height; ++y)
                rows[y] = pixels.data() + std::size_t(y) * width * 4;
            png_read_image(png, rows.data());
            complete = true;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!complete || width == 0 || height == 0)
        return {};
    return ToImage(pixels, static_cast<int>(width), static_cast<int>(height), 4);
}

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JpegFatal(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void JpegMessage(j_common_ptr) {}

juce::Image DecodeJpeg(const unsigned char* data, std::size_t size)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegFatal;
    errors.manager.output_message = JpegMessage;
    std::vector<unsigned char> pixels;
    volatile int width = 0;
    volatile int height = 0;
    volatile bool complete = false;
    jpeg_create_decompress(&info);
    if (setjmp(errors.jump) == 0) {
        jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_RGB;
        if (info.image_width > 0 && info.image_height > 0 && info.image_width <= unsigned(kMaxDimension) &&
            info.image_height <= unsigned(kMaxDimension)) {
            jpeg_start_decompress(&info);
            width = static_cast<int>(info.output_width);
            height = static_cast<int>(info.output_height);
            if (info.output_components == 3) {
                pixels.resize(std::size_t(width) * height * 3);
                while (info.output_scanline < info.output_height) {
                    JSAMPROW line = pixels.data() + std::size_t(info.output_scanline) * width * 3;
                    if (jpeg_read_scanlines(&info, &line, 1) != 1)
                        break;
                }
                if (info.output_scanline == info.output_height) {
                    jpeg_finish_decompress(&info);
                    complete = true;
                }
            }
        }
    }
    jpeg_destroy_decompress(&info);
    if (!complete)
        return {};
    return ToImage(pixels, width, height, 3);
}

// JUCE sizes its picture by the first image descriptor, not by the logical
// screen, and shifts by the frame's code size unchecked: find that frame by
// stepping over the colour table and the extension blocks the way its reader
// does. False when the reader never gets that far; `codeSize` stays -1 when the
// data ends before it.
bool FirstGifFrame(const unsigned char* bytes, std::size_t size, int& width, int& height, int& codeSize)
{
    std::size_t at = 13;
    if (size < at)
        return false;
    if (bytes[10] & 0x80)
        at += 3 * (std::size_t(2) << (bytes[10] & 7));
    // One sub-block; its length through `length`, false when the data ends first.
    const auto block = [&](unsigned& length) {
        if (at >= size)
            return false;
        length = bytes[at++];
        if (size - at < length)
            return false;
        at += length;
        return true;
    };
    for (;;) {
        if (at >= size || bytes[at] == ';')
            return false;
        const unsigned char tag = bytes[at++];
        if (tag == '!') {
            if (at >= size)
                return false;
            unsigned length = 0;
            if (bytes[at++] == 0xf9 && !block(length))
                return false;
            do {
                if (!block(length))
                    return false;
            } while (length > 0);
            continue;
        }
        if (tag != ',')
            continue;
        if (size - at < 9)
            return false;
        width = bytes[at + 4] | bytes[at + 5] << 8;
        height = bytes[at + 6] | bytes[at + 7] << 8;
        const unsigned char flags = bytes[at + 8];
        at += 9;
        if (flags & 0x80)
            at += 3 * (std::size_t(2) << (flags & 7));
        if (at < size)
            codeSize = bytes[at];
        return true;
    }
}

} // namespace

juce::Image Decode(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!bytes)
        return {};
    if (size >= 8 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0)
        return DecodePng(bytes, size);
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return DecodeJpeg(bytes, size);
    if (size >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0)) {
        // The logical screen size decides the allocation: refuse huge ones
        // before JUCE allocates them.
        if (size < 10)
            return {};
        const int width = bytes[6] | bytes[7] << 8;
        const int height = bytes[8] | bytes[9] << 8;
        if (width > kMaxDimension || height > kMaxDimension)
            return {};
        // Pictures have at most 8 bits a pixel, so a larger code size is damage.
        int frameWidth = 0;
        int frameHeight = 0;
        int codeSize = -1;
        if (FirstGifFrame(bytes, size, frameWidth, frameHeight, codeSize) &&
            (frameWidth > kMaxDimension || frameHeight > kMaxDimension || codeSize > 8))
            return {};
        juce::MemoryInputStream in(data, size, false);
        juce::GIFImageFormat gif;
        juce::Image image = gif.decodeImage(in);
        return image.isValid() ? image.convertedToFormat(juce::Image::ARGB) : juce::Image();
    }
    return {};
}

} // namespace NX::ImageDecoder
