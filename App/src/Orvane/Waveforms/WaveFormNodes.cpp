#include "Orvane/Waveforms/WaveFormNodes.h"

#include "Orvane/Waveforms/WaveFormItem.h"

#include <QQuickWindow>
#include <QTextLine>
#include <QtQuick/private/qsgadaptationlayer_p.h>

namespace {

std::atomic<long> g_nodesCreated{0};

QMatrix4x4 translation(float x)
{
    QMatrix4x4 m;
    m.translate(x, 0.0f, 0.0f);
    return m;
}

// The quad of a segment node in entries: one tile step wide, inset by the
// item's vertical margin.
QRectF segmentRect(const WaveFormItem& item)
{
    const double margin = item.verticalMargin();
    return QRectF(0.0, margin, item.tileStep(), item.height() - 2.0 * margin);
}

} // namespace

long waveformNodesCreated()
{
    return g_nodesCreated.load();
}

void countWaveformNodesCreated(long count)
{
    g_nodesCreated.fetch_add(count);
}

// ---- Nodes ---------------------------------------------------------------------

WaveFormQuadNode::WaveFormQuadNode()
    : geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4, 0, QSGGeometry::UnsignedShortType)
{
    QSGGeometry::updateTexturedRectGeometry(&geometry, QRectF(), QRectF(0, 0, 1, 1));
    setGeometry(&geometry);
}

void WaveFormQuadNode::layOut(const QRectF& textureRect)
{
    QSGGeometry::updateTexturedRectGeometry(&geometry, rect, textureRect);
    markDirty(QSGNode::DirtyGeometry);
}

QRectF segmentTextureRect(const QSGTexture* texture, const QRectF& rect)
{
    if (!texture)
        return QRectF(0, 0, 1, 1);
    const QRectF r = texture->normalizedTextureSubRect();
    const float margin = 24.0f * float(r.width() / (rect.width() + 48.0));
    return QRectF(r.x() + margin, r.y(), r.width() - 2.0 * double(margin), r.height());
}

WaveFormTileNode::WaveFormTileNode()
{
    setOwnedMaterials(*this, new WaveFormTileMaterial, new WaveFormTileMaterial);
}

WaveFormTileNode::~WaveFormTileNode()
{
    delete m_texture;
}

void WaveFormTileNode::setTexture(QSGTexture* texture)
{
    delete m_texture;
    m_texture = texture;
    setOwnedMaterials(*this, new WaveFormTileMaterial(texture), new WaveFormTileMaterial(texture));
}

WaveFormRMSNode::WaveFormRMSNode()
{
    setOwnedMaterials(*this, new WaveFormRMSMaterial, new WaveFormRMSMaterial);
}

WaveFormRMSNode::~WaveFormRMSNode()
{
    if (m_textures) {
        delete m_textures->first;
        delete m_textures->second;
        delete m_textures;
    }
}

void WaveFormRMSNode::setTextures(TexturePair* textures)
{
    if (m_textures) {
        delete m_textures->first;
        delete m_textures->second;
        delete m_textures;
    }
    m_textures = textures;
    WaveFormRMSMaterial* materials[2] = {new WaveFormRMSMaterial, new WaveFormRMSMaterial};
    for (WaveFormRMSMaterial* m : materials) {
        m->heightTexture = textures ? textures->first : nullptr;
        m->colorTexture = textures ? textures->second : nullptr;
        std::copy(std::begin(colours), std::end(colours), std::begin(m->colours));
    }
    setOwnedMaterials(*this, materials[0], materials[1]);
}

void WaveFormRMSNode::setColours(const QColor (&newColours)[6])
{
    if (std::equal(std::begin(newColours), std::end(newColours), std::begin(colours)))
        return;
    std::copy(std::begin(newColours), std::end(newColours), std::begin(colours));
    for (QSGMaterial* m : {material(), opaqueMaterial()}) {
        auto* rms = static_cast<WaveFormRMSMaterial*>(m);
        std::copy(std::begin(colours), std::end(colours), std::begin(rms->colours));
    }
    markDirty(QSGNode::DirtyMaterial);
}

WaveFormBeatNode::WaveFormBeatNode()
    : geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4, 0, QSGGeometry::UnsignedShortType)
{
    QSGGeometry::updateTexturedRectGeometry(&geometry, QRectF(), QRectF(0, 0, 1, 1));
    setGeometry(&geometry);
    setOwnedMaterials(*this, new WaveFormBeatMaterial, new WaveFormBeatMaterial);
}

