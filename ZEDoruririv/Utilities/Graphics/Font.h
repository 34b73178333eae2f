#pragma once
// The framework's font description: face name, size in points and JUCE style
// flags (1 bold, 2 italic, 4 underlined), with metrics in whole pixels that
// the measurement renderer fills on first use. Fonts are shared through one
// process-wide registry; UI thread only.

#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/StringT.h"

namespace NX {

class LFont : public virtual LRefCountedObject {
public:
    using String = StringT<char, unsigned short>;

    LFont(const String& name, int style, float size);
    ~LFont() override = default;

    // The registered font with these attributes (face name compared without
    // letter case), created and registered when there is none. Never empty.
    static RCPtr<LFont> Get(const String& name, int style, float size);
    // Index in the registry, or -1.
    static int Find(const String& name, int style, float size);
    static const RCPtr<LFont>& FindById(int id);

    int GetHeight() const;
    int GetAscent() const;
    int GetDescent() const;

    const String& GetName() const { return mName; }
    float GetSize() const { return mSize; }
    int GetStyle() const { return mStyle; }
    int GetId() const { return mId; }

    NXRESULT RemoveContainedReferences() override;

private:
    void Measure() const;

    String mName;
    float mSize;
    int mStyle;
    mutable int mHeight = -1;
    mutable int mAscent = 0;
    mutable int mDescent = 0;
    int mId;
};

} // namespace NX
