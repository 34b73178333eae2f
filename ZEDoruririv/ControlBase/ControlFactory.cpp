#include "ControlBase/ControlFactory.h"

#include "ControlBase/Control.h"
#include "Debug/Assert.h"
#include "Debug/DebugTracer.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <locale.h>

namespace NX {

namespace {

constexpr const char* kFactorySource = "ZEDoruririv/ControlBase/ControlFactory";

// The checks of the reader, by the line number the unit's logs have always
// reported them under.
enum Check : int32_t
{
    kCreateMissingDescriptor = 66,
    kCreateLookUpFailed = 74,
    kCreateNoCreator = 76,
    kCreateUnregisteredClasses = 82,
    kChildLookUpFailed = 97,
    kChildNoCreator = 99,
    kNoAppStringInLocale = 341,
    kNoFrameworkStringInLocale = 436,
    kApplicationWithoutName = 587,
    kStringTableWithoutId = 600,
    kStringWithoutId = 607,
    kSubControlWithoutClassOrName = 730,
    kCreateParamWithoutId = 1099,
    kLookListIncomplete = 1108,
    kLookWithoutName = 1139,
    kLookReferenceIncomplete = 1151,
    kLookReferenceUndefined = 1155,
    kClientPartIncomplete = 1181,
    kTextPropertiesIncomplete = 1225,
    kNonClientPartWithoutName = 1252,
    kNonClientPartUndefined = 1255,
    kNonClientIndexMismatch = 1300,
    kPartIncomplete = 1329,
    kPartResizeType = 1343,
    kPartImageLocation = 1353,
    kPartNothingToDraw = 1374,
    kPartMaskLocation = 1385,
    kColorizerIncomplete = 1421,
    kGradientIncomplete = 1434,
    kUnknownElement = 1449,
    kCreateParamListOutsideControl = 1482,
    kCreateParamOutsideList = 1515,
    // Checks of contradictions the unit's own files never had.
    kSkinWithoutName = 2001,
    kLocaleWithoutLcid = 2002,
    kElementWithoutState = 2003,
    kValueOutOfRange = 2004,
};

constexpr int kBadSubcontrolLine = 1089;
constexpr int kBadResourceSkins = 286;
constexpr int kBadResourceAppStrings = 407;
constexpr int kBadResourceFrameworkStrings = 478;

locale_t CLocale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

int32_t ClampToInt32(long long value)
{
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Base 10 the way strtol reads it, clamped to 32 bits.
int32_t ParseDecimal(const std::string& text)
{
    errno = 0;
    return ClampToInt32(std::strtoll(text.c_str(), nullptr, 10));
}

// "0x" and up to four hexadecimal digits, or decimal.
int32_t ParseInteger(const std::string& text)
{
    if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') {
        int32_t value = 0;
        for (size_t i = 2; i < text.size() && i < 6; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (!std::isxdigit(c))
                break;
            value = value * 16 + (std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
        }
        return value;
    }
    return ParseDecimal(text);
}

double ParseDouble(const std::string& text)
{
    return ::strtod_l(text.c_str(), nullptr, CLocale());
}

float ToFloat(double value)
{
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
        return value > 0 ? HUGE_VALF : -HUGE_VALF;
    return static_cast<float>(value);
}

String ToNx(const std::string& text)
{
    return String(text.c_str(), static_cast<uint32_t>(text.size()));
}

std::string ToStd(const String& text)
{
    return std::string(text.GetCStr(), text.GetLength());
}

// Picture names of a skin stay inside the resources folder: a skin from a
// drive must not make the unit read files elsewhere.
bool IsInsideResources(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

bool StartsWithCompiledIn(const String& path)
{
    return path.GetLength() >= 2 && path.GetCStr()[0] == ':' && path.GetCStr()[1] == ':';
}

int32_t PositionReference(const std::string& value)
{
    if (value == "Parent" || value == "Screen")
        return 0;
    if (value == "Client" || value == "Active Window")
        return 1;
    return 2;
}

int32_t SizeReference(const std::string& value)
{
    if (value == "Parent" || value == "Screen")
        return 0;
    if (value == "Client" || value == "Active Window")
        return 1;
    if (value == "Self")
        return 2;
    return 3;
}

void XMLCALL StartElementThunk(void* userData, const XML_Char* name, const XML_Char** attributes)
{
    static_cast<LControlFactory*>(userData)->OnStartElement(name, attributes);
}

void XMLCALL EndElementThunk(void* userData, const XML_Char* name)
{
    static_cast<LControlFactory*>(userData)->OnEndElement(name);
}

void XMLCALL CharacterDataThunk(void* userData, const XML_Char* text, int length)
{
    static_cast<LControlFactory*>(userData)->OnCharacterData(text, length);
}

RCPtr<LControl> CreatePlainPanel(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor)
{
    return LControl::Create<LControl>(parent, descriptor);
}

} // namespace

LControlFactory::LControlFactory(const String& appName)
    : mAppName(appName)
{}

LControlFactory::~LControlFactory() = default;

namespace {

RCPtr<LControlFactory>& InstalledFactory()
{
    static RCPtr<LControlFactory> installed;
    return installed;
}

} // namespace

LControlFactory& LControlFactory::Get()
{
    if (LControlFactory* installed = InstalledFactory().Get())
        return *installed;
    static LControlFactory* const builtIn = [] {
        auto* made = new LControlFactory;
        made->AddRef();
        return made;
    }();
    return *builtIn;
}

void LControlFactory::Install(const RCPtr<LControlFactory>& factory)
{
    InstalledFactory() = factory;
}

// ---- Loading ---------------------------------------------------------------

bool LControlFactory::ReadFile(const String& path, std::vector<char>& content)
{
    content.clear();
    std::ifstream in(ToStd(path), std::ios::binary | std::ios::ate);
    if (!in)
        return true;
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > kMaxFileBytes) {
        mLastErrorText = String("file too large");
        mLastErrorLine = 0;
        return false;
    }
    content.resize(static_cast<size_t>(size));
    in.seekg(0);
    if (size > 0 && !in.read(content.data(), size))
        content.clear();
    return true;
}

NXRESULT LControlFactory::LoadResources(const String& folder, int32_t lcid)
{
    String appStrings, frameworkStrings, skins;
    if (folder == "::") {
        mResourcePath = String("::");
        appStrings = String("::APP_STRINGS");
        frameworkStrings = String("::FRAMEWORK_STRINGS");
        skins = String("::APP_SKINS");
    } else {
        mResourcePath = String(folder, String("/"));
        appStrings = String(mResourcePath, String("StringTables.xml"));
        frameworkStrings = String(mResourcePath, String("FrameworkStrings.xml"));
        skins = String(mResourcePath, String("Skins.xml"));
    }
    const NXRESULT result = LoadStringTables(appStrings, frameworkStrings, lcid);
    if (NX_FAILED(result))
        return result;
    return LoadSkins(skins);
}

void LControlFactory::BeginStringParse(int32_t lcid)
{
    mStringMode = true;
    mGatheringText = false;
    mLocaleMatches = 0;
    mLocaleId = lcid;
    mCurrentTable = nullptr;
    mTextTarget = nullptr;
}

void LControlFactory::BeginSkinParse()
{
    mStringMode = false;
    mInCreateParam = false;
    mInColorizers = mInParts = mInLooks = mInSkins = false;
    mCurrentDescriptor = nullptr;
}

NXRESULT LControlFactory::LoadStringTables(const String& appFile, const String& frameworkFile, int32_t lcid)
{
    if (StartsWithCompiledIn(appFile))
        Exception<std::runtime_error>::ThrowAt("Bad Resource Path", kFactorySource, kBadResourceAppStrings);
    std::vector<char> text;
    ReadFile(appFile, text);
    const auto parseAll = [&](int32_t locale) {
        BeginStringParse(locale);
        Parse(text.data(), static_cast<uint32_t>(text.size()));
    };
    parseAll(lcid);
    if (mLocaleMatches == 0) {
        const int32_t language =
            (lcid == 0x0404 || lcid == 0x0C04 || lcid == 0x1404) ? 0x7C04 : (lcid & 0xFF);
        parseAll(language);
    }
    if (mLocaleMatches == 0) {
        Problem(kNoAppStringInLocale);
        parseAll(9);
    }

    if (StartsWithCompiledIn(frameworkFile))
        Exception<std::runtime_error>::ThrowAt("Bad Resource Path", kFactorySource,
                                               kBadResourceFrameworkStrings);
    ReadFile(frameworkFile, text);
    parseAll(mLocaleId);
    if (mLocaleMatches == 0) {
        Problem(kNoFrameworkStringInLocale);
        parseAll(9);
    }
    return NX_OK;
}

NXRESULT LControlFactory::LoadSkins(const String& file)
{
    if (StartsWithCompiledIn(file))
        Exception<std::runtime_error>::ThrowAt("Bad Resource Path", kFactorySource, kBadResourceSkins);
    std::vector<char> text;
    if (!ReadFile(file, text))
        return NX_E_FAIL;
    BeginSkinParse();
    const NXRESULT result = Parse(text.data(), static_cast<uint32_t>(text.size()));
    mCurrentSkin = 0;
    return result;
}

NXRESULT LControlFactory::Parse(const char* text, uint32_t length)
{
    mSkipRoot = true;
    mStopped = false;
    mReaderProblems.clear();
    if (text && length == 0)
        length = static_cast<uint32_t>(std::strlen(text));
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser)
        return NX_E_FAIL;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &StartElementThunk, &EndElementThunk);
    XML_SetCharacterDataHandler(parser, &CharacterDataThunk);
    mParser = parser;
    const XML_Status status = XML_Parse(parser, text ? text : "", static_cast<int>(length), XML_TRUE);
    NXRESULT result = NX_OK;
    if (mStopped) {
        result = NX_E_FAIL;
    } else if (status != XML_STATUS_OK) {
        mLastErrorText = String(XML_ErrorString(XML_GetErrorCode(parser)));
        mLastErrorLine = static_cast<int32_t>(XML_GetCurrentLineNumber(parser));
        result = NX_E_FAIL;
    }
    mParser = nullptr;
    mAttributes.clear();
    XML_ParserFree(parser);
    return result;
}

