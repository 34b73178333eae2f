#include "Rovuve/Loading/Readers/MetaDataReader.h"
#include "Rovuve/Loading/Readers/kivFileIOStream.h"
#include "Rovuve/Loading/Readers/tests/ReaderFixtures.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace {

std::filesystem::path tempPath(const std::string& name)
{
    return std::filesystem::temp_directory_path() / ("orvane-tags-" + std::to_string(::getpid()) + "-" + name);
}

std::string contentOf(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

kiv::refptr<kivFile> openFile(kivFileFactory& files, const std::filesystem::path& p, int mode)
{
    kiv::refptr<kivFile> f = files.createFile(p.c_str(), 0);
    EXPECT_TRUE(f->open(mode));
    return f;
}

} // namespace

TEST(kivFileIOStream, InsertAndRemoveMoveTheTail)
{
    struct Case {
        const char* name;
        std::string data;
        unsigned long start, replace;
        std::function<std::string(const std::string&)> expected;
    };
    std::string original;
    for (int i = 0; i < 20000; ++i)
        original += static_cast<char>('a' + i % 26);
    const Case cases[] = {
        {"same size in the middle", std::string(10, 'X'), 100, 10,
         [](const std::string& o) { return o.substr(0, 100) + std::string(10, 'X') + o.substr(110); }},
        {"smaller replaces and shrinks", "WXYZ", 100, 10,
         [](const std::string& o) { return o.substr(0, 100) + "WXYZ" + o.substr(110); }},
        {"larger grows the file", std::string(9000, 'Q'), 50, 100,
         [](const std::string& o) { return o.substr(0, 50) + std::string(9000, 'Q') + o.substr(150); }},
        {"append at the end", "END", 20000, 0, [](const std::string& o) { return o + "END"; }},
    };
    kivFileFactory files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = tempPath("insert");
        std::ofstream(path, std::ios::binary) << original;
        {
            kivFileIOStream stream(openFile(files, path, kivFile::kRead | kivFile::kWrite | kivFile::kNoTruncate));
            stream.insert(TagLib::ByteVector(c.data.data(), static_cast<unsigned>(c.data.size())), c.start, c.replace);
        }
        EXPECT_EQ(contentOf(path), c.expected(original));
        std::filesystem::remove(path);
    }
    const auto path = tempPath("remove");
    std::ofstream(path, std::ios::binary) << "0123456789abcdefghijklmno";
    {
        kivFileIOStream stream(openFile(files, path, kivFile::kRead | kivFile::kWrite | kivFile::kNoTruncate));
        stream.removeBlock(0, 10);
        stream.seek(-5, TagLib::IOStream::End);
        EXPECT_EQ(stream.tell(), 10);
        EXPECT_EQ(std::string(stream.readBlock(100).data(), 5), "klmno") << "reads stop at the end";
    }
    EXPECT_EQ(contentOf(path), "abcdefghijklmno");
    kivFileIOStream closed(nullptr);
    EXPECT_FALSE(closed.isOpen());
    EXPECT_TRUE(closed.readBlock(10).isEmpty());
    std::filesystem::remove(path);
}

