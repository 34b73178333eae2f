// Fuzz target of the settings files and of the text a Variant parses: the
// input is a property-list document, parsed, written back in the file form
// and parsed again (the writer's output must read back); every leaf's text, and the input
// itself, go through a text Variant's conversions; the input is also read as
// one packed Variant element of the device-control library.
#include "Settings/PropertyList.h"
#include "Utilities/Storage/Variant.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void convertText(const std::string& text)
{
    NX::VariantEx variant;
    variant.SetString(text.c_str());
    variant.GetAsBool();
    variant.GetAsInt8();
    variant.GetAsUInt8();
    variant.GetAsInt16();
    variant.GetAsUInt16();
    variant.GetAsInt32();
    variant.GetAsUInt32();
    variant.GetAsInt64();
    variant.GetAsUInt64();
    variant.GetAsFloat();
    variant.GetAsDouble();
    variant.ToString();
}

void visit(const NX::XNode* node, int depth)
{
    if (!node || depth > 100)
        return;
    convertText(node->GetText());
    node->GetBool();
    node->GetInt();
    node->GetReal();
    for (uint32_t i = 0; i < node->GetCount(); ++i)
        visit(node->GetChild(i), depth + 1);
}

void readElement(const uint8_t* data, size_t size)
{
    NX::VariantEx element;
    if (element.ReadElement(data, uint32_t(size)) != NX::NX_OK)
        return;
    element.ToString();
    element.GetAsDouble();
    element.GetAsInt64();
    for (uint32_t i = 0; i < element.GetListCount(); ++i) {
        NX::Variant item;
        element.GetListElement(i, item);
        item.GetAsFloat();
        item.GetAsInt32();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    convertText(text);
    readElement(data, size);

    NX::XNodeRef parsed(NX::XNode::Parse(text.c_str(), text.size(), "fuzz", nullptr));
    if (!parsed)
        return 0;
    visit(parsed.Get(), 0);
    parsed->Find("Application", 0);
    parsed->Find("1_0_0.Group.Inner[1]", 0);
    NX::XNodeRef copy(NX::XNode::Clone(parsed.Get()));
    // The file form (what SaveFile writes); without its header a document
    // with an empty root is no text at all.
    const std::string written = NX::XNode::WriteToMemory(parsed.Get(), NX::XNode::kWriteHeader);
    NX::XNodeRef again(NX::XNode::Parse(written.c_str(), written.size(), "written", nullptr));
    if (!again)
        std::abort();
    return 0;
}