void LControlFactory::StopParse(const std::string& text)
{
    mLastErrorText = ToNx(text);
    mLastErrorLine = mParser ? static_cast<int32_t>(XML_GetCurrentLineNumber(mParser)) : 0;
    mStopped = true;
    if (mParser)
        XML_StopParser(mParser, XML_FALSE);
}

void LControlFactory::Problem(int32_t code)
{
    LogAssertion(kFactorySource, code);
    ReaderProblem problem;
    problem.mCode = code;
    problem.mLine = mParser ? static_cast<int32_t>(XML_GetCurrentLineNumber(mParser)) : 0;
    mReaderProblems.push_back(problem);
}

// ---- Attributes ------------------------------------------------------------

bool LControlFactory::GetStringAttribute(const char* name, String& value) const
{
    const auto it = mAttributes.find(name);
    if (it == mAttributes.end())
        return false;
    value = ToNx(it->second);
    return true;
}

bool LControlFactory::GetIntAttribute(const char* name, int32_t& value) const
{
    const auto it = mAttributes.find(name);
    if (it == mAttributes.end())
        return false;
    value = ParseInteger(it->second);
    return true;
}

bool LControlFactory::GetDecimalAttribute(const char* name, int32_t& value) const
{
    const auto it = mAttributes.find(name);
    if (it == mAttributes.end())
        return false;
    value = ParseDecimal(it->second);
    return true;
}

