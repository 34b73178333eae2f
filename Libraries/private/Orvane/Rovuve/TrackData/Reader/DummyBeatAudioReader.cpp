#include "Rovuve/TrackData/Reader/DummyBeatAudioReader.h"

const std::shared_ptr<DummyBeatAudioReader>& DummyBeatAudioReader::instance()
{
    static const std::shared_ptr<DummyBeatAudioReader> shared = std::make_shared<DummyBeatAudioReader>();
    return shared;
}

namespace {
// Made during static initialisation, so that the first empty deck on the
// audio thread finds it built and allocates nothing.
[[maybe_unused]] const auto& gDummyBeatAudioReader = DummyBeatAudioReader::instance();
} // namespace
