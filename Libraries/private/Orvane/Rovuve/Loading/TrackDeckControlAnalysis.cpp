// The deck's side of a track's analysis: the request made when a track is
// installed, and the reactions to the analysis's end.
#include "Rovuve/Loading/TrackDeckControl.h"
#include "Rovuve/Loading/TrackDeckControlValues.h"

#include "Rovuve/Loading/Analysis/kivOfflineAnalysisProtocol.h"
#include "Rovuve/Translators/StringListTranslator.h"

#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcDeckAnalysis, "kiv.orvane.engine.trackdeck")

namespace {

const std::string kAnalyzerNode = "/Client/Librarian/Analyzer/";

} // namespace

bool TrackDeckControl::requestAnalysis(const kiv::refptr<ITrackData>& trackData)
{
    if (!trackData)
        return false;
    StateMap* map = stateMap().get();
    // The library's analyzer settings when the client has them, the
    // analysis queue's defaults otherwise.
    auto number = [&](const char* name, double fallback) {
        const std::string path = kAnalyzerNode + name;
        if (!map || !map->hasProperty(path))
            return fallback;
        const kiv::refptr<Property> property = map->getProperty(path);
        const kiv::refptr<Translator> translator = property ? property->getTranslator() : nullptr;
        bool ok = false;
        const double value = translator ? translator->string().toDouble(&ok) : 0.0;
        return ok && std::isfinite(value) ? value : fallback;
    };
    auto selected = [&](const char* name, bool fallback) {
        const std::string path = kAnalyzerNode + name;
        if (!map || !map->hasProperty(path))
            return fallback;
        const auto list = map->getProperty(path)->getTranslator<StringListTranslator>();
        return list ? list->index() != 0 : fallback;
    };
    kivOfflineAnalysis::Settings settings;
    settings.minTempo = int32_t(number("AnalysisRangeMinTempo", settings.minTempo));
    settings.maxTempo = int32_t(number("AnalysisRangeMaxTempo", settings.maxTempo));
    settings.importKeys = selected("ImportKeys", true);
    settings.detectKey = settings.importKeys && trackData->key() != -1 && trackData->detectedKey() != -1
                             ? false
                             : selected("AnalysisKeyDetection", true);
    settings.force = true;
    return trackData->startAnalysis(AnalysisSettings{settings.toBytes()});
}

void TrackDeckControl::onTrackDataDetectionFinished(double)
{
    int companion = 0;
    if (const kiv::refptr<ITrackData> data = trackData()) {
        // The analyzer's grid replaces the one the deck plays by.
        BeatGridEvents::BeatGridUpdated update;
        update.newGrid = data->beatGrid();
        update.trackData = data;
        update.deckIndex = m_deckIndex;
        if (update.newGrid)
            m_trackDeck->events().push(update);
        int mode = 0;
        companion = data->analysedKeyCode(mode);
        // The analysis may have given the track its key.
        writeOriginalKey(data->keyText());
        writeSetOriginalKey(data->keyText());
        m_keyRefreshPending = true;
    }
    setSongAnalyzed(true);
    TimeStretchingEvents::KeyInfoChanged keyInfo;
    keyInfo.keyIndex = -1;
    keyInfo.keyOption = companion;
    m_trackDeck->events().push(keyInfo);
}

void TrackDeckControl::onTrackDataDetectionError()
{
    qCWarning(lcDeckAnalysis) << "Analysis failed!";
}

void TrackDeckControl::onTrackDataDetectionStopped()
{
    qCDebug(lcDeckAnalysis) << "[TrackDeckControl]: detection stopped";
}
