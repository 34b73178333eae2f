// The program texts: every resource is there, fragment programs get the
// OpenGL ES header exactly once for ES and none for desktop OpenGL, and every
// program as OpenGL ES compiles it passes the reference GLSL ES compiler
// (glslangValidator, installed by scripts/install-deps.sh).
#include "Orvane/Waveforms/WaveformShaders.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace shader_program_test {

struct Program
{
    const char* name;
    ShaderProgramPaths paths;
};

const Program kPrograms[] = {
    {"tile", WaveFormTileShader::kPaths},
    {"rms", WaveFormRMSShader::kPaths},
    {"beat", WaveFormBeatShader::kPaths},
    {"praline", PralineWaveformOverviewRMSShader::kPaths},
    {"butterfly", ButterflyWaveformOverviewRMSShader::kPaths},
    {"riser", RiserCurveShader::kPaths},
};

TEST(ShaderPrograms, FragmentProgramsGetTheEsHeaderOnceAndOnlyForEs)
{
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        // No context is current: the desktop text, as read.
        const QByteArray vertex = loadProgramText(p.paths.vertex, ProgramStage::Vertex);
        const QByteArray fragment = loadProgramText(p.paths.fragment, ProgramStage::Fragment);
        ASSERT_FALSE(vertex.isEmpty());
        ASSERT_FALSE(fragment.isEmpty());
        EXPECT_FALSE(fragment.contains("#extension"));
        EXPECT_TRUE(vertex.contains("attribute highp vec4 vertexPosition;"));
        EXPECT_TRUE(vertex.contains("attribute highp vec2 vertexTexCoord;"));
        EXPECT_TRUE(vertex.contains("uniform highp mat4 matrix;"));

        const QByteArray es = programTextFor(fragment, ProgramStage::Fragment, true);
        EXPECT_TRUE(es.startsWith(kGlesFragmentHeader));
        EXPECT_EQ(es.count("#extension GL_OES_standard_derivatives"), 1);
        EXPECT_EQ(programTextFor(vertex, ProgramStage::Vertex, true), vertex) << "vertex programs get no header";
        EXPECT_EQ(programTextFor(fragment, ProgramStage::Fragment, false), fragment);
    }
}

TEST(ShaderPrograms, EveryProgramIsValidGlslEs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        struct Stage
        {
            const char* path;
            ProgramStage stage;
            const char* suffix;
        };
        for (const Stage& s : {Stage{p.paths.vertex, ProgramStage::Vertex, "vert"},
                               Stage{p.paths.fragment, ProgramStage::Fragment, "frag"}}) {
            // GLSL ES 1.00 as an OpenGL ES 2.0 context compiles it.
            const QByteArray text =
                "#version 100\n" + programTextFor(loadProgramText(s.path, s.stage), s.stage, true);
            const QString file = dir.filePath(QStringLiteral("%1.%2").arg(p.name, s.suffix));
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(text);
            out.close();
            QProcess validator;
            validator.start(QStringLiteral("glslangValidator"), {file});
            ASSERT_TRUE(validator.waitForFinished(30000)) << "glslangValidator (glslang-tools) must be installed";
            EXPECT_EQ(validator.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(validator.exitCode(), 0) << s.suffix << ":\n"
                                               << validator.readAllStandardOutput().toStdString();
        }
    }
}

TEST(ShaderPrograms, OverviewMaterialsKeepOneProgramPerDisplayType)
{
    struct Case
    {
        int displayType;
        bool praline;
    };
    const Case cases[] = {{0, false}, {1, true}, {2, false}, {-1, false}};
    WaveformOverviewRMSMaterial praline(nullptr, 1);
    WaveformOverviewRMSMaterial butterfly(nullptr, 0);
    EXPECT_NE(praline.type(), butterfly.type());
    for (const Case& c : cases) {
        WaveformOverviewRMSMaterial material(nullptr, c.displayType);
        EXPECT_EQ(material.type(), c.praline ? praline.type() : butterfly.type()) << c.displayType;
        std::unique_ptr<QSGMaterialShader> shader(material.createShader());
        EXPECT_EQ(dynamic_cast<PralineWaveformOverviewRMSShader*>(shader.get()) != nullptr, c.praline);
        EXPECT_EQ(dynamic_cast<ButterflyWaveformOverviewRMSShader*>(shader.get()) != nullptr, !c.praline);
    }
}

} // namespace shader_program_test
