#include "ControlBase/Control.h"
#include "ControlBase/ControlFactory.h"
#include "Debug/Assert.h"
#include "Debug/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using NX::LControl;
using NX::LControlDescriptor;
using NX::LControlFactory;
using NX::LLayoutDescriptor;
using NX::RCPtr;
using NX::String;

constexpr NX::NXRESULT kFail = NX::NX_E_FAIL;
const std::string kResources = NX_SKIN_RESOURCES_DIR;

std::string S(const String& s)
{
    return std::string(s.GetCStr(), s.GetLength());
}

std::string Num(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string ColorText(const Color& c)
{
    return Num(c.red) + "," + Num(c.green) + "," + Num(c.blue) + "," + Num(c.alpha);
}

void DumpLayout(std::ostringstream& out, const LLayoutDescriptor& l, const std::string& indent)
{
    out << indent << "  layout clip=" << l.mClipToParent << " z=" << l.mZOrder << " tab=" << l.mTabStop
        << " order=" << l.mLayoutOrder << " visible=" << l.mIsVisible << " docked=" << l.mXIsDocked << l.mYIsDocked
        << "\n";
    out << indent << "  x anchor=" << Num(l.mXPlacementAnchor) << " pos=" << l.mXPositionToControl << "'"
        << S(l.mXPositionControlName) << "' " << Num(l.mXPositionRel) << "/" << Num(l.mXPositionAbs)
        << " size=" << l.mXSizeToControl << "'" << S(l.mXSizeControlName) << "' " << Num(l.mXSizeRel) << "/"
        << Num(l.mXSizeAbs) << " min=" << int(l.mXMinSizeToControl) << "'" << S(l.mXMinSizeControlName) << "' "
        << Num(l.mXMinSizeRel) << "/" << Num(l.mXMinSizeAbs) << " max=" << int(l.mXMaxSizeToControl) << "'"
        << S(l.mXMaxSizeControlName) << "' " << Num(l.mXMaxSizeRel) << "/" << Num(l.mXMaxSizeAbs) << "\n";
    out << indent << "  y anchor=" << Num(l.mYPlacementAnchor) << " pos=" << l.mYPositionToControl << "'"
        << S(l.mYPositionControlName) << "' " << Num(l.mYPositionRel) << "/" << Num(l.mYPositionAbs)
        << " size=" << l.mYSizeToControl << "'" << S(l.mYSizeControlName) << "' " << Num(l.mYSizeRel) << "/"
        << Num(l.mYSizeAbs) << " min=" << int(l.mYMinSizeToControl) << "'" << S(l.mYMinSizeControlName) << "' "
        << Num(l.mYMinSizeRel) << "/" << Num(l.mYMinSizeAbs) << " max=" << int(l.mYMaxSizeToControl) << "'"
        << S(l.mYMaxSizeControlName) << "' " << Num(l.mYMaxSizeRel) << "/" << Num(l.mYMaxSizeAbs) << "\n";
    out << indent << "  text decoration='" << S(l.mTextDecoration) << "' overflow=" << l.mTextOverflowX
        << l.mTextOverflowY << "\n";
}

void DumpControl(std::ostringstream& out, const RCPtr<LControlDescriptor>& d, const std::string& indent)
{
    out << indent << S(d->mClassName) << " '" << S(d->mName) << "'\n";
    if (d->mSkin) {
        const auto& skin = *d->mSkin;
        out << indent << "  skin '" << S(skin.mName) << "' font='" << S(skin.mFontName) << "' " << Num(skin.mFontSize)
            << " style=" << skin.mFontStyle << " inherits=" << skin.mFontInheritsFromParent
            << " relative=" << skin.mFontSizeIsRelative << " looks=";
        if (skin.mLookList) {
            for (const auto& look : skin.mLookList->mSlots)
                out << "[" << (look ? S(look->mName) : std::string("-")) << "]";
        } else {
            out << "none";
        }
        out << "\n";
    }
    if (d->mLayout)
        DumpLayout(out, *d->mLayout, indent);
    if (d->mCreateParams)
        for (const auto& [key, value] : d->mCreateParams->GetMap())
            out << indent << "  param " << key << "='" << value << "'\n";
    for (const auto& child : d->mChildren)
        DumpControl(out, child, indent + "    ");
}

std::string DumpFactory(const LControlFactory& f)
{
    std::ostringstream out;
    out << "application '" << S(f.GetAppName()) << "' locale " << f.GetLocaleId() << "\n";
    for (const auto& [id, table] : f.GetStringTables())
        for (const auto& [key, text] : table)
            out << "string " << id << " " << key << "='" << text << "'\n";
    for (const auto& [name, c] : f.GetColorizers())
        out << "colorizer " << name << " type=" << c->kind << " " << ColorText(c->color1) << " -> "
            << ColorText(c->color2) << " (" << Num(c->startPoint.x) << "," << Num(c->startPoint.y) << ")-("
            << Num(c->endPoint.x) << "," << Num(c->endPoint.y) << ")\n";
    for (const auto& [name, p] : f.GetParts()) {
        out << "part " << name << " " << p->mWidth << "x" << p->mHeight << " resize=" << p->mResizeType;
        if (!p->mImage.mPath.IsEmpty())
            out << " image=" << S(p->mImage.mPath).substr(kResources.size() + 1) << "@" << p->mImage.mX << ","
                << p->mImage.mY;
        if (!p->mMask.mPath.IsEmpty())
            out << " mask=" << S(p->mMask.mPath).substr(kResources.size() + 1);
        out << " alpha=" << Num(p->mColorizerAlphaMod) << " colorizer=" << (p->mColorizer ? "yes" : "no") << "\n";
    }
    for (const auto& [name, look] : f.GetLooks()) {
        out << "look " << name;
        if (look->mClientPart)
            out << " client=" << S(look->mClientPart->mPart->mName) << " edges=" << look->mClientPart->mDockedEdges
                << " offsets=" << look->mClientPart->mOffsetLeft << "," << look->mClientPart->mOffsetTop << ","
                << look->mClientPart->mOffsetRight << "," << look->mClientPart->mOffsetBottom;
        for (const auto& nc : look->mNonClientParts)
            out << " nonclient=" << S(nc->mPart->mName) << "/edges " << nc->mDockedEdges << "/w " << nc->mHasWidth
                << nc->mWidth << "/h " << nc->mHasHeight << nc->mHeight;
        if (look->mHasTextProperties)
            out << " text=" << Num(look->mTextLeftRel) << "," << look->mTextLeftAbs << "," << Num(look->mTextRightRel)
                << "," << look->mTextRightAbs << " h" << Num(look->mTextHAlign) << " v" << Num(look->mTextVAlign)
                << " ink=" << S(look->mTextForegroundPart->mName);
        out << "\n";
    }
    for (const auto& root : f.GetSkinRoots())
        DumpControl(out, root, "");
    int32_t line = -1;
    for (const auto& problem : f.GetReaderProblems()) {
        if (problem.mLine != line)
            out << (line < 0 ? "" : "\n") << "problems at line " << problem.mLine << ":";
        line = problem.mLine;
        out << " " << problem.mCode;
    }
    out << "\n";
    return out.str();
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<int> Codes(const LControlFactory& f)
{
    std::vector<int> codes;
    for (const auto& p : f.GetReaderProblems())
        codes.push_back(p.mCode);
    return codes;
}

// Parses text as a skin file into a fresh factory.
struct SkinParse {
    explicit SkinParse(const std::string& xml)
    {
        factory->BeginSkinParse();
        result = factory->Parse(xml.c_str(), 0);
    }
    RCPtr<LControlFactory> factory{new LControlFactory(String("App"))};
    NX::NXRESULT result = 0;

    RCPtr<LControlDescriptor> Child(size_t i, size_t root = 0) const
    {
        return factory->GetSkinRoots().at(root)->mChildren.at(i);
    }
};

std::string Wrap(const std::string& body)
{
    return "<Root>" + body + "</Root>";
}

// The fixture resources load whole; the descriptor tree, the pools and the
// string tables match the golden text.
TEST(SkinReader, FixtureResourcesMatchGolden)
{
    RCPtr<LControlFactory> factory(new LControlFactory(String("")));
    ASSERT_EQ(factory->LoadResources(String(kResources.c_str()), 0x0409), NX::NX_OK);
    const std::string dump = DumpFactory(*factory);
    const std::string goldenPath = kResources + "/descriptors.golden";
    if (std::getenv("NX_UPDATE_GOLDEN")) {
        std::ofstream(goldenPath, std::ios::binary) << dump;
    }
    EXPECT_EQ(dump, ReadText(goldenPath));
}

TEST(SkinReader, StringTablesGatherTextsOfTheLocale)
{
    const struct {
        int32_t lcid;
        int32_t localeUsed;
        const char* title;
    } cases[] = {
        {0x0409, 0x0409, "Unit bench"}, // 0x0409, 0x409 and 1033 are one locale
        {0x0407, 9, "Prüfstand"}, // the framework file has nothing in 0x0407
        {0x0C07, 9, ""},      // falls back to 0x07, which nothing has, then to 9
        {9, 9, ""},
    };
    for (const auto& c : cases) {
        RCPtr<LControlFactory> factory(new LControlFactory(String("")));
        ASSERT_EQ(factory->LoadStringTables(String((kResources + "/StringTables.xml").c_str()),
                                            String((kResources + "/FrameworkStrings.xml").c_str()), c.lcid),
                  NX::NX_OK);
        EXPECT_EQ(factory->GetLocaleId(), c.localeUsed) << c.lcid;
        RCPtr<NX::LStringTable> app = factory->GetApplicationStringTable();
        ASSERT_TRUE(app) << c.lcid;
        String title;
        app->GetString("TITLE", title);
        EXPECT_EQ(S(title), c.title) << c.lcid;
    }

    RCPtr<LControlFactory> english(new LControlFactory(String("")));
    english->LoadStringTables(String((kResources + "/StringTables.xml").c_str()),
                              String((kResources + "/FrameworkStrings.xml").c_str()), 1033);
    const auto& tables = english->GetStringTables();
    EXPECT_EQ(tables.at("|Bench").at("TWO_PARTS"), "first, second");
    EXPECT_EQ(tables.at("|Bench").at("FROM_FRAMEWORK"), "shared table"); // the second file extends the table
    EXPECT_EQ(tables.at("Framework").at("YES"), "Yes");
    EXPECT_FALSE(english->GetStringTableById("missing"));

    RCPtr<LControlFactory> fallback(new LControlFactory(String("")));
    fallback->LoadStringTables(String((kResources + "/StringTables.xml").c_str()),
                               String((kResources + "/FrameworkStrings.xml").c_str()), 0x0C07);
    EXPECT_EQ(fallback->GetStringTables().at("|Bench").at("SPLIT"), "line one\nline two & more");
}

TEST(SkinReader, ChineseLocalesFallBackToTraditionalChinese)
{
    RCPtr<LControlFactory> factory(new LControlFactory(String("")));
    factory->BeginStringParse(0x0C04);
    const std::string xml = Wrap("<StringTable ID='t'><String ID='k'><Locale LCID='0x7C04'>x</Locale></String>"
                                 "</StringTable>");
    const std::string path = ::testing::TempDir() + "/zh.xml";
    std::ofstream(path) << xml;
    factory->LoadStringTables(String(path.c_str()), String(path.c_str()), 0x0C04);
    EXPECT_EQ(factory->GetLocaleId(), 0x7C04);
    EXPECT_EQ(factory->GetStringTables().at("t").at("k"), "xx"); // both files name the same table and key
}

TEST(SkinReader, CompiledInResourcesAreRefusedBeforeReading)
{
    RCPtr<LControlFactory> factory(new LControlFactory(String("")));
    try {
        factory->LoadResources(String("::"), 9);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Runtime Error : Bad Resource Path :  : ZEDoruririv/ControlBase/ControlFactory : Line 407");
    }
    EXPECT_TRUE(factory->GetStringTables().empty());
}

const char* const kAllLayout =
    " ClipToParent='True' Z_Order='0' TabStop='0' LayoutOrder='0' IsVisible='True' XPlacementAnchor='0'"
    " YPlacementAnchor='0' XIsDocked='False' YIsDocked='False' XPositionToControl='Client' XPositionRel='0'"
    " XPositionAbs='0' YPositionToControl='Client' YPositionRel='0' YPositionAbs='0' XSizeToControl='Self'"
    " XSizeRel='0' XSizeAbs='16' YSizeToControl='Self' YSizeRel='0' YSizeAbs='40' XMinSizeToControl='Self'"
    " XMinSizeRel='0' XMinSizeAbs='0' YMinSizeToControl='Self' YMinSizeRel='0' YMinSizeAbs='0'"
    " XMaxSizeToControl='Self' XMaxSizeRel='0' XMaxSizeAbs='0' YMaxSizeToControl='Self' YMaxSizeRel='0'"
    " YMaxSizeAbs='0' TextDecoration=''";

// Key='value' pairs in their order of appearance.
std::vector<std::pair<std::string, std::string>> Pairs(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t at = 0;
    while (true) {
        const size_t eq = text.find("='", at);
        if (eq == std::string::npos)
            return pairs;
        const size_t keyStart = text.rfind(' ', eq) + 1;
        const size_t end = text.find('\'', eq + 2);
        pairs.emplace_back(text.substr(keyStart, eq - keyStart), text.substr(eq + 2, end - eq - 2));
        at = end + 1;
    }
}

// A sub-control with every layout attribute; extra overrides or adds attributes.
std::string Sub(const std::string& cls, const std::string& name, const std::string& extra,
                const std::string& body = "")
{
    auto attributes = Pairs(kAllLayout);
    for (const auto& [key, value] : Pairs(extra)) {
        auto it = std::find_if(attributes.begin(), attributes.end(), [&](const auto& a) { return a.first == key; });
        if (it != attributes.end())
            it->second = value;
        else
            attributes.emplace_back(key, value);
    }
    std::string xml = "<SubControl Class='" + cls + "' Name='" + name + "'";
    for (const auto& [key, value] : attributes)
        xml += " " + key + "='" + value + "'";
    return xml + ">" + body + "</SubControl>";
}

// Each case is one small skin file; check sees the factory after the parse.
struct SkinCase {
    const char* name;
    std::string xml;
    NX::NXRESULT result;
    std::vector<int> problems;
    std::function<void(const SkinParse&)> check;
};

TEST(SkinReader, EdgeCasesOfTheSkinFile)
{
    const std::vector<SkinCase> cases = {
        {"only True is true",
         Wrap("<Skin Name='s'>" + Sub("C", "a", " ClipToParent='true' XIsDocked='True' YIsDocked='1'") + "</Skin>"),
         0, {}, [](const SkinParse& p) {
             const auto& l = *p.Child(0)->mLayout;
             EXPECT_FALSE(l.mClipToParent);
             EXPECT_TRUE(l.mXIsDocked);
             EXPECT_FALSE(l.mYIsDocked);
         }},
        {"layout order sorts stably",
         Wrap("<Skin Name='s'>"
              + Sub("C", "p", "",
                    Sub("C", "two", " LayoutOrder='2'") + Sub("C", "one", " LayoutOrder='1'")
                        + Sub("C", "oneToo", " LayoutOrder='0x1'"))
              + "</Skin>"),
         0, {}, [](const SkinParse& p) {
             const auto& kids = p.Child(0)->mChildren;
             ASSERT_EQ(kids.size(), 3u);
             EXPECT_EQ(S(kids[0]->mName), "one");
             EXPECT_EQ(S(kids[1]->mName), "oneToo");
             EXPECT_EQ(S(kids[2]->mName), "two");
             EXPECT_EQ(kids[0]->mParent, p.Child(0).Get());
         }},
        {"integers: hexadecimal takes four digits, decimal reads like atoi",
         Wrap("<Skin Name='s'>" + Sub("C", "a", " LayoutOrder='0x12345' Z_Order=' -7px'")
              + Sub("C", "b", " LayoutOrder='0x0409' Z_Order='0x10'") + "</Skin>"),
         0, {}, [](const SkinParse& p) {
             EXPECT_EQ(p.Child(0)->mLayout->mLayoutOrder, 0x1234);
             EXPECT_EQ(p.Child(0)->mLayout->mZOrder, -7);
             EXPECT_EQ(p.Child(1)->mLayout->mLayoutOrder, 1033);
             EXPECT_EQ(p.Child(1)->mLayout->mZOrder, 0); // Z_Order takes no hexadecimal form
         }},
        {"absurd numbers clamp instead of overflowing",
         Wrap("<Skin Name='s'>"
              + Sub("C", "a", " XPositionAbs='99999999999999999999' XPositionRel='1e999' XSizeRel='-1e60'")
              + "</Skin>"),
         0, {}, [](const SkinParse& p) {
             EXPECT_EQ(p.Child(0)->mLayout->mXPositionAbs, 2147483647.0);
             EXPECT_TRUE(std::isinf(p.Child(0)->mLayout->mXPositionRel));
             EXPECT_TRUE(std::isinf(p.Child(0)->mLayout->mXSizeRel));
         }},
        {"unknown element is reported with its line and skipped, its children still read",
         Wrap("\n<Skin Name='s'>\n<Gadget>\n" + Sub("C", "a", "") + "</Gadget></Skin>"), 0, {1449},
         [](const SkinParse& p) {
             EXPECT_EQ(p.factory->GetReaderProblems().at(0).mLine, 3);
             EXPECT_EQ(S(p.Child(0)->mName), "a");
         }},
        {"sub-control without Class ends the parse",
         Wrap("<Skin Name='s'>" + Sub("C", "kept", "") + "\n<SubControl Name='x'/>" + Sub("C", "lost", "")
              + "</Skin>"),
         kFail, {730}, [](const SkinParse& p) {
             EXPECT_EQ(S(p.factory->GetLastErrorText()),
                       "Runtime Error : Bad Subcontrol Element :  : ZEDoruririv/ControlBase/ControlFactory : Line 1089");
             EXPECT_EQ(p.factory->GetLastErrorLine(), 2);
             EXPECT_EQ(p.factory->GetSkinRoots().at(0)->mChildren.size(), 1u);
         }},
        {"malformed XML keeps the library's message and line",
         "<Root>\n<Skin Name='s'>\n" + Sub("C", "a", "") + "\n<Broken></Skin>\n</Root>", kFail, {1449},
         [](const SkinParse& p) {
             EXPECT_EQ(S(p.factory->GetLastErrorText()), "mismatched tag");
             EXPECT_EQ(p.factory->GetLastErrorLine(), 4);
             EXPECT_EQ(p.factory->GetSkinRoots().at(0)->mChildren.size(), 1u);
         }},
        {"empty document", "", kFail, {}, [](const SkinParse& p) {
             EXPECT_FALSE(p.factory->GetLastErrorText().IsEmpty());
         }},
        {"controls nested without end are refused",
         [] {
             std::string xml = "<Root><Skin Name='s'>";
             for (int i = 0; i < 300; ++i)
                 xml += "<SubControl Class='C' Name='n'" + std::string(kAllLayout) + ">";
             for (int i = 0; i < 300; ++i)
                 xml += "</SubControl>";
             return xml + "</Skin></Root>";
         }(),
         kFail, {}, [](const SkinParse& p) { EXPECT_FALSE(p.factory->GetLastErrorText().IsEmpty()); }},
        {"elements without the state they need are reported and ignored",
         Wrap("<SubControl Class='C' Name='orphan'/><Looks><ClientPart Name='x' OffsetLeft='0' OffsetTop='0'"
              " OffsetRight='0' OffsetBottom='0'/></Looks><Skin/>"
              "<FontLocale LCID='9'/><FontXLat Name='a' XLat='b'/>"),
         0, {2003, 2003, 2001, 2003}, [](const SkinParse& p) { EXPECT_TRUE(p.factory->GetSkinRoots().empty()); }},
        {"defaults of a bare sub-control, one report per missing attribute",
         Wrap("<Skin Name='s'><SubControl Class='C' Name='bare'/></Skin>"), 0,
         {786, 790, 794, 801, 802, 817, 821, 825, 829, 833, 849, 853, 858, 874, 878, 883, 903,
          907, 912, 932, 936, 941, 953, 957, 962, 974, 978, 983, 995, 999, 1004, 1016, 1020, 1025},
         [](const SkinParse& p) {
             const auto& l = *p.Child(0)->mLayout;
             EXPECT_TRUE(l.mClipToParent);
             EXPECT_TRUE(l.mIsVisible);
             EXPECT_EQ(l.mXSizeToControl, 2);
             EXPECT_EQ(l.mXSizeAbs, 16.0);
             EXPECT_EQ(l.mYSizeAbs, 40.0);
             EXPECT_EQ(l.mXPositionToControl, 1);
             EXPECT_EQ(l.mYPositionToControl, 1);
             EXPECT_EQ(l.mTabStop, 0);
             EXPECT_FALSE(p.Child(0)->mSkin);
         }},
        {"TabStop and IsVisible directly under the skin root are not taken",
         Wrap("<Skin Name='s'>" + Sub("C", "top", " TabStop='5' IsVisible='False'",
                                      Sub("C", "inner", " TabStop='5' IsVisible='False'"))
              + "</Skin>"),
         0, {}, [](const SkinParse& p) {
             EXPECT_EQ(p.Child(0)->mLayout->mTabStop, 0);
             EXPECT_TRUE(p.Child(0)->mLayout->mIsVisible);
             EXPECT_EQ(p.Child(0)->mChildren.at(0)->mLayout->mTabStop, 5);
             EXPECT_FALSE(p.Child(0)->mChildren.at(0)->mLayout->mIsVisible);
         }},
        {"references: parent, client, self and names",
         Wrap("<Skin Name='s'>"
              + Sub("C", "a", " XPositionToControl='Screen' YPositionToControl='sib' XSizeToControl='Client'"
                              " YSizeToControl='Parent' XMinSizeToControl='Children' YMaxSizeToControl='Self'"
                              " TextOverflowXType='Wrap' TextOverflowYType='Wrap'")
              + "</Skin>"),
         0, {}, [](const SkinParse& p) {
             const auto& l = *p.Child(0)->mLayout;
             EXPECT_EQ(l.mXPositionToControl, 0);
             EXPECT_EQ(l.mYPositionToControl, 2);
             EXPECT_EQ(S(l.mYPositionControlName), "sib");
             EXPECT_EQ(l.mXSizeToControl, 1);
             EXPECT_EQ(l.mYSizeToControl, 0);
             EXPECT_EQ(l.mXMinSizeToControl, 1);
             EXPECT_EQ(S(l.mXMinSizeControlName), "Children");
             EXPECT_EQ(l.mYMaxSizeToControl, 0);
             EXPECT_EQ(l.mTextOverflowX, 2);
             EXPECT_EQ(l.mTextOverflowY, 0);
         }},
        {"create parameter with a line break keeps its last piece",
         Wrap("<Skin Name='s'>"
              + Sub("C", "a", "",
                    "<CreateParamList><CreateParam ID='A'>one\ntwo</CreateParam><CreateParam ID='B'>x</CreateParam>"
                    "<CreateParam>ignored</CreateParam></CreateParamList>")
              + "</Skin>"),
         0, {1099}, [](const SkinParse& p) {
             String a, b;
             EXPECT_TRUE(p.Child(0)->GetCreateParam("A", a));
             EXPECT_EQ(S(a), "two");
             EXPECT_TRUE(p.Child(0)->GetCreateParam("B", b));
             EXPECT_EQ(S(b), "x");
         }},
        {"font translation applies when the font locale matches",
         Wrap("<Skin Name='s' FontName='Sans'><FontLocale LCID='9'/><FontXLat Name='Sans' XLat='Gothic'/>"
              + Sub("C", "a", " FontName='Sans' FontSize='11'", "<Skin Name='a'/>") + "</Skin>"),
         0, {}, [](const SkinParse& p) {
             EXPECT_EQ(S(p.factory->GetSkinRoots().at(0)->mSkin->mFontName), "Gothic");
             EXPECT_EQ(S(p.Child(0)->mSkin->mFontName), "Gothic");
             EXPECT_EQ(p.Child(0)->mSkin->mFontSize, 11.0f);
         }},
        {"colours: six digits leave alpha 0, eight give alpha first, three give nothing",
         Wrap("<Colorizers><Colorizer Name='six' ColorType='Solid' Color='FF0000'/>"
              "<Colorizer Name='eight' ColorType='Solid' Color='0xFFFF0000'/>"
              "<Colorizer Name='three' ColorType='Solid' Color='F00'/>"
              "<Colorizer Name='six' ColorType='Solid' Color='00FF00'/></Colorizers>"),
         0, {}, [](const SkinParse& p) {
             const auto& c = p.factory->GetColorizers();
             EXPECT_EQ(ColorText(c.at("six")->color1), "1,0,0,0"); // the first definition of a name wins
             EXPECT_EQ(ColorText(c.at("eight")->color1), "1,0,0,1");
             EXPECT_EQ(ColorText(c.at("three")->color1), "0,0,0,0");
         }},
        {"gradients: complete, missing a point, unknown type",
         Wrap("<Colorizer Name='lin' ColorType='LinearGradient' Color='FF' GradientEndColor='0xFF00FF00'"
              " GradientStartX='0.1' GradientStartY='0.2' GradientEndX='0.3' GradientEndY='0.4'/>"
              "<Colorizer Name='cut' ColorType='RadialGradient' Color='FF' GradientEndColor='0xFF00FF00'"
              " GradientStartX='0.1' GradientStartY='0.2' GradientEndX='0.3'/>"
              "<Colorizer Name='odd' ColorType='Conic' Color='FF' GradientEndColor='0xFF00FF00'/>"),
         0, {1434}, [](const SkinParse& p) {
             const auto& c = p.factory->GetColorizers();
             EXPECT_EQ(c.at("lin")->kind, 1);
             EXPECT_EQ(ColorText(c.at("lin")->color2), "0,1,0,1");
             EXPECT_FLOAT_EQ(c.at("lin")->endPoint.y, 0.4f);
             EXPECT_EQ(c.at("cut")->kind, 0);
             EXPECT_EQ(ColorText(c.at("cut")->color2), "0,0,0,0");
             EXPECT_FLOAT_EQ(c.at("cut")->endPoint.x, 0.3f);
             EXPECT_EQ(c.at("odd")->kind, 0);
         }},
        {"parts: resize types, file names, nothing to draw, absurd sizes",
         Wrap("<Colorizer Name='c' ColorType='Solid' Color='FFFFFFFF'/>"
              "<Part Name='tile' Width='4' Height='4' ResizeType='Tile' ColorizerName='c'/>"
              "<Part Name='lower' Width='4' Height='4' ResizeType='tile' ImageFile='Button.PNG' ImageLocX='1'"
              " ImageLocY='2' ColorizerMaskFile='Mask.PNG' MaskLocX='0' MaskLocY='0'/>"
              "<Part Name='nothing' Width='4' Height='4' ResizeType='Stretch' ColorizerName='none'/>"
              "<Part Name='huge' Width='2000000000' Height='4' ResizeType='Stretch' ColorizerName='c'/>"
              "<Part Name='noLoc' Width='4' Height='4' ResizeType='Center' ImageFile='a.png' ColorizerName='c'/>"
              "<Part Name='short' Width='4' ResizeType='Stretch' ColorizerName='c'/>"
              "<Part Name='up' Width='4' Height='4' ResizeType='Stretch' ImageFile='img/../../etc/x.png' ImageLocX='0'"
              " ImageLocY='0' ColorizerName='c' ColorizerMaskFile='/etc/m.png' MaskLocX='0' MaskLocY='0'/>"
              "<Part Name='sub' Width='4' Height='4' ResizeType='Stretch' ImageFile='img/..a.png' ImageLocX='0'"
              " ImageLocY='0'/>"),
         0, {1343, 1374, 2004, 1353, 1329, 2004, 2004}, [](const SkinParse& p) {
             const auto& parts = p.factory->GetParts();
             EXPECT_EQ(parts.at("tile")->mResizeType, 1);
             EXPECT_EQ(parts.at("lower")->mResizeType, 0);
             EXPECT_EQ(S(parts.at("lower")->mImage.mPath), "button.png");
             EXPECT_EQ(parts.at("lower")->mImage.mY, 2);
             EXPECT_EQ(S(parts.at("lower")->mMask.mPath), "Mask.PNG");
             EXPECT_EQ(parts.count("nothing"), 0u);
             EXPECT_EQ(parts.count("huge"), 0u);
             EXPECT_TRUE(parts.at("noLoc")->mImage.mPath.IsEmpty());
             EXPECT_EQ(parts.count("short"), 0u);
             // Names leaving the resources folder are refused; the part keeps its colour.
             EXPECT_TRUE(parts.at("up")->mImage.mPath.IsEmpty());
             EXPECT_TRUE(parts.at("up")->mMask.mPath.IsEmpty());
             EXPECT_EQ(S(parts.at("sub")->mImage.mPath), "img/..a.png");
         }},
        {"looks: text properties, non-client edges and index, look lists",
         Wrap("<Colorizer Name='c' ColorType='Solid' Color='FFFFFFFF'/>"
              "<Part Name='p' Width='4' Height='4' ResizeType='Stretch' ColorizerName='c'/>"
              "<Looks><Look Name='plain'/><Look Name='rich'>"
              "<NonClientParts><NonClientPart Name='p' OffsetLeft='1' OffsetBottom='2' Width='0' Height='5'/>"
              "<NonClientPart Name='ghost'/></NonClientParts>"
              "<NonClientParts><NonClientPart Name='p'/></NonClientParts>"
              "<TextProperties TextLeftRel='0' TextLeftAbs='1' TextRightRel='1' TextRightAbs='-1' TextHAlign='0.5'"
              " TextTopRel='0' TextTopAbs='0' TextBottomRel='1' TextBottomAbs='0' TextVAlign='0.5'/>"
              "</Look></Looks>"
              "<LookLists><LookList Name='l' NumLooks='3'><Look Index='2' Name='rich'/><Look Index='3' Name='rich'/>"
              "<Look Index='0' Name='missing'/></LookList>"
              "<LookList Name='l' NumLooks='1'><Look Index='0' Name='plain'/></LookList>"
              "<LookList Name='big' NumLooks='2000000000'/></LookLists>"),
         0, {1255, 1300, 1225, 2004, 1155, 2004}, [](const SkinParse& p) {
             const auto& rich = p.factory->GetLooks().at("rich");
             ASSERT_EQ(rich->mNonClientParts.size(), 2u);
             EXPECT_EQ(rich->mNonClientParts[0]->mDockedEdges, 9);
             EXPECT_FALSE(rich->mNonClientParts[0]->mHasWidth);
             EXPECT_TRUE(rich->mNonClientParts[0]->mHasHeight);
             EXPECT_FALSE(rich->mHasTextProperties);
             const auto& list = p.factory->GetLookLists().at("l");
             ASSERT_EQ(list->GetCount(), 3u);
             EXPECT_FALSE(list->GetAt(0));
             EXPECT_EQ(list->GetAt(2).Get(), rich.Get());
             EXPECT_EQ(p.factory->GetLookLists().count("big"), 0u);
         }},
        {"the document element is skipped whatever its name",
         "<Skin Name='notASkin'><Application Name='Renamed'/><Skin Name='real'/></Skin>", 0, {},
         [](const SkinParse& p) {
             ASSERT_EQ(p.factory->GetSkinRoots().size(), 1u);
             EXPECT_EQ(S(p.factory->GetSkinRoots()[0]->mSkin->mName), "real");
             EXPECT_EQ(S(p.factory->GetSkinRoots()[0]->mName), "Renamed");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SkinParse parse(c.xml);
        EXPECT_EQ(parse.result, c.result);
        EXPECT_EQ(Codes(*parse.factory), c.problems);
        if (c.check)
            c.check(parse);
    }
}

class FactoryControl : public LControl {
public:
    FactoryControl(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}
};

class OtherControl : public LControl {
public:
    OtherControl(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}
};

TEST(ControlFactory, SkinsDescriptorsAndCreators)
{
    RCPtr<LControlFactory> factory(new LControlFactory(String("App")));
    LControlFactory::Install(factory);
    EXPECT_EQ(factory->RegisterCreator("Test.Page", &LControl::Create<FactoryControl>), NX::NX_OK);
    EXPECT_EQ(factory->RegisterCreator("Test.Page", &LControl::Create<OtherControl>), NX::NX_OK);
    factory->BeginSkinParse();
    ASSERT_EQ(factory->Parse(Wrap("<Skin Name='one'>" + Sub("Test.Page", "page", " IsVisible='False'")
                                  + Sub("Test.Page", "dup", " LayoutOrder='1'") + Sub("Test.Page", "dup", "")
                                  + "</Skin><Skin Name='two' FontName='Mono' FontSize='0.5'>"
                                  + Sub("Test.Page", "onlyInTwo", "",
                                        Sub("Test.Missing", "inner", "") + Sub("Test.Missing", "inner2", ""))
                                  + "</Skin>")
                                 .c_str(),
                             0),
              NX::NX_OK);
    factory->SetCurrentSkin(0);

    EXPECT_EQ(factory->FindDescriptor(String("dup")).Get(), factory->GetSkinRoots()[0]->mChildren[2].Get());
    EXPECT_FALSE(factory->CreateControl(String("onlyInTwo"), RCPtr<NX::LRefCountedObject>()));

    const RCPtr<LControl> page = factory->CreateControl(String("page"), RCPtr<NX::LRefCountedObject>());
    ASSERT_TRUE(page);
    EXPECT_NE(dynamic_cast<FactoryControl*>(page.Get()), nullptr); // the first registration stays
    EXPECT_TRUE(factory->FindDescriptor(String("page"))->mLayout->mIsVisible);

    String font("unchanged");
    float size = -1.0f;
    int32_t style = 7;
    EXPECT_EQ(factory->GetSkinFont(&font, &size, &style), 1);
    EXPECT_EQ(S(font), "unchanged");

    factory->SetCurrentSkin(1);
    EXPECT_EQ(factory->GetSkinFont(&font, &size, &style), NX::NX_OK);
    EXPECT_EQ(S(font), "Mono");
    EXPECT_EQ(size, -1.0f); // below 1 counts as not given

    const unsigned long assertionsBefore = NX::GetAssertionCount();
    const RCPtr<LControl> two = factory->CreateControl(String("onlyInTwo"), RCPtr<NX::LRefCountedObject>());
    ASSERT_TRUE(two);
    EXPECT_EQ(factory->GetUnregisteredCount(), 2);
    EXPECT_EQ(NX::GetAssertionCount() - assertionsBefore, 1u);
    EXPECT_EQ(two->GetChildren().GetCount(), 2u);

    EXPECT_EQ(factory->ApplySkinToControl(RCPtr<LControl>()), kFail);
    EXPECT_EQ(factory->ApplySkinToControl(page), kFail); // "page" is not in the second skin
    factory->SetCurrentSkin(0);
    EXPECT_EQ(factory->ApplySkinToControl(page), NX::NX_OK);
    LControlFactory::Install(RCPtr<LControlFactory>());
}

TEST(ControlFactory, StringTablesAreHandedOutAsCopies)
{
    RCPtr<LControlFactory> factory(new LControlFactory(String("")));
    EXPECT_FALSE(factory->GetApplicationStringTable());
    factory->BeginStringParse(9);
    factory->Parse(Wrap("<StringTable ID='|'><String ID='K'><Locale LCID='9'>v</Locale></String></StringTable>")
                       .c_str(),
                   0);
    RCPtr<NX::LStringTable> copy = factory->GetApplicationStringTable(); // the ID "|" alone before any name
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->SetString("K", String("changed")), 1);
    EXPECT_EQ(copy->SetString("", String("x")), NX::NX_E_INVALIDARG);
    EXPECT_EQ(copy->SetString("NEW", String("x")), NX::NX_OK);
    EXPECT_EQ(factory->GetStringTables().at("|").at("K"), "v");
}

} // namespace
