#include "Settings/PropertyList.h"

#include "Utilities/Storage/StringT.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace NX {

namespace {

// Property lists are read and written in the C locale's number form ("1.5")
// whatever locale the program runs under: the application framework sets the C
// library's locale from the environment, and under a decimal-comma locale
// sscanf and snprintf would read "1.5" as 1 and write "1,500000".
locale_t CLocale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

float ReadReal(const std::string& text)
{
    return ::strtof_l(text.c_str(), nullptr, CLocale());
}

void WriteReal(char* buffer, std::size_t size, double value)
{
    const locale_t previous = ::uselocale(CLocale());
    std::snprintf(buffer, size, "%f", value);
    ::uselocale(previous);
}

constexpr int kDefaultWriteErrno = 5; // EIO when the system gave no number
constexpr const char* kPlistPublicId = "-//Apple Computer//DTD PLIST 1.0//EN";
constexpr const char* kPlistSystemId = "http://www.apple.com/DTDs/PropertyList-1.0.dtd";

bool SameNoCase(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

} // namespace

void XNode::OutputFile::Write(const char* bytes, std::size_t length)
{
    if (failure != 0)
        return;
    if (std::fwrite(bytes, 1, length, mFile) != length)
        failure = errno != 0 ? errno : kDefaultWriteErrno;
}

uint32_t XNode::KeyHash(const std::string& key)
{
    uint32_t hash = 0;
    uint32_t previous = 0;
    for (unsigned char b : key) {
        const uint32_t folded = b | 0x20u;
        const uint32_t k = folded + 1;
        hash = hash + k * previous + k;
        previous = folded;
    }
    return hash;
}

XNode::~XNode()
{
    ClearValue();
    mParents.clear();
}

void XNode::Release(XNode* node)
{
    if (node && --node->mRefCount == 0)
        delete node;
}

void XNode::Link(XNode* child)
{
    child->AddRef();
    child->mParents.push_back(this);
}

void XNode::Unlink(XNode* child)
{
    auto it = std::find(child->mParents.begin(), child->mParents.end(), this);
    if (it != child->mParents.end())
        child->mParents.erase(it);
    Release(child);
}

void XNode::ClearValue()
{
    std::vector<XNode*> children;
    children.swap(mChildren);
    for (XNode* child : children)
        if (child)
            Unlink(child);
    mText.clear();
    mBool = false;
    mInt = 0;
    mReal = 0.0f;
}

void XNode::MarkDirty()
{
    if (mFlags & (kDirty | kVolatile))
        return;
    mFlags |= kDirty;
    for (XNode* parent : mParents)
        parent->MarkDirty();
}

void XNode::ClearDirty()
{
    mFlags &= ~kDirty;
    for (XNode* child : mChildren)
        if (child)
            child->ClearDirty();
}

bool XNode::SetType(Type type)
{
    if (type == mType)
        return false;
    ClearValue();
    mType = type;
    MarkDirty();
    return true;
}

void XNode::SetBool(bool value)
{
    if (mType == kBool && mBool == value)
        return;
    SetType(kBool);
    mBool = value;
    MarkDirty();
}

void XNode::SetInt(int32_t value)
{
    if (mType == kInt && mInt == value)
        return;
    SetType(kInt);
    mInt = value;
    MarkDirty();
}

void XNode::SetReal(double value)
{
    const float stored = static_cast<float>(value);
    if (mType == kReal && mReal == stored)
        return;
    SetType(kReal);
    mReal = stored;
    MarkDirty();
}

void XNode::SetString(const std::string& text)
{
    SetType(kString);
    mText = text;
    MarkDirty();
}

void XNode::SetData(const std::string& bytes)
{
    SetType(kData);
    mText = bytes;
    MarkDirty();
}

void XNode::AppendText(const std::string& text)
{
    switch (mType) {
    case kString: mText += text; break;
    case kBool: mBool = text.size() >= 4 && strncasecmp(text.c_str(), "true", 4) == 0; break;
    case kInt: mInt = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 0)); break;
    case kReal: mReal = ReadReal(text); break;
    case kData: mText = text; break;
    default: return;
    }
    MarkDirty();
}

