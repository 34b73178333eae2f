// Traktor collection files come from another program: any bytes read as one
// either give a playlist tree or the unreadable-document code, never a crash,
// and a tree never holds a folder with keys or a playlist with children.
#include "Librarian/src/Lists/TraktorPlaylists.h"

#include <cstdint>
#include <cstdlib>

namespace
{
void check(const std::vector<librarian::TraktorPlaylistNode>& nodes, int depth)
{
    if (depth > librarian::kMaxTraktorDepth)
        std::abort();
    for (const auto& node : nodes) {
        if ((node.isFolder && !node.keys.empty()) || (!node.isFolder && !node.children.empty()))
            std::abort();
        for (const auto& key : node.keys)
            if (key.find("/:") != std::string::npos)
                std::abort();
        check(node.children, depth + 1);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<librarian::TraktorPlaylistNode> nodes;
    const int rc = librarian::readTraktorPlaylistTree(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)), nodes);
    if (rc != 0 && rc != librarian::kTraktorDocumentUnreadable)
        std::abort();
    if (rc != 0 && !nodes.empty())
        std::abort();
    check(nodes, 0);
    return 0;
}
