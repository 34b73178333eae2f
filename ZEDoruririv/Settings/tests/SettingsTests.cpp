#include "Settings/IniFileManager.h"
#include "Settings/PropertyList.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using NX::String;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/nxsettingsXXXXXX";
        mDir = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(mDir); }

    // Python starts slowly on these machines: ask once per run.
    static bool HavePython()
    {
        static const bool available = std::system("python3 -c 'import plistlib' > /dev/null 2>&1") == 0;
        return available;
    }
    int Tool(const char* command, const fs::path& plist, const fs::path& json) const
    {
        const std::string line = std::string("python3 '") + NX_SETTINGS_TEST_DIR + "/plist_tool.py' " + command + " '" +
            plist.string() + "' '" + json.string() + "'";
        return std::system(line.c_str());
    }

    fs::path mDir;
    NX::RCPtr<NX::LIniFileManager> mManager{new NX::LIniFileManager()};
};

TEST_F(SettingsTest, FreshFileIsWrittenInTheTabIndentedLayout)
{
    const fs::path file = mDir / "UserSettings.ini";
    NX::IniFileHandle handle = nullptr;
    ASSERT_EQ(mManager->Open(String(file.c_str()), String("1_0_0"), String(), handle), NX::kIniOk);
    EXPECT_EQ(mManager->Save(handle), NX::kIniOk);
    EXPECT_FALSE(fs::exists(file)) << "nothing changed, nothing written";
    EXPECT_EQ(mManager->SetInt(handle, String("CurrentSkinIndex"), 2), NX::kIniOk);
    EXPECT_EQ(mManager->Close(handle, true), NX::kIniOk);
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "\t<key>Application</key><string></string>\n"
        "\t<key>1_0_0</key><dict>\n"
        "\t\t<key>CurrentSkinIndex</key><integer>2</integer>\n"
        "\t</dict>\n"
        "</dict>\n"
        "</plist>\n";
    EXPECT_EQ(ReadAll(file), expected);
    for (const auto& entry : fs::directory_iterator(mDir))
        EXPECT_EQ(entry.path().filename(), "UserSettings.ini") << "temporary file left behind";
}

TEST_F(SettingsTest, WrittenFilesReadBackInAnIndependentReader)
{
    if (!HavePython())
        GTEST_SKIP() << "python3 with plistlib is not installed";
    const fs::path file = mDir / "AppSettings.ini";
    NX::IniFileHandle handle = nullptr;
    ASSERT_EQ(mManager->Open(String(file.c_str()), String("1.0.0"), String("Tess & <co>"), handle), NX::kIniOk);
    mManager->SetInt(handle, String("Count"), -42);
    mManager->SetString(handle, String("Text"), String("a & b < c > d \"q\" 'a'\nsecond line \xC3\xA9"));
    mManager->SetString(handle, String("Group.Inner.Name"), String("deep"));
    mManager->SetArrayString(handle, String("List"), 2, String("third"));
    ASSERT_EQ(mManager->Close(handle, true), NX::kIniOk);
    WriteAll(mDir / "expected.json",
        R"({"Application": "Tess & <co>", "1_0_0": {"Count": -42,
            "Text": "a & b < c > d \"q\" 'a'\nsecond line \u00e9",
            "Group": {"Inner": {"Name": "deep"}}, "List": ["", "", "third"]}})");
    EXPECT_EQ(Tool("check", file, mDir / "expected.json"), 0);
}

TEST_F(SettingsTest, FilesWrittenByAnIndependentWriterRoundTrip)
{
    if (!HavePython())
        GTEST_SKIP() << "python3 with plistlib is not installed";
    const std::string source = R"({"Application": "x", "S": {"Int": 7, "Neg": -3, "Real": 2.5, "On": true, "Off": false,
        "Text": "<&>", "Items": ["a", "b"], "Nested": {"K": "v"}, "Empty": {}}})";
    WriteAll(mDir / "source.json", source);
    const fs::path file = mDir / "written.ini";
    ASSERT_EQ(Tool("write", file, mDir / "source.json"), 0);

    NX::IniFileHandle handle = nullptr;
    ASSERT_EQ(mManager->Open(String(file.c_str()), String("S"), String("ignored"), handle), NX::kIniOk);
    struct IntCase {
        const char* key;
        int expected;
    };
    for (const IntCase& c : {IntCase{"Int", 7}, IntCase{"Neg", -3}, IntCase{"Real", 2}, IntCase{"On", 1}, IntCase{"Text", 0},
             IntCase{"Missing", 99}}) {
        int value = 0;
        EXPECT_EQ(mManager->GetInt(handle, String(c.key), 99, value), NX::kIniOk);
        EXPECT_EQ(value, c.expected) << c.key;
    }
    String text;
    mManager->GetString(handle, String("Text"), String(), text);
    EXPECT_EQ(text, String("<&>"));
    int count = 0;
    EXPECT_EQ(mManager->GetArraySize(handle, String("Items"), count), NX::kIniOk);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(mManager->GetArraySize(handle, String("Nested"), count), NX::kIniFailed);
    EXPECT_EQ(mManager->GetChildCount(handle, String("Nested"), count), NX::kIniOk);
    EXPECT_EQ(count, 1);
    mManager->SetInt(handle, String("Int"), 8);
    ASSERT_EQ(mManager->Close(handle, true), NX::kIniOk);
    WriteAll(mDir / "expected.json", R"({"Application": "x", "S": {"Int": 8, "Neg": -3, "Real": 2.5, "On": true, "Off": false,
        "Text": "<&>", "Items": ["a", "b"], "Nested": {"K": "v"}, "Empty": {}}})");
    EXPECT_EQ(Tool("check", file, mDir / "expected.json"), 0);
}