void XNode::SetKey(const std::string& key)
{
    mHasKey = !key.empty();
    mKey = key;
    mKeyHash = mHasKey ? KeyHash(key) : 0;
}

XNode* XNode::FindChild(const std::string& key) const
{
    const uint32_t hash = KeyHash(key);
    for (XNode* child : mChildren) {
        if (!child || !child->mHasKey || child->mKeyHash != hash || child->mKey.size() != key.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < key.size() && same; ++i)
            same = (static_cast<unsigned char>(child->mKey[i]) | 0x20u) == (static_cast<unsigned char>(key[i]) | 0x20u);
        if (same)
            return child;
    }
    return nullptr;
}

void XNode::AddChild(XNode* child)
{
    if (!child || (mType != kDict && mType != kArray))
        return;
    Link(child);
    mChildren.push_back(child);
    if (!(child->mFlags & kVolatile))
        MarkDirty();
}

void XNode::SetElement(uint32_t index, XNode* child)
{
    if (mType != kArray || !child)
        return;
    if (mChildren.size() < index + 1u)
        mChildren.resize(index + 1u, nullptr);
    Link(child);
    XNode* old = mChildren[index];
    mChildren[index] = child;
    if (old)
        Unlink(old);
    if (!(child->mFlags & kVolatile))
        MarkDirty();
}

void XNode::InsertElement(uint32_t index, XNode* child)
{
    if (mType != kArray || !child)
        return;
    const std::size_t size = std::max<std::size_t>(mChildren.size(), index) + 1;
    mChildren.resize(size - 1, nullptr);
    Link(child);
    mChildren.insert(mChildren.begin() + index, child);
    if (!(child->mFlags & kVolatile))
        MarkDirty();
}

void XNode::ResizeArray(uint32_t count)
{
    if (mType != kArray)
        return;
    while (mChildren.size() > count) {
        XNode* last = mChildren.back();
        mChildren.pop_back();
        if (last)
            Unlink(last);
    }
    mChildren.resize(count, nullptr);
    MarkDirty();
}

void XNode::RemoveChild(XNode* child)
{
    auto it = std::find(mChildren.begin(), mChildren.end(), child);
    if (it == mChildren.end() || !child)
        return;
    const bool wasVolatile = child->mFlags & kVolatile;
    mChildren.erase(it);
    Unlink(child);
    if (!wasVolatile)
        MarkDirty();
}

XNode* XNode::Find(const std::string& path, int mode)
{
    const bool create = (mode & (kFindCreate | kFindCreateVolatile)) != 0;
    const bool makeVolatile = (mode & kFindCreateVolatile) != 0;
    XNode* current = this;
    XNode* parent = nullptr;
    std::size_t i = 0;
    const std::size_t length = path.size();
    while (i < length) {
        const std::size_t end = path.find_first_of(".[", i);
        const std::string component = path.substr(i, end == std::string::npos ? std::string::npos : end - i);
        if (!component.empty()) {
            XNode* child = current->FindChild(component);
            if (!child) {
                if (!create)
                    return nullptr;
                if (current->mType != kDict)
                    current->SetType(kDict);
                child = new XNode();
                child->SetKey(component);
                if (makeVolatile && end == std::string::npos)
                    child->mFlags |= kVolatile;
                current->AddChild(child);
                Release(child);
            }
            parent = current;
            current = child;
        }
        if (end == std::string::npos)
            break;
        if (path[end] == '.') {
            i = end + 1;
            continue;
        }
        std::size_t j = end + 1;
        uint32_t index = 0;
        while (j < length && std::isdigit(static_cast<unsigned char>(path[j])))
            index = index * 10 + static_cast<uint32_t>(path[j++] - '0');
        if (j < length && path[j] == ']')
            ++j;
        XNode* child = current->GetChild(index);
        if (!child) {
            if (!create)
                return nullptr;
            if (current->GetCount() == 0 && current->mType != kArray)
                current->SetType(kArray);
            if (current->mType == kArray && index < current->mChildren.size()) {
                XNode* fresh = new XNode();
                fresh->SetType(kDict);
                current->SetElement(index, fresh);
                Release(fresh);
            }
            while (current->GetCount() <= index) {
                XNode* fresh = new XNode();
                fresh->SetType(kDict);
                if (makeVolatile)
                    fresh->mFlags |= kVolatile;
                current->AddChild(fresh);
                Release(fresh);
            }
            child = current->GetChild(index);
        }
        parent = current;
        current = child;
        if (j < length && path[j] == '.')
            ++j;
        i = j;
    }
    if ((mode & kFindRemove) && parent) {
        parent->RemoveChild(current);
        return nullptr;
    }
    return current;
}