bool LControlFactory::GetDoubleAttribute(const char* name, double& value) const
{
    int32_t decimal = 0;
    if (!GetDecimalAttribute(name, decimal))
        return false;
    value = decimal;
    return true;
}

bool LControlFactory::GetFloatAttribute(const char* name, float& value) const
{
    const auto it = mAttributes.find(name);
    if (it == mAttributes.end())
        return false;
    value = ToFloat(ParseDouble(it->second));
    return true;
}

bool LControlFactory::GetBoolAttribute(const char* name, bool& value) const
{
    const auto it = mAttributes.find(name);
    if (it == mAttributes.end())
        return false;
    value = it->second == "True";
    return true;
}

// ---- Callbacks -------------------------------------------------------------

void LControlFactory::OnStartElement(const char* name, const char** attributes)
{
    if (mStopped)
        return;
    if (mSkipRoot) {
        mSkipRoot = false;
        return;
    }
    mAttributes.clear();
    for (const char** a = attributes; a && a[0] && a[1]; a += 2)
        mAttributes.emplace(a[0], a[1]);
    const std::string element(name ? name : "");
    try {
        if (element == "Application") {
            String appName;
            if (!GetStringAttribute("Name", appName))
                Problem(kApplicationWithoutName);
            if (appName != mAppName)
                mAppName = appName;
            return;
        }
        if (mStringMode)
            StartStringElement(element);
        else
            StartSkinElement(element);
    } catch (const std::exception& e) {
        // An exception must not unwind through the XML library.
        StopParse(e.what());
    }
}

void LControlFactory::StartStringElement(const std::string& element)
{
    if (element == "StringTable") {
        String id;
        if (!GetStringAttribute("ID", id))
            Problem(kStringTableWithoutId);
        mCurrentTable = &mStringTables[ToStd(id)];
    } else if (element == "String") {
        String id;
        if (!GetStringAttribute("ID", id))
            Problem(kStringWithoutId);
        else
            mCurrentId = id;
    } else if (element == "Locale") {
        int32_t lcid = 0;
        if (!GetIntAttribute("LCID", lcid)) {
            Problem(kLocaleWithoutLcid);
            return;
        }
        if (lcid != mLocaleId)
            return;
        if (!mCurrentTable) {
            Problem(kElementWithoutState);
            return;
        }
        mGatheringText = true;
        ++mLocaleMatches;
        mTextTarget = &(*mCurrentTable)[ToStd(mCurrentId)];
    }
}

void LControlFactory::StartSkinElement(const std::string& element)
{
    if (element == "Skins") {
        mInSkins = true;
    } else if (element == "Skin") {
        StartSkin();
    } else if (element == "FontLocale") {
        GetIntAttribute("LCID", mFontLocale);
    } else if (element == "FontXLat") {
        if (mFontLocale != mLocaleId)
            return;
        if (!mCurrentDescriptor || !mCurrentDescriptor->mSkin) {
            Problem(kElementWithoutState);
            return;
        }
        String from, to;
        GetStringAttribute("Name", from);
        GetStringAttribute("XLat", to);
        mFontTranslations.emplace(ToStd(from), ToStd(to));
        if (mCurrentDescriptor->mSkin->mFontName == from)
            mCurrentDescriptor->mSkin->mFontName = to;
    } else if (element == "SubControl") {
        StartSubControl();
    } else if (element == "CreateParamList") {
        mCurrentCreateParams = new LStringTable;
    } else if (element == "CreateParam") {
        String id;
        if (!GetStringAttribute("ID", id)) {
            Problem(kCreateParamWithoutId);
            return;
        }
        mCurrentId = id;
        mInCreateParam = true;
    } else if (element == "LookList") {
        StartLookList();
    } else if (element == "LookLists") {
        mCurrentDescriptor = nullptr;
    } else if (element == "Look") {
        if (mInLooks)
            StartLookDefinition();
        else
            StartLookReference();
    } else if (element == "Looks") {
        mInLooks = true;
    } else if (element == "ClientPart") {
        StartClientPart();
    } else if (element == "TextProperties") {
        StartTextProperties();
    } else if (element == "NonClientParts") {
        mNonClientIndex = -1;
    } else if (element == "NonClientPart") {
        StartNonClientPart();
    } else if (element == "Parts") {
        mInParts = true;
    } else if (element == "Part") {
        StartPart();
    } else if (element == "Colorizers") {
        mInColorizers = true;
    } else if (element == "Colorizer") {
        StartColorizer();
    } else {
        Problem(kUnknownElement);
    }
}

