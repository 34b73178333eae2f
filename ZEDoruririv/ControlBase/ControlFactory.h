#pragma once
// The application's one control factory. It reads the string tables and the
// skin file of the resources folder into descriptors, keeps the creators by
// dotted class name ("Framework.Button", "TestApp.…") and builds controls from
// descriptors; a descriptor of an unregistered class gets the
// "Framework.Panel" creator. Message thread only; one parse at a time.
//
// Skin and string files may come from a drive the user plugged in: every
// malformed or contradictory input ends in a reader problem or a failed parse
// with the file's line, never in a crash.

#include "ControlBase/ControlDescriptor.h"

#include <map>
#include <string>
#include <vector>

typedef struct XML_ParserStruct* XML_Parser;

namespace NX {

class LControl;

class LControlFactory : public virtual LRefCountedObject {
public:
    using Creator = LControlDescriptor::Creator;
    using StringTableMap = std::map<std::string, std::string>;
    using Attributes = std::map<std::string, std::string>;

    // One check of the reader that failed: the check's code (the line number
    // under which the unit's logs report it) and the line of the file.
    struct ReaderProblem {
        int32_t mCode = 0;
        int32_t mLine = 0;
    };

    // Limits past which a file is taken as damaged rather than as a skin.
    static constexpr uint32_t kMaxFileBytes = 16u << 20;
    static constexpr int32_t kMaxControlDepth = 128;
    static constexpr int32_t kMaxLookSlots = 4096;
    static constexpr int32_t kMaxPartSize = 16384;

    explicit LControlFactory(const String& appName = String(""));
    ~LControlFactory() override;
    LControlFactory(const LControlFactory&) = delete;
    LControlFactory& operator=(const LControlFactory&) = delete;

    // The factory the controls of this process create their children with:
    // the one the application frame installed, else a built-in empty one.
    static LControlFactory& Get();
    // Null puts the built-in one back.
    static void Install(const RCPtr<LControlFactory>& factory);

    // Reads folder/StringTables.xml, folder/FrameworkStrings.xml and
    // folder/Skins.xml. Throws NX::Exception for the compiled-in folder "::".
    NXRESULT LoadResources(const String& folder, int32_t lcid);
    NXRESULT LoadStringTables(const String& appFile, const String& frameworkFile, int32_t lcid);
    // 0, or 0x80000008 when the file cannot be read or is not well-formed XML.
    NXRESULT LoadSkins(const String& file);

    // Reads one document; the caller sets the mode first (string or skin).
    // 0, or 0x80000008 when it is not well formed or reading was stopped.
    NXRESULT Parse(const char* text, uint32_t length);
    void BeginStringParse(int32_t lcid);
    void BeginSkinParse();

    // The first registration of a name stays; 0, or 0x80000003 for a missing name or creator.
    NXRESULT RegisterCreator(const char* className, Creator creator);
    void UnregisterCreator(const char* className);
    // 0 with the registered creator, 1 with the "Framework.Panel" creator (null when that is missing too).
    NXRESULT LookUpCreator(const String& className, Creator& creator);

    // Among the current skin root's children, the last one named name.
    RCPtr<LControlDescriptor> FindDescriptor(const String& name) const;
    // The top-level control of that name; null when the skin has none.
    RCPtr<LControl> CreateControl(const String& name, const RCPtr<LRefCountedObject>& rootWindow);
    // A null pointer when the descriptor is missing or no creator fits.
    RCPtr<LControl> CreateChildControl(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor);
    NXRESULT ApplySkinToControl(const RCPtr<LControl>& control);

    // 1 when the current skin gives none of the three, else 0; outputs not given stay.
    NXRESULT GetSkinFont(String* name, float* size, int32_t* style) const;

    RCPtr<LStringTable> GetFrameworkStringTable() const;
    RCPtr<LStringTable> GetApplicationStringTable() const;
    RCPtr<LStringTable> GetStringTable(const RCPtr<LControl>& control, const String& name) const;
    RCPtr<LStringTable> GetStringTableById(const std::string& id) const;