XNode* XNode::Copy(bool includeVolatile) const
{
    auto* copy = new XNode();
    copy->mType = mType;
    copy->mFlags = mFlags & 0x0F;
    copy->SetKey(mKey);
    copy->mText = mText;
    copy->mBool = mBool;
    copy->mInt = mInt;
    copy->mReal = mReal;
    for (XNode* child : mChildren) {
        if (!child || ((child->mFlags & kVolatile) && !includeVolatile))
            continue;
        XNode* childCopy = child->Copy(includeVolatile);
        copy->Link(childCopy);
        copy->mChildren.push_back(childCopy);
        Release(childCopy);
    }
    return copy;
}

void XNode::Merge(const XNode* other)
{
    if (!other || mType != kDict || other->mType != kDict)
        return;
    for (XNode* member : other->mChildren) {
        if (!member)
            continue;
        XNode* mine = FindChild(member->mKey);
        if (!mine) {
            XNode* copy = member->Copy(true);
            AddChild(copy);
            Release(copy);
        } else if (mine->mType == kDict && member->mType == kDict) {
            mine->Merge(member);
        } else {
            XNode* copy = member->Copy(true);
            auto it = std::find(mChildren.begin(), mChildren.end(), mine);
            Link(copy);
            *it = copy;
            Unlink(mine);
            MarkDirty();
            Release(copy);
        }
    }
}

XNode* XNode::NewString(const std::string& text)
{
    auto* node = new XNode();
    node->SetString(text);
    return node;
}
XNode* XNode::NewBool(bool value)
{
    auto* node = new XNode();
    node->SetBool(value);
    return node;
}
XNode* XNode::NewInt(int32_t value)
{
    auto* node = new XNode();
    node->SetInt(value);
    return node;
}
XNode* XNode::NewReal(double value)
{
    auto* node = new XNode();
    node->SetReal(value);
    return node;
}

// ------------------------------------------------------------------ parsing

