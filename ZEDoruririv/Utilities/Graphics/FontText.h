#pragma once
// A text laid out in a box for one font: split at line breaks, optionally
// wrapped at spaces and hyphens to the box width, each line placed by the
// alignment factors. The lines and their rectangles are caches: the owner
// changes the settings, calls Invalidate, and the next query lays out again.
// Widths come from the measurement renderer. UI thread only.

#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Graphics/CTTypes.h"
#include "Utilities/Graphics/Font.h"
#include "Utilities/Storage/NXArray.h"
#include "Utilities/Storage/StringArray.h"

namespace NX {

class LMeasurementRenderer;

class LFontText : public virtual LRefCountedObject {
public:
    using String = StringT<char, unsigned short>;

    LFontText(const String& text, const RCPtr<LFont>& font);
    ~LFontText() override = default;

    void Invalidate();
    int GetLineCount();
    String GetLine(int index);
    RectT<float> GetLineRect(int index);
    SizeT<int> GetTextSize();
    int GetMaxLineWidth();
    int GetWrappedHeight(int width);

    // Settings the owner writes directly, then calls Invalidate.
    String text;
    RCPtr<LFont> font;
    float horizontalAlignment = 0.0f;
    float verticalAlignment = 0.0f;
    bool wordWrap = false;
    int width = 0;
    int height = 0;

    // The characters of piece that go on a line at most maxWidth wide.
    static int FindBreak(LMeasurementRenderer& renderer, const RCPtr<LFont>& font, int maxWidth, const String& piece);
    static void WrapText(LMeasurementRenderer& renderer, const RCPtr<LFont>& font, const String& text, int maxWidth,
                         StringArray& out);

private:
    void LayoutLines(LMeasurementRenderer& renderer);

    StringArray mLines;
    Array<RectT<float>> mLineRects;
};

} // namespace NX