TEST(MetaDataReader, ReadsTheFieldsOfEachTagKind)
{
    const auto dir = tempPath("fixtures");
    std::filesystem::create_directories(dir);
    const std::string src = "-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=1\" ";
    const std::string meta = "-metadata title=Tune -metadata artist=Someone -metadata album=Album -metadata genre=House "
                             "-metadata track=7 ";
    auto make = [&](const std::string& args, const std::string& name) {
        const std::string cmd = "ffmpeg -nostdin -loglevel error -y " + src + meta + args + " '" + (dir / name).string()
                                + "' >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    };
    if (!make("-c:a libmp3lame -id3v2_version 4 -metadata TBPM=128 -metadata TKEY=8A -metadata publisher=Label", "a.mp3")
        || !make("-c:a flac -metadata BPM=124 -metadata KEY=Am -metadata ORGANIZATION=Org", "b.flac")
        || !make("-c:a aac -metadata composer=Writer", "c.m4a") || !make("-c:a pcm_s24le", "d.wav")) {
        std::filesystem::remove_all(dir);
        FAIL() << "ffmpeg could not make the tagged files (scripts/install-deps.sh installs it)";
    }
    kivFileFactory files;
    struct Case {
        const char* file;
        std::function<void(const TrackTagInfo&)> check;
    };
    const Case cases[] = {
        {"a.mp3",
         [](const TrackTagInfo& t) {
             EXPECT_EQ(t.bpm, "128");
             EXPECT_EQ(t.key, "8A");
             EXPECT_EQ(t.label, "Label");
             EXPECT_EQ(t.codec, "3");
             EXPECT_EQ(t.fileType, "MP3");
         }},
        {"b.flac",
         [](const TrackTagInfo& t) {
             EXPECT_EQ(t.bpm, "124");
             EXPECT_EQ(t.key, "Am");
             EXPECT_EQ(t.label, "Org") << "ORGANIZATION stands in for a missing PUBLISHER";
         }},
        {"c.m4a",
         [](const TrackTagInfo& t) {
             EXPECT_EQ(t.codec, "AAC");
             EXPECT_EQ(t.composer, "Writer");
         }},
        {"d.wav", [](const TrackTagInfo& t) { EXPECT_EQ(t.bitDepth, "24"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TrackTagInfo info;
        ASSERT_TRUE(MetaDataReader::readTags(openFile(files, dir / c.file, kivFile::kReadOnly), info, -1));
        if (std::string(c.file) != "d.wav") {
            EXPECT_EQ(info.title, "Tune");
            EXPECT_EQ(info.artist, "Someone");
            EXPECT_EQ(info.trackNumber, "7");
        }
        EXPECT_EQ(info.sampleRate, "44100");
        EXPECT_EQ(info.fileName, c.file);
        c.check(info);
    }
    TrackTagInfo none;
    EXPECT_FALSE(MetaDataReader::readTags(nullptr, none, -1));
    const auto junk = dir / "junk.xyz";
    std::ofstream(junk, std::ios::binary) << std::string(300, '\x07');
    TrackTagInfo junkInfo;
    EXPECT_FALSE(MetaDataReader::readTags(openFile(files, junk, kivFile::kReadOnly), junkInfo, -1));
    EXPECT_EQ(junkInfo.fileSize, "300") << "size and name are filled for a readable file";
    std::filesystem::remove_all(dir);
}

TEST(MetaDataReader, ArtworkIsReducedTo512Pixels)
{
    auto encode = [](int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "png");
        return TagLib::ByteVector(png.constData(), static_cast<unsigned>(png.size()));
    };
    QImage wide = QImage::fromData(MetaDataReader::extractAlbumArt(encode(3000, 1000)));
    EXPECT_EQ(wide.size(), QSize(512, 171));
    QImage tall = QImage::fromData(MetaDataReader::extractAlbumArt(encode(100, 200)));
    EXPECT_EQ(tall.size(), QSize(256, 512));
    EXPECT_TRUE(MetaDataReader::extractAlbumArt(TagLib::ByteVector("not a picture", 13)).isEmpty());
}

namespace {

uint32_t pngCrc(const QByteArray& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uint8_t(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendBigEndian(QByteArray& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char(value >> shift));
}

void appendPngChunk(QByteArray& out, const char* type, const QByteArray& body)
{
    appendBigEndian(out, uint32_t(body.size()));
    const QByteArray typed = QByteArray(type, 4) + body;
    out += typed;
    appendBigEndian(out, pngCrc(typed));
}

// A black one-bit PNG: a picture of millions of pixels in a few kilobytes,
// as a cover of any declared size can be.
TagLib::ByteVector blackPng(uint32_t width, uint32_t height)
{
    QByteArray header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header.append("\x01\x00\x00\x00\x00", 5); // one bit, grey, no interlace
    const QByteArray rows(int(height * (1 + (width + 7) / 8)), '\0');
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendPngChunk(png, "IHDR", header);
    appendPngChunk(png, "IDAT", qCompress(rows).mid(4)); // without Qt's length prefix
    appendPngChunk(png, "IEND", {});
    return TagLib::ByteVector(png.constData(), unsigned(png.size()));
}

} // namespace

TEST(MetaDataReader, ArtworkDeclaringMorePixelsThanAllowedIsRefusedUndecoded)
{
    struct Case {
        uint32_t width, height;
        QSize reduced; // 0 by 0 when refused
    } const cases[] = {
        {5000, 5000, QSize(512, 512)},
        {6000, 6000, QSize(512, 512)},
        {6001, 6000, QSize(0, 0)},
        {16000, 16000, QSize(0, 0)},
        {200000, 200, QSize(0, 0)},
    };
    for (const Case& c : cases) {
        const QByteArray art = MetaDataReader::extractAlbumArt(blackPng(c.width, c.height));
        EXPECT_EQ(QImage::fromData(art).size(), c.reduced) << c.width << "x" << c.height;
    }
}