namespace {

struct ParseState {
    XML_Parser parser = nullptr;
    XNode* root = nullptr;
    int depth = 0;
    XNode* current[XNode::kMaxDepth] = {};
    bool ignoreText[XNode::kMaxDepth] = {};
    std::string pending;
    bool tooDeep = false;
};

void FlushPending(ParseState& state)
{
    XNode* node = state.current[state.depth];
    if (node && !state.pending.empty()) {
        if (node->GetType() == XNode::kNone)
            node->SetKey(node->GetKey() + state.pending);
        else
            node->AppendText(state.pending);
    }
    state.pending.clear();
}

void XMLCALL OnStart(void* userData, const XML_Char* name, const XML_Char** attributes)
{
    auto& state = *static_cast<ParseState*>(userData);
    if (state.tooDeep)
        return;
    state.pending.clear();
    XNode*& node = state.current[state.depth];
    if (!node) {
        node = new XNode();
        if (state.depth > 0 && state.current[state.depth - 1]) {
            state.current[state.depth - 1]->AddChild(node);
            XNode::Release(node); // the parent holds it now
        } else if (!state.root) {
            state.root = node;
        } else {
            // A second top-level value: keep it alive only while parsing.
            XNode::Release(node);
            node = nullptr;
            return;
        }
    }
    state.ignoreText[state.depth] = true;
    for (int i = 0; attributes[i]; i += 2) {
        const bool on = SameNoCase(attributes[i + 1], "true");
        if (SameNoCase(attributes[i], "visible"))
            node->SetFlag(XNode::kVisible, on);
        else if (SameNoCase(attributes[i], "locked"))
            node->SetFlag(XNode::kLocked, on);
    }
    if (SameNoCase(name, "key")) {
        state.ignoreText[state.depth] = false;
    } else if (SameNoCase(name, "dict") || SameNoCase(name, "array")) {
        node->SetType(SameNoCase(name, "dict") ? XNode::kDict : XNode::kArray);
        if (state.depth + 1 >= XNode::kMaxDepth) {
            state.tooDeep = true;
            XML_StopParser(state.parser, XML_FALSE);
            return;
        }
        ++state.depth;
        state.current[state.depth] = nullptr;
        state.ignoreText[state.depth] = true;
    } else if (SameNoCase(name, "integer")) {
        node->SetType(XNode::kInt);
        state.ignoreText[state.depth] = false;
    } else if (SameNoCase(name, "real")) {
        node->SetType(XNode::kReal);
        state.ignoreText[state.depth] = false;
    } else if (SameNoCase(name, "string")) {
        node->SetType(XNode::kString);
        state.ignoreText[state.depth] = false;
    } else if (SameNoCase(name, "data")) {
        node->SetType(XNode::kData);
        state.ignoreText[state.depth] = false;
    } else if (SameNoCase(name, "true")) {
        node->SetBool(true);
    } else if (SameNoCase(name, "false")) {
        node->SetType(XNode::kBool);
        node->SetBool(false);
    }
}

void XMLCALL OnEnd(void* userData, const XML_Char* name)
{
    auto& state = *static_cast<ParseState*>(userData);
    if (state.tooDeep)
        return;
    FlushPending(state);
    if ((SameNoCase(name, "plist") || SameNoCase(name, "dict") || SameNoCase(name, "array")) && state.depth > 0)
        --state.depth;
    state.ignoreText[state.depth] = true;
    XNode* node = state.current[state.depth];
    if (node && node->GetType() != XNode::kNone)
        state.current[state.depth] = nullptr;
}

void XMLCALL OnText(void* userData, const XML_Char* text, int length)
{
    auto& state = *static_cast<ParseState*>(userData);
    if (!state.current[state.depth] || state.ignoreText[state.depth])
        return;
    // expat splits text at entity references and line ends: join the pieces.
    state.pending.append(text, static_cast<std::size_t>(length));
}

} // namespace

XNode* XNode::Parse(const char* text, std::size_t length, const char* sourceName, XNode* errorNode)
{
    if (length == 0 && text)
        length = std::strlen(text);
    ParseState state;
    XML_Parser parser = XML_ParserCreate(nullptr);
    state.parser = parser;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, &OnStart, &OnEnd);
    XML_SetCharacterDataHandler(parser, &OnText);
    const XML_Status status = XML_Parse(parser, text ? text : "", static_cast<int>(length), XML_TRUE);
    if (status != XML_STATUS_OK || state.tooDeep || !state.root) {
        const char* message = state.tooDeep ? "document nested too deeply"
            : status != XML_STATUS_OK       ? XML_ErrorString(XML_GetErrorCode(parser))
                                            : "no element found";
        const int line = static_cast<int>(XML_GetCurrentLineNumber(parser));
        if (errorNode) {
            char buffer[512];
            std::snprintf(buffer, sizeof buffer, "XML Load Error \"%s\" line %d", message, line);
            errorNode->SetString(buffer);
        }
        std::fprintf(stderr, "%s:%d: %s\n", sourceName ? sourceName : "XML Load Error", line, message);
        XML_ParserFree(parser);
        Release(state.root);
        return nullptr;
    }
    XML_ParserFree(parser);
    state.root->ClearDirty();
    return state.root;
}

XNode* XNode::LoadFile(const char* path, XNode* errorNode)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    std::string text;
    char block[4096];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
        text.append(block, n);
    std::fclose(file);
    if (text.empty()) {
        // An empty file is an empty document: a parse failure.
        return Parse("", 0, path, errorNode) ;
    }
    return Parse(text.data(), text.size(), path, errorNode);
}

XNode* XNode::Clone(const XNode* node)
{
    const std::string text = WriteToMemory(node, 0);
    return Parse(text.data(), text.size(), "clone", nullptr);
}

// ------------------------------------------------------------------ writing

