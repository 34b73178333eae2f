#include "Orvane/ClipRenderers.h"

#include "Rovuve/Loading/LibrarianTrackDataFactory.h"
#include "Rovuve/StateMap/StateMap.h"

ClipRendererBase::ClipRendererBase(const kiv::refptr<StateMap>& stateMap, QObject* parent)
    : QObject(parent)
    , m_stateMap(stateMap)
{
}

ClipRendererBase::~ClipRendererBase() = default;

kiv::refptr<StateMap> ClipRendererBase::stateMap() const
{
    return m_stateMap.lock<StateMap>();
}

TrackRenderer::TrackRenderer(const kiv::refptr<StateMap>& stateMap, kiv::refptr<LibrarianTrackDataFactory> factory)
    : ClipRendererBase(stateMap)
    , m_factory(std::move(factory))
{
}

TrackRenderer::~TrackRenderer() = default;

void TrackRenderer::render(const QString&, const QString&, double, double)
{
}

DrumPatternRenderer::DrumPatternRenderer(const kiv::refptr<StateMap>& stateMap)
    : ClipRendererBase(stateMap)
{
}

DrumPatternRenderer::~DrumPatternRenderer()
{
    for (kiv::refptr<Property>& property : m_bound)
        property.reset();
}

void DrumPatternRenderer::render(int, int, int, int)
{
}
