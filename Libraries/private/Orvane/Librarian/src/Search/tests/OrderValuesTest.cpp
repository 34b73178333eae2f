#include "Librarian/src/Search/OrderValues.h"

#include "Librarian/src/Search/tests/LibraryFixture.h"
#include "Librarian/src/Track.h"

namespace librarian::testing {
namespace {
class OrderValuesTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        addTracks(databaseA(), rootA(),
                  {{"Music/a1.mp3", {{"title", "Déjà Vu"}, {"artist", "Beyoncé"}}, 21},
                   {"Music/a2.mp3", {{"title", "Strobe"}}}});
        addTracks(databaseB(), rootB(),
                  {{"Music/b1.mp3", {{"title", "Crazy In Love"}, {"artist", "Beyoncé"}}, 0}});
    }
};

TEST_F(OrderValuesTest, EachSortKeyGivesTheTracksValueWithItsDirection)
{
    const DatabaseValue null = NullValue();
    const struct
    {
        const char* title;
        OrderRequest order;
        std::vector<DatabaseValue> values;
    } cases[] = {
        {"Déjà Vu", {}, {}},
        {"Déjà Vu", {{0, 0}, {1, 1}}, {std::string("Déjà Vu"), std::string("Beyoncé")}},
        // Key 0 (C) is a value, not the absence of one.
        {"Crazy In Love", {{4, 1}}, {0}},
        {"Déjà Vu", {{4, 0}}, {21}},
        // Texts and columns the track has no value for sort as NULL.
        {"Strobe", {{1, 0}, {7, 1}, {13, 0}}, {null, null, null}},
        // The drive by the name searches show for it.
        {"Déjà Vu", {{30, 0}}, {std::string("Main drive")}},
        {"Crazy In Love", {{30, 1}}, {rootB()}},
        // A play order belongs to a list; a track alone has none.
        {"Déjà Vu", {{24, 0}, {25, 1}}, {null, null}},
        {"Strobe", {{17, 0}}, {std::string("a2.mp3")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto track = m_librarian->getTrack(m_ids.at(c.title));
        ASSERT_TRUE(track);
        const OrderValues values = orderValuesOfTrack(*track, c.order);
        ASSERT_EQ(values.size(), c.order.size());
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(values[i].first, c.values[i]) << "key " << i;
            EXPECT_EQ(values[i].second, c.order[i].second) << "key " << i;
        }
    }
}

// Selectors that name no column sort by the row's own id, as the search does.
TEST_F(OrderValuesTest, UnknownSelectorsGiveTheRowId)
{
    const auto track = m_librarian->getTrack(m_ids.at("Strobe"));
    ASSERT_TRUE(track);
    const DatabaseValue id = track->row().id.toDatabaseValue();
    for (const int selector : {-1, 26, 33, 35, 1000})
        EXPECT_EQ(orderValuesOfTrack(*track, {{selector, 0}}).at(0).first, id) << selector;
}
} // namespace
} // namespace librarian::testing
