#include "Rovuve/TrackData/CueData.h"

#include <QDataStream>

#include <cmath>
#include <stdexcept>

namespace {
QColor colorOf(const std::array<uint8_t, 4>& c)
{
    return QColor(c[1], c[2], c[3], c[0]);
}
} // namespace

CueData::CueData() : quickCues(kCueCount) {}

QColor CueData::quickCueColor(uint32_t cueIndex) const
{
    return colorOf(quickCues.at(cueIndex).color);
}

void CueData::setQuickCuePosition(uint32_t index, double position)
{
    QuickCue& cue = quickCues.at(index);
    if (std::fabs(position - cue.position) * 1e12 <= std::min(std::fabs(position), std::fabs(cue.position)))
        return;
    cue.position = position;
    emit changed();
}

void CueData::setQuickCueName(uint32_t index, const std::string& name)
{
    QuickCue& cue = quickCues.at(index);
    if (cue.name == name)
        return;
    cue.name = name;
    emit nameChanged();
}

void CueData::setQuickCueColor(uint32_t index, const QColor& color)
{
    QuickCue& cue = quickCues.at(index);
    if (colorOf(cue.color) == color)
        return;
    cue.color = {static_cast<uint8_t>(color.alpha()), static_cast<uint8_t>(color.red()),
                 static_cast<uint8_t>(color.green()), static_cast<uint8_t>(color.blue())};
    emit colorChanged();
}

QByteArray CueData::toByteArray(const CueData& cues)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << static_cast<qint64>(cues.quickCues.size());
    for (const QuickCue& cue : cues.quickCues) {
        const auto length = static_cast<uint8_t>(std::min(cue.name.size(), kMaxNameBytes));
        s << static_cast<quint8>(length);
        s.writeRawData(cue.name.data(), length);
        s << cue.position;
        s.writeRawData(reinterpret_cast<const char*>(cue.color.data()), 4);
    }
    s << cues.mainCuePosition << cues.mainCueSetByUser << cues.autoMainCuePosition;
    return out;
}

void CueData::fromByteArray(CueData& cues, const QByteArray& blob)
{
    QDataStream in(blob);
    qint64 count = 0;
    in >> count;
    if (count != static_cast<qint64>(kCueCount))
        throw std::length_error("Wrong number of quick cues in database");
    std::vector<QuickCue> read;
    read.reserve(kCueCount);
    for (std::size_t i = 0; i < kCueCount; ++i) {
        QuickCue cue;
        quint8 length = 0;
        in >> length;
        if (length != 0) {
            cue.name.resize(length);
            if (in.readRawData(cue.name.data(), length) != length)
                throw std::length_error("Quick cues in database end early");
        }
        in >> cue.position;
        if (in.readRawData(reinterpret_cast<char*>(cue.color.data()), 4) != 4 || in.status() != QDataStream::Ok)
            throw std::length_error("Quick cues in database end early");
        read.push_back(std::move(cue));
    }
    // Older blobs may stop before the main-cue fields: those read as zeros.
    double mainCue = 0.0;
    bool setByUser = false;
    double autoMainCue = 0.0;
    in >> mainCue >> setByUser >> autoMainCue;
    cues.quickCues = std::move(read);
    cues.mainCuePosition = mainCue;
    cues.mainCueSetByUser = setByUser;
    cues.autoMainCuePosition = autoMainCue;
}
