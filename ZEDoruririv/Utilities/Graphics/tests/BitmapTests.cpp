#include "Debug/Assert.h"
#include "Utilities/Graphics/Bitmap.h"
#include "Utilities/Graphics/Colorizer.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using NX::LBitmap;
using NX::RCPtr;
using NX::RectT;
using NX::SizeT;

class BitmapFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        mDir = std::filesystem::temp_directory_path() / ("nx-bitmap-" + std::to_string(::getpid()));
        std::filesystem::create_directories(mDir);
    }
    void TearDown() override { std::filesystem::remove_all(mDir); }

    // A 4 x 3 picture whose pixel (x, y) has red 10x and green 10y.
    std::string WritePicture(const char* name, juce::ImageFileFormat& format)
    {
        juce::Image image(juce::Image::ARGB, 4, 3, true);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                image.setPixelAt(x, y, juce::Colour(static_cast<juce::uint8>(10 * x), static_cast<juce::uint8>(10 * y), 200, static_cast<juce::uint8>(255)));
        const std::string path = (mDir / name).string();
        juce::File file(path);
        file.deleteFile();
        juce::FileOutputStream out(file);
        EXPECT_TRUE(format.writeImageToStream(image, out));
        return path;
    }
    std::string WriteBytes(const char* name, const std::string& bytes)
    {
        const std::string path = (mDir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::filesystem::path mDir;
};

TEST_F(BitmapFiles, LoadSharesTheBitmapWhileItIsHeldAndDecodesAgainAfterwards)
{
    juce::PNGImageFormat png;
    const std::string path = WritePicture("a.png", png);
    const int cached = LBitmap::GetCacheSize();
    LBitmap* first = nullptr;
    {
        RCPtr<LBitmap> a = LBitmap::Load(path.c_str());
        ASSERT_TRUE(a);
        EXPECT_EQ(a->GetBounds(), RectT<int>(0, 0, 4, 3));
        RCPtr<LBitmap> b = LBitmap::Load(path.c_str());
        EXPECT_EQ(a.Get(), b.Get());
        EXPECT_EQ(LBitmap::GetCacheSize(), cached + 1);
        first = a.Get();
        const Color pixel = a->GetPixelColor(3, 2);
        EXPECT_NEAR(pixel.red, 30 / 255.0f, 1e-6f);
        EXPECT_NEAR(pixel.green, 20 / 255.0f, 1e-6f);
    }
    EXPECT_EQ(LBitmap::GetCacheSize(), cached);
    RCPtr<LBitmap> again = LBitmap::Load(path.c_str());
    ASSERT_TRUE(again);
    EXPECT_EQ(LBitmap::GetCacheSize(), cached + 1);
    (void)first;
}

TEST_F(BitmapFiles, JpegAndGifDecodeAndUnreadableInputsGiveNothing)
{
    juce::JPEGImageFormat jpeg;
    EXPECT_TRUE(LBitmap::Load(WritePicture("b.jpg", jpeg).c_str()));
    // A 1 x 1 GIF.
    const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 35);
    RCPtr<LBitmap> decoded = LBitmap::Load(WriteBytes("c.gif", gif).c_str());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->GetBounds(), RectT<int>(0, 0, 1, 1));

    const int cached = LBitmap::GetCacheSize();
    const auto before = NX::GetAssertionCount();
    EXPECT_FALSE(LBitmap::Load((mDir / "missing.png").string().c_str()));
    EXPECT_FALSE(LBitmap::Load(WriteBytes("text.png", "not a picture").c_str()));
    EXPECT_FALSE(LBitmap::Load(WriteBytes("cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)).c_str()));
    EXPECT_FALSE(LBitmap::Load("::Internal"));
    EXPECT_EQ(NX::GetAssertionCount(), before + 4);
    EXPECT_EQ(LBitmap::GetCacheSize(), cached);
}

TEST(NXBitmap, SubBitmapsShareTheRootImage)
{
    RCPtr<LBitmap> root = LBitmap::CreateSolid(SizeT<int>(20, 10), Color(1, 0, 0, 1));
    RCPtr<LBitmap> whole = LBitmap::CreateSubBitmap(root, RectT<int>(3, 3, 0, 5));
    EXPECT_EQ(whole->GetBounds(), RectT<int>(0, 0, 20, 10));
    RCPtr<LBitmap> sub = LBitmap::CreateSubBitmap(root, RectT<int>(5, 2, 10, 6));
    RCPtr<LBitmap> subSub = LBitmap::CreateSubBitmap(sub, RectT<int>(1, 1, 4, 4));
    EXPECT_EQ(subSub->GetParent().Get(), root.Get());
    EXPECT_EQ(subSub->GetBounds(), RectT<int>(6, 3, 4, 4));
    EXPECT_EQ(subSub->GetImageHandle(), root->GetImageHandle());
    EXPECT_TRUE(subSub->IsValid());

    const auto before = NX::GetAssertionCount();
    LBitmap::CreateSubBitmap(root, RectT<int>(15, 0, 10, 4)); // reaches past the right edge
    EXPECT_EQ(NX::GetAssertionCount(), before + 1);
}

TEST(NXBitmap, SolidTintAndColorize)
{
    EXPECT_THROW(LBitmap::CreateSolid(SizeT<int>(0, 5), Color(1, 1, 1, 1)), std::runtime_error);
    try {
        LBitmap::CreateSolid(SizeT<int>(0, 5), Color(1, 1, 1, 1));
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Runtime Error :  : ZEDoruririv/Utilities/Graphics/Bitmap : Line ", 0), 0u);
    }
    RCPtr<LBitmap> clear = LBitmap::CreateSolid(SizeT<int>(2, 2), Color(1, 1, 1, 0));
    EXPECT_EQ(clear->GetPixelColor(1, 1), Color(0, 0, 0, 0));
    EXPECT_EQ(clear->GetPixelColor(5, 5), Color(0, 0, 0, 0));

    NX::LColorizer blue;
    blue.color1 = Color(0, 0, 1, 1);
    RCPtr<LBitmap> half = LBitmap::CreateSolid(SizeT<int>(3, 3), Color(1, 0, 0, 128 / 255.0f));
    RCPtr<LBitmap> unchanged = LBitmap::Duplicate(half);
    LBitmap::Tint(unchanged, &blue, 0.0f);
    const Color before = half->GetPixelColor(1, 1);
    // Pixels are stored premultiplied: at half alpha a channel may move by
    // the rounding of that storage, never more.
    const Color kept = unchanged->GetPixelColor(1, 1);
    EXPECT_NEAR(kept.red, before.red, 2.5f / 255);
    EXPECT_EQ(kept.alpha, before.alpha);
    LBitmap::Tint(half, &blue, 1.0f);
    const Color tinted = half->GetPixelColor(1, 1);
    EXPECT_EQ(tinted.red, 0.0f);
    EXPECT_NEAR(tinted.blue, 1.0f, 2.5f / 255);
    EXPECT_EQ(tinted.alpha, before.alpha);
    RCPtr<LBitmap> opaque = LBitmap::CreateSolid(SizeT<int>(2, 2), Color(1, 0, 0, 1));
    LBitmap::Tint(opaque, &blue, 0.0f);
    EXPECT_EQ(opaque->GetPixelColor(0, 0), Color(1, 0, 0, 1));
    EXPECT_THROW(LBitmap::Tint(RCPtr<LBitmap>(), &blue, 1.0f), std::runtime_error);

    // Colorize never changes its inputs.
    RCPtr<LBitmap> mask = LBitmap::CreateSolid(SizeT<int>(2, 2), Color(1, 1, 1, 1));
    RCPtr<LBitmap> masked = LBitmap::Colorize(blue, SizeT<int>(9, 9), RCPtr<LBitmap>(), 1.0f, mask);
    EXPECT_EQ(masked->GetPixelColor(0, 0), Color(0, 0, 1, 1));
    EXPECT_EQ(mask->GetPixelColor(0, 0), Color(1, 1, 1, 1));
    EXPECT_THROW(LBitmap::Colorize(blue, SizeT<int>(9, 9), mask, 1.0f, mask), std::domain_error);
    RCPtr<LBitmap> fresh = LBitmap::Colorize(blue, SizeT<int>(4, 2), RCPtr<LBitmap>(), 0.5f, RCPtr<LBitmap>());
    EXPECT_EQ(fresh->GetBounds(), RectT<int>(0, 0, 4, 2));
    EXPECT_NEAR(fresh->GetPixelColor(0, 0).alpha, 0.5f, 1.0f / 255);

    NX::LColorizer gradient;
    gradient.kind = NX::LColorizer::kLinearGradient;
    gradient.color1 = Color(1, 0, 0, 1);
    gradient.color2 = Color(0, 0, 1, 1);
    EXPECT_THROW(LBitmap::CreateFromColorizer(gradient, SizeT<int>(4, 4), 1.0f), std::domain_error);
    EXPECT_THROW(LBitmap::Tint(mask, &gradient, 1.0f), std::domain_error);
}

TEST(NXBitmap, PixelLocksMapTheBitmapsRectangle)
{
    juce::Image image(juce::Image::ARGB, 8, 8, true);
    image.setPixelAt(5, 6, juce::Colour(0xFF102030));
    RCPtr<LBitmap> root = LBitmap::FromImage(image);
    RCPtr<LBitmap> sub = LBitmap::CreateSubBitmap(root, RectT<int>(4, 4, 4, 4));
    RCPtr<NX::LBitmapData> lock = sub->LockPixelsForWrite();
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->GetWidth(), 4);
    EXPECT_EQ(lock->GetLineStride(), 8 * 4);
    EXPECT_EQ(static_cast<uint32_t>(*lock->GetPixelPointer(1, 2)), 0xFF102030u);
    *lock->GetPixelPointer(0, 0) = static_cast<int>(0xFF0000FFu);
    EXPECT_EQ(root->GetPixelColor(4, 4), Color(0, 0, 1, 1));

    RCPtr<NX::LBitmapData> rootLock = sub->LockRootPixels();
    EXPECT_EQ(rootLock->GetWidth(), 8);

    struct Outside : public NX::LPixelBuffer<int> {
        int GetWidth() override { return 0; }
        int GetHeight() override { return 0; }
        int GetLineStride() override { return 0; }
        int* GetPixelPointer(int, int) override { return nullptr; }
        const int* GetConstPixelPointer(int, int) override { return nullptr; }
    };
    EXPECT_THROW(root->LockPixelsForWrite(RCPtr<NX::LPixelBuffer<int>>(new Outside)), std::domain_error);
}

} // namespace

