#pragma once

#include <QMetaType>

#include <array>

namespace Streaming
{
// One paged request of a remote or lazily loaded list: where the next page
// starts and how many entries exist in all. The tree and collection models
// keep the last one per item to tell whether more can be loaded. A value.
struct APIAction
{
    struct Page
    {
        int limit = 100;
        int offset = 0;
        // Negative: the source has not said how many entries there are.
        int total = 0;
        bool operator==(const Page&) const = default;
    };

    std::array<Page, 2> pages{};
    bool append = false;
    bool refresh = false;

    // Whether another page can be asked for after this request.
    bool allowsMore() const
    {
        const Page& first = pages[0];
        return first.total < 0 || first.offset + first.limit < first.total;
    }
    bool operator==(const APIAction&) const = default;
};
} // namespace Streaming

Q_DECLARE_METATYPE(Streaming::APIAction)