void LControlFactory::OnEndElement(const char* name)
{
    if (mStopped)
        return;
    if (mStringMode) {
        mGatheringText = false;
        return;
    }
    const std::string element(name ? name : "");
    if (element == "SubControl") {
        if (mCurrentDescriptor) {
            mCurrentDescriptor->SortChildren();
            mCurrentDescriptor = RCPtr<LControlDescriptor>(mCurrentDescriptor->mParent);
        }
    } else if (element == "Skin") {
        if (mCurrentDescriptor && mCurrentSkin >= 0 &&
            static_cast<size_t>(mCurrentSkin) < mSkinRoots.size() &&
            mCurrentDescriptor.Get() == mSkinRoots[static_cast<size_t>(mCurrentSkin)].Get())
            mCurrentDescriptor = nullptr;
    } else if (element == "Skins") {
        mInSkins = false;
    } else if (element == "Looks") {
        mInLooks = false;
    } else if (element == "Parts") {
        mInParts = false;
    } else if (element == "Colorizers") {
        mInColorizers = false;
    } else if (element == "CreateParamList") {
        if (!mCurrentDescriptor)
            Problem(kCreateParamListOutsideControl);
        else
            mCurrentDescriptor->mCreateParams = mCurrentCreateParams;
    } else if (element == "CreateParam") {
        mInCreateParam = false;
    }
}

void LControlFactory::OnCharacterData(const char* text, int length)
{
    if (mStopped || !text || length < 0)
        return;
    if (mStringMode) {
        if (mGatheringText && mTextTarget)
            mTextTarget->append(text, static_cast<size_t>(length));
        return;
    }
    if (!mInCreateParam)
        return;
    if (!mCurrentCreateParams) {
        Problem(kCreateParamOutsideList);
        return;
    }
    // The piece is not terminated: the string class would read past it.
    mCurrentCreateParams->SetString(mCurrentId.GetCStr(), ToNx(std::string(text, static_cast<size_t>(length))));
}

// ---- Skins and controls ----------------------------------------------------

void LControlFactory::StartSkin()
{
    String name;
    if (!GetStringAttribute("Name", name)) {
        Problem(kSkinWithoutName);
        return;
    }
    RCPtr<LSkinDescriptor> skin(new LSkinDescriptor(name));
    if (!mCurrentDescriptor) {
        RCPtr<LControlDescriptor> root = LControlDescriptor::Create(String("Application"), mAppName, nullptr);
        root->mLayout = nullptr;
        mSkinRoots.push_back(root);
        mCurrentSkin = static_cast<int32_t>(mSkinRoots.size() - 1);
        mCurrentDescriptor = root;
        GetStringAttribute("FontName", skin->mFontName);
        GetFloatAttribute("FontSize", skin->mFontSize);
        GetIntAttribute("FontStyle", skin->mFontStyle);
        mFontTranslations.clear();
    } else {
        const auto translated = mFontTranslations.find(ToStd(mPendingFontName));
        skin->mFontName = translated != mFontTranslations.end() ? ToNx(translated->second) : mPendingFontName;
        skin->mFontSize = mPendingFontSize;
        skin->mFontStyle = mPendingFontStyle;
        skin->mFontInheritsFromParent = mPendingFontInherits;
        skin->mFontSizeIsRelative = mPendingFontSizeIsRelative;
        String lookList;
        if (GetStringAttribute("LookList", lookList)) {
            const auto it = mLookLists.find(ToStd(lookList));
            if (it != mLookLists.end())
                skin->mLookList = it->second;
        }
    }
    mCurrentDescriptor->mSkin = skin;
}

void LControlFactory::StartSubControl()
{
    String className, name;
    const bool hasClass = GetStringAttribute("Class", className);
    const bool hasName = GetStringAttribute("Name", name);
    if (!hasClass || !hasName) {
        Problem(kSubControlWithoutClassOrName);
        Exception<std::runtime_error>::ThrowAt("Bad Subcontrol Element", kFactorySource, kBadSubcontrolLine);
    }
    if (!mCurrentDescriptor) {
        Problem(kElementWithoutState);
        return;
    }
    int32_t depth = 0;
    for (const LControlDescriptor* d = mCurrentDescriptor.Get(); d; d = d->mParent)
        ++depth;
    if (depth > kMaxControlDepth)
        Exception<std::runtime_error>::ThrowAt("Controls Nested Too Deeply", kFactorySource,
                                               kBadSubcontrolLine);

    RCPtr<LControlDescriptor> descriptor =
        LControlDescriptor::Create(className, name, mCurrentDescriptor.Get());
    const bool inApplication = mCurrentDescriptor->mClassName == "Application";
    mCurrentDescriptor->mChildren.push_back(descriptor);
    mCurrentDescriptor = descriptor;
    descriptor->mLayout = new LLayoutDescriptor;
    ReadLayoutAttributes(*descriptor->mLayout, inApplication);

    mPendingFontInherits = false;
    mPendingFontSizeIsRelative = false;
    mPendingFontName = String("");
    mPendingFontSize = 0.0f;
    mPendingFontStyle = -1;
    GetBoolAttribute("FontInheritsFromParent", mPendingFontInherits);
    GetBoolAttribute("FontSizeIsRelative", mPendingFontSizeIsRelative);
    GetStringAttribute("FontName", mPendingFontName);
    if (!GetFloatAttribute("FontSize", mPendingFontSize))
        mPendingFontSizeIsRelative = false;
    GetIntAttribute("FontStyle", mPendingFontStyle);
}

