#include "Orvane/PowerStatusControl.h"

#include "Orvane/OrvanePaths.h"

#include <QFile>

namespace
{
QString firstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readLine()).trimmed();
}
} // namespace

PowerStatusMonitorPrivate::PowerStatusMonitorPrivate()
    : m_presentFile(OrvanePaths::batteryFolder() + QStringLiteral("present"))
    , m_statusFile(OrvanePaths::batteryFolder() + QStringLiteral("status"))
    , m_capacityFile(OrvanePaths::batteryFolder() + QStringLiteral("capacity"))
    , m_onlineFile(OrvanePaths::acPowerFolder() + QStringLiteral("online"))
{
}

void PowerStatusMonitorPrivate::poll()
{
    const bool hasBattery = firstLine(m_presentFile) == QLatin1String("1");
    if (hasBattery != m_hasBattery) {
        m_hasBattery = hasBattery;
        emit hasBatteryChanged(hasBattery);
    }
    const bool charging = firstLine(m_statusFile) == QLatin1String("Charging");
    if (charging != m_isCharging) {
        m_isCharging = charging;
        emit isChargingChanged(charging);
    }
    const bool onAc = firstLine(m_onlineFile) == QLatin1String("1");
    if (onAc != m_isOnAcPowerSource) {
        m_isOnAcPowerSource = onAc;
        emit isOnAcPowerSourceChanged(onAc);
    }
    bool ok = false;
    const int capacity = firstLine(m_capacityFile).toInt(&ok);
    if (ok) {
        const float level = float(capacity) / 100.0f;
        if (level != m_level) {
            m_level = level;
            emit batteryPowerLevelChanged(level);
        }
    }
}

PowerStatusMonitor::PowerStatusMonitor(QObject* parent)
    : QObject(parent)
    , m_d(new PowerStatusMonitorPrivate)
{
    connect(m_d, &PowerStatusMonitorPrivate::hasBatteryChanged, this, &PowerStatusMonitor::hasBatteryChanged);
    connect(m_d, &PowerStatusMonitorPrivate::isOnAcPowerSourceChanged, this,
            &PowerStatusMonitor::isOnAcPowerSourceChanged);
    connect(m_d, &PowerStatusMonitorPrivate::isChargingChanged, this, &PowerStatusMonitor::isChargingChanged);
    connect(m_d, &PowerStatusMonitorPrivate::batteryPowerLevelChanged, this,
            &PowerStatusMonitor::batteryPowerLevelChanged);
}

PowerStatusMonitor::~PowerStatusMonitor()
{
    delete m_d;
}

PowerStatusControl::PowerStatusControl(QObject* parent, bool hasSuperCap)
    : PowerStatusControlInterface(parent)
    , m_hasSuperCap(hasSuperCap)
    , m_monitor(this)
{
    connect(&m_monitor, &PowerStatusMonitor::hasBatteryChanged, this, &PowerStatusControl::setHasBattery);
    connect(&m_monitor, &PowerStatusMonitor::isOnAcPowerSourceChanged, this,
            &PowerStatusControl::setIsOnAcPowerSource);
    connect(&m_monitor, &PowerStatusMonitor::isChargingChanged, this, &PowerStatusControl::setIsCharging);
    connect(&m_monitor, &PowerStatusMonitor::batteryPowerLevelChanged, this, &PowerStatusControl::setBatteryPower);
    m_monitor.d()->poll();
}

void PowerStatusControl::idle()
{
    PowerStatusMonitorPrivate* d = m_monitor.d();
    if (d->pollCounter++ % kPollEveryTicks == 0)
        d->poll();
}

void PowerStatusControl::setHasBattery(bool value)
{
    if (value == m_hasBattery)
        return;
    m_hasBattery = value;
    emit hasBatteryChanged(value);
}

void PowerStatusControl::setIsOnAcPowerSource(bool value)
{
    if (value == m_isOnAcPowerSource)
        return;
    m_isOnAcPowerSource = value;
    emit isOnAcPowerSourceChanged(value);
}

void PowerStatusControl::setIsCharging(bool value)
{
    if (value == m_isCharging)
        return;
    m_isCharging = value;
    emit isChargingChanged(value);
}

void PowerStatusControl::setBatteryPower(float level)
{
    const float clamped = level > 1.0f ? 1.0f : level <= 0.0f ? 0.0f : level;
    if (clamped == m_batteryPower)
        return;
    m_batteryPower = clamped;
    emit batteryPowerChanged(clamped);
}
