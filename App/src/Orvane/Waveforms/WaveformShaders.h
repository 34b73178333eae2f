// The scene-graph materials of the waveform items, each with its shader
// class, and the one-row mip-mapped texture of the RMS segments.
//
// Every program text is a Qt resource under ":/Shader/", read once per
// process and kept; a fragment program read while an OpenGL ES context is
// current gets the derivatives extension and default precisions in front
// (on desktop OpenGL, Qt defines the precision qualifiers away itself). A
// missing resource ends the program ("Resource missing!").
//
// Threads: Qt Quick's render thread, with the window's context current.
// Owner: materials belong to their nodes; materials only point to textures,
// which their nodes own. Qt's renderer makes and deletes the shaders.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSGGeometryNode>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGTexture>

// ---- Program texts -------------------------------------------------------------

enum class ProgramStage
{
    Vertex,
    Fragment
};

// What a fragment program needs in front of its text under OpenGL ES.
extern const char* const kGlesFragmentHeader;
// The text as it is compiled for a context of the given kind.
QByteArray programTextFor(const QByteArray& text, ProgramStage stage, bool openGLES);
// The resource's text for the context current now; fatal when it is missing.
QByteArray loadProgramText(const char* resource, ProgramStage stage);

// The resource paths of one shader class's programs.
struct ShaderProgramPaths
{
    const char* vertex;
    const char* fragment;
};

// ---- Shaders -------------------------------------------------------------------

// The common part: the program texts of the class's two resources, the two
// attributes every waveform program reads and the "matrix" uniform.
class WaveformShaderBase : public QSGMaterialShader
{
public:
    char const* const* attributeNames() const override;
    // The resources of the class's programs.
    virtual ShaderProgramPaths paths() const = 0;

protected:
    const char* vertexShader() const override;
    const char* fragmentShader() const override;
    void initialize() override;
    void updateMatrix(const RenderState& state);
    int uniform(const char* name);

    int m_matrix = -1;
};

// Both materials of a geometry node: separate objects, owned by the node.
void setOwnedMaterials(QSGGeometryNode& node, QSGMaterial* material, QSGMaterial* opaqueMaterial);

class WaveFormTileShader : public WaveformShaderBase
{
public:
    static const ShaderProgramPaths kPaths;
    ShaderProgramPaths paths() const override { return kPaths; }
    void updateState(const RenderState& state, QSGMaterial* newMaterial, QSGMaterial* oldMaterial) override;

protected:
    void initialize() override;

private:
    int m_opacity = -1;
    int m_tileTexture = -1;
};

class WaveFormRMSShader : public WaveformShaderBase
{
public:
    static const ShaderProgramPaths kPaths;
    ShaderProgramPaths paths() const override { return kPaths; }
    void updateState(const RenderState& state, QSGMaterial* newMaterial, QSGMaterial* oldMaterial) override;

protected:
    void initialize() override;

private:
    int m_opacity = -1;
    int m_heightTexture = -1;
    int m_colorTexture = -1;
    int m_colours[6] = {-1, -1, -1, -1, -1, -1};
};

class WaveFormBeatShader : public WaveformShaderBase
{
public:
    static const ShaderProgramPaths kPaths;
    ShaderProgramPaths paths() const override { return kPaths; }
    // The grey line between the marker's ends starts this far from the
    // middle (in half-heights): shorter for downbeats.
    static constexpr float kDownBeatGap = 0.73f;
    static constexpr float kBeatGap = 0.84f;
    void updateState(const RenderState& state, QSGMaterial* newMaterial, QSGMaterial* oldMaterial) override;
    // Uploads of the marker uniforms so far (for tests: equal markers in a
    // row upload once).
    static int markerUploads();

protected:
    void initialize() override;

private:
    int m_opacity = -1;
    int m_markerColor = -1;
    int m_isDownBeat = -1;
    int m_isManualAnchor = -1;
    int m_markerWidth = -1;
    int m_markerLineGapSize = -1;
    int m_markerLineWidth = -1;
    int m_markerSmoothPower = -1;
};

class WaveformOverviewRMSShader : public WaveformShaderBase
{
public:
    void updateState(const RenderState& state, QSGMaterial* newMaterial, QSGMaterial* oldMaterial) override;

protected:
    void initialize() override;

private:
    int m_opacity = -1;
    int m_rmsTexture = -1;
    int m_songPosition = -1;
    int m_colours[6] = {-1, -1, -1, -1, -1, -1};
};

class PralineWaveformOverviewRMSShader : public WaveformOverviewRMSShader
{
public:
    static const ShaderProgramPaths kPaths;
    ShaderProgramPaths paths() const override { return kPaths; }
};

