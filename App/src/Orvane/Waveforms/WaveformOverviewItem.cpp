#include "Orvane/Waveforms/WaveformOverviewItem.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

#include <algorithm>

// ---- Node ------------------------------------------------------------------------

WaveformOverviewRMSNode::WaveformOverviewRMSNode(QSGTexture* texture, int displayType)
    : m_texture(texture)
    , m_displayType(displayType)
{
    setOwnedMaterials(*this, new WaveformOverviewRMSMaterial(texture, displayType),
                      new WaveformOverviewRMSMaterial(texture, displayType));
}

WaveformOverviewRMSNode::~WaveformOverviewRMSNode()
{
    delete m_texture;
}

void WaveformOverviewRMSNode::setRect(const QRectF& itemRect)
{
    rect = itemRect;
    layOut(QRectF(0, 0, 1, 1));
}

// ---- Item ------------------------------------------------------------------------

WaveformOverviewItem::WaveformOverviewItem(QQuickItem* parent)
    : QQuickItem(parent)
    , m_curves(0.116f, 0.854f, 0.214f, 2.006f)
    , m_image(kTextureSide, kTextureSide, QImage::Format_ARGB32_Premultiplied)
{
    for (int i = 0; i < 6; ++i)
        m_colours[i] = WaveformOverviewRMSMaterial::defaultColour(i % 3);
    m_image.fill(Qt::transparent);
    setFlag(ItemHasContents, true);
}

WaveformOverviewItem::~WaveformOverviewItem() = default;

void WaveformOverviewItem::setTrackData(ITrackData* trackData)
{
    if (trackData == m_trackData.get())
        return;
    if (m_trackData) {
        disconnect(m_trackData.get(), &ITrackData::overviewWaveUpdated, this, &WaveformOverviewItem::rmsDataUpdate);
        disconnect(m_trackData.get(), &ITrackData::detectionFinished, this,
                   &WaveformOverviewItem::disconnectFromTrackData);
    }
    m_trackData = kiv::refptr<ITrackData>(trackData);
    m_trackDataChanged = true;
    if (trackData) {
        connect(trackData, &ITrackData::overviewWaveUpdated, this, &WaveformOverviewItem::rmsDataUpdate);
        connect(trackData, &ITrackData::detectionFinished, this, &WaveformOverviewItem::disconnectFromTrackData);
    }
    emit trackDataChanged();
    update();
}

void WaveformOverviewItem::setSongPosition(float position)
{
    if (position == m_songPosition)
        return;
    m_songPosition = position;
    emit songPositionChanged();
    update();
}

void WaveformOverviewItem::setHasValidData(bool valid)
{
    if (valid == m_hasValidData)
        return;
    m_hasValidData = valid;
    emit hasValidDataChanged();
}

void WaveformOverviewItem::setColour(int index, const QColor& colour, void (WaveformOverviewItem::*signal)())
{
    if (colour == m_colours[index])
        return;
    m_colours[index] = colour;
    emit(this->*signal)();
    update();
}

void WaveformOverviewItem::setRemainingLowColor(const QColor& colour)
{
    setColour(0, colour, &WaveformOverviewItem::remainingLowColorChanged);
}

void WaveformOverviewItem::setRemainingMidColor(const QColor& colour)
{
    setColour(1, colour, &WaveformOverviewItem::remainingMidColorChanged);
}

void WaveformOverviewItem::setRemainingHighColor(const QColor& colour)
{
    setColour(2, colour, &WaveformOverviewItem::remainingHighColorChanged);
}

void WaveformOverviewItem::setElapsedLowColor(const QColor& colour)
{
    setColour(3, colour, &WaveformOverviewItem::elapsedLowColorChanged);
}

void WaveformOverviewItem::setElapsedMidColor(const QColor& colour)
{
    setColour(4, colour, &WaveformOverviewItem::elapsedMidColorChanged);
}

void WaveformOverviewItem::setElapsedHighColor(const QColor& colour)
{
    setColour(5, colour, &WaveformOverviewItem::elapsedHighColorChanged);
}

void WaveformOverviewItem::setDisplayType(DisplayType type)
{
    if (type == m_displayType)
        return;
    m_displayType = type;
    m_displayTypeChanged = true;
    emit displayTypeChanged();
    update();
}

void WaveformOverviewItem::rmsDataUpdate()
{
    m_overviewUpdated = true;
    update();
}

void WaveformOverviewItem::disconnectFromTrackData(double)
{
    // Once the analysis has finished the overview no longer follows chunks.
    if (m_trackData)
        disconnect(m_trackData.get(), &ITrackData::overviewWaveUpdated, this, &WaveformOverviewItem::rmsDataUpdate);
}

