// The scene-graph nodes of the scrolling waveform and the four caches that
// keep them: waveform tiles (images from the tile renderer), RMS segments
// (two one-row textures drawn by the RMS shader), beat markers and bar-number
// labels. WaveFormItemRenderDataNode holds the four caches in the item's
// tree. See NodeCache.h for how entries live; the item's node update decides
// which keys are asked for.
//
// Threads: Qt Quick's render thread, during the item's node update (the GUI
// thread blocked). The tile cache shares only its tile jobs with the tile
// renderer thread: it reads a job's done flag before its image, and writes
// its cancelled flag, with full barriers.
// Owner: the scene graph owns the render-data node, which owns the caches,
// which own their entries (see NodeCache.h).
#pragma once

#include "Orvane/Waveforms/NodeCache.h"
#include "Orvane/Waveforms/TileRenderer.h"
#include "Orvane/Waveforms/WaveformShaders.h"

#include "Rovuve/TrackData/ITrackData.h"

#include <QColor>
#include <QMap>
#include <QRectF>
#include <QSGGeometry>
#include <QSGGeometryNode>
#include <QTextLayout>
#include <QtQuick/private/qquicktextnode_p.h>

#include <utility>

class WaveFormItem;
class QSGGlyphNode;

// One textured quad with its own geometry: the segments (in entries), the
// overview and the riser curve (in item pixels).
class WaveFormQuadNode : public QSGGeometryNode
{
public:
    WaveFormQuadNode();

    // Fills the geometry from rect and the texture rectangle.
    void layOut(const QRectF& textureRect);

    QSGGeometry geometry;
    QRectF rect;
};

// The part of a segment texture shown: a texture is pixelPerTileTexture
// texels wide while its quad is 48 entries narrower, so the 24 outermost
// texels on each side (the neighbours' overlap) stay hidden.
QRectF segmentTextureRect(const QSGTexture* texture, const QRectF& rect);

class WaveFormTileNode : public WaveFormQuadNode
{
public:
    WaveFormTileNode();
    ~WaveFormTileNode() override;
    // Takes the texture (deleting the previous one) and materials showing it.
    void setTexture(QSGTexture* texture);
    QSGTexture* texture() const { return m_texture; }

private:
    QSGTexture* m_texture = nullptr;
};

class WaveFormRMSNode : public WaveFormQuadNode
{
public:
    using TexturePair = std::pair<QSG1DMipMappedTexture*, QSG1DMipMappedTexture*>;

    WaveFormRMSNode();
    ~WaveFormRMSNode() override;
    // Takes both textures (deleting the previous pair) and makes materials
    // showing them with the node's colours.
    void setTextures(TexturePair* textures);
    TexturePair* textures() const { return m_textures; }
    // The item's colours, into the node and both materials (a change shows
    // at once, not only when the textures are made again).
    void setColours(const QColor (&colours)[6]);

    // Height colours low, mid, high, then strength colours low, mid, high.
    QColor colours[6];

private:
    TexturePair* m_textures = nullptr;
};

class WaveFormBeatNode : public QSGGeometryNode
{
public:
    WaveFormBeatNode();
    // Stores rect; the geometry is rect, shrunk by the beat grid offset at top
    // and bottom unless the node is a downbeat.
    void layOut(const QRectF& layoutRect);
    // Writes the marker's values into the node and both materials.
    void setMarker(bool downBeat, bool anchor, int gridOffset, float width, float lineWidth, float smoothPower,
                   const QColor& colour);

    QSGGeometry geometry;
    QRectF rect;
    bool isDownBeat = false;
    bool isManualAnchor = false;
    int beatGridOffset = 0;
    float markerWidth = 1.0f;
    float markerLineWidth = 1.0f;
    float markerSmoothPower = 2.0f;
    QColor markerColor = Qt::white;
};

// A bar number. A label reused for another bar keeps its glyph node and only
// gets new glyphs, so that scrolling creates no nodes.
class BeatMeasureNode : public QQuickTextNode
{
public:
    explicit BeatMeasureNode(QQuickItem* owner);

    // Lays the text out and builds or refreshes the glyphs at (0, top), when
    // the text differs from the label's.
    void setLabel(const QString& text, const QFont& font, float top);

    QTextLayout textLayout;
    double labelWidth = -1.0;
    double labelHeight = -1.0;
    QString labelText;

private:
    QSGGlyphNode* m_glyphs = nullptr;
};

template <class N>
using WaveFormNodeCache = NodeCache<int, N, WaveFormItem>;

class TileNodeCache : public WaveFormNodeCache<WaveFormTileNode>
{
public:
    static constexpr std::size_t kCapacity = 10;
    explicit TileNodeCache(WaveFormItem* owner);
    ~TileNodeCache() override;

    Entry* createValue() override;
    bool updateValue(const int& key, Entry*& entry) override;
    void releaseValue(const int& key, Entry*& entry) override;
    void removeOutside(int from, int to) override;
    void initNode(WaveFormTileNode* node) override;

    // The track data whose tiles are drawn; a different one drops the jobs
    // still pending (without cancelling them).
    void setTrackData(const kiv::refptr<ITrackData>& trackData);
    const kiv::refptr<ITrackData>& trackData() const { return m_trackData; }
    void setXOffset(float offset) { m_xOffset = offset; }
    float xOffset() const { return m_xOffset; }
    const QMap<int, kiv::refptr<TileRenderer::Job>>& pendingJobs() const { return m_pending; }

private:
    kiv::refptr<ITrackData> m_trackData;
    QMap<int, kiv::refptr<TileRenderer::Job>> m_pending;
    float m_xOffset = 0.0f;
};

class RMSNodeCache : public WaveFormNodeCache<WaveFormRMSNode>
{
public:
    static constexpr std::size_t kCapacity = 30;
    explicit RMSNodeCache(WaveFormItem* owner);
    ~RMSNodeCache() override;

    Entry* createValue() override;
    bool updateValue(const int& key, Entry*& entry) override;
    void initNode(WaveFormRMSNode* node) override;

    void setTrackData(const kiv::refptr<ITrackData>& trackData) { m_trackData = trackData; }
    void setXOffset(float offset) { m_xOffset = offset; }
    float xOffset() const { return m_xOffset; }

private:
    kiv::refptr<ITrackData> m_trackData;
    float m_xOffset = 0.0f;
};

class BeatNodeCache : public NodeCache<double, WaveFormBeatNode, WaveFormItem>
{
public:
    static constexpr std::size_t kCapacity = 100;
    explicit BeatNodeCache(WaveFormItem* owner);

    Entry* createValue() override;
    bool updateValue(const double& key, Entry*& entry) override;
    void initNode(WaveFormBeatNode* node) override;
};

class BeatMeasureNodeCache : public NodeCache<double, BeatMeasureNode, WaveFormItem>
{
public:
    static constexpr std::size_t kCapacity = 20;
    explicit BeatMeasureNodeCache(WaveFormItem* owner);

    Entry* createValue() override;
    bool updateValue(const double& key, Entry*& entry) override;
    void initNode(BeatMeasureNode*) override {}
};

class WaveFormItemRenderDataNode : public QSGNode
{
public:
    explicit WaveFormItemRenderDataNode(WaveFormItem* owner);
    ~WaveFormItemRenderDataNode() override;

    // Every map entry of the four caches goes to its free list (or away).
    void clearCaches();

    // Declared in this order, destroyed in reverse.
    RMSNodeCache rmsCache;
    TileNodeCache tileCache;
    BeatNodeCache beatCache;
    BeatMeasureNodeCache beatMeasureCache;
};
