// WaveFormItem's beat list (GUI thread) and beat pass (render thread, in the
// scene-graph update): markers for every beat in view, bar numbers beside
// every downbeat.
#include "Orvane/Waveforms/WaveFormItem.h"

#include <QThread>

#include <algorithm>
#include <cmath>

std::vector<BeatRecord> buildBeatList(const BeatGrid& grid, double tempo, double cuePosition)
{
    std::vector<BeatRecord> beats;
    const std::vector<BeatAnchor>& anchors = grid.collection.anchors;
    if (anchors.size() < 2)
        return beats;
    // An upper bound of the track's beats, and of the beats one anchor
    // segment may give.
    const double minutes = std::trunc(grid.lengthInSamples / (grid.sampleRate * 60.0));
    const double capValue = std::trunc(tempo * (std::max(minutes, 0.0) + 1.0) + 5.0);
    const uint64_t cap = capValue > 0.0 ? static_cast<uint64_t>(capValue) : 0;

    // The first beats before the grid's offset value (up to four) are left out.
    const BeatAnchor& a0 = anchors[0];
    const double firstBeatSamples = (anchors[1].samplePosition - a0.samplePosition) / double(a0.beatsToNextAnchor);
    const double offsetValue = grid.hasSampleOffset ? grid.sampleOffset : 0.0;
    const double skipBeats = std::ceil((offsetValue - a0.samplePosition) / firstBeatSamples);
    uint64_t skip = skipBeats > 0.0 ? static_cast<uint64_t>(skipBeats) : 0;
    if (skip >= 5)
        skip = 0;
    const int64_t lastBeat = anchors.back().beatNumber;
    const int64_t wanted = lastBeat + 3 - int64_t(skip);
    beats.reserve(std::size_t(std::clamp<int64_t>(wanted, 0, int64_t(std::min<uint64_t>(cap, 1u << 24)))));

    // The bar holding the cue position (rounded to the nearest bar) is bar 1.
    const double cueBeat = grid.sampleToBeat(cuePosition);
    const int64_t v = std::llround(cueBeat * 0.25);
    int64_t bar = v < 0 ? -v : -v - 1;

    bool anchorFlag = false;
    uint64_t start = skip;
    for (std::size_t i = 0; i + 1 < anchors.size(); ++i) {
        const BeatAnchor& p = anchors[i];
        const BeatAnchor& q = anchors[i + 1];
        const uint64_t m = std::min<uint64_t>(p.beatsToNextAnchor, cap);
        const int64_t first = p.beatNumber;
        const double samplesPerBeat = (q.samplePosition - p.samplePosition) / double(p.beatsToNextAnchor);
        if (start < m) {
            int64_t count = int64_t(start) + first;
            double position = p.samplePosition + double(start) * samplesPerBeat;
            do {
                if ((count & 3) == 0) {
                    bar += 1;
                    if (bar == 0)
                        bar = 1;
                }
                beats.push_back({position, int(beats.size()), int(count & 3), bar, anchorFlag});
                anchorFlag = false;
                ++count;
                position += samplesPerBeat;
            } while (uint64_t(count - first) != m);
        }
        // The first beat of every later segment is an anchor.
        anchorFlag = grid.isValid;
        start = 0;
    }
    return beats;
}

void WaveFormItem::onBeatDataUpdated()
{
    if (!m_trackData)
        return;
    const kiv::refptr<ITrackData> trackData = m_trackData;
    const kiv::refptr<BeatGrid> grid = trackData->beatGrid();
    if (!grid || !grid->isValid)
        return;
    const double bpm = grid->averageBpm();
    m_slicerWindowLength = float(double(m_slicerViewBeatsRendered) / bpm * 60.0 * trackData->sampleRate());
    // The library's tempo bounds the beats taken; where it is missing or below
    // the grid's own tempo, the grid's tempo does.
    const double tempo = std::max(trackData->metaDataBpm(), bpm);
    std::vector<BeatRecord> beats = buildBeatList(*grid, tempo, m_cuePosition);

    // The render thread reads only the buffer it selected; in Qt Quick's
    // threaded loop it reads while this thread is blocked, so the wait is a
    // safeguard for other loops.
    while (m_busy.load() != 0 && m_selected.load() != m_published.load())
        QThread::sleep(1);
    const uint8_t published = m_published.load();
    std::vector<BeatRecord>& target = m_beats[published ? 0 : 1];
    target.assign(beats.begin(), beats.end());
    m_published.store(published ? 0 : 1);

    m_beatsChanged = true;
    update();
}