    const String& GetAppName() const { return mAppName; }
    int32_t GetLocaleId() const { return mLocaleId; }
    const String& GetResourcePath() const { return mResourcePath; }
    const std::vector<RCPtr<LControlDescriptor>>& GetSkinRoots() const { return mSkinRoots; }
    int32_t GetCurrentSkin() const { return mCurrentSkin; }
    void SetCurrentSkin(int32_t index) { mCurrentSkin = index; }
    const std::map<std::string, StringTableMap>& GetStringTables() const { return mStringTables; }
    const std::map<std::string, RCPtr<LColorizer>>& GetColorizers() const { return mColorizers; }
    const std::map<std::string, RCPtr<LVisualPartDescriptor>>& GetParts() const { return mParts; }
    const std::map<std::string, RCPtr<LLookDescriptor>>& GetLooks() const { return mLooks; }
    const std::map<std::string, RCPtr<LLookList>>& GetLookLists() const { return mLookLists; }
    const String& GetLastErrorText() const { return mLastErrorText; }
    int32_t GetLastErrorLine() const { return mLastErrorLine; }
    int32_t GetLocaleMatches() const { return mLocaleMatches; }
    int32_t GetUnregisteredCount() const { return mUnregisteredCount; }
    const std::vector<ReaderProblem>& GetReaderProblems() const { return mReaderProblems; }

    void OnStartElement(const char* name, const char** attributes);
    void OnEndElement(const char* name);
    void OnCharacterData(const char* text, int length);

private:
    bool GetStringAttribute(const char* name, String& value) const;
    bool GetIntAttribute(const char* name, int32_t& value) const;
    bool GetDecimalAttribute(const char* name, int32_t& value) const;
    bool GetDoubleAttribute(const char* name, double& value) const;
    bool GetFloatAttribute(const char* name, float& value) const;
    bool GetBoolAttribute(const char* name, bool& value) const;

    void Problem(int32_t code);
    void StartStringElement(const std::string& name);
    void StartSkinElement(const std::string& name);
    void StartSkin();
    void StartSubControl();
    void ReadLayoutAttributes(LLayoutDescriptor& layout, bool inApplication);
    void StartColorizer();
    void StartPart();
    void StartLookDefinition();
    void StartClientPart();
    void StartTextProperties();
    void StartNonClientPart();
    void StartLookList();
    void StartLookReference();
    void StopParse(const std::string& text);
    bool ReadFile(const String& path, std::vector<char>& content);

    String mAppName;
    int32_t mLocaleId = 9;
    String mResourcePath;
    std::vector<RCPtr<LControlDescriptor>> mSkinRoots;
    int32_t mCurrentSkin = 0;
    std::map<std::string, Creator> mCreators;
    std::map<std::string, StringTableMap> mStringTables;

    bool mSkipRoot = false;
    bool mStringMode = false;
    bool mInCreateParam = false;
    StringTableMap* mCurrentTable = nullptr;
    std::string* mTextTarget = nullptr;
    String mCurrentId;
    bool mGatheringText = false;
    int32_t mLocaleMatches = 0;
    RCPtr<LControlDescriptor> mCurrentDescriptor;
    RCPtr<LLookDescriptor> mCurrentLook;
    RCPtr<LLookList> mCurrentLookList;
    RCPtr<LStringTable> mCurrentCreateParams;
    int32_t mNonClientIndex = -1;
    bool mInColorizers = false;
    bool mInParts = false;
    bool mInLooks = false;
    bool mInSkins = false;

    std::map<std::string, RCPtr<LColorizer>> mColorizers;
    std::map<std::string, RCPtr<LVisualPartDescriptor>> mParts;
    std::map<std::string, RCPtr<LLookDescriptor>> mLooks;
    std::map<std::string, RCPtr<LLookList>> mLookLists;

    String mPendingFontName;
    float mPendingFontSize = 0.0f;
    int32_t mPendingFontStyle = -1;
    bool mPendingFontInherits = false;
    bool mPendingFontSizeIsRelative = false;
    std::map<std::string, std::string> mFontTranslations;
    // No LCID is negative, so no "FontXLat" applies before the first "FontLocale".
    int32_t mFontLocale = -1;

    String mLastErrorText;
    int32_t mLastErrorLine = 0;
    int32_t mUnregisteredCount = 0;

    // Parse-time only.
    XML_Parser mParser = nullptr;
    Attributes mAttributes;
    int32_t mControlDepth = 0;
    bool mStopped = false;
    std::vector<ReaderProblem> mReaderProblems;
};

} // namespace NX