namespace {

bool Written(const XNode* node, unsigned options)
{
    return node && (!(node->GetFlags() & XNode::kVolatile) || (options & XNode::kWriteVolatile));
}

void WriteNode(const XNode* node, XNode::Output& out, unsigned options, int depth, bool inDictionary)
{
    if (out.failure != 0)
        return;
    if (depth >= XNode::kMaxDepth) {
        out.failure = E2BIG;
        return;
    }
    if (!Written(node, options))
        return;
    std::string attributes;
    const uint8_t flags = node->GetFlags();
    if (flags & XNode::kVisible)
        attributes += " visible=\"true\"";
    if (flags & XNode::kLocked)
        attributes += " locked=\"true\"";
    if (options & XNode::kWriteStateAttributes) {
        if (flags & XNode::kVolatile)
            attributes += " volatile=\"true\"";
        if (flags & XNode::kDirty)
            attributes += " dirty=\"true\"";
    }
    std::string line(static_cast<std::size_t>(depth), '\t');
    const bool writeKey = node->GetType() != XNode::kNone && node->HasKey() && inDictionary &&
        (depth > 0 || !(options & XNode::kWriteHeader));
    if (writeKey)
        line += "<key>" + EscapeXml(node->GetKey()) + "</key>";
    char number[64];
    switch (node->GetType()) {
    case XNode::kNone: out.Write(line.data(), line.size()); return;
    case XNode::kString: line += "<string" + attributes + ">" + EscapeXml(node->GetText()) + "</string>\n"; break;
    case XNode::kBool: line += std::string("<") + (node->GetBool() ? "true" : "false") + attributes + "/>\n"; break;
    case XNode::kInt:
        std::snprintf(number, sizeof number, "%ld", static_cast<long>(node->GetInt()));
        line += "<integer" + attributes + ">" + number + "</integer>\n";
        break;
    case XNode::kReal:
        WriteReal(number, sizeof number, static_cast<double>(node->GetReal()));
        line += "<real" + attributes + ">" + number + "</real>\n";
        break;
    // Data text is whatever the file held, not only base64: escaped like a
    // string, or a read "&amp;" would be written back as a bare "&".
    case XNode::kData: line += "<data" + attributes + ">" + EscapeXml(node->GetText()) + "</data>\n"; break;
    case XNode::kDict:
    case XNode::kArray: {
        const char* tag = node->GetType() == XNode::kDict ? "dict" : "array";
        bool any = false;
        for (uint32_t i = 0; i < node->GetCount(); ++i)
            any = any || Written(node->GetChild(i), options);
        if (!any) {
            line += std::string("<") + tag + attributes + "/>\n";
            break;
        }
        line += std::string("<") + tag + attributes + ">\n";
        out.Write(line.data(), line.size());
        for (uint32_t i = 0; i < node->GetCount(); ++i)
            WriteNode(node->GetChild(i), out, options, depth + 1, node->GetType() == XNode::kDict);
        line.assign(static_cast<std::size_t>(depth), '\t');
        line += std::string("</") + tag + ">\n";
        break;
    }
    }
    out.Write(line.data(), line.size());
}

} // namespace

int XNode::Write(const XNode* node, Output& output, unsigned options)
{
    if (options & kWriteHeader) {
        char header[512];
        const int length = std::snprintf(header, sizeof header,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"%s\" \"%s\">\n<plist version=\"1.0\">\n",
            kPlistPublicId, kPlistSystemId);
        output.Write(header, static_cast<std::size_t>(length));
    }
    WriteNode(node, output, options, 0, true);
    if ((options & kWriteHeader) && output.failure == 0)
        output.Write("</plist>\n", 9);
    return output.failure;
}

int XNode::SaveFile(const XNode* node, const char* path, unsigned options)
{
    FILE* file = std::fopen(path, "w");
    if (!file)
        return errno != 0 ? errno : kDefaultWriteErrno;
    OutputFile output(file);
    const int result = Write(node, output, options | kWriteHeader);
    if (std::fclose(file) != 0 && result == 0)
        return errno != 0 ? errno : kDefaultWriteErrno;
    return result;
}

std::string XNode::WriteToMemory(const XNode* node, unsigned options)
{
    OutputBuffer output;
    Write(node, output, options | kWriteVolatile);
    return output.text;
}

} // namespace NX