void WaveFormBeatNode::layOut(const QRectF& layoutRect)
{
    rect = layoutRect;
    QRectF shown = rect;
    if (!isDownBeat)
        shown.adjust(0.0, beatGridOffset, 0.0, -beatGridOffset);
    QSGGeometry::updateTexturedRectGeometry(&geometry, shown, QRectF(0, 0, 1, 1));
    markDirty(QSGNode::DirtyGeometry);
}

void WaveFormBeatNode::setMarker(bool downBeat, bool anchor, int gridOffset, float width, float lineWidth,
                                 float smoothPower, const QColor& colour)
{
    isDownBeat = downBeat;
    isManualAnchor = anchor;
    beatGridOffset = gridOffset;
    markerWidth = width;
    markerLineWidth = lineWidth;
    markerSmoothPower = smoothPower;
    markerColor = colour;
    WaveFormBeatMaterial wanted;
    wanted.isDownBeat = downBeat ? 1 : 0;
    wanted.isManualAnchor = anchor ? 1 : 0;
    wanted.markerWidth = width;
    wanted.markerLineWidth = lineWidth;
    wanted.markerSmoothPower = smoothPower;
    wanted.markerColor = colour;
    auto* material = static_cast<WaveFormBeatMaterial*>(this->material());
    if (material->drawsLike(wanted))
        return;
    for (QSGMaterial* m : {this->material(), opaqueMaterial()})
        static_cast<WaveFormBeatMaterial*>(m)->copyMarker(wanted);
    markDirty(QSGNode::DirtyMaterial);
}

BeatMeasureNode::BeatMeasureNode(QQuickItem* owner)
    : QQuickTextNode(owner)
{
}

void BeatMeasureNode::setLabel(const QString& text, const QFont& font, float top)
{
    if (text == labelText)
        return;
    labelText = text;
    textLayout.clearLayout();
    textLayout.setText(text);
    textLayout.setFont(font);
    textLayout.beginLayout();
    QTextLine line = textLayout.createLine();
    line.setLineWidth(1000.0);
    labelWidth = line.naturalTextWidth();
    labelHeight = line.height();
    textLayout.endLayout();

    const QList<QGlyphRun> runs = textLayout.glyphRuns();
    const QPointF origin(0.0, double(top));
    if (m_glyphs && runs.size() == 1) {
        // A number in one font is one glyph run: the glyph node takes the
        // new glyphs and keeps its place in the tree.
        m_glyphs->setGlyphs(origin + QPointF(0.0, runs.front().rawFont().ascent()), runs.front());
        m_glyphs->update();
        m_glyphs->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
        return;
    }
    deleteContent();
    m_glyphs = nullptr;
    if (runs.size() == 1) {
        m_glyphs = addGlyphs(origin, runs.front(), Qt::white, QQuickText::Normal, QColor());
        m_glyphs->geometry()->setVertexDataPattern(QSGGeometry::DynamicPattern);
        m_glyphs->geometry()->setIndexDataPattern(QSGGeometry::DynamicPattern);
        countWaveformNodesCreated(1);
        return;
    }
    const int before = childCount();
    addTextLayout(origin, &textLayout, Qt::white, QQuickText::Normal, QColor(), QColor(), QColor(), QColor(), -1,
                  -1, 0, 1);
    countWaveformNodesCreated(childCount() - before);
}

// ---- Tile cache ------------------------------------------------------------------

TileNodeCache::TileNodeCache(WaveFormItem* owner)
    : WaveFormNodeCache<WaveFormTileNode>(owner, kCapacity)
{
}

TileNodeCache::~TileNodeCache()
{
    // Jobs still rendering finish and are dropped with their last holder.
    m_trackData.reset();
    m_pending.clear();
}

void TileNodeCache::setTrackData(const kiv::refptr<ITrackData>& trackData)
{
    if (trackData.get() != m_trackData.get())
        m_pending.clear();
    m_trackData = trackData;
}

TileNodeCache::Entry* TileNodeCache::createValue()
{
    auto* node = newWaveformNode<WaveFormTileNode>();
    Entry* entry = makeEntry(node);
    initNode(node);
    return entry;
}

void TileNodeCache::initNode(WaveFormTileNode* node)
{
    node->rect = segmentRect(*owner());
    node->layOut(segmentTextureRect(node->texture(), node->rect));
}

bool TileNodeCache::updateValue(const int& key, Entry*& entry)
{
    if (!m_trackData)
        return false;
    const auto pending = m_pending.constFind(key);
    if (pending == m_pending.constEnd()) {
        m_pending.insert(key, owner()->tileJob(key, *m_trackData));
        return false;
    }
    const TileRenderer::Job* job = pending.value().get();
    if (!job || !job->isDone())
        return false;
    QImage image = job->output();
    if (image.isNull()) {
        // An item too low to draw a tile: an empty picture stands in.
        image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    QSGTexture* texture = owner()->window()->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel);
    texture->setFiltering(QSGTexture::Linear);
    WaveFormTileNode* node = entry->node;
    node->setTexture(texture);
    node->layOut(segmentTextureRect(texture, node->rect));
    m_pending.remove(key);
    entry->transform->setMatrix(translation(float(key) + m_xOffset));
    return true;
}

