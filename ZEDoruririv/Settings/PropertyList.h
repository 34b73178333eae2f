#pragma once
// Property-list XML documents (the settings files): a tree of typed nodes
// read with expat and written back with a tab-indented layout. Keys match
// without regard to ASCII case. Nodes are counted: each parent that lists a
// node and each XNodeRef holds one reference. No lock: the owner guards a
// document shared between threads.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace NX {

class XNode {
public:
    enum Type : int32_t { kNone = 0, kString = 1, kBool = 2, kInt = 3, kReal = 4, kDict = 5, kArray = 6, kData = 7 };
    enum Flag : uint8_t { kDirty = 0x01, kVolatile = 0x02, kVisible = 0x04, kLocked = 0x08 };
    enum FindMode : int { kFindCreate = 0x1, kFindCreateVolatile = 0x2, kFindRemove = 0x4 };
    enum WriteOption : uint16_t { kWriteHeader = 0x1, kWriteStateAttributes = 0x2, kWriteVolatile = 0x4 };

    // Depth limit of parsing and writing: 63 levels below the root.
    static constexpr int kMaxDepth = 64;

    class Output {
    public:
        virtual ~Output() = default;
        virtual void Write(const char* bytes, std::size_t length) = 0;
        int failure = 0;
    };
    class OutputBuffer : public Output {
    public:
        void Write(const char* bytes, std::size_t length) override { text.append(bytes, length); }
        std::string text;
    };
    class OutputFile : public Output {
    public:
        explicit OutputFile(FILE* file) : mFile(file) {}
        void Write(const char* bytes, std::size_t length) override;

    private:
        FILE* mFile;
    };

    // Reading. The result carries one reference for the caller (or is null).
    static XNode* Parse(const char* text, std::size_t length, const char* sourceName, XNode* errorNode);
    static XNode* LoadFile(const char* path, XNode* errorNode);
    static XNode* Clone(const XNode* node);

    // Writing; results are the output's failure value (0 on success).
    static int Write(const XNode* node, Output& output, unsigned options);
    static int SaveFile(const XNode* node, const char* path, unsigned options);
    static std::string WriteToMemory(const XNode* node, unsigned options);

    static XNode* NewString(const std::string& text);
    static XNode* NewBool(bool value);
    static XNode* NewInt(int32_t value);
    static XNode* NewReal(double value);

    XNode() = default;
    XNode(const XNode&) = delete;
    XNode& operator=(const XNode&) = delete;

    void AddRef() { ++mRefCount; }
    // Drops one reference and deletes the node when none is left.
    static void Release(XNode* node);

    XNode* Find(const std::string& path, int mode);
    XNode* FindChild(const std::string& key) const;
    uint32_t GetCount() const { return (mType == kDict || mType == kArray) ? static_cast<uint32_t>(mChildren.size()) : 0; }
    XNode* GetChild(uint32_t index) const { return index < GetCount() ? mChildren[index] : nullptr; }
    void AddChild(XNode* child);
    void SetElement(uint32_t index, XNode* child);
    void InsertElement(uint32_t index, XNode* child);
    void ResizeArray(uint32_t count);
    void RemoveChild(XNode* child);
    void Merge(const XNode* other);
    XNode* Copy(bool includeVolatile) const;

    bool SetType(Type type);
    void SetBool(bool value);
    void SetInt(int32_t value);
    void SetReal(double value);
    void SetString(const std::string& text);
    void SetData(const std::string& bytes);
    void AppendText(const std::string& text);
    std::string GetText() const { return (mType == kString || mType == kData) ? mText : std::string(); }
    void SetKey(const std::string& key);
    void MarkDirty();
    void ClearDirty();

    Type GetType() const { return mType; }
    bool GetBool() const { return mType == kBool && mBool; }
    int32_t GetInt() const { return mType == kInt ? mInt : 0; }
    float GetReal() const { return mType == kReal ? mReal : 0.0f; }
    bool HasKey() const { return mHasKey; }
    const std::string& GetKey() const { return mKey; }
    uint8_t GetFlags() const { return mFlags; }
    void SetFlag(uint8_t flag, bool on) { mFlags = on ? (mFlags | flag) : (mFlags & ~flag); }
    int GetRefCount() const { return mRefCount; }

    static uint32_t KeyHash(const std::string& key);

private:
    ~XNode();
    void ClearValue();
    void Link(XNode* child);
    void Unlink(XNode* child);

    int mRefCount = 1;
    std::vector<XNode*> mParents;
    Type mType = kNone;
    uint8_t mFlags = 0;
    bool mHasKey = false;
    std::string mKey;
    uint32_t mKeyHash = 0;
    std::string mText;
    bool mBool = false;
    int32_t mInt = 0;
    float mReal = 0.0f;
    std::vector<XNode*> mChildren;
};

// Holder of one node reference.
class XNodeRef {
public:
    XNodeRef() = default;
    // Adopts a reference the caller owns (what Parse and New* return).
    explicit XNodeRef(XNode* adopted) : mNode(adopted) {}
    XNodeRef(const XNodeRef& other) : mNode(other.mNode)
    {
        if (mNode)
            mNode->AddRef();
    }
    XNodeRef& operator=(const XNodeRef& other)
    {
        XNodeRef copy(other);
        std::swap(mNode, copy.mNode);
        return *this;
    }
    ~XNodeRef() { XNode::Release(mNode); }
    XNode* Get() const { return mNode; }
    XNode* operator->() const { return mNode; }
    explicit operator bool() const { return mNode != nullptr; }

private:
    XNode* mNode = nullptr;
};

} // namespace NX