uint32_t WaveformOverviewItem::texelFor(const uint8_t entry[3], const float factors[3],
                                        kivInOutCurves::NormExponentialPair& curves)
{
    const float low = float(entry[0]) / 255.0f * factors[0];
    const float mid = float(entry[1]) / 255.0f * factors[1];
    const float high = float(entry[2]) / 255.0f * factors[2];
    const QColor colour = QColor::fromRgbF(std::min(curves.second.map(high), 1.0f),
                                           std::min(curves.first.map(mid), 1.0f), std::min(low, 1.0f), 0.0);
    return colour.rgba();
}

WaveformOverviewRMSNode* WaveformOverviewItem::buildNode()
{
    m_image.fill(Qt::transparent);
    QSGTexture* texture = nullptr;
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context && context->functions() && window()) {
        QOpenGLFunctions* gl = context->functions();
        GLuint id = 0;
        gl->glGenTextures(1, &id);
        gl->glBindTexture(GL_TEXTURE_2D, id);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTextureSide, kTextureSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         m_image.constBits());
        texture = window()->createTextureFromNativeObject(QQuickWindow::NativeObjectTexture, &id, 0,
                                                          QSize(kTextureSide, kTextureSide),
                                                          QQuickWindow::TextureOwnsGLTexture);
        texture->setFiltering(QSGTexture::Nearest);
        texture->setHorizontalWrapMode(QSGTexture::ClampToEdge);
        texture->setVerticalWrapMode(QSGTexture::ClampToEdge);
    }
    auto* node = new WaveformOverviewRMSNode(texture, int(m_displayType));
    node->setRect(QRectF(0, 0, 1, 1));
    return node;
}

void WaveformOverviewItem::upload(WaveformOverviewRMSNode& node, int firstRow, int rows)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || !context->functions() || !node.texture())
        return;
    QOpenGLFunctions* gl = context->functions();
    gl->glBindTexture(GL_TEXTURE_2D, GLuint(node.texture()->textureId()));
    for (int row = firstRow; row < firstRow + rows; ++row)
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, kTextureSide, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                            m_image.constScanLine(row));
}

void WaveformOverviewItem::reset(WaveformOverviewRMSNode& node)
{
    if (!QOpenGLContext::currentContext())
        return;
    m_valueCount = 0;
    m_image.fill(Qt::transparent);
    // The whole cleared texture, once.
    upload(node, 0, kTextureSide);
}

void WaveformOverviewItem::refresh(WaveformOverviewRMSNode& node)
{
    m_trackDataChanged = false;
    m_overviewUpdated = false;
    const auto uploadValues = [&] { upload(node, 0, (m_valueCount + kTextureSide - 1) / kTextureSide); };
    bool valid = false;
    if (const kiv::refptr<ITrackData> trackData = m_trackData) {
        const OverviewWaveform& overview = trackData->overviewWaveform();
        if (overview.totalEntryCount != 0) {
            valid = true;
            const int n = static_cast<int>(overview.entries.size());
            float factors[3] = {1.0f, 1.0f, 1.0f};
            const auto& maxima = overview.referenceEntry;
            if (overview.totalEntryCount == n && maxima[0] != 0 && maxima[1] != 0 && maxima[2] != 0) {
                for (int k = 0; k < 3; ++k)
                    factors[k] = 255.0f / float(maxima[std::size_t(k)]);
            }
            if (n == 0) {
                m_valueCount = 0;
            } else if (n <= kMaxValues) {
                // More than fits the texture keeps the previous picture.
                auto* pixels = reinterpret_cast<uint32_t*>(m_image.bits());
                for (int i = 0; i < n; ++i)
                    pixels[i] = texelFor(overview.entries[std::size_t(i)].data(), factors, m_curves);
                m_valueCount = n;
            }
            uploadValues();
        }
    }
    if (!valid) {
        if (m_displayTypeChanged)
            uploadValues();
    }
    m_hasValidData = valid;
    emit hasValidDataChanged();
}

QSGNode* WaveformOverviewItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<WaveformOverviewRMSNode*>(oldNode);
    if (!node || m_displayTypeChanged) {
        delete node;
        node = buildNode();
    }
    if (m_trackDataChanged) {
        reset(*node);
        refresh(*node);
    } else if (m_overviewUpdated || m_displayTypeChanged) {
        refresh(*node);
    }
    for (QSGMaterial* m : {node->material(), node->opaqueMaterial()}) {
        auto* material = static_cast<WaveformOverviewRMSMaterial*>(m);
        material->songPosition = m_songPosition;
        std::copy(std::begin(m_colours), std::end(m_colours), std::begin(material->colours));
    }
    node->markDirty(QSGNode::DirtyMaterial);
    node->setRect(QRectF(0, 0, width(), height()));
    m_displayTypeChanged = false;
    return node;
}
