#include "Utilities/Storage/NXFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class NXFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/nxfileXXXXXX";
        mDir = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(mDir); }
    NX::String Dir() const { return NX::String(mDir.c_str()); }
    std::string mDir;
};

TEST_F(NXFileTest, OpenFlagsReadWriteAndLength)
{
    NX::File file;
    EXPECT_EQ(file.Open(Dir(), NX::String("a.txt"), NX::kFileWrite), NX::NX_E_FAIL);
    EXPECT_EQ(file.Open(Dir(), NX::String("a.txt"), NX::kFileWrite | NX::kFileCreate), NX::NX_OK);
    EXPECT_EQ(file.Write("hello", 5), 5u);
    EXPECT_EQ(file.GetEOF(), 5u);
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 8, 10), 0u);
    EXPECT_EQ(file.Read(buffer, 8, 1), 4u);
    EXPECT_EQ(std::string(buffer, 4), "ello");
    EXPECT_THROW(file.Read(buffer, 1, -5), std::runtime_error);
    file.Close();
    EXPECT_EQ(file.GetEOF(), 0u);

    NX::File reader;
    EXPECT_EQ(reader.Open(NX::String((mDir + "/a.txt").c_str()), NX::String(), NX::kFileRead), NX::NX_OK);
    EXPECT_THROW(reader.Write("x", 1), std::runtime_error);
    NX::File unnamed;
    EXPECT_THROW(unnamed.Open(NX::String(), NX::String(), 0), std::runtime_error);
    EXPECT_EQ(reader.Open(Dir(), NX::String("a.txt"), NX::kFileRead), 1);

    NX::File exclusive;
    EXPECT_EQ(exclusive.Open(Dir(), NX::String("a.txt"), NX::kFileWrite | NX::kFileCreate | NX::kFileExclusive), NX::NX_E_FAIL);
}

TEST_F(NXFileTest, PathHelpersAndCrc)
{
    const NX::String nested((mDir + "/x/y/z").c_str());
    EXPECT_EQ(NX::CreateDirectory(nested), NX::NX_OK);
    EXPECT_EQ(NX::CreateDirectory(nested), 1);
    EXPECT_EQ(NX::GetExtension(NX::String("x.tar.gz")), NX::String("gz"));
    EXPECT_EQ(NX::GetExtension(NX::String("name")), NX::String("name"));
    EXPECT_EQ(NX::RemoveExtension(NX::String(".profile")), NX::String(".profile"));
    EXPECT_EQ(NX::MakeValidFileName(NX::String("x:y/z")), NX::String("x_y_z"));
    EXPECT_EQ(NX::GetFileName(NX::String("a/b\\c")), NX::String("c"));
    EXPECT_THROW(NX::DeleteTree(nested), std::domain_error);

    NX::File file(Dir(), NX::String("crc"), NX::kFileWrite | NX::kFileCreate);
    file.Close();
    uint32_t crc = 1;
    EXPECT_EQ(NX::GetFileCRC(NX::String((mDir + "/crc").c_str()), crc), NX::NX_OK);
    EXPECT_EQ(crc, 0u);
    NX::File data(Dir(), NX::String("crc"), NX::kFileWrite);
    data.Write("123456789", 9);
    data.Close();
    EXPECT_EQ(NX::GetFileCRC(NX::String((mDir + "/crc").c_str()), crc), NX::NX_OK);
    EXPECT_EQ(crc, 0xCBF43926u);
}

} // namespace