void TileNodeCache::releaseValue(const int& key, Entry*& entry)
{
    const auto pending = m_pending.find(key);
    if (pending != m_pending.end()) {
        pending.value()->cancel();
        m_pending.erase(pending);
    }
    WaveFormNodeCache<WaveFormTileNode>::releaseValue(key, entry);
}

void TileNodeCache::removeOutside(int from, int to)
{
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it.key() < from || it.key() > to) {
            it.value()->cancel();
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    WaveFormNodeCache<WaveFormTileNode>::removeOutside(from, to);
}

// ---- RMS cache -------------------------------------------------------------------

RMSNodeCache::RMSNodeCache(WaveFormItem* owner)
    : WaveFormNodeCache<WaveFormRMSNode>(owner, kCapacity)
{
}

RMSNodeCache::~RMSNodeCache()
{
    m_trackData.reset();
}

RMSNodeCache::Entry* RMSNodeCache::createValue()
{
    auto* node = newWaveformNode<WaveFormRMSNode>();
    for (int i = 0; i < 6; ++i)
        node->colours[i] = WaveFormItem::defaultWaveformColour(i);
    node->setTextures(nullptr);
    Entry* entry = makeEntry(node);
    initNode(node);
    return entry;
}

void RMSNodeCache::initNode(WaveFormRMSNode* node)
{
    node->setColours(owner()->waveformColours());
    node->rect = segmentRect(*owner());
    node->layOut(segmentTextureRect(node->textures() ? node->textures()->first : nullptr, node->rect));
}

bool RMSNodeCache::updateValue(const int& key, Entry*& entry)
{
    if (!m_trackData)
        return false;
    WaveFormRMSNode::TexturePair* textures = owner()->rmsTextures(key, *m_trackData);
    if (!textures)
        return false;
    WaveFormRMSNode* node = entry->node;
    node->setTextures(textures);
    node->layOut(segmentTextureRect(textures->first, node->rect));
    entry->transform->setMatrix(translation(float(key) + m_xOffset));
    return true;
}

// ---- Beat caches -----------------------------------------------------------------

BeatNodeCache::BeatNodeCache(WaveFormItem* owner)
    : NodeCache<double, WaveFormBeatNode, WaveFormItem>(owner, kCapacity)
{
}

BeatNodeCache::Entry* BeatNodeCache::createValue()
{
    auto* node = newWaveformNode<WaveFormBeatNode>();
    Entry* entry = makeEntry(node);
    initNode(node);
    return entry;
}

void BeatNodeCache::initNode(WaveFormBeatNode* node)
{
    const double offset = owner()->verticalBeatOffset();
    node->layOut(QRectF(-30.0, offset, 60.0, owner()->height() - 2.0 * offset));
}

bool BeatNodeCache::updateValue(const double& key, Entry*& entry)
{
    entry->transform->setMatrix(translation(float(key)));
    return true;
}

BeatMeasureNodeCache::BeatMeasureNodeCache(WaveFormItem* owner)
    : NodeCache<double, BeatMeasureNode, WaveFormItem>(owner, kCapacity)
{
}

BeatMeasureNodeCache::Entry* BeatMeasureNodeCache::createValue()
{
    return makeEntry(newWaveformNode<BeatMeasureNode>(owner()));
}

bool BeatMeasureNodeCache::updateValue(const double& key, Entry*& entry)
{
    const WaveFormItem& item = *owner();
    QMatrix4x4 m;
    m.translate(float(double(item.zeroPosition()) * item.width()), 0.0f, 0.0f);
    m.translate(float((key / item.samplesPerEntry() - item.playPositionInEntries()) * double(item.pixelsPerEntry())),
                0.0f, 0.0f);
    entry->transform->setMatrix(m);
    return true;
}

// ---- Render-data node ------------------------------------------------------------

WaveFormItemRenderDataNode::WaveFormItemRenderDataNode(WaveFormItem* owner)
    : rmsCache(owner)
    , tileCache(owner)
    , beatCache(owner)
    , beatMeasureCache(owner)
{
}

WaveFormItemRenderDataNode::~WaveFormItemRenderDataNode() = default;

void WaveFormItemRenderDataNode::clearCaches()
{
    tileCache.clear();
    rmsCache.clear();
    beatCache.clear();
    beatMeasureCache.clear();
}