#include "Utilities/Graphics/ImageDecoder.h"

namespace {

juce::Image DecodeCorpusFile(const char* name)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE(juce::File(juce::String(NX_IMAGE_CORPUS_DIR) + "/" + name).loadFileAsData(bytes)) << name;
    return NX::ImageDecoder::Decode(bytes.getData(), bytes.getSize());
}

TEST(NXImageDecoder, DecodesThePackagedFormatsAndRefusesDamagedOrHugeOnes)
{
    const juce::Image rgba = DecodeCorpusFile("rgba-2x2.png");
    ASSERT_TRUE(rgba.isValid());
    EXPECT_EQ(rgba.getFormat(), juce::Image::ARGB);
    EXPECT_EQ(rgba.getPixelAt(0, 0).getARGB(), 0xFFFF0000u);
    EXPECT_EQ(rgba.getPixelAt(1, 0).getAlpha(), 128);
    EXPECT_EQ(rgba.getPixelAt(1, 1).getAlpha(), 0);
    EXPECT_EQ(DecodeCorpusFile("gray-3x1.png").getPixelAt(2, 0).getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ(DecodeCorpusFile("palette-2x1.png").getPixelAt(1, 0).getARGB(), 0xFF0000FFu);
    EXPECT_EQ(DecodeCorpusFile("gradient.jpg").getWidth(), 5);
    EXPECT_EQ(DecodeCorpusFile("tiny.gif").getWidth(), 1);
    // Rows arrive in the four interlace passes; the last row is the
    // transparent colour.
    const juce::Image rows = DecodeCorpusFile("interlaced-1x9.gif");
    ASSERT_EQ(rows.getHeight(), 9);
    const uint32_t expected[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u,
                                 0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u, 0x00000000u};
    for (int y = 0; y < 9; ++y)
        EXPECT_EQ(rows.getPixelAt(0, y).getARGB(), expected[y]) << "row " << y;
    for (const char* refused : {"bad-crc.png", "huge.png", "cut.jpg", "huge-frame.gif", "wide-code-size.gif",
                                "lzw-past-its-table.gif", "slow-frame.gif"})
        EXPECT_FALSE(DecodeCorpusFile(refused).isValid()) << refused;
    EXPECT_FALSE(NX::ImageDecoder::Decode(nullptr, 0).isValid());
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NX_DECODER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NX_DECODER_SANITIZED 1
#endif
#endif

// Decodes with an address space of 200 MB more than in use now: an exit
// code of 0 when the picture is refused, 1 when it decodes, 2 when the
// limit cannot be set. Runs in a child process.
int RefusedWithinSpareMemory(const juce::MemoryBlock& bytes)
{
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    constexpr rlim_t kSpareBytes = rlim_t(200) << 20;
    const rlimit limit{rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + kSpareBytes, RLIM_INFINITY};
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
        return 2;
    return NX::ImageDecoder::Decode(bytes.getData(), bytes.getSize()).isValid() ? 1 : 0;
}

// A few hundred bytes that declare a picture of 16000 by 16000 must be refused
// for lacking the data, before the gigabyte such a picture takes is asked for.
TEST(NXImageDecoder, TinyFilesDeclaringHugePicturesAreRefusedWithinLittleMemory)
{
#ifdef NX_DECODER_SANITIZED
    GTEST_SKIP() << "a sanitizer reserves its shadow memory, so the address space cannot be limited";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* name : {"scan-cut-short-16000.jpg", "rows-beyond-the-file.png", "frame-beyond-its-data.gif"}) {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(juce::File(juce::String(NX_IMAGE_CORPUS_DIR) + "/" + name).loadFileAsData(bytes)) << name;
        EXPECT_EXIT(std::_Exit(RefusedWithinSpareMemory(bytes)), ::testing::ExitedWithCode(0), "") << name;
    }
#endif
}

} // namespace
