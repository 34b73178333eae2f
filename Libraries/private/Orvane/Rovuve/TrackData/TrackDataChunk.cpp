#include "Rovuve/TrackData/TrackDataChunk.h"

#include <QDataStream>

#include <algorithm>
#include <cmath>

TrackDataChunk::TrackDataChunk(const QByteArray& blob)
{
    QDataStream in(blob);
    double level8 = 0.0;
    qint64 count = 0;
    qint32 k = -1;
    // Past the end QDataStream yields zeros for what is missing.
    in >> sampleRate >> count >> level8 >> k;
    sampleCount = count;
    level = static_cast<float>(level8);
    key = k;
}

QByteArray TrackDataChunk::toByteArray() const
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << sampleRate << static_cast<qint64>(sampleCount) << static_cast<double>(level) << static_cast<qint32>(key);
    return out;
}

namespace {
template <std::size_t E>
bool readWaveChunk(WaveformData<E>& w, const QByteArray& chunk)
{
    QDataStream in(chunk);
    qint64 n = 0;
    in >> n;
    if (in.status() != QDataStream::Ok)
        return false;
    if (n == 0)
        return true;
    qint64 m = 0;
    double samplesPerEntry = 0.0;
    in >> m >> samplesPerEntry;
    if (in.status() != QDataStream::Ok || n < 0 || m < 0 || m > INT32_MAX)
        return false;
    const qint64 entryBytesLeft = chunk.size() - in.device()->pos();
    if (n > entryBytesLeft / static_cast<qint64>(E))
        return false;
    const auto h = static_cast<qint64>(w.entries.size());
    qint64 take = n;
    qint64 skip = 0;
    if (h + n > m) {
        take = m > h ? m - h : 0;
        skip = n - take;
    }
    if (take > 0 && entryBytesLeft < (n + 1) * static_cast<qint64>(E))
        return false;
    // A total below what is held would cut the stored waveform short when it
    // is read back (the reader never takes more than the total): the entries
    // held stay counted.
    w.totalEntryCount = static_cast<int32_t>(std::max(m, h));
    w.samplesPerEntry = samplesPerEntry;
    if (take == 0)
        return true;
    const std::size_t first = w.entries.size();
    w.entries.resize(first + static_cast<std::size_t>(take));
    in.readRawData(reinterpret_cast<char*>(w.entries[first].data()), static_cast<int>(take * E));
    in.skipRawData(static_cast<int>(skip * E));
    in.readRawData(reinterpret_cast<char*>(w.referenceEntry.data()), static_cast<int>(E));
    return true;
}

template <std::size_t E>
QByteArray writeWave(const WaveformData<E>& w)
{
    QByteArray out;
    if (w.entries.empty())
        return out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << static_cast<qint64>(w.entries.size()) << static_cast<qint64>(w.totalEntryCount) << w.samplesPerEntry;
    s.writeRawData(reinterpret_cast<const char*>(w.entries.front().data()), static_cast<int>(w.entries.size() * E));
    s.writeRawData(reinterpret_cast<const char*>(w.referenceEntry.data()), static_cast<int>(E));
    return out;
}
} // namespace

bool readOverviewWaveChunk(OverviewWaveform& waveform, const QByteArray& chunk)
{
    return readWaveChunk(waveform, chunk);
}

bool readHighResolutionWaveChunk(HighResolutionWaveform& waveform, const QByteArray& chunk)
{
    return readWaveChunk(waveform, chunk);
}

QByteArray writeWaveform(const OverviewWaveform& waveform)
{
    return writeWave(waveform);
}

QByteArray writeWaveform(const HighResolutionWaveform& waveform)
{
    return writeWave(waveform);
}