void WaveFormItem::placeBeats(ITrackData& trackData)
{
    m_viewChanged = false;
    bool rebuild = false;
    BeatNodeCache& beatCache = m_renderData->beatCache;
    BeatMeasureNodeCache& labelCache = m_renderData->beatMeasureCache;
    if (m_beatsChanged) {
        m_beatsChanged = false;
        beatCache.clear();
        labelCache.clear();
        rebuild = true;
    }
    const kiv::refptr<BeatGrid> grid = trackData.beatGrid();
    if (!trackData.isAnalysed() || !grid)
        return;
    const double rate = trackData.sampleRate();
    const double span = double(m_zoom * m_amountOfSecondsVisible);
    const double visible = rate * span;
    const double margin = std::trunc(span / width() * rate * 50.0);
    // 50 pixels beyond the right edge: a bar number stands left of its marker.
    const double left = double(m_referencePosition) - std::trunc(visible * double(m_zeroPosition));
    const double right = std::trunc((1.0 - double(m_zeroPosition)) * visible) + double(m_referencePosition) + margin;
    beatCache.removeOutside(static_cast<int>(left / m_samplesPerEntry), static_cast<int>(right / m_samplesPerEntry));
    labelCache.removeOutside(static_cast<int>(left), static_cast<int>(right));

    m_busy.store(1);
    m_selected.store(m_published.load());
    const std::vector<BeatRecord>& beats = m_beats[m_selected.load() ? 1 : 0];
    // The records are in time order: the visible ones are found by position.
    const auto first = std::lower_bound(beats.begin(), beats.end(), left,
                                        [](const BeatRecord& b, double x) { return b.samplePosition < x; });
    const auto last = std::upper_bound(first, beats.end(), right,
                                       [](double x, const BeatRecord& b) { return x < b.samplePosition; });
    const float itemWidth = float(width());
    const float itemHeight = float(height());
    for (auto it = first; it != last; ++it) {
        const BeatRecord& beat = *it;
        const bool downBeat = beat.beatInBar == 0;
        const double key = beat.samplePosition / m_samplesPerEntry;
        BeatNodeCache::Entry* entry = beatCache.get(key);
        if (!entry)
            continue;
        QColor colour = m_beatColor;
        if (beat.isAnchor && m_anchorColor.alpha() > 0)
            colour = m_anchorColor;
        else if (downBeat)
            colour = m_downBeatColor;
        WaveFormBeatNode* node = entry->node;
        node->setMarker(downBeat, beat.isAnchor, m_beatGridOffset, m_beatGridMarkerWidth, m_beatGridMarkerLineWidth,
                        m_beatGridMarkerSmoothPower, colour);
        node->layOut(node->rect);
        if (!entry->transform->parent())
            entry->setParent(downBeat || beat.isAnchor ? m_downbeatContainer : m_beatContainer);
        if (!downBeat)
            continue;

        const double labelKey = beat.samplePosition;
        BeatMeasureNodeCache::Entry* label = nullptr;
        const auto found = labelCache.map().find(labelKey);
        const bool isNew = found == labelCache.map().end();
        if (isNew)
            label = labelCache.get(labelKey);
        else
            label = found->second;
        if (!label)
            continue;
        if (isNew || rebuild) {
            label->node->setLabel(QString::number(beat.bar, 10), m_beatLabelFont, float(m_verticalBeatOffset));
            label->setParent(m_root);
        }
        const BeatMeasureNode& text = *label->node;
        const float x = float((beat.samplePosition / m_samplesPerEntry - m_playPositionInEntries) *
                              double(m_pixelsPerEntry));
        const float textWidth = float(text.labelWidth);
        const float textHeight = float(text.labelHeight);
        const float y = itemHeight - textHeight - float(m_verticalBeatMeasureOffset);
        QMatrix4x4 matrix;
        matrix.translate(itemWidth * m_zeroPosition, 0.0f, 0.0f);
        if (!m_beatMeasureRotated) {
            matrix.translate(-(textWidth + 5.0f) + x, 0.0f, 0.0f);
            matrix.translate(0.0f, y, 0.0f);
        } else {
            matrix.translate(x - textHeight, 0.0f, 0.0f);
            matrix.translate(-6.0f, y, 0.0f);
            matrix.rotate(-90.0f, 0.0f, 0.0f, 1.0f);
        }
        label->transform->setMatrix(matrix);
    }
    m_busy.store(0);
}
