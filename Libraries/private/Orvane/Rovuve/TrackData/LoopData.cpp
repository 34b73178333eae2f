#include "Rovuve/TrackData/LoopData.h"

#include <QLoggingCategory>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {
Q_LOGGING_CATEGORY(lcLoopData, "kiv.trackdata.loopdata")

constexpr std::size_t kRegionFixedBytes = 23;

std::array<uint8_t, 4> argbOf(const QColor& c)
{
    return {static_cast<uint8_t>(c.alpha()), static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
            static_cast<uint8_t>(c.blue())};
}
} // namespace

void LoopRegion::setName(std::string newName)
{
    m_name = std::move(newName);
    emit nameChanged();
}

void LoopRegion::setLoopIn(double loopInPosition)
{
    m_loopIn = loopInPosition;
    m_loopInSet = true;
    emit inPositionChanged();
}

void LoopRegion::setLoopOut(double loopOutPosition)
{
    m_loopOut = loopOutPosition;
    m_loopOutSet = true;
    emit outPositionChanged();
}

void LoopRegion::unsetLoopIn()
{
    m_loopIn = -1.0;
    m_loopInSet = false;
    emit isFilledChanged();
}

void LoopRegion::unsetLoopOut()
{
    m_loopOut = -1.0;
    m_loopOutSet = false;
    emit isFilledChanged();
}

void LoopRegion::setFilled(bool filled)
{
    m_loopInSet = filled;
    m_loopOutSet = filled;
    emit isFilledChanged();
}

void LoopRegion::setColor(QColor color)
{
    m_color = argbOf(color);
    emit colorChanged();
}

bool LoopRegion::lock()
{
    if (m_locked)
        return false;
    m_locked = true;
    emit isLockedChanged();
    return true;
}

void LoopRegion::unlock()
{
    if (!m_locked)
        return;
    m_locked = false;
    emit isLockedChanged();
}

LoopData::LoopData()
{
    for (std::size_t i = 0; i < kRegionCount; ++i)
        m_loopRegions.push_back(new LoopRegion);
}

LoopData::~LoopData()
{
    for (LoopRegion* r : m_loopRegions)
        delete r;
}

bool LoopData::boundsCheck(uint32_t loopRegionIndex, std::string where)
{
    if (loopRegionIndex < m_loopRegions.size())
        return false;
    qCWarning(lcLoopData) << "LoopData::" << QString::fromStdString(where) << ": loopRegionIndex exceeds _loopRegions size";
    return true;
}

std::string LoopData::name(uint32_t i)
{
    return boundsCheck(i, "name") ? std::string() : m_loopRegions[i]->m_name;
}

double LoopData::loopIn(uint32_t i)
{
    return boundsCheck(i, "loopIn") ? 0.0 : m_loopRegions[i]->m_loopIn;
}

double LoopData::loopOut(uint32_t i)
{
    return boundsCheck(i, "loopOut") ? 0.0 : m_loopRegions[i]->m_loopOut;
}

double LoopData::loopSize(uint32_t i)
{
    if (boundsCheck(i, "loopSize"))
        return 0.0;
    const LoopRegion* r = m_loopRegions[i];
    return r->isFilled() ? r->m_loopOut - r->m_loopIn : 0.0;
}

bool LoopData::isFilled(uint32_t i)
{
    return !boundsCheck(i, "isFilled") && m_loopRegions[i]->isFilled();
}

bool LoopData::loopInSet(uint32_t i)
{
    return !boundsCheck(i, "loopInSet") && m_loopRegions[i]->m_loopInSet;
}

bool LoopData::loopOutSet(uint32_t i)
{
    return !boundsCheck(i, "loopOutSet") && m_loopRegions[i]->m_loopOutSet;
}

bool LoopData::inAndOutSane(uint32_t i)
{
    return !boundsCheck(i, "inAndOutSane") && std::isfinite(m_loopRegions[i]->m_loopIn)
           && std::isfinite(m_loopRegions[i]->m_loopOut);
}

QColor LoopData::color(uint32_t i)
{
    return boundsCheck(i, "color") ? QColor() : m_loopRegions[i]->color();
}

LoopRegion* LoopData::loopRegion(uint i)
{
    return i < m_loopRegions.size() ? m_loopRegions[i] : nullptr;
}

void LoopData::setName(uint32_t i, std::string loopName)
{
    if (boundsCheck(i, "setName") || m_loopRegions[i]->m_name == loopName)
        return;
    m_loopRegions[i]->setName(std::move(loopName));
    emit nameChanged();
}

void LoopData::setLoopIn(uint32_t i, double position)
{
    if (boundsCheck(i, "setLoopIn") || m_loopRegions[i]->m_loopIn == position)
        return;
    m_loopRegions[i]->setLoopIn(position);
    emit changed();
}

void LoopData::setLoopOut(uint32_t i, double position)
{
    if (boundsCheck(i, "setLoopOut") || m_loopRegions[i]->m_loopOut == position)
        return;
    m_loopRegions[i]->setLoopOut(position);
    emit changed();
}

void LoopData::unsetLoopIn(uint32_t i)
{
    if (boundsCheck(i, "unsetLoopIn") || !m_loopRegions[i]->m_loopInSet)
        return;
    m_loopRegions[i]->unsetLoopIn();
    emit changed();
}

void LoopData::unsetLoopOut(uint32_t i)
{
    if (boundsCheck(i, "unsetLoopOut") || !m_loopRegions[i]->m_loopOutSet)
        return;
    m_loopRegions[i]->unsetLoopOut();
    emit changed();
}