TEST_F(SettingsTest, DamagedFilesAreRefusedAndLeftUntouched)
{
    const std::string damaged[] = {
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>A</key><integer>1</integ",
        "<plist><dict><key>A</key>",
        "",
        "<plist><array><string>not a dictionary</string></array></plist>",
        "\x01\x02garbage",
    };
    for (const std::string& text : damaged) {
        const fs::path file = mDir / "broken.ini";
        WriteAll(file, text);
        NX::IniFileHandle handle = reinterpret_cast<NX::IniFileHandle>(1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(mManager->Open(String(file.c_str()), String("S"), String(), handle), NX::kIniFailed) << text;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(handle, nullptr);
        int value = 5;
        EXPECT_EQ(mManager->GetInt(handle, String("A"), 5, value), NX::kIniNotOpen);
        EXPECT_EQ(ReadAll(file), text);
    }
}

TEST_F(SettingsTest, FailedSaveKeepsTheChangesForALaterTry)
{
    const fs::path folder = mDir / "missing";
    const fs::path file = folder / "UserSettings.ini";
    NX::IniFileHandle handle = nullptr;
    ASSERT_EQ(mManager->Open(String(file.c_str()), String("S"), String(), handle), NX::kIniOk);
    mManager->SetString(handle, String("Key"), String("value"));
    EXPECT_EQ(mManager->Save(handle), NX::kIniFailed);
    fs::create_directory(folder);
    EXPECT_EQ(mManager->Save(handle), NX::kIniOk);
    EXPECT_NE(ReadAll(file).find("<key>Key</key><string>value</string>"), std::string::npos);
}

TEST(NXPropertyList, PathLookupAndKeyMatching)
{
    NX::XNodeRef root(new NX::XNode());
    NX::XNode* third = root->Find("x[2]", NX::XNode::kFindCreate);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(root->GetType(), NX::XNode::kDict);
    NX::XNode* x = root->Find("X", 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->GetType(), NX::XNode::kArray);
    EXPECT_EQ(x->GetCount(), 3u);
    EXPECT_EQ(x->GetChild(2), third);
    EXPECT_EQ(root->Find("y.z", 0), nullptr);
    EXPECT_EQ(root->GetCount(), 1u);

    NX::XNodeRef parsed(NX::XNode::Parse(
        "<plist><dict><key>Hex</key><integer>0x10</integer><key>Oct</key><integer>010</integer>"
        "<key>a&amp;b</key><real>1.5</real><key>T</key><true/></dict></plist>",
        0, "inline", nullptr));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Find("hex", 0)->GetInt(), 16);
    EXPECT_EQ(parsed->Find("Oct", 0)->GetInt(), 8);
    EXPECT_FLOAT_EQ(parsed->Find("A&B", 0)->GetReal(), 1.5f);
    EXPECT_TRUE(parsed->Find("T", 0)->GetBool());
    const std::string text = NX::XNode::WriteToMemory(parsed.Get(), 0);
    EXPECT_NE(text.find("<key>a&amp;b</key>"), std::string::npos);

    std::string deep;
    for (int i = 0; i < 70; ++i)
        deep += "<array>";
    testing::internal::CaptureStderr();
    EXPECT_EQ(NX::XNode::Parse(deep.c_str(), 0, "deep", nullptr), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("deep:"), std::string::npos);
}

// A document as the reader took it is written back in a form it reads again,
// whatever the text of its data and strings held.
TEST(XNodeTest, WrittenDocumentReadsBackWithMarkupInDataAndStrings)
{
    NX::XNodeRef parsed(NX::XNode::Parse(
        "<plist><dict><key>D</key><data>AQL&gt;a&amp;/</data><key>S</key><string>&lt;x&gt; &amp; y</string>"
        "</dict></plist>",
        0, "inline", nullptr));
    ASSERT_TRUE(parsed);
    const std::string written = NX::XNode::WriteToMemory(parsed.Get(), NX::XNode::kWriteHeader);
    NX::XNodeRef again(NX::XNode::Parse(written.c_str(), written.size(), "written", nullptr));
    ASSERT_TRUE(again) << written;
    EXPECT_EQ(again->Find("D", 0)->GetText(), "AQL>a&/");
    EXPECT_EQ(again->Find("S", 0)->GetText(), "<x> & y");
}

} // namespace

// The application framework sets the C library's locale from the environment;
// a German user's settings must still read "1.5" as 1.5 and be written with a
// decimal point.
TEST(NXPropertyList, RealsReadAndWriteTheSameUnderADecimalCommaLocale)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/install-deps.sh generates it)";
    NX::XNodeRef parsed(NX::XNode::Parse(
        "<plist><dict><key>A</key><real>1.5</real><key>B</key><real> -0.25e1</real></dict></plist>", 0, "inline",
        nullptr));
    const std::string written = parsed ? NX::XNode::WriteToMemory(parsed.Get(), 0) : std::string();
    const float a = parsed ? parsed->Find("A", 0)->GetReal() : 0.0f;
    const float b = parsed ? parsed->Find("B", 0)->GetReal() : 0.0f;
    std::setlocale(LC_ALL, previous.c_str());

    ASSERT_TRUE(parsed);
    EXPECT_FLOAT_EQ(a, 1.5f);
    EXPECT_FLOAT_EQ(b, -2.5f);
    EXPECT_NE(written.find("<real>1.500000</real>"), std::string::npos) << written;
    EXPECT_NE(written.find("<real>-2.500000</real>"), std::string::npos) << written;
}
