#include "Rovuve/Loading/PerformanceDataResampling.h"

#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/CueData.h"
#include "Rovuve/TrackData/LoopData.h"
#include "Rovuve/TrackData/TrackDataChunk.h"

#include "Librarian/src/Columns/PerformanceDataRow.h"

#include <cmath>

namespace
{
QByteArray bytesOf(const librarian::BlobData& blob)
{
    return QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<int>(blob.size()));
}

template <class Column>
bool hasBytes(const Column& column)
{
    return !column.isNull() && !column.value().empty();
}

template <class Column>
QByteArray readCompressed(const Column& column)
{
    return qUncompress(bytesOf(column.value()));
}

template <class Column>
void writeCompressed(Column& column, const QByteArray& bytes)
{
    const QByteArray packed = qCompress(bytes);
    column.set(librarian::BlobData(packed.begin(), packed.end()));
}

void readWaveChunkInto(OverviewWaveform& waveform, const QByteArray& bytes)
{
    readOverviewWaveChunk(waveform, bytes);
}

void readWaveChunkInto(HighResolutionWaveform& waveform, const QByteArray& bytes)
{
    readHighResolutionWaveChunk(waveform, bytes);
}

template <class Waveform>
void shiftWaveform(Waveform& waveform, double factor, double shift)
{
    waveform.samplesPerEntry *= factor;
    if (shift == 0.0 || waveform.samplesPerEntry <= 0.0)
        return;
    const auto n = static_cast<size_t>(std::llround(std::fabs(shift) / waveform.samplesPerEntry));
    if (shift > 0.0) {
        waveform.entries.insert(waveform.entries.begin(), n, typename Waveform::Entry{});
        waveform.totalEntryCount += static_cast<int32_t>(n);
    } else {
        // Never more than the entries there are, and the total never below
        // what is left.
        const size_t removed = std::min(n, waveform.entries.size());
        waveform.entries.erase(waveform.entries.begin(), waveform.entries.begin() + static_cast<long>(removed));
        waveform.totalEntryCount = std::max<int32_t>(waveform.totalEntryCount - static_cast<int32_t>(removed),
                                                     static_cast<int32_t>(waveform.entries.size()));
    }
}

template <class Waveform, class Column>
void convertWaveform(Column& column, double factor, double shift)
{
    if (!hasBytes(column))
        return;
    Waveform waveform;
    readWaveChunkInto(waveform, readCompressed(column));
    shiftWaveform(waveform, factor, shift);
    writeCompressed(column, writeWaveform(waveform));
}
} // namespace

void resamplePerformanceData(const std::shared_ptr<librarian::PerformanceDataRow>& data, double newSampleRate,
                             double shiftInSamples)
{
    if (!data)
        return;
    librarian::PerformanceDataRow& row = *data;
    double factor = 1.0;

    if (hasBytes(row.trackData)) {
        TrackDataChunk chunk(readCompressed(row.trackData));
        const double oldRate = chunk.sampleRate;
        chunk.sampleRate = newSampleRate;
        writeCompressed(row.trackData, chunk.toByteArray());
        factor = newSampleRate / oldRate;
    }

    if (hasBytes(row.beatData)) {
        const kiv::refptr<BeatGrid> old = BeatGrid::fromByteArray(readCompressed(row.beatData));
        if (old) {
            const double k = newSampleRate / old->sampleRate;
            const double s0 = old->beatToSample(0.0);
            const auto a = old->collection.getAnchorIteratorBeforeBeatPosition(0.0);
            const auto b = std::next(a);
            const double tempo =
                a->beatsToNextAnchor / (b->samplePosition - a->samplePosition) * old->sampleRate * 60.0;
            auto grid = kiv::makeRef<BeatGrid>();
            grid->sampleRate = newSampleRate;
            grid->lengthInSamples = old->lengthInSamples * k + shiftInSamples;
            grid->isValid = true;
            grid->source = 0;
            grid->sampleOffset = 0.0;
            grid->hasSampleOffset = true;
            grid->collection.setConstantTempo(tempo, grid->lengthInSamples, newSampleRate, 0.0);
            grid->collection.alignToDownbeat(s0 * k + shiftInSamples, grid->lengthInSamples, 0.0);
            grid->collection.originalAnchors = grid->collection.anchors;
            for (const BeatAnchor& anchor : old->collection.anchors) {
                const double t = old->beatToSample(static_cast<double>(anchor.beatNumber)) * k + shiftInSamples;
                const auto p = grid->collection.getAnchorIteratorBeforeSamplePosition(t);
                const auto q = std::next(p);
                double x = (t - p->samplePosition) / ((q->samplePosition - p->samplePosition) / p->beatsToNextAnchor) +
                    static_cast<double>(p->beatNumber);
                x = roundToInt64Checked(x, (std::fabs(x) + 1.0) * std::ldexp(1.0, -52));
                grid->collection.insertAnchorAtBeat(x, 0.0);
            }
            writeCompressed(row.beatData, BeatGrid::toByteArray(*grid));
        }
    }

    convertWaveform<OverviewWaveform>(row.overviewWaveFormData, factor, shiftInSamples);
    convertWaveform<HighResolutionWaveform>(row.highResolutionWaveFormData, factor, shiftInSamples);

    if (hasBytes(row.quickCues)) {
        CueData cues;
        CueData::fromByteArray(cues, readCompressed(row.quickCues));
        for (uint32_t i = 0; i < cues.quickCues.size(); ++i)
            if (cues.quickCues[i].position != -1.0)
                cues.setQuickCuePosition(i, cues.quickCues[i].position * factor + shiftInSamples);
        writeCompressed(row.quickCues, CueData::toByteArray(cues));
    }

    if (hasBytes(row.loops)) {
        LoopData loops;
        const auto& blob = row.loops.value();
        LoopData::fromBlob(loops, std::vector<char>(blob.begin(), blob.end()));
        loops.resampleShiftLoopInSamples(factor, shiftInSamples);
        const std::vector<char> out = LoopData::toBlob(loops);
        row.loops.set(librarian::BlobData(out.begin(), out.end()));
    }
}
