// WaveFormItem's scene-graph update: the node tree, the layout of entries
// on screen, the segments of the visible range and the sub items' nodes.
// RENDER THREAD, with the GUI thread blocked in the synchronisation step.
#include "Orvane/Waveforms/WaveFormItem.h"

#include <cmath>

namespace {

QSGNode* newContainer()
{
    return newWaveformNode<QSGNode>();
}

void removeIfChild(QSGNode* parent, QSGNode* child)
{
    // The pointer is only compared: the child may have been deleted already
    // (deleting a node takes it out of its parent).
    for (QSGNode* c = parent->firstChild(); c; c = c->nextSibling()) {
        if (c == child) {
            parent->removeChildNode(child);
            return;
        }
    }
}

} // namespace

void WaveFormItem::dropNodes()
{
    // The scene graph deleted the tree (and with it every attached sub-item
    // node); what is not attached is still ours.
    m_root = nullptr;
    m_renderData = nullptr;
    m_waveformTransform = nullptr;
    m_secondWaveformTransform = nullptr;
    m_layer12 = nullptr;
    m_beatContainer = nullptr;
    m_contentContainer = nullptr;
    m_downbeatContainer = nullptr;
    m_layer3 = nullptr;
    m_warmUp = 0;
    for (SubItemRecord* record : qAsConst(m_subItems)) {
        releaseSubItemRecord(record);
        *record = SubItemRecord();
    }
    m_viewChanged = true;
    m_beatsChanged = true;
}

void WaveFormItem::buildTree()
{
    m_root = newWaveformNode<QSGTransformNode>();
    m_waveformTransform = newWaveformNode<QSGTransformNode>();
    m_secondWaveformTransform = newWaveformNode<QSGTransformNode>();
    m_layer12 = newContainer();
    m_beatContainer = newContainer();
    m_contentContainer = newContainer();
    m_downbeatContainer = newContainer();
    m_layer3 = newContainer();
    m_root->appendChildNode(m_renderData);
    m_root->appendChildNode(m_waveformTransform);
    m_root->appendChildNode(m_layer3);
    m_root->appendChildNode(m_secondWaveformTransform);
    // Within the waveform: overlays under ordinary beats under the segments
    // under downbeats and anchors.
    m_waveformTransform->appendChildNode(m_layer12);
    m_waveformTransform->appendChildNode(m_beatContainer);
    m_waveformTransform->appendChildNode(m_contentContainer);
    m_waveformTransform->appendChildNode(m_downbeatContainer);
}

QSGNode* WaveFormItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    if (!oldNode && m_root)
        dropNodes();
    const kiv::refptr<ITrackData> trackData = m_trackData;
    if (!m_renderData)
        m_renderData = newWaveformNode<WaveFormItemRenderDataNode>(this);
    m_renderData->rmsCache.setTrackData(trackData);
    m_renderData->tileCache.setTrackData(trackData);

    if (!m_root) {
        buildTree();
        m_root->markDirty(QSGNode::DirtyForceUpdate);
        update();
        return m_root;
    }
    if (m_warmUp < kWarmUpFrames) {
        ++m_warmUp;
        m_root->markDirty(QSGNode::DirtyForceUpdate);
        update();
        return m_root;
    }
    if (!trackData || m_coloursChanged) {
        m_renderData->clearCaches();
        if (m_positionItem)
            updateSubItemNodes();
        if (!trackData)
            return m_root;
    }
    m_coloursChanged = false;
    if (m_trackChanged) {
        m_renderData->clearCaches();
        m_renderData->beatCache.clearFreeList();
        m_renderData->beatMeasureCache.clearFreeList();
        m_trackChanged = false;
    }
    const double samplesPerEntry = trackData->highResolutionSamplesPerEntry();
    // A track without a waveform resolution (a preview) has nothing to place.
    if (!(samplesPerEntry > 0.0))
        return m_root;
    m_samplesPerEntry = samplesPerEntry;
    if (m_positionItem)
        layOut(*trackData);
    if (!m_disableUpdates) {
        placeSegments(*trackData);
        if (m_viewChanged || m_beatsChanged)
            placeBeats(*trackData);
        if (m_positionItem)
            updateSubItemNodes();
    }
    if (m_keepAlive && !m_disableUpdates) {
        update();
        m_root->markDirty(QSGNode::DirtyForceUpdate);
        if (m_keepAliveClock.elapsed() >= kKeepAliveMs && !m_tileMissing) {
            m_keepAlive = false;
            update();
        }
    }
    return m_root;
}

