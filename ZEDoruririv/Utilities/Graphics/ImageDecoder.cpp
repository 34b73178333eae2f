#include "Utilities/Graphics/ImageDecoder.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace NX::ImageDecoder {

namespace {

// Deflate never packs more than 1032 bytes into one: a PNG whose pixel rows
// could not fit in its file is cut short, and is refused before its rows
// are allocated.
constexpr std::uint64_t kDeflateMaxBytesPerByte = 1032;

// An LZW code of b bits stands for at most 2^b pixels and b is at most 12, so
// a byte of GIF picture data holds at most 8 * 4096 / 12 pixels.
constexpr std::uint64_t kLzwMaxPixelsPerByte = 8 * 4096 / 12 + 1;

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
        if (std::uint64_t(png_get_rowbytes(png, info)) * height > std::uint64_t(size) * kDeflateMaxBytesPerByte)
            png_error(png, "more rows than the file can hold");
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

// libjpeg warns and goes on with made-up data when the file ends early or a
// marker cuts a scan short; it would then fill a picture of any declared size
// from a few bytes. Such a file is refused; other warnings are harmless.
void JpegMessage(j_common_ptr info, int level)
{
    const int code = info->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER))
        std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

juce::Image DecodeJpeg(const unsigned char* data, std::size_t size)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegFatal;
    errors.manager.emit_message = JpegMessage;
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
                // Rows are kept as they are decoded, so the memory held grows
                // with the data actually read, not with the declared size.
                const std::size_t rowBytes = std::size_t(width) * 3;
                while (info.output_scanline < info.output_height) {
                    pixels.resize(pixels.size() + rowBytes);
                    JSAMPROW line = pixels.data() + pixels.size() - rowBytes;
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

struct GifSource {
    const unsigned char* data;
    std::size_t size;
    std::size_t position;
};

int GifRead(GifFileType* file, GifByteType* out, int length)
{
    auto* source = static_cast<GifSource*>(file->UserData);
    const std::size_t wanted = length > 0 ? static_cast<std::size_t>(length) : 0;
    const std::size_t count = std::min(wanted, source->size - source->position);
    std::memcpy(out, source->data + source->position, count);
    source->position += count;
    return static_cast<int>(count);
}

struct GifCloser {
    void operator()(GifFileType* file) const
    {
        int error = 0;
        DGifCloseFile(file, &error);
    }
};

// The first picture of the file at its own size, as JUCE's reader gave it; a
// transparent colour index becomes transparent black. Later frames of an
// animation are never read.
juce::Image DecodeGif(const unsigned char* data, std::size_t size)
{
    GifSource source{data, size, 0};
    int error = 0;
    const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, &GifRead, &error));
    if (!gif || gif->SWidth > kMaxDimension || gif->SHeight > kMaxDimension)
        return {};
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            return {};
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(gif.get(), &code, &extension) == GIF_ERROR)
                return {};
            if (code == GRAPHICS_EXT_FUNC_CODE && extension && extension[0] >= 4) {
                GraphicsControlBlock control{};
                if (DGifExtensionToGCB(extension[0], extension + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            while (extension) {
                if (DGifGetExtensionNext(gif.get(), &extension) == GIF_ERROR)
                    return {};
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            return {};
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            return {};
        const GifImageDesc& frame = gif->Image;
        const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        if (!colours || frame.Width <= 0 || frame.Height <= 0 || frame.Width > kMaxDimension ||
            frame.Height > kMaxDimension)
            return {};
        const int width = frame.Width;
        const int height = frame.Height;
        if (std::uint64_t(width) * std::uint64_t(height) >
            std::uint64_t(source.size - source.position) * kLzwMaxPixelsPerByte)
            return {};
        std::vector<GifPixelType> indexes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        const auto readRow = [&](int row) {
            return DGifGetLine(gif.get(), indexes.data() + static_cast<std::size_t>(row) * width, width) == GIF_OK;
        };
        if (frame.Interlace) {
            // The four passes of an interlaced picture: every 8th row from 0,
            // every 8th from 4, every 4th from 2, every 2nd from 1.
            static constexpr int kFirstRow[] = {0, 4, 2, 1};
            static constexpr int kRowStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int row = kFirstRow[pass]; row < height; row += kRowStep[pass])
                    if (!readRow(row))
                        return {};
        } else {
            for (int row = 0; row < height; ++row)
                if (!readRow(row))
                    return {};
        }
        juce::Image image(juce::Image::ARGB, width, height, false);
        const juce::Image::BitmapData target(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int index = indexes[static_cast<std::size_t>(y) * width + x];
                juce::PixelARGB pixel(0, 0, 0, 0);
                if (index != transparent && index < colours->ColorCount) {
                    const GifColorType& colour = colours->Colors[index];
                    pixel = juce::PixelARGB(0xFF, colour.Red, colour.Green, colour.Blue);
                }
                *reinterpret_cast<juce::PixelARGB*>(target.getPixelPointer(x, y)) = pixel;
            }
        }
        return image;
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
    if (size >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0))
        return DecodeGif(bytes, size);
    return {};
}

} // namespace NX::ImageDecoder