void LControlFactory::ReadLayoutAttributes(LLayoutDescriptor& layout, bool inApplication)
{
    const auto require = [this](bool present, int32_t code) {
        if (!present)
            Problem(code);
    };
    const auto readMinMax = [this](const char* attribute, uint8_t& kind, String& controlName, int32_t code) {
        String value;
        if (!GetStringAttribute(attribute, value)) {
            Problem(code);
            return;
        }
        kind = value == "Self" ? 0 : 1;
        if (kind == 1)
            controlName = value;
    };
    String value;

    require(GetBoolAttribute("ClipToParent", layout.mClipToParent), 786);
    require(GetDecimalAttribute("Z_Order", layout.mZOrder), 790);
    int32_t tabStop = 0;
    if (GetDecimalAttribute("TabStop", tabStop)) {
        if (!inApplication)
            layout.mTabStop = tabStop;
    } else {
        Problem(794);
    }
    require(GetIntAttribute("LayoutOrder", layout.mLayoutOrder), 801);
    bool visible = true;
    if (GetBoolAttribute("IsVisible", visible)) {
        if (!inApplication)
            layout.mIsVisible = visible;
    } else {
        Problem(802);
    }
    require(GetFloatAttribute("XPlacementAnchor", layout.mXPlacementAnchor), 817);
    require(GetFloatAttribute("YPlacementAnchor", layout.mYPlacementAnchor), 821);
    require(GetBoolAttribute("XIsDocked", layout.mXIsDocked), 825);
    require(GetBoolAttribute("YIsDocked", layout.mYIsDocked), 829);

    if (GetStringAttribute("XPositionToControl", value)) {
        layout.mXPositionToControl = PositionReference(ToStd(value));
        if (layout.mXPositionToControl == 2)
            layout.mXPositionControlName = value;
    } else {
        Problem(833);
    }
    require(GetFloatAttribute("XPositionRel", layout.mXPositionRel), 849);
    require(GetDoubleAttribute("XPositionAbs", layout.mXPositionAbs), 853);
    if (GetStringAttribute("YPositionToControl", value)) {
        layout.mYPositionToControl = PositionReference(ToStd(value));
        if (layout.mYPositionToControl == 2)
            layout.mYPositionControlName = value;
    } else {
        Problem(858);
    }
    require(GetFloatAttribute("YPositionRel", layout.mYPositionRel), 874);
    require(GetDoubleAttribute("YPositionAbs", layout.mYPositionAbs), 878);

    if (GetStringAttribute("XSizeToControl", value)) {
        layout.mXSizeToControl = SizeReference(ToStd(value));
        if (layout.mXSizeToControl == 3)
            layout.mXSizeControlName = value;
    } else {
        Problem(883);
    }
    require(GetFloatAttribute("XSizeRel", layout.mXSizeRel), 903);
    require(GetDoubleAttribute("XSizeAbs", layout.mXSizeAbs), 907);
    if (GetStringAttribute("YSizeToControl", value)) {
        layout.mYSizeToControl = SizeReference(ToStd(value));
        if (layout.mYSizeToControl == 3)
            layout.mYSizeControlName = value;
    } else {
        Problem(912);
    }
    require(GetFloatAttribute("YSizeRel", layout.mYSizeRel), 932);
    require(GetDoubleAttribute("YSizeAbs", layout.mYSizeAbs), 936);

    readMinMax("XMinSizeToControl", layout.mXMinSizeToControl, layout.mXMinSizeControlName, 941);
    require(GetFloatAttribute("XMinSizeRel", layout.mXMinSizeRel), 953);
    require(GetDoubleAttribute("XMinSizeAbs", layout.mXMinSizeAbs), 957);
    readMinMax("YMinSizeToControl", layout.mYMinSizeToControl, layout.mYMinSizeControlName, 962);
    require(GetFloatAttribute("YMinSizeRel", layout.mYMinSizeRel), 974);
    require(GetDoubleAttribute("YMinSizeAbs", layout.mYMinSizeAbs), 978);
    readMinMax("XMaxSizeToControl", layout.mXMaxSizeToControl, layout.mXMaxSizeControlName, 983);
    require(GetFloatAttribute("XMaxSizeRel", layout.mXMaxSizeRel), 995);
    require(GetDoubleAttribute("XMaxSizeAbs", layout.mXMaxSizeAbs), 999);
    readMinMax("YMaxSizeToControl", layout.mYMaxSizeToControl, layout.mYMaxSizeControlName, 1004);
    require(GetFloatAttribute("YMaxSizeRel", layout.mYMaxSizeRel), 1016);
    require(GetDoubleAttribute("YMaxSizeAbs", layout.mYMaxSizeAbs), 1020);

    require(GetStringAttribute("TextDecoration", layout.mTextDecoration), 1025);
    if (GetStringAttribute("TextOverflowXType", value)) {
        if (value == "Clip")
            layout.mTextOverflowX = 0;
        else if (value == "Expand")
            layout.mTextOverflowX = 1;
        else if (value == "Wrap")
            layout.mTextOverflowX = 2;
    }
    if (GetStringAttribute("TextOverflowYType", value)) {
        if (value == "Clip")
            layout.mTextOverflowY = 0;
        else if (value == "Expand")
            layout.mTextOverflowY = 1;
    }
}

// ---- Pools -----------------------------------------------------------------

