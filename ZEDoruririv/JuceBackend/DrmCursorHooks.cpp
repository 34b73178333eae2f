#include "JuceBackend/DrmCursorHooks.h"

#include "JuceBackend/LinuxFbComponentPeer.h"
#include "JuceBackend/LinuxFbDisplay.h"

#include <cstdlib>

namespace juce {

namespace {

// The last cursor made and the image it came from: windows set the same
// cursor object on every mouse move, so most requests hit this. The built-in
// images live here too, so closing the display frees every cursor image.
struct CursorCache {
    DrmCursor::Ptr cursor;
    Image image;
    Image none, copying, hand;
};

CursorCache& cache()
{
    static CursorCache instance;
    return instance;
}

Image drawnCursorImage(int size, const std::function<void(Graphics&)>& draw)
{
    Image image(Image::ARGB, size, size, true);
    Graphics g(image);
    draw(g);
    return image;
}

// The arrow with a small plus sign beside it.
Image copyingImage()
{
    return drawnCursorImage(21, [](Graphics& g) {
        drawOutlined(g, arrowCursorPath());
        Path plus;
        plus.addRectangle(15.0f, 12.0f, 2.0f, 8.0f);
        plus.addRectangle(12.0f, 15.0f, 8.0f, 2.0f);
        drawOutlined(g, plus);
    });
}

// A closed hand: a palm with four knuckles.
Image draggingHandImage()
{
    return drawnCursorImage(16, [](Graphics& g) {
        Path hand;
        hand.addRoundedRectangle(3.0f, 6.0f, 10.0f, 8.0f, 2.0f);
        for (int i = 0; i < 4; ++i)
            hand.addEllipse(3.0f + 2.5f * static_cast<float>(i), 4.0f, 2.5f, 3.0f);
        drawOutlined(g, hand);
    });
}

} // namespace

DrmCursor::Ptr createDrmCursor(const Image& image, Point<int> hotspot)
{
    CursorCache& cached = cache();
    if (cached.cursor && image.getPixelData() == cached.image.getPixelData())
        return cached.cursor;
    LinuxFbDisplay* display = LinuxFbDisplay::getInstanceWithoutCreating();
    if (!display || !display->getDrm())
        return nullptr;
    DrmCursor::Ptr cursor(new DrmCursor(*display->getDrm()));
    if (!cursor->createBuffer())
        return nullptr;
    Image mapped = cursor->mapImage();
    // A cursor buffer that was just created and cannot be mapped leaves the
    // DRM device in a state nothing here can recover from.
    if (!mapped.isValid())
        std::abort();
    {
        Graphics g(mapped);
        g.drawImageAt(image, 0, 0);
    }
    cursor->hotspotX = hotspot.x;
    cursor->hotspotY = hotspot.y;
    cached.cursor = cursor;
    cached.image = image;
    return cursor;
}

DrmCursor::Ptr createStandardDrmCursor(MouseCursor::StandardCursorType type)
{
    CursorCache& images = cache();
    switch (type) {
    case MouseCursor::NoCursor:
        if (!images.none.isValid())
            images.none = Image(Image::ARGB, 16, 16, true);
        return createDrmCursor(images.none, {0, 0});
    case MouseCursor::CopyingCursor:
        if (!images.copying.isValid())
            images.copying = copyingImage();
        return createDrmCursor(images.copying, {kArrowHotspotX, kArrowHotspotY});
    case MouseCursor::DraggingHandCursor:
        if (!images.hand.isValid())
            images.hand = draggingHandImage();
        return createDrmCursor(images.hand, {8, 7});
    default:
        break;
    }
    jassert(type < MouseCursor::NumStandardCursorTypes);
    return nullptr;
}

void showDrmCursorInPeer(DrmCursor* cursor, ComponentPeer* peer)
{
    if (auto* fbPeer = dynamic_cast<LinuxFbComponentPeer*>(peer))
        fbPeer->cursor = cursor;
    updateCursorUnderMouse();
}

void updateCursorUnderMouse()
{
    LinuxFbDisplay* display = LinuxFbDisplay::getInstanceWithoutCreating();
    if (!display)
        return;
    const int x = display->getMouseX();
    const int y = display->getMouseY();
    DrmScreen* screen = nullptr;
    for (const auto& s : display->getScreens()) {
        if (s->getBounds().getX() <= x && x < s->getBounds().getRight()) {
            screen = s.get();
            break;
        }
    }
    Component* component = Desktop::getInstance().findComponentAt({x, y});
    if (!screen || !component)
        return;
    auto* peer = dynamic_cast<LinuxFbComponentPeer*>(component->getPeer());
    if (peer && peer->cursor.get() != screen->getCurrentCursor())
        screen->setCursor(peer->cursor.get());
}

void clearDrmCursorCache()
{
    cache() = CursorCache();
}

} // namespace juce