class ButterflyWaveformOverviewRMSShader : public WaveformOverviewRMSShader
{
public:
    static const ShaderProgramPaths kPaths;
    ShaderProgramPaths paths() const override { return kPaths; }
};

class RiserCurveShader : public WaveformShaderBase
{
public:
    static const ShaderProgramPaths kPaths;
    ShaderProgramPaths paths() const override { return kPaths; }
    void updateState(const RenderState& state, QSGMaterial* newMaterial, QSGMaterial* oldMaterial) override;

protected:
    void initialize() override;

private:
    int m_a = -1;
    int m_maxi = -1;
    int m_aInv = -1;
    int m_maxiInv = -1;
    int m_inverted = -1;
    int m_start = -1;
    int m_end = -1;
    int m_time = -1;
    int m_position = -1;
    int m_baseColor = -1;
    int m_fadeColor = -1;
    int m_show = -1;
    int m_lengthOfRise = -1;
    int m_fadeOutAmount = -1;
    int m_lengthOfDisplay = -1;
    int m_startEndInverted = -1;
};

// ---- Materials -----------------------------------------------------------------

class WaveFormTileMaterial : public QSGMaterial
{
public:
    explicit WaveFormTileMaterial(QSGTexture* texture = nullptr);
    QSGMaterialType* type() const override;
    QSGMaterialShader* createShader() const override;

    QSGTexture* texture = nullptr;
    float opacity = 1.0f;
};

class WaveFormRMSMaterial : public QSGMaterial
{
public:
    WaveFormRMSMaterial();
    QSGMaterialType* type() const override;
    QSGMaterialShader* createShader() const override;

    QSGTexture* heightTexture = nullptr;
    QSGTexture* colorTexture = nullptr;
    float opacity = 1.0f;
    // Height colours low, mid, high, then strength colours low, mid, high.
    QColor colours[6];
};

class WaveFormBeatMaterial : public QSGMaterial
{
public:
    WaveFormBeatMaterial();
    QSGMaterialType* type() const override;
    QSGMaterialShader* createShader() const override;
    // The same flags, widths, smooth power and colour: nothing to upload.
    bool drawsLike(const WaveFormBeatMaterial& other) const;
    // Takes those values of another marker.
    void copyMarker(const WaveFormBeatMaterial& other);

    uint8_t isDownBeat = 0;
    uint8_t isManualAnchor = 0;
    float markerWidth = 1.0f;     // pixels
    float markerLineWidth = 1.0f; // pixels
    float markerSmoothPower = 2.0f;
    QColor markerColor = Qt::white;
};

class WaveformOverviewRMSMaterial : public QSGMaterial
{
public:
    // Display types of the overview item: Butterfly 0, Praline 1.
    static constexpr int kPraline = 1;

    WaveformOverviewRMSMaterial(QSGTexture* texture, int displayType);
    QSGMaterialType* type() const override;
    QSGMaterialShader* createShader() const override;

    // The overview's default colours of the low, mid and high bands.
    static QColor defaultColour(int band);

    QSGTexture* texture = nullptr;
    float opacity = 1.0f;
    float songPosition = 0.0f;
    // Remaining low, mid, high, then elapsed low, mid, high.
    QColor colours[6];
    int displayType = 0;
};

class RiserCurveMaterial : public QSGMaterial
{
public:
    RiserCurveMaterial();
    QSGMaterialType* type() const override;
    QSGMaterialShader* createShader() const override;

    float a = 10.199971f;
    float aInv = -9.799971f;
    float maxi = 2.4159112f;
    float maxiInv;
    float inverted = -0.005f;
    int startEndInverted = 0;
    float fadeOutAmount = 0.0f;
    float start = 0.2f;
    float end = 0.8f;
    float position = 0.0f;
    int show = 0;
    float time = 0.0f;
    float lengthOfDisplay = 1.0f;
    float lengthOfRise = 1.0f;
    QColor baseColor = QColor(255, 0, 255, 255);
    QColor fadeColor = QColor(127, 0, 127, 255);
};

// ---- Textures ------------------------------------------------------------------

// A GL texture of one row of pixels with a full mipmap chain, made from the
// first scan line of a 32-bit image (bytes in memory order: a pixel 0xAARRGGBB
// arrives with blue in the red channel). Without a current context it holds
// no GL texture.
class QSG1DMipMappedTexture : public QSGTexture
{
public:
    explicit QSG1DMipMappedTexture(const QImage& image);
    ~QSG1DMipMappedTexture() override;

    int textureId() const override { return int(m_id); }
    QSize textureSize() const override { return QSize(m_width, m_height); }
    bool hasAlphaChannel() const override { return true; }
    bool hasMipmaps() const override { return true; }
    void bind() override;

private:
    unsigned m_id = 0;
    int m_width = -1;
    int m_height = -1;
};
