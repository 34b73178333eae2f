#include "Files/kivFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

struct TempFile {
    std::filesystem::path path;
    explicit TempFile(const std::string& content)
    {
        path = std::filesystem::temp_directory_path() / ("kivfile-" + std::to_string(::getpid()) + "-"
                                                        + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::ofstream(path, std::ios::binary) << content;
    }
    ~TempFile() { std::filesystem::remove(path); }
};

std::shared_ptr<kivFile> shared(kiv::refptr<kivFile> f)
{
    kivFile* raw = f.get();
    raw->retain();
    return std::shared_ptr<kivFile>(raw, [](kivFile* p) { p->release(); });
}

} // namespace

TEST(kivFile, ReadsSeeksAndReportsItsEnd)
{
    TempFile tmp("0123456789");
    kivFileFactory factory;
    kiv::refptr<kivFile> f = factory.createFile(tmp.path.c_str(), kivFileFactory::kAllowWrapper);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->isReadable());
    ASSERT_TRUE(f->open(kivFile::kReadOnly));
    EXPECT_TRUE(f->isReadable());
    EXPECT_FALSE(f->isWritable());
    EXPECT_EQ(f->size(), 10);
    char buf[16] = {};
    EXPECT_EQ(f->read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_TRUE(f->seek(8));
    EXPECT_EQ(f->read(buf, 16), 2);
    EXPECT_TRUE(f->atEnd());
    EXPECT_EQ(f->read(buf, 16), 0);
    EXPECT_EQ(f->write("x", 1), 0) << "read-only";
    EXPECT_FALSE(f->seek(-1));

    kiv::refptr<kivFile> dup = f->duplicate();
    EXPECT_STREQ(dup->fileName(), f->fileName());
    EXPECT_FALSE(dup->isReadable()) << "a duplicate starts closed";
    ASSERT_TRUE(dup->open(kivFile::kReadOnly));
    EXPECT_EQ(dup->read(buf, 3), 3) << "and has its own position";
    EXPECT_EQ(std::string(buf, 3), "012");
    f->close();
    EXPECT_EQ(f->read(buf, 1), 0);

    EXPECT_FALSE(factory.createFile("/no/such/dir/file", 1)->open(kivFile::kReadOnly));
    EXPECT_FALSE(factory.createFile("/tmp", 1)->open(kivFile::kReadOnly)) << "folders are not files";
    EXPECT_FALSE(factory.createFile("", 1));
}

TEST(kivFile, ReadersShareTheLockAndAWriterExcludesThem)
{
    TempFile tmp("abc");
    kivFileFactory factory;
    auto reader = shared(factory.createFile(tmp.path.c_str(), 1));
    auto clone = shared(reader->duplicate());
    auto writer = shared(factory.createFile(tmp.path.c_str(), 1));

    {
        kivFileLocker a(reader);
        kivFileLocker b(clone);
        EXPECT_THROW(kivFileLocker{reader}, kivFileLocker::RecursiveLockException);
        EXPECT_THROW((kivFileLocker{writer, true}), kivFileLocker::LockFailException);
        std::thread other([&] { EXPECT_THROW((kivFileLocker{writer, true}), kivFileLocker::LockFailException); });
        other.join();
    }
    {
        kivFileLocker w(writer, true);
        EXPECT_THROW(kivFileLocker{reader}, kivFileLocker::LockFailException);
        w.unlock();
        kivFileLocker r(reader);
    }
    EXPECT_THROW(kivFileLocker(std::shared_ptr<kivFile>()), std::runtime_error);
}

TEST(kivFile, AWrapperServesCallersThatAcceptOne)
{
    TempFile tmp("abc");
    kivFileFactory factory;
    kiv::refptr<kivFile> special = factory.createFile(tmp.path.c_str(), 0);
    factory.setWrapper([&](const char*) { return special; });
    EXPECT_EQ(factory.createFile("/elsewhere", kivFileFactory::kAllowWrapper), special);
    EXPECT_NE(factory.createFile("/elsewhere", 0), special);
}
