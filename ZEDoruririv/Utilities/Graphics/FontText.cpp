#include "Utilities/Graphics/FontText.h"

#include "Debug/Assert.h"
#include "Utilities/Computation/MathUtils.h"
#include "Utilities/Graphics/MeasurementRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace NX {

namespace {

using String = LFontText::String;

// Every separator ends a piece; a final separator adds no empty piece, an
// empty text gives one empty piece.
void SplitLines(const String& text, StringArray& out)
{
    out.RemoveAll();
    const char* p = text.GetCStr();
    if (!std::strchr(p, '\n')) {
        out.Add(text);
        return;
    }
    while (*p) {
        const size_t n = std::strcspn(p, "\n");
        out.Add(String(p, static_cast<uint32_t>(n)));
        p += n;
        if (*p)
            ++p;
    }
}

float FoldedWidth(const RectT<float>& r) { return r.x != 0.0f ? r.width + r.x : r.width; }

float WidthOf(LMeasurementRenderer& renderer, const RCPtr<LFont>& font, const String& piece)
{
    return FoldedWidth(renderer.MeasureText(piece, RCPtr<const LFont>(font.Get())));
}

String Prefix(const String& s, int count) { return String(s, 0, count); }

int LastIndexOf(const String& s, char c, int limit)
{
    const char* p = s.GetCStr();
    for (int i = limit - 1; i >= 0; --i)
        if (p[i] == c)
            return i;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

LFontText::LFontText(const String& initialText, const RCPtr<LFont>& initialFont) : text(initialText), font(initialFont) {}

void LFontText::Invalidate()
{
    mLines.RemoveAll();
    mLineRects.RemoveAll();
}

int LFontText::FindBreak(LMeasurementRenderer& renderer, const RCPtr<LFont>& font, int maxWidth, const String& original)
{
    const float m = static_cast<float>(maxWidth);
    String piece = original;
    if (WidthOf(renderer, font, piece) < m)
        return static_cast<int>(piece.GetLength());
    for (;;) {
        const int length = static_cast<int>(piece.GetLength());
        const int space = LastIndexOf(piece, ' ', length);
        if (space > 0) {
            const String prefix = Prefix(piece, space);
            if (WidthOf(renderer, font, prefix) > m) {
                piece = prefix;
                continue;
            }
            const int k = LastIndexOf(piece, '-', length) + 1;
            if (k > space && WidthOf(renderer, font, Prefix(piece, k)) <= m)
                return k;
            return space;
        }
        const int k = LastIndexOf(piece, '-', length - 1) + 1;
        if (k <= 0)
            return length;
        const String candidate = Prefix(piece, k);
        if (WidthOf(renderer, font, candidate) <= m)
            return k;
        piece = candidate;
    }
}

void LFontText::WrapText(LMeasurementRenderer& renderer, const RCPtr<LFont>& font, const String& text, int maxWidth,
                         StringArray& out)
{
    out.RemoveAll();
    StringArray paragraphs;
    SplitLines(text, paragraphs);
    for (uint32_t i = 0; i < paragraphs.GetCount(); ++i) {
        String paragraph = *paragraphs.GetAt(i);
        const int total = static_cast<int>(paragraph.GetLength());
        int b = FindBreak(renderer, font, maxWidth, paragraph);
        String line = b >= total ? paragraph : Prefix(paragraph, b);
        int done = b;
        while (done < total) {
            String rest = paragraph.Mid(b);
            const char* r = rest.GetCStr();
            int skip = 0;
            while (r[skip] && IsBlank(r[skip]))
                ++skip;
            if (r[skip]) // a rest of only white space stays as it is
                rest = rest.Mid(skip);
            paragraph = rest;
            const int consumed = total - static_cast<int>(paragraph.GetLength());
            if (!paragraph.IsEmpty()) {
                out.Add(line);
                b = FindBreak(renderer, font, maxWidth, paragraph);
                line = Prefix(paragraph, b);
            }
            // A break that consumes nothing would never end.
            done = std::max(consumed + b, done + 1);
        }
        out.Add(line);
    }
}

void LFontText::LayoutLines(LMeasurementRenderer& renderer)
{
    mLineRects.RemoveAll();
    if (mLines.GetCount() == 0) {
        NX_JASSERTFALSE;
        mLines.Add(String());
    }
    const uint32_t n = mLines.GetCount();
    const unsigned lineHeight = static_cast<unsigned>(font->GetHeight());
    const float top = (static_cast<float>(height) - static_cast<float>(n * lineHeight)) * verticalAlignment;
    for (uint32_t i = 0; i < n; ++i) {
        RectT<float> r = renderer.MeasureText(*mLines.GetAt(i), RCPtr<const LFont>(font.Get()));
        r.width = FoldedWidth(r);
        r.x = (static_cast<float>(width) - r.width) * horizontalAlignment;
        r.y = static_cast<float>(i * lineHeight) + top;
        mLineRects.Add(r);
    }
}

int LFontText::GetLineCount()
{
    if (mLines.GetCount() == 0) {
        if (wordWrap) {
            RCPtr<LMeasurementRenderer> renderer = GetMeasurementRenderer();
            if (renderer)
                WrapText(*renderer, font, text, width, mLines);
            else
                NX_JASSERTFALSE;
        } else {
            SplitLines(text, mLines);
        }
    }
    if (mLineRects.GetCount() == 0) {
        RCPtr<LMeasurementRenderer> renderer = GetMeasurementRenderer();
        if (!renderer) {
            NX_JASSERTFALSE;
            return 0;
        }
        LayoutLines(*renderer);
    }
    return static_cast<int>(mLineRects.GetCount());
}

LFontText::String LFontText::GetLine(int index)
{
    if (index < 0 || index >= GetLineCount() || index >= static_cast<int>(mLines.GetCount())) {
        NX_JASSERTFALSE;
        return String();
    }
    return *mLines.GetAt(static_cast<uint32_t>(index));
}

RectT<float> LFontText::GetLineRect(int index)
{
    if (index < 0 || index >= GetLineCount()) {
        NX_JASSERTFALSE;
        return RectT<float>();
    }
    return *mLineRects.GetAt(static_cast<uint32_t>(index));
}

SizeT<int> LFontText::GetTextSize()
{
    GetLineCount();
    float right = 0.0f, bottom = 0.0f, left = 0.0f, top = 0.0f;
    for (uint32_t i = 0; i < mLineRects.GetCount(); ++i) {
        const RectT<float>& r = *mLineRects.GetAt(i);
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.width);
        bottom = std::max(bottom, r.y + r.height);
    }
    return SizeT<int>(MathUtils::RoundToInt(MathUtils::LimitToFloatRange(double(right) - left)),
                      MathUtils::RoundToInt(MathUtils::LimitToFloatRange(double(bottom) - top)));
}

int LFontText::GetMaxLineWidth()
{
    RCPtr<LMeasurementRenderer> renderer = GetMeasurementRenderer();
    if (!renderer) {
        NX_JASSERTFALSE;
        return 0;
    }
    StringArray lines;
    SplitLines(text, lines);
    float widest = 0.0f;
    for (int i = static_cast<int>(lines.GetCount()) - 1; i >= 0; --i)
        widest = std::max(widest, WidthOf(*renderer, font, *lines.GetAt(static_cast<uint32_t>(i))));
    return static_cast<int>(widest + 0.99f);
}

int LFontText::GetWrappedHeight(int wrapWidth)
{
    StringArray lines;
    if (wordWrap) {
        RCPtr<LMeasurementRenderer> renderer = GetMeasurementRenderer();
        if (!renderer) {
            NX_JASSERTFALSE;
            return 0;
        }
        WrapText(*renderer, font, text, wrapWidth, lines);
    } else {
        SplitLines(text, lines);
    }
    return font->GetHeight() * static_cast<int>(lines.GetCount());
}

} // namespace NX