void LoopData::setFilled(uint32_t i, bool filled)
{
    if (boundsCheck(i, "setFilled") || m_loopRegions[i]->isFilled() == filled)
        return;
    m_loopRegions[i]->setFilled(filled);
    emit changed();
}

void LoopData::setColor(uint32_t i, QColor color)
{
    if (boundsCheck(i, "setColor") || m_loopRegions[i]->color() == color)
        return;
    m_loopRegions[i]->setColor(color);
    emit colorChanged();
}

void LoopData::setLoopRegion(uint32_t i, double in, double out, bool filled)
{
    if (boundsCheck(i, "setLoopRegion"))
        return;
    LoopRegion* r = m_loopRegions[i];
    if (r->m_loopIn == in && r->m_loopOut == out && r->isFilled() == filled)
        return;
    r->setLoopIn(in);
    r->setLoopOut(out);
    r->setFilled(filled);
    emit changed();
}

void LoopData::removeLoopRegion(uint32_t i)
{
    if (boundsCheck(i, "removeLoopRegion"))
        return;
    LoopRegion* r = m_loopRegions[i];
    if (!r->isFilled())
        return;
    r->unlock();
    r->setName(std::string());
    emit nameChanged();
    r->unsetLoopIn();
    r->unsetLoopOut();
    emit changed();
}

void LoopData::clearLoops()
{
    for (uint32_t i = 0; i < m_loopRegions.size(); ++i)
        removeLoopRegion(i);
}

bool LoopData::isValidLoopRegion(uint32_t i)
{
    if (i >= m_loopRegions.size())
        return false;
    const LoopRegion* r = m_loopRegions[i];
    return r->m_loopInSet && r->m_loopOutSet && r->isFilled() && std::isfinite(r->m_loopIn)
           && std::isfinite(r->m_loopOut);
}

bool LoopData::lockLoop(uint32_t i)
{
    if (boundsCheck(i, "lockLoop") || !m_loopRegions[i]->lock())
        return false;
    emit changed();
    return true;
}

void LoopData::unlockLoop(uint32_t i)
{
    if (boundsCheck(i, "unlockLoop") || !m_loopRegions[i]->isLocked())
        return;
    m_loopRegions[i]->unlock();
    emit changed();
}

bool LoopData::isLoopLocked(uint32_t i)
{
    return !boundsCheck(i, "isLoopLocked") && m_loopRegions[i]->isLocked();
}

void LoopData::resampleShiftLoopInSamples(double factor, double shift)
{
    for (uint32_t i = 0; i < m_loopRegions.size(); ++i) {
        const LoopRegion* r = m_loopRegions[i];
        if (!r->isFilled())
            continue;
        setLoopIn(i, r->m_loopIn * factor + shift);
        setLoopOut(i, factor * r->m_loopOut + shift);
    }
}

std::vector<char> LoopData::toBlob(const LoopData& loops)
{
    std::vector<char> out(8);
    qToLittleEndian<qint64>(static_cast<qint64>(loops.m_loopRegions.size()), out.data());
    for (const LoopRegion* r : loops.m_loopRegions) {
        const std::size_t length = std::min<std::size_t>(r->m_name.size(), 255);
        char fixed[kRegionFixedBytes - 1];
        qToLittleEndian<double>(r->m_loopIn, fixed);
        qToLittleEndian<double>(r->m_loopOut, fixed + 8);
        fixed[16] = r->m_loopInSet ? 1 : 0;
        fixed[17] = r->m_loopOutSet ? 1 : 0;
        std::memcpy(fixed + 18, r->m_color.data(), 4);
        out.push_back(static_cast<char>(length));
        out.insert(out.end(), r->m_name.data(), r->m_name.data() + length);
        out.insert(out.end(), fixed, fixed + sizeof fixed);
    }
    return out;
}

void LoopData::fromBlob(LoopData& loops, const std::vector<char>& blob)
{
    if (blob.empty())
        return;
    if (blob.size() < 8 || qFromLittleEndian<qint64>(blob.data()) != static_cast<qint64>(kRegionCount))
        throw std::length_error("Wrong number of loop regions in database");
    std::vector<std::unique_ptr<LoopRegion>> read;
    std::size_t pos = 8;
    for (std::size_t i = 0; i < kRegionCount; ++i) {
        if (pos + 1 > blob.size())
            throw std::length_error("Loop regions in database end early");
        const std::size_t length = static_cast<uint8_t>(blob[pos++]);
        if (blob.size() - pos < length + kRegionFixedBytes - 1)
            throw std::length_error("Loop regions in database end early");
        auto r = std::make_unique<LoopRegion>();
        r->m_name.assign(blob.data() + pos, length);
        pos += length;
        r->m_loopIn = qFromLittleEndian<double>(blob.data() + pos);
        r->m_loopOut = qFromLittleEndian<double>(blob.data() + pos + 8);
        r->m_loopInSet = blob[pos + 16] != 0;
        r->m_loopOutSet = blob[pos + 17] != 0;
        std::memcpy(r->m_color.data(), blob.data() + pos + 18, 4);
        pos += kRegionFixedBytes - 1;
        read.push_back(std::move(r));
    }
    for (std::size_t i = 0; i < kRegionCount; ++i) {
        LoopRegion* r = read[i].release();
        emit r->nameChanged();
        emit r->inPositionChanged();
        emit r->outPositionChanged();
        emit r->isFilledChanged();
        delete loops.m_loopRegions[i];
        loops.m_loopRegions[i] = r;
    }
    emit loops.changed();
}
