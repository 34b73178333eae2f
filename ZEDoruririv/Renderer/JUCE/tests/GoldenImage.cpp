#include "Renderer/JUCE/tests/GoldenImage.h"

#include "Utilities/Graphics/ImageDecoder.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace NX::testing {

namespace {

bool WritePng(const juce::Image& image, const std::string& path)
{
    juce::File file(path);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream(image, out);
}

} // namespace

std::string CompareWithGolden(const juce::Image& actual, const std::string& name, int maxChannelDelta)
{
    const std::string golden = std::string(NX_GOLDEN_DIR) + "/" + name + ".png";
    const std::string actualPath = std::string(NX_GOLDEN_DIR) + "/" + name + ".actual.png";
    const char* update = std::getenv("NX_UPDATE_GOLDEN");
    const bool updating = update && std::strcmp(update, "1") == 0;

    juce::MemoryBlock bytes;
    juce::Image expected;
    if (juce::File(golden).loadFileAsData(bytes))
        expected = ImageDecoder::Decode(bytes.getData(), bytes.getSize());

    std::ostringstream reason;
    if (!expected.isValid()) {
        reason << "no golden image " << golden;
    } else if (expected.getWidth() != actual.getWidth() || expected.getHeight() != actual.getHeight()) {
        reason << "size " << actual.getWidth() << "x" << actual.getHeight() << " differs from golden "
               << expected.getWidth() << "x" << expected.getHeight();
    } else {
        int differing = 0;
        int firstX = -1, firstY = -1;
        for (int y = 0; y < actual.getHeight(); ++y) {
            for (int x = 0; x < actual.getWidth(); ++x) {
                const juce::PixelARGB a = actual.getPixelAt(x, y).getPixelARGB();
                const juce::PixelARGB e = expected.getPixelAt(x, y).getPixelARGB();
                const int delta = std::max({std::abs(a.getAlpha() - e.getAlpha()), std::abs(a.getRed() - e.getRed()),
                                            std::abs(a.getGreen() - e.getGreen()), std::abs(a.getBlue() - e.getBlue())});
                if (delta > maxChannelDelta) {
                    if (differing++ == 0) {
                        firstX = x;
                        firstY = y;
                    }
                }
            }
        }
        if (differing > 0)
            reason << differing << " pixels differ from " << golden << ", first at (" << firstX << ", " << firstY << ")";
    }
    if (reason.str().empty()) {
        juce::File(actualPath).deleteFile();
        return {};
    }
    if (updating) {
        WritePng(actual, golden);
        juce::File(actualPath).deleteFile();
        return {};
    }
    WritePng(actual, actualPath);
    return reason.str() + "; actual image written to " + actualPath;
}

} // namespace NX::testing