void WaveFormItem::layOut(ITrackData& trackData)
{
    const float rate = float(trackData.sampleRate());
    const float w = float(width());
    const float span = m_zoom * m_amountOfSecondsVisible;
    // Before a zoom state has a time span there is no scale to show.
    if (!(span > 0.0f) || !(rate > 0.0f) || !(w > 0.0f))
        return;
    m_pixelsPerEntry = (w / float(m_tileStep)) * (float(double(m_tileStep) * m_samplesPerEntry) / rate) / span;

    const PositionAnimationNode::Outputs& animation = m_positionItem->animation();
    const int p = static_cast<int>(animation.position());
    const int s = static_cast<int>(animation.slipPosition());
    const int previousReference = m_referencePosition;
    if (m_zoomItem && m_zoomItem->slicerState().active.load()) {
        if (!m_zoomItem->trackData())
            m_zoomItem->setTrackData(m_trackData.get());
        const float window = m_slicerWindowLength;
        const int anchor = m_referencePosition - static_cast<int>(window * m_zeroPosition);
        const float line = float(p - anchor) / window;
        if (m_showSlipPosition && animation.isSlipModeActive()) {
            setNowLinePosition(float(s - anchor) / window);
            setSlipPositionValue(line);
        } else {
            setNowLinePosition(line);
        }
    } else {
        m_referencePosition = m_showSlipPosition ? s : p;
        setSlipPositionValue(m_zeroPosition);
        setNowLinePosition(m_zeroPosition);
    }
    if (m_showSlipPosition) {
        if (animation.isSlipModeActive() != m_isSlipModeActive) {
            m_isSlipModeActive = animation.isSlipModeActive();
            emit isSlipModeActiveChanged();
        }
        if (animation.isInSliceAction() != m_isInSliceAction) {
            m_isInSliceAction = animation.isInSliceAction();
            emit isInSliceActionChanged();
        }
    }
    if (m_referencePosition != previousReference)
        m_viewChanged = true;

    m_playPositionInEntries = double(m_referencePosition) / m_samplesPerEntry;
    const int e = static_cast<int>(m_playPositionInEntries);
    const int phase = e - m_tileStep * (e / m_tileStep);
    m_tileBase = static_cast<int>(m_playPositionInEntries - double(phase));
    const float tileWidth = float(m_tileStep) * m_pixelsPerEntry;
    const int phasePixels = static_cast<int>((float(phase) / float(m_tileStep)) * tileWidth);
    const int nowLineX = static_cast<int>(m_zeroPosition * w);
    const int left = nowLineX - phasePixels;
    const int tilesLeft = static_cast<int>(std::ceil(float(left) / tileWidth));
    const int right = static_cast<int>(w) - left;
    const int tilesRight = static_cast<int>(std::ceil(float(right) / tileWidth));
    m_firstKey = m_tileBase - m_tileStep * tilesLeft;
    m_lastKey = m_tileBase + m_tileStep * (tilesRight + 1);
    m_tileCount = tilesLeft + tilesRight + 1;

    QMatrix4x4 matrix;
    matrix.translate(float(width() * double(m_zeroPosition)), 0.0f, 0.0f);
    matrix.scale(m_pixelsPerEntry, 1.0f, 1.0f);
    matrix.translate(float(-m_playPositionInEntries), 0.0f, 0.0f);
    m_waveformTransform->setMatrix(matrix);
    m_secondWaveformTransform->setMatrix(matrix);
}

void WaveFormItem::placeSegments(ITrackData& trackData)
{
    RMSNodeCache& rms = m_renderData->rmsCache;
    TileNodeCache& tiles = m_renderData->tileCache;
    if (m_tileReset) {
        rms.clear();
        rms.clearFreeList();
        tiles.clear();
        tiles.clearFreeList();
        m_tileReset = false;
    } else if (m_useShaderForWaveform) {
        rms.removeOutside(m_firstKey, m_lastKey);
    } else {
        tiles.removeOutside(m_firstKey, m_lastKey);
    }
    const HighResolutionWaveform& waveform = trackData.highResolutionWaveform();
    const int available = static_cast<int>(waveform.entries.size());
    const int total = waveform.totalEntryCount;
    m_tileMissing = false;
    if (const kiv::refptr<BeatGrid> grid = trackData.beatGrid()) {
        const float offset = grid->hasSampleOffset && grid->sampleOffset != 0.0
                                 ? float(grid->sampleOffset / m_samplesPerEntry)
                                 : 0.0f;
        rms.setXOffset(offset);
        tiles.setXOffset(offset);
    }
    if (total == 0)
        return;
    const bool complete = available == total;
    for (int key = m_firstKey; key <= m_lastKey; key += m_tileStep) {
        if (key < 0)
            continue;
        if (key >= available)
            break;
        // A texture reaching past the loaded entries waits for more data.
        if (!(key + m_pixelPerTileTexture < available || complete))
            continue;
        if (m_useShaderForWaveform) {
            if (RMSNodeCache::Entry* entry = rms.get(key)) {
                entry->node->setColours(m_colours);
                entry->setParent(m_contentContainer);
            }
        } else if (TileNodeCache::Entry* entry = tiles.get(key)) {
            entry->setParent(m_contentContainer);
        } else {
            m_tileMissing = true;
        }
    }
}