void LControlFactory::StartColorizer()
{
    String name, type, colorText;
    if (!GetStringAttribute("Name", name) || !GetStringAttribute("ColorType", type) ||
        !GetStringAttribute("Color", colorText)) {
        Problem(kColorizerIncomplete);
        return;
    }
    RCPtr<LColorizer> colorizer(new LColorizer);
    colorizer->color1 = Color();
    colorizer->color1.FromString(colorText.GetCStr());
    colorizer->kind = type == "LinearGradient"   ? LColorizer::kLinearGradient
                      : type == "RadialGradient" ? LColorizer::kRadialGradient
                                                 : LColorizer::kSolid;
    if (colorizer->kind != LColorizer::kSolid) {
        String endColor;
        const bool complete = GetStringAttribute("GradientEndColor", endColor) &&
                              GetFloatAttribute("GradientStartX", colorizer->startPoint.x) &&
                              GetFloatAttribute("GradientStartY", colorizer->startPoint.y) &&
                              GetFloatAttribute("GradientEndX", colorizer->endPoint.x) &&
                              GetFloatAttribute("GradientEndY", colorizer->endPoint.y);
        if (complete) {
            colorizer->color2.FromString(endColor.GetCStr());
        } else {
            Problem(kGradientIncomplete);
            colorizer->kind = LColorizer::kSolid;
            colorizer->color2 = Color();
        }
    }
    mColorizers.emplace(ToStd(name), colorizer);
}

void LControlFactory::StartPart()
{
    String name, resize;
    int32_t width = 0, height = 0;
    if (!GetStringAttribute("Name", name) || !GetIntAttribute("Width", width) ||
        !GetIntAttribute("Height", height) || !GetStringAttribute("ResizeType", resize)) {
        Problem(kPartIncomplete);
        return;
    }
    if (width < 0 || height < 0 || width > kMaxPartSize || height > kMaxPartSize) {
        Problem(kValueOutOfRange);
        return;
    }
    int32_t resizeType = LVisualPartDescriptor::kStretch;
    if (resize == "Tile")
        resizeType = LVisualPartDescriptor::kTile;
    else if (resize == "Center")
        resizeType = LVisualPartDescriptor::kCenter;
    else if (resize != "Stretch")
        Problem(kPartResizeType);

    ImageRef image;
    String imageFile;
    if (GetStringAttribute("ImageFile", imageFile) && !imageFile.IsEmpty()) {
        int32_t x = 0, y = 0;
        if (!IsInsideResources(ToStd(imageFile))) {
            Problem(kValueOutOfRange);
        } else if (GetIntAttribute("ImageLocX", x) && GetIntAttribute("ImageLocY", y)) {
            std::string lowered = ToStd(imageFile);
            std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            image.mPath = String(mResourcePath, ToNx(lowered));
            image.mX = x;
            image.mY = y;
            image.mWidth = width;
            image.mHeight = height;
        } else {
            Problem(kPartImageLocation);
        }
    }
    RCPtr<LColorizer> colorizer;
    String colorizerName;
    if (GetStringAttribute("ColorizerName", colorizerName)) {
        const auto it = mColorizers.find(ToStd(colorizerName));
        if (it != mColorizers.end())
            colorizer = it->second;
    }
    if (image.mPath.IsEmpty() && !colorizer) {
        Problem(kPartNothingToDraw);
        return;
    }
    float alphaMod = 1.0f;
    GetFloatAttribute("ColorizerAlphaMod", alphaMod);
    ImageRef mask;
    String maskFile;
    if (GetStringAttribute("ColorizerMaskFile", maskFile)) {
        int32_t x = 0, y = 0;
        if (!IsInsideResources(ToStd(maskFile))) {
            Problem(kValueOutOfRange);
        } else if (GetIntAttribute("MaskLocX", x) && GetIntAttribute("MaskLocY", y)) {
            mask.mPath = String(mResourcePath, maskFile);
            mask.mX = x;
            mask.mY = y;
            mask.mWidth = width;
            mask.mHeight = height;
        } else {
            Problem(kPartMaskLocation);
        }
    }
    RCPtr<LVisualPartDescriptor> part(
        new LVisualPartDescriptor(name, image, resizeType, colorizer, width, height, mask, alphaMod));
    mParts.emplace(ToStd(name), part);
}

void LControlFactory::StartLookDefinition()
{
    String name;
    if (!GetStringAttribute("Name", name)) {
        Problem(kLookWithoutName);
        // The parts that follow must not land in the previous look.
        mCurrentLook = nullptr;
        return;
    }
    mCurrentLook = new LLookDescriptor(name);
    mLooks.emplace(ToStd(name), mCurrentLook);
}

void LControlFactory::StartClientPart()
{
    String name;
    LDockRecord dock;
    if (!GetStringAttribute("Name", name) || !GetIntAttribute("OffsetLeft", dock.mOffsetLeft) ||
        !GetIntAttribute("OffsetTop", dock.mOffsetTop) ||
        !GetIntAttribute("OffsetRight", dock.mOffsetRight) ||
        !GetIntAttribute("OffsetBottom", dock.mOffsetBottom)) {
        Problem(kClientPartIncomplete);
        return;
    }
    if (!mCurrentLook) {
        Problem(kElementWithoutState);
        return;
    }
    const auto it = mParts.find(ToStd(name));
    if (it == mParts.end())
        return;
    dock.mEdges = LDockedPart::kAllEdges;
    mCurrentLook->mClientPart = new LDockedPart(it->second, dock);
}

