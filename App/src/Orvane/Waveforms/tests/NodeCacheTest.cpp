// The node caches: the order in which parked entries come back, the bounded
// free list, the range kept by removeOutside, what destroying a cache
// deletes, and the geometry the caches give their nodes.
#include "Orvane/Waveforms/NodeCache.h"
#include "Orvane/Waveforms/WaveFormItem.h"
#include "Orvane/Waveforms/WaveFormNodes.h"

#include <gtest/gtest.h>

#include <set>

namespace node_cache_test {

// Entries are numbers; an update succeeds for the keys in `ready`.
class NumberCache : public kivUtils::Cache<int, int*>
{
public:
    explicit NumberCache(std::size_t capacity)
        : Cache(capacity)
    {
    }
    ~NumberCache() override
    {
        clear();
        clearFreeList();
    }
    int* createValue() override
    {
        ++created;
        return new int(0);
    }
    bool updateValue(const int& key, int*& value) override
    {
        *value = key;
        return ready.count(key) > 0;
    }
    void releaseValue(const int&, int*&) override { ++released; }
    void destroyValue(int*& value) override
    {
        ++destroyed;
        delete value;
        value = nullptr;
    }

    std::set<int> ready;
    int created = 0;
    int released = 0;
    int destroyed = 0;
};

TEST(NodeCache, AnEntryThatIsNotReadyWaitsAtTheEndOfTheFreeList)
{
    NumberCache cache(10);
    EXPECT_EQ(cache.get(1), nullptr);
    EXPECT_EQ(cache.freeList().size(), 1u);
    int* parked = cache.freeList().front();
    for (int key = 2; key < 6; ++key)
        EXPECT_EQ(cache.get(key), nullptr);
    EXPECT_EQ(cache.created, 1) << "failing requests keep reusing the one entry";
    EXPECT_EQ(cache.freeList().size(), 1u);
    cache.ready = {7};
    int* entry = cache.get(7);
    EXPECT_EQ(entry, parked);
    EXPECT_EQ(cache.get(7), entry) << "a key in the map answers its entry";
    EXPECT_TRUE(cache.freeList().empty());
}

TEST(NodeCache, RemovedEntriesAreParkedFirstInFirstOutUpToTheCapacity)
{
    NumberCache cache(2);
    cache.ready = {1, 2, 3, 4, 5};
    int* e1 = cache.get(1);
    int* e2 = cache.get(2);
    cache.get(3);
    cache.remove(cache.map().find(1));
    cache.remove(cache.map().find(2));
    EXPECT_EQ(cache.released, 2);
    EXPECT_EQ(cache.destroyed, 0);
    cache.remove(cache.map().find(3));
    EXPECT_EQ(cache.destroyed, 1) << "the free list was full";
    EXPECT_EQ(cache.get(4), e1) << "the entry parked longest ago comes back first";
    EXPECT_EQ(cache.get(5), e2);
    cache.clear();
    cache.clearFreeList();
    EXPECT_TRUE(cache.freeList().empty());
    EXPECT_TRUE(cache.map().empty());
}

// A content node that counts its deletions.
class CountedNode : public QSGNode
{
public:
    explicit CountedNode(int* deleted)
        : m_deleted(deleted)
    {
    }
    ~CountedNode() override { ++*m_deleted; }

private:
    int* m_deleted;
};

class CountedNodeCache : public NodeCache<double, CountedNode, QObject>
{
public:
    CountedNodeCache(std::size_t capacity, int* deleted)
        : NodeCache(nullptr, capacity)
        , m_deleted(deleted)
    {
    }
    Entry* createValue() override { return makeEntry(new CountedNode(m_deleted)); }
    bool updateValue(const double&, Entry*&) override { return true; }
    void initNode(CountedNode*) override {}

private:
    int* m_deleted;
};

TEST(NodeCache, RemoveOutsideKeepsKeysThatTruncateIntoTheRange)
{
    struct Case
    {
        const char* name;
        int from;
        int to;
        std::vector<double> kept;
    };
    const std::vector<double> keys{-1.0, -0.9, 0.0, 50.5, 100.9, 101.0};
    const Case cases[] = {
        {"0 to 100", 0, 100, {-0.9, 0.0, 50.5, 100.9}},
        {"from above to", 10, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int deleted = 0;
        {
            CountedNodeCache cache(100, &deleted);
            for (double key : keys)
                ASSERT_NE(cache.get(key), nullptr);
            cache.removeOutside(c.from, c.to);
            std::vector<double> kept;
            for (const auto& [key, entry] : cache.map())
                kept.push_back(key);
            EXPECT_EQ(kept, c.kept);
            EXPECT_EQ(cache.freeList().size(), keys.size() - c.kept.size());
            EXPECT_EQ(deleted, 0) << "removed entries are parked, not deleted";
        }
        EXPECT_EQ(deleted, int(keys.size())) << "the cache deletes what it holds";
    }
}

TEST(NodeCache, DestroyingACacheLeavesAttachedNodesToTheSceneGraph)
{
    auto* container = new QSGNode;
    int deleted = 0;
    auto cache = std::make_unique<CountedNodeCache>(10, &deleted);
    for (double key : {1.0, 2.0, 3.0})
        cache->get(key)->setParent(container);
    cache->get(4.0);
    cache->remove(cache->map().find(4.0)); // parked, detached
    cache.reset();
    EXPECT_EQ(deleted, 1) << "only the parked entry's node goes with the cache";
    EXPECT_EQ(container->childCount(), 3) << "the attached entries stay in the tree";
    delete container; // as the scene graph deletes a tree
    EXPECT_EQ(deleted, 4);
}

TEST(NodeCache, ParkedEntriesAreDetachedAndReattachedThroughSetParent)
{
    QSGNode beats;
    QSGNode downbeats;
    int deleted = 0;
    CountedNodeCache cache(10, &deleted);
    auto* entry = cache.get(1.0);
    EXPECT_FALSE(entry->attached);
    EXPECT_EQ(entry->parent, nullptr);
    entry->setParent(&beats);
    EXPECT_TRUE(entry->attached);
    EXPECT_EQ(entry->transform->parent(), &beats);
    entry->setParent(&downbeats);
    EXPECT_EQ(beats.childCount(), 0);
    EXPECT_EQ(entry->transform->parent(), &downbeats);
    cache.remove(cache.map().find(1.0));
    EXPECT_FALSE(entry->attached);
    EXPECT_EQ(downbeats.childCount(), 0);
    EXPECT_EQ(entry->transform->childCount(), 1) << "the content stays under its transform";
}

// A texture of w texels in a region r of its image.
class FakeTexture : public QSGTexture
{
public:
    FakeTexture(int width, QRectF subRect)
        : m_width(width)
        , m_subRect(subRect)
    {
    }
    int textureId() const override { return 1; }
    QSize textureSize() const override { return QSize(m_width, 1); }
    bool hasAlphaChannel() const override { return true; }
    bool hasMipmaps() const override { return false; }
    QRectF normalizedTextureSubRect() const override { return m_subRect; }
    void bind() override {}

private:
    int m_width;
    QRectF m_subRect;
};

TEST(NodeCache, ASegmentShowsItsTextureWithoutTheOverlap)
{
    const QRectF quad(0, 0, 976, 100);
    EXPECT_EQ(segmentTextureRect(nullptr, quad), QRectF(0, 0, 1, 1));
    FakeTexture whole(1024, QRectF(0, 0, 1, 1));
    const QRectF shown = segmentTextureRect(&whole, quad);
    EXPECT_NEAR(shown.left(), 24.0 / 1024.0, 1e-6);
    EXPECT_NEAR(shown.right(), 1000.0 / 1024.0, 1e-6);
    // In an atlas, the same share of the sub-rectangle.
    FakeTexture inAtlas(1024, QRectF(0.5, 0.25, 0.5, 0.125));
    const QRectF atlasShown = segmentTextureRect(&inAtlas, quad);
    EXPECT_NEAR(atlasShown.left(), 0.5 + 0.5 * 24.0 / 1024.0, 1e-6);
    EXPECT_NEAR(atlasShown.width(), 0.5 * 976.0 / 1024.0, 1e-6);
    EXPECT_EQ(atlasShown.top(), 0.25);
}

TEST(NodeCache, OrdinaryBeatMarkersAreShortenedByTheGridOffset)
{
    struct Case
    {
        bool downBeat;
        QRectF geometry;
    };
    const Case cases[] = {{false, QRectF(-30, 15, 60, 90)}, {true, QRectF(-30, 10, 60, 100)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.downBeat);
        WaveFormBeatNode node;
        node.setMarker(c.downBeat, false, 5, 1.0f, 1.0f, 2.0f, Qt::red);
        node.layOut(QRectF(-30, 10, 60, 100));
        const QSGGeometry::TexturedPoint2D* v = node.geometry.vertexDataAsTexturedPoint2D();
        const QRectF drawn(QPointF(v[0].x, v[0].y), QPointF(v[3].x, v[3].y));
        EXPECT_EQ(drawn, c.geometry);
        EXPECT_EQ(node.rect, QRectF(-30, 10, 60, 100)) << "the stored rect is the layout's";
        const auto* material = static_cast<WaveFormBeatMaterial*>(node.material());
        EXPECT_EQ(material->isDownBeat, c.downBeat ? 1 : 0);
        EXPECT_EQ(material->markerColor, QColor(Qt::red));
        EXPECT_EQ(static_cast<WaveFormBeatMaterial*>(node.opaqueMaterial())->markerColor, QColor(Qt::red))
            << "both materials";
    }
}

TEST(NodeCache, AColourChangeReachesTheMaterialsOfAnRMSSegment)
{
    WaveFormRMSNode node;
    QColor colours[6];
    for (int i = 0; i < 6; ++i)
        colours[i] = QColor(10 * i, 0, 0);
    node.setColours(colours);
    for (QSGMaterial* m : {node.material(), node.opaqueMaterial()})
        EXPECT_EQ(static_cast<WaveFormRMSMaterial*>(m)->colours[5], QColor(50, 0, 0));
}

} // namespace node_cache_test
