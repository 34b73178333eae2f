// The hot cues ("quick cues") and the main cue of one track, and their stored
// blob (library column "quickCues").
//
// Threads: main thread only; other threads get copies through events.
// Owner: the track data, which deletes it explicitly.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QObject>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct QuickCue {
    std::string name;
    double position = -1.0;
    std::array<uint8_t, 4> color{}; // alpha, red, green, blue
};

class CueData : public QObject
{
    Q_OBJECT

public:
    static constexpr std::size_t kCueCount = 8;
    static constexpr std::size_t kMaxNameBytes = 255;

    CueData();

    Q_INVOKABLE double quickCuePosition(uint32_t cueIndex) const { return quickCues.at(cueIndex).position; }
    Q_INVOKABLE QColor quickCueColor(uint32_t cueIndex) const;
    Q_INVOKABLE bool exists(uint32_t cueIndex) const { return quickCues.at(cueIndex).position != -1.0; }

    // Indexes of 8 or more throw std::out_of_range.
    void setQuickCuePosition(uint32_t index, double position);
    void setQuickCueName(uint32_t index, const std::string& name);
    void setQuickCueColor(uint32_t index, const QColor& color);

    static QByteArray toByteArray(const CueData& cues);
    // Throws std::length_error for a cue count other than 8 ("Wrong number of
    // quick cues in database") or a blob that ends inside a cue record; the
    // object then keeps its content.
    static void fromByteArray(CueData& cues, const QByteArray& blob);

    std::vector<QuickCue> quickCues;
    double mainCuePosition = -1.0;
    double autoMainCuePosition = -1.0;
    bool mainCueSetByUser = false;

signals:
    void changed();
    void changedRemotely();
    void nameChanged();
    void colorChanged();
    void mainCueChanged(int sourceIndex);
};
