#include "Orvane/Waveforms/WaveformShaders.h"

#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <cmath>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void initWaveformShaderResources()
{
    Q_INIT_RESOURCE(Shaders);
}

const char* const kGlesFragmentHeader =
    "#extension GL_OES_standard_derivatives: enable\nprecision highp float;\nprecision highp int;\n";

QByteArray programTextFor(const QByteArray& text, ProgramStage stage, bool openGLES)
{
    if (stage == ProgramStage::Fragment && openGLES)
        return QByteArray(kGlesFragmentHeader) + text;
    return text;
}

QByteArray loadProgramText(const char* resource, ProgramStage stage)
{
    static const bool resourcesReady = (initWaveformShaderResources(), true);
    (void)resourcesReady;
    QFile file(QString::fromLatin1(resource));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Resource missing!");
    const QOpenGLContext* context = QOpenGLContext::currentContext();
    return programTextFor(file.readAll(), stage, context && context->isOpenGLES());
}

namespace {

// Binds the new texture on the current unit, or only refreshes its options
// when the previous draw left the same GL texture bound.
void bindTexture(QSGTexture* texture, const QSGTexture* previous)
{
    if (!texture)
        return;
    if (previous && previous->textureId() == texture->textureId())
        texture->updateBindOptions(false);
    else
        texture->bind();
}

QVector4D colourVector(const QColor& colour)
{
    return QVector4D(float(colour.redF()), float(colour.greenF()), float(colour.blueF()), float(colour.alphaF()));
}

std::atomic<int> g_beatMarkerUploads{0};

} // namespace

// ---- Shaders -------------------------------------------------------------------

namespace {

// Each resource is read once per process and kept until it ends: one buffer
// per resource file, shared by every shader of every window (the lock only
// matters when two windows compile at once).
const char* cachedProgramText(const char* resource, ProgramStage stage)
{
    static std::mutex mutex;
    static std::map<std::string, QByteArray> texts;
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = texts.find(resource);
    if (found != texts.end())
        return found->second.constData();
    return texts.emplace(resource, loadProgramText(resource, stage)).first->second.constData();
}

} // namespace

const char* WaveformShaderBase::vertexShader() const
{
    return cachedProgramText(paths().vertex, ProgramStage::Vertex);
}

const char* WaveformShaderBase::fragmentShader() const
{
    return cachedProgramText(paths().fragment, ProgramStage::Fragment);
}

void setOwnedMaterials(QSGGeometryNode& node, QSGMaterial* material, QSGMaterial* opaqueMaterial)
{
    node.setMaterial(material);
    node.setOpaqueMaterial(opaqueMaterial);
    node.setFlag(QSGNode::OwnsMaterial, true);
    node.setFlag(QSGNode::OwnsOpaqueMaterial, true);
    node.markDirty(QSGNode::DirtyMaterial);
}

char const* const* WaveformShaderBase::attributeNames() const
{
    static const char* const names[] = {"vertexPosition", "vertexTexCoord", nullptr};
    return names;
}

void WaveformShaderBase::initialize()
{
    m_matrix = uniform("matrix");
}

int WaveformShaderBase::uniform(const char* name)
{
    return program()->uniformLocation(name);
}

void WaveformShaderBase::updateMatrix(const RenderState& state)
{
    if (state.isMatrixDirty())
        program()->setUniformValue(m_matrix, state.combinedMatrix());
}

const ShaderProgramPaths WaveFormTileShader::kPaths = {":/Shader/WaveForm/WaveFormTile.vs",
                                                       ":/Shader/WaveForm/WaveFormTile.ps"};

void WaveFormTileShader::initialize()
{
    WaveformShaderBase::initialize();
    m_opacity = uniform("opacity");
    m_tileTexture = uniform("tileTexture");
}

void WaveFormTileShader::updateState(const RenderState& state, QSGMaterial* newMaterial, QSGMaterial* oldMaterial)
{
    updateMatrix(state);
    auto* material = static_cast<WaveFormTileMaterial*>(newMaterial);
    auto* previous = static_cast<WaveFormTileMaterial*>(oldMaterial);
    program()->setUniformValue(m_opacity, state.opacity() * material->opacity);
    program()->setUniformValue(m_tileTexture, 0);
    bindTexture(material->texture, previous ? previous->texture : nullptr);
}