void LControlFactory::StartTextProperties()
{
    LLookDescriptor text{String("")};
    String foreground;
    const bool complete = GetFloatAttribute("TextLeftRel", text.mTextLeftRel) &&
                          GetIntAttribute("TextLeftAbs", text.mTextLeftAbs) &&
                          GetFloatAttribute("TextRightRel", text.mTextRightRel) &&
                          GetIntAttribute("TextRightAbs", text.mTextRightAbs) &&
                          GetFloatAttribute("TextHAlign", text.mTextHAlign) &&
                          GetFloatAttribute("TextTopRel", text.mTextTopRel) &&
                          GetIntAttribute("TextTopAbs", text.mTextTopAbs) &&
                          GetFloatAttribute("TextBottomRel", text.mTextBottomRel) &&
                          GetIntAttribute("TextBottomAbs", text.mTextBottomAbs) &&
                          GetFloatAttribute("TextVAlign", text.mTextVAlign) &&
                          GetStringAttribute("TextForegroundPart", foreground);
    if (!complete) {
        Problem(kTextPropertiesIncomplete);
        return;
    }
    if (!mCurrentLook) {
        Problem(kElementWithoutState);
        return;
    }
    const auto it = mParts.find(ToStd(foreground));
    if (it == mParts.end())
        return;
    LLookDescriptor& look = *mCurrentLook;
    look.mTextLeftRel = text.mTextLeftRel;
    look.mTextLeftAbs = text.mTextLeftAbs;
    look.mTextRightRel = text.mTextRightRel;
    look.mTextRightAbs = text.mTextRightAbs;
    look.mTextHAlign = text.mTextHAlign;
    look.mTextTopRel = text.mTextTopRel;
    look.mTextTopAbs = text.mTextTopAbs;
    look.mTextBottomRel = text.mTextBottomRel;
    look.mTextBottomAbs = text.mTextBottomAbs;
    look.mTextVAlign = text.mTextVAlign;
    look.mTextForegroundPart = it->second;
    look.mHasTextProperties = true;
}

void LControlFactory::StartNonClientPart()
{
    ++mNonClientIndex;
    String name;
    if (!GetStringAttribute("Name", name)) {
        Problem(kNonClientPartWithoutName);
        return;
    }
    const auto it = mParts.find(ToStd(name));
    if (it == mParts.end()) {
        Problem(kNonClientPartUndefined);
        return;
    }
    if (!mCurrentLook) {
        Problem(kElementWithoutState);
        return;
    }
    LDockRecord dock;
    if (GetIntAttribute("OffsetLeft", dock.mOffsetLeft))
        dock.mEdges |= LDockedPart::kLeft;
    if (GetIntAttribute("OffsetTop", dock.mOffsetTop))
        dock.mEdges |= LDockedPart::kTop;
    if (GetIntAttribute("OffsetRight", dock.mOffsetRight))
        dock.mEdges |= LDockedPart::kRight;
    if (GetIntAttribute("OffsetBottom", dock.mOffsetBottom))
        dock.mEdges |= LDockedPart::kBottom;
    GetIntAttribute("Width", dock.mWidth);
    GetIntAttribute("Height", dock.mHeight);
    dock.mHasWidth = dock.mWidth > 0;
    dock.mHasHeight = dock.mHeight > 0;
    mCurrentLook->mNonClientParts.push_back(RCPtr<LDockedPart>(new LDockedPart(it->second, dock)));
    if (static_cast<int32_t>(mCurrentLook->mNonClientParts.size()) - 1 != mNonClientIndex)
        Problem(kNonClientIndexMismatch);
}

void LControlFactory::StartLookList()
{
    String name;
    int32_t count = 0;
    if (!GetStringAttribute("Name", name) || !GetIntAttribute("NumLooks", count)) {
        Problem(kLookListIncomplete);
        mCurrentLookList = nullptr;
        return;
    }
    if (count < 0 || count > kMaxLookSlots) {
        Problem(kValueOutOfRange);
        mCurrentLookList = nullptr;
        return;
    }
    if (mCurrentDescriptor && !mCurrentDescriptor->mSkin) {
        Problem(kElementWithoutState);
        mCurrentLookList = nullptr;
        return;
    }
    const auto it = mLookLists.find(ToStd(name));
    if (it == mLookLists.end()) {
        mCurrentLookList = new LLookList(static_cast<uint32_t>(count));
        mLookLists.emplace(ToStd(name), mCurrentLookList);
        if (mCurrentDescriptor)
            mCurrentDescriptor->mSkin->mLookList = mCurrentLookList;
    } else {
        if (mCurrentDescriptor)
            mCurrentDescriptor->mSkin->mLookList = it->second;
        mCurrentLookList = nullptr;
    }
}

void LControlFactory::StartLookReference()
{
    if (!mCurrentLookList)
        return;
    String name;
    int32_t index = 0;
    if (!GetStringAttribute("Name", name) || !GetDecimalAttribute("Index", index)) {
        Problem(kLookReferenceIncomplete);
        return;
    }
    const auto it = mLooks.find(ToStd(name));
    if (it == mLooks.end()) {
        Problem(kLookReferenceUndefined);
        return;
    }
    if (index < 0 || static_cast<uint32_t>(index) >= mCurrentLookList->GetCount()) {
        Problem(kValueOutOfRange);
        return;
    }
    mCurrentLookList->mSlots[static_cast<size_t>(index)] = it->second;
}

