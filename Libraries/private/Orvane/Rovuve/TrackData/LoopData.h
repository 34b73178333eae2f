// The saved loops of one track (eight slots of sample positions with names
// and colours) and their stored blob (library column "loops").
//
// Threads: main thread only. Owner: the track data, which deletes it
// explicitly. A blob read replaces the region objects: users keep the
// LoopData and fetch regions through loopRegion() again after changed().
#pragma once

#include <QColor>
#include <QObject>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class LoopRegion : public QObject
{
    Q_OBJECT

public:
    LoopRegion() = default;
    ~LoopRegion() override = default;

    std::string m_name;
    double m_loopIn = -1.0;
    double m_loopOut = -1.0;
    bool m_loopInSet = false;
    bool m_loopOutSet = false;
    bool m_locked = false;
    std::array<uint8_t, 4> m_color{}; // alpha, red, green, blue

signals:
    void nameChanged();
    void inPositionChanged();
    void outPositionChanged();
    void isFilledChanged();
    void colorChanged();
    void isLockedChanged();

public slots:
    bool isFilled() const { return m_loopInSet && m_loopOutSet; }
    bool loopInSet() const { return m_loopInSet; }
    bool loopOutSet() const { return m_loopOutSet; }
    QColor color() const { return QColor(m_color[1], m_color[2], m_color[3], m_color[0]); }
    std::string name() const { return m_name; }
    double loopIn() const { return m_loopIn; }
    double loopOut() const { return m_loopOut; }
    void setName(std::string newName);
    void setLoopIn(double loopInPosition);
    void setLoopOut(double loopOutPosition);
    void unsetLoopIn();
    void unsetLoopOut();
    void setFilled(bool filled);
    void setColor(QColor color);
    bool lock();
    void unlock();
    bool isLocked() const { return m_locked; }
};

class LoopData : public QObject
{
    Q_OBJECT

public:
    static constexpr std::size_t kRegionCount = 8;

    LoopData();
    ~LoopData() override;

    static std::vector<char> toBlob(const LoopData& loops);
    // An empty blob changes nothing. Throws std::length_error for a count
    // other than 8 ("Wrong number of loop regions in database") or a blob that
    // ends inside a region; the object is then unchanged.
    static void fromBlob(LoopData& loops, const std::vector<char>& blob);

signals:
    void changed();
    void changedRemotely();
    void nameChanged();
    void colorChanged();

public slots:
    std::string name(uint32_t loopRegionIndex);
    double loopIn(uint32_t loopRegionIndex);
    double loopOut(uint32_t loopRegionIndex);
    double loopSize(uint32_t loopRegionIndex);
    bool isFilled(uint32_t loopRegionIndex);
    bool loopInSet(uint32_t loopRegionIndex);
    bool loopOutSet(uint32_t loopRegionIndex);
    bool inAndOutSane(uint32_t loopRegionIndex);
    QColor color(uint32_t loopRegionIndex);
    LoopRegion* loopRegion(uint loopRegionIndex);
    void setName(uint32_t loopRegionIndex, std::string loopName);
    void setLoopIn(uint32_t loopRegionIndex, double positionInSamples);
    void setLoopOut(uint32_t loopRegionIndex, double positionInSamples);
    void unsetLoopIn(uint32_t loopRegionIndex);
    void unsetLoopOut(uint32_t loopRegionIndex);
    void setFilled(uint32_t loopRegionIndex, bool filled);
    void setColor(uint32_t loopRegionIndex, QColor color);
    void setLoopRegion(uint32_t loopRegionIndex, double inSamplePos, double outSamplePos, bool filled);
    void removeLoopRegion(uint32_t loopRegionIndex);
    void clearLoops();
    bool isValidLoopRegion(uint32_t loopRegionIndex);
    size_t count() const { return m_loopRegions.size(); }
    bool lockLoop(uint32_t loopRegionIndex);
    void unlockLoop(uint32_t loopRegionIndex);
    bool isLoopLocked(uint32_t loopRegionIndex);
    void resampleShiftLoopInSamples(double sampleRateFactor, double shiftInSamples);
    bool boundsCheck(uint32_t loopRegionIndex, std::string where);

private:
    std::vector<LoopRegion*> m_loopRegions;
};