const ShaderProgramPaths WaveFormRMSShader::kPaths = {":/Shader/WaveForm/WaveFormRMS.vs",
                                                      ":/Shader/WaveForm/WaveFormRMS.ps"};

void WaveFormRMSShader::initialize()
{
    WaveformShaderBase::initialize();
    m_opacity = uniform("opacity");
    m_heightTexture = uniform("heightTexture");
    m_colorTexture = uniform("colorTexture");
    const char* const names[6] = {"colorsHeightLow", "colorsHeightMid", "colorsHeightHigh",
                                  "colorsColorLow",  "colorsColorMid",  "colorsColorHigh"};
    for (int i = 0; i < 6; ++i)
        m_colours[i] = uniform(names[i]);
}

void WaveFormRMSShader::updateState(const RenderState& state, QSGMaterial* newMaterial, QSGMaterial* oldMaterial)
{
    updateMatrix(state);
    auto* material = static_cast<WaveFormRMSMaterial*>(newMaterial);
    auto* previous = static_cast<WaveFormRMSMaterial*>(oldMaterial);
    program()->setUniformValue(m_opacity, state.opacity() * material->opacity);
    program()->setUniformValue(m_heightTexture, 0);
    program()->setUniformValue(m_colorTexture, 1);
    for (int i = 0; i < 6; ++i)
        program()->setUniformValue(m_colours[i], colourVector(material->colours[i]));
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || !context->functions())
        return;
    QOpenGLFunctions* gl = context->functions();
    gl->glActiveTexture(GL_TEXTURE0);
    bindTexture(material->heightTexture, previous ? previous->heightTexture : nullptr);
    gl->glActiveTexture(GL_TEXTURE1);
    bindTexture(material->colorTexture, previous ? previous->colorTexture : nullptr);
    gl->glActiveTexture(GL_TEXTURE0);
}

const ShaderProgramPaths WaveFormBeatShader::kPaths = {":/Shader/WaveForm/WaveFormBeat.vs",
                                                       ":/Shader/WaveForm/WaveFormBeat.ps"};

void WaveFormBeatShader::initialize()
{
    WaveformShaderBase::initialize();
    m_opacity = uniform("opacity");
    m_markerColor = uniform("markerColor");
    m_isDownBeat = uniform("isDownBeat");
    m_isManualAnchor = uniform("isManualAnchor");
    m_markerWidth = uniform("markerWidth");
    m_markerLineGapSize = uniform("markerLineGapSize");
    m_markerLineWidth = uniform("markerLineWidth");
    m_markerSmoothPower = uniform("markerSmoothPower");
}

int WaveFormBeatShader::markerUploads()
{
    return g_beatMarkerUploads.load();
}

void WaveFormBeatShader::updateState(const RenderState& state, QSGMaterial* newMaterial, QSGMaterial* oldMaterial)
{
    updateMatrix(state);
    if (state.isOpacityDirty())
        program()->setUniformValue(m_opacity, state.opacity());
    auto* material = static_cast<WaveFormBeatMaterial*>(newMaterial);
    auto* previous = static_cast<WaveFormBeatMaterial*>(oldMaterial);
    if (previous && previous->drawsLike(*material))
        return;
    g_beatMarkerUploads.fetch_add(1, std::memory_order_relaxed);
    program()->setUniformValue(m_isDownBeat, int(material->isDownBeat));
    program()->setUniformValue(m_isManualAnchor, int(material->isManualAnchor));
    program()->setUniformValue(m_markerColor, colourVector(material->markerColor));
    program()->setUniformValue(m_markerWidth, material->markerWidth);
    program()->setUniformValue(m_markerLineWidth, material->markerLineWidth);
    program()->setUniformValue(m_markerLineGapSize, material->isDownBeat ? kDownBeatGap : kBeatGap);
    program()->setUniformValue(m_markerSmoothPower, material->markerSmoothPower);
}

void WaveformOverviewRMSShader::initialize()
{
    WaveformShaderBase::initialize();
    m_opacity = uniform("opacity");
    m_rmsTexture = uniform("rmsTexture");
    m_songPosition = uniform("songPosition");
    const char* const names[6] = {"remainingLowColor", "remainingMidColor", "remainingHighColor",
                                  "elapsedLowColor",   "elapsedMidColor",   "elapsedHighColor"};
    for (int i = 0; i < 6; ++i)
        m_colours[i] = uniform(names[i]);
}