void WaveFormItem::updateSubItemNodes()
{
    for (auto it = m_subItems.begin(); it != m_subItems.end(); ++it) {
        WaveFormSubItem* sub = it.key();
        SubItemRecord& record = *it.value();
        const int layer = m_trackData ? sub->layer() : -1;
        QSGNode* node = sub->effectNode(record.contentNode);
        if (node != record.contentNode) {
            if (!record.transform)
                record.transform = newWaveformNode<QSGTransformNode>();
            if (record.contentNode)
                removeIfChild(record.transform, record.contentNode);
            record.contentNode = node;
            if (node)
                record.transform->appendChildNode(node);
        }
        if (!record.transform)
            continue;
        if (layer != record.layer) {
            if (record.layer != -1 && record.transform->parent()) {
                record.transform->parent()->removeChildNode(record.transform);
                record.attached = false;
            }
            QSGNode* container = nullptr;
            switch (layer) {
            case WaveFormSubItem::TopmostUnscaled:
                container = m_root;
                break;
            case WaveFormSubItem::BottomScaled:
            case WaveFormSubItem::LoopRollScaled:
                container = m_layer12;
                break;
            case WaveFormSubItem::TopUnscaled:
                container = m_layer3;
                break;
            case WaveFormSubItem::TopScaled:
                container = m_secondWaveformTransform;
                break;
            default:
                break;
            }
            if (container) {
                if (!record.transform->parent())
                    container->appendChildNode(record.transform);
            } else if (QSGNode* parent = record.transform->parent()) {
                parent->removeChildNode(record.transform);
            }
            record.attached = container != nullptr;
            record.layer = layer;
        }
        if (layer < 0 || layer > WaveFormSubItem::TopScaled)
            continue;
        QMatrix4x4 matrix;
        const float y = float(sub->y());
        if (layer == WaveFormSubItem::BottomScaled || layer == WaveFormSubItem::TopScaled) {
            matrix.translate(float(sub->samplePosition() / m_samplesPerEntry), y, 0.0f);
            matrix.scale(float(std::max(sub->sampleLength(), 0.0) / m_samplesPerEntry), 1.0f, 1.0f);
        } else if (layer == WaveFormSubItem::LoopRollScaled) {
            const PositionAnimationNode::Outputs* animation =
                m_positionItem ? &m_positionItem->animation() : nullptr;
            const bool inRange = animation && animation->isLoopRollActive();
            if (inRange && !record.attached) {
                m_layer12->appendChildNode(record.transform);
                record.attached = true;
            } else if (!inRange && record.attached) {
                if (QSGNode* parent = record.transform->parent())
                    parent->removeChildNode(record.transform);
                record.attached = false;
            }
            const int start = animation ? static_cast<int>(animation->loopRollStart()) : 0;
            const int length = animation ? static_cast<int>(animation->loopRollEnd()) - start : 0;
            matrix.translate(float(double(start) / m_samplesPerEntry), y, 0.0f);
            matrix.scale(float(double(length) / m_samplesPerEntry), 1.0f, 1.0f);
        } else {
            float offset = 0.0f;
            if (sub->itemAnchor() == WaveFormSubItem::Center)
                offset = -float(sub->width()) / 2.0f;
            else if (sub->itemAnchor() == WaveFormSubItem::Right)
                offset = -float(sub->width());
            matrix.translate(float(width() * double(m_zeroPosition)), 0.0f, 0.0f);
            matrix.translate(
                float((sub->samplePosition() / m_samplesPerEntry - m_playPositionInEntries) * double(m_pixelsPerEntry)) +
                    offset,
                0.0f, 0.0f);
            matrix.translate(0.0f, y, 0.0f);
        }
        record.transform->setMatrix(matrix);
    }
}