// ---- Creators and creation -------------------------------------------------

NXRESULT LControlFactory::RegisterCreator(const char* className, Creator creator)
{
    if (!className || !*className || !creator)
        return NX_E_INVALIDARG;
    mCreators.emplace(className, creator);
    return NX_OK;
}

void LControlFactory::UnregisterCreator(const char* className)
{
    if (className)
        mCreators.erase(className);
}

NXRESULT LControlFactory::LookUpCreator(const String& className, Creator& creator)
{
    const auto it = mCreators.find(ToStd(className));
    if (it != mCreators.end()) {
        creator = it->second;
        return NX_OK;
    }
    GetDebugTracer().WriteMessage(1, "%s not registered.\n", className.GetCStr());
    ++mUnregisteredCount;
    const auto panel = mCreators.find("Framework.Panel");
    creator = panel != mCreators.end() ? panel->second : &CreatePlainPanel;
    return 1;
}

RCPtr<LControlDescriptor> LControlFactory::FindDescriptor(const String& name) const
{
    if (mCurrentSkin < 0 || static_cast<size_t>(mCurrentSkin) >= mSkinRoots.size())
        return RCPtr<LControlDescriptor>();
    const auto& children = mSkinRoots[static_cast<size_t>(mCurrentSkin)]->mChildren;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->mName == name)
            return *it;
    return RCPtr<LControlDescriptor>();
}

RCPtr<LControl> LControlFactory::CreateControl(const String& name, const RCPtr<LRefCountedObject>& rootWindow)
{
    const RCPtr<LControlDescriptor> descriptor = FindDescriptor(name);
    if (!descriptor) {
        LogAssertion(kFactorySource, kCreateMissingDescriptor);
        return RCPtr<LControl>();
    }
    if (descriptor->mLayout)
        descriptor->mLayout->mIsVisible = true;
    mUnregisteredCount = 0;
    if (!descriptor->mCreator && NX_FAILED(LookUpCreator(descriptor->mClassName, descriptor->mCreator)))
        LogAssertion(kFactorySource, kCreateLookUpFailed);
    if (!descriptor->mCreator) {
        LogAssertion(kFactorySource, kCreateNoCreator);
        return RCPtr<LControl>();
    }
    RCPtr<LControl> control = descriptor->mCreator(RCPtr<LControl>(), descriptor);
    if (control && rootWindow)
        control->SetRootWindow(rootWindow);
    if (mUnregisteredCount != 0)
        LogAssertion(kFactorySource, kCreateUnregisteredClasses);
    return control;
}

RCPtr<LControl> LControlFactory::CreateChildControl(const RCPtr<LControl>& parent,
                                                    const RCPtr<LControlDescriptor>& descriptor)
{
    if (!descriptor)
        return RCPtr<LControl>();
    if (!descriptor->mCreator && NX_FAILED(LookUpCreator(descriptor->mClassName, descriptor->mCreator)))
        LogAssertion(kFactorySource, kChildLookUpFailed);
    if (!descriptor->mCreator) {
        LogAssertion(kFactorySource, kChildNoCreator);
        return RCPtr<LControl>();
    }
    return descriptor->mCreator(parent, descriptor);
}

NXRESULT LControlFactory::ApplySkinToControl(const RCPtr<LControl>& control)
{
    if (!control)
        return NX_E_FAIL;
    const RCPtr<LControlDescriptor> descriptor = FindDescriptor(control->GetName());
    if (!descriptor)
        return NX_E_FAIL;
    return control->ApplyDescriptor(descriptor);
}

NXRESULT LControlFactory::GetSkinFont(String* name, float* size, int32_t* style) const
{
    if (mCurrentSkin < 0 || static_cast<size_t>(mCurrentSkin) >= mSkinRoots.size())
        return 1;
    const RCPtr<LSkinDescriptor>& skin = mSkinRoots[static_cast<size_t>(mCurrentSkin)]->mSkin;
    if (!skin)
        return 1;
    bool given = false;
    if (!skin->mFontName.IsEmpty()) {
        if (name)
            *name = skin->mFontName;
        given = true;
    }
    if (skin->mFontSize >= 1.0f) {
        if (size)
            *size = skin->mFontSize;
        given = true;
    }
    if (skin->mFontStyle != -1) {
        if (style)
            *style = skin->mFontStyle;
        given = true;
    }
    return given ? NX_OK : 1;
}

RCPtr<LStringTable> LControlFactory::GetStringTableById(const std::string& id) const
{
    const auto it = mStringTables.find(id);
    if (it == mStringTables.end())
        return RCPtr<LStringTable>();
    return RCPtr<LStringTable>(new LStringTable(it->second));
}

RCPtr<LStringTable> LControlFactory::GetFrameworkStringTable() const
{
    return GetStringTableById("Framework");
}

RCPtr<LStringTable> LControlFactory::GetApplicationStringTable() const
{
    return GetStringTableById("|" + ToStd(mAppName));
}

RCPtr<LStringTable> LControlFactory::GetStringTable(const RCPtr<LControl>& control, const String& name) const
{
    std::string prefix = ToStd(mAppName);
    if (control && control->GetDescriptor())
        prefix = ToStd(control->GetDescriptor()->mClassName);
    return GetStringTableById(prefix + "|" + ToStd(name));
}

} // namespace NX