void WaveformOverviewRMSShader::updateState(const RenderState& state, QSGMaterial* newMaterial,
                                            QSGMaterial* oldMaterial)
{
    updateMatrix(state);
    auto* material = static_cast<WaveformOverviewRMSMaterial*>(newMaterial);
    auto* previous = static_cast<WaveformOverviewRMSMaterial*>(oldMaterial);
    if (state.isOpacityDirty())
        program()->setUniformValue(m_opacity, state.opacity() * material->opacity);
    program()->setUniformValue(m_songPosition, material->songPosition);
    for (int i = 0; i < 6; ++i)
        program()->setUniformValue(m_colours[i], colourVector(material->colours[i]));
    program()->setUniformValue(m_rmsTexture, 0);
    if (material->texture) {
        bindTexture(material->texture, previous ? previous->texture : nullptr);
    } else if (QOpenGLContext* context = QOpenGLContext::currentContext()) {
        context->functions()->glBindTexture(GL_TEXTURE_2D, 0);
    }
}

const ShaderProgramPaths PralineWaveformOverviewRMSShader::kPaths = {
    ":/Shader/WaveformOverview/WaveformOverviewRMS.vs", ":/Shader/WaveformOverview/WaveformOverviewRMSPraline.ps"};

const ShaderProgramPaths ButterflyWaveformOverviewRMSShader::kPaths = {
    ":/Shader/WaveformOverview/WaveformOverviewRMS.vs", ":/Shader/WaveformOverview/WaveformOverviewRMSButterfly.ps"};

const ShaderProgramPaths RiserCurveShader::kPaths = {":/Shader/Riser/RiserCurveView.vs",
                                                     ":/Shader/Riser/RiserCurveView.ps"};

void RiserCurveShader::initialize()
{
    WaveformShaderBase::initialize();
    m_a = uniform("A");
    m_maxi = uniform("maxi");
    m_aInv = uniform("A_inv");
    m_maxiInv = uniform("maxi_inv");
    m_inverted = uniform("inverted");
    m_start = uniform("start");
    m_end = uniform("end");
    m_time = uniform("time");
    m_position = uniform("position");
    m_baseColor = uniform("baseColor");
    m_fadeColor = uniform("fadeColor");
    m_show = uniform("show");
    m_lengthOfRise = uniform("lengthOfRise");
    m_fadeOutAmount = uniform("fadeOutAmount");
    m_lengthOfDisplay = uniform("lengthOfDisplay");
    m_startEndInverted = uniform("startEndInverted");
}

void RiserCurveShader::updateState(const RenderState& state, QSGMaterial* newMaterial, QSGMaterial*)
{
    updateMatrix(state);
    auto* m = static_cast<RiserCurveMaterial*>(newMaterial);
    QOpenGLShaderProgram* p = program();
    p->setUniformValue(m_a, m->a);
    p->setUniformValue(m_maxi, m->maxi);
    p->setUniformValue(m_aInv, m->aInv);
    p->setUniformValue(m_maxiInv, m->maxiInv);
    p->setUniformValue(m_inverted, m->inverted);
    p->setUniformValue(m_start, m->start);
    p->setUniformValue(m_end, m->end);
    p->setUniformValue(m_time, m->time);
    p->setUniformValue(m_position, m->position);
    p->setUniformValue(m_baseColor, colourVector(m->baseColor));
    p->setUniformValue(m_fadeColor, colourVector(m->fadeColor));
    p->setUniformValue(m_show, m->show);
    p->setUniformValue(m_lengthOfRise, m->lengthOfRise);
    p->setUniformValue(m_fadeOutAmount, m->fadeOutAmount);
    p->setUniformValue(m_lengthOfDisplay, m->lengthOfDisplay);
    p->setUniformValue(m_startEndInverted, m->startEndInverted);
}

// ---- Materials -----------------------------------------------------------------

WaveFormTileMaterial::WaveFormTileMaterial(QSGTexture* tileTexture)
    : texture(tileTexture)
{
    setFlag(Blending, true);
}

QSGMaterialType* WaveFormTileMaterial::type() const
{
    static QSGMaterialType type;
    return &type;
}

QSGMaterialShader* WaveFormTileMaterial::createShader() const
{
    return new WaveFormTileShader;
}

WaveFormRMSMaterial::WaveFormRMSMaterial()
{
    setFlag(Blending, true);
}

QSGMaterialType* WaveFormRMSMaterial::type() const
{
    static QSGMaterialType type;
    return &type;
}

QSGMaterialShader* WaveFormRMSMaterial::createShader() const
{
    return new WaveFormRMSShader;
}

WaveFormBeatMaterial::WaveFormBeatMaterial()
{
    setFlag(Blending, true);
}

QSGMaterialType* WaveFormBeatMaterial::type() const
{
    static QSGMaterialType type;
    return &type;
}

QSGMaterialShader* WaveFormBeatMaterial::createShader() const
{
    return new WaveFormBeatShader;
}

bool WaveFormBeatMaterial::drawsLike(const WaveFormBeatMaterial& other) const
{
    return isDownBeat == other.isDownBeat && isManualAnchor == other.isManualAnchor &&
           markerWidth == other.markerWidth && markerLineWidth == other.markerLineWidth &&
           markerSmoothPower == other.markerSmoothPower && markerColor == other.markerColor;
}

void WaveFormBeatMaterial::copyMarker(const WaveFormBeatMaterial& other)
{
    isDownBeat = other.isDownBeat;
    isManualAnchor = other.isManualAnchor;
    markerWidth = other.markerWidth;
    markerLineWidth = other.markerLineWidth;
    markerSmoothPower = other.markerSmoothPower;
    markerColor = other.markerColor;
}

WaveformOverviewRMSMaterial::WaveformOverviewRMSMaterial(QSGTexture* overviewTexture, int type)
    : texture(overviewTexture)
    , displayType(type)
{
    for (int i = 0; i < 6; ++i)
        colours[i] = defaultColour(i % 3);
    setFlag(Blending, true);
}

QColor WaveformOverviewRMSMaterial::defaultColour(int band)
{
    switch (band) {
    case 0:
        return QColor::fromRgbF(0.0, 0.0, 0.4, 0.8);
    case 1:
        return QColor::fromRgbF(0.0, 0.3, 0.8, 0.75);
    default:
        return QColor::fromRgbF(0.5, 0.85, 1.0, 1.0);
    }
}

QSGMaterialType* WaveformOverviewRMSMaterial::type() const
{
    // One type per program, so the renderer keeps one compiled shader each.
    static QSGMaterialType praline;
    static QSGMaterialType butterfly;
    return displayType == kPraline ? &praline : &butterfly;
}

QSGMaterialShader* WaveformOverviewRMSMaterial::createShader() const
{
    if (displayType == kPraline)
        return new PralineWaveformOverviewRMSShader;
    return new ButterflyWaveformOverviewRMSShader;
}

RiserCurveMaterial::RiserCurveMaterial()
    : maxiInv(std::log(aInv + 1.0f))
{
    setFlag(Blending, true);
}

QSGMaterialType* RiserCurveMaterial::type() const
{
    static QSGMaterialType type;
    return &type;
}

QSGMaterialShader* RiserCurveMaterial::createShader() const
{
    return new RiserCurveShader;
}

// ---- Textures ------------------------------------------------------------------

QSG1DMipMappedTexture::QSG1DMipMappedTexture(const QImage& image)
{
    // The same filtering as the parameters set below, so that a later
    // updateBindOptions() keeps them.
    setFiltering(Linear);
    setMipmapFiltering(Linear);
    setHorizontalWrapMode(ClampToEdge);
    setVerticalWrapMode(ClampToEdge);
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || !context->functions() || image.isNull())
        return;
    const QImage row = image.depth() == 32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    QOpenGLFunctions* gl = context->functions();
    gl->glGenTextures(1, &m_id);
    gl->glBindTexture(GL_TEXTURE_2D, m_id);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, row.width(), 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, row.constScanLine(0));
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamped, so that the widest mip levels do not wrap the segment's far
    // end onto its near end.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glGenerateMipmap(GL_TEXTURE_2D);
    m_width = row.width();
    m_height = 1;
}

QSG1DMipMappedTexture::~QSG1DMipMappedTexture()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (m_id != 0 && context && context->functions())
        context->functions()->glDeleteTextures(1, &m_id);
}

void QSG1DMipMappedTexture::bind()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || !context->functions())
        return;
    context->functions()->glBindTexture(GL_TEXTURE_2D, m_id);
    updateBindOptions(false);
}
