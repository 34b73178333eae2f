#pragma once

#include "Orvane/PowerStatusControlInterface.h"

#include <QObject>
#include <QString>

// Reads the Linux power-supply class: whether the smart battery is fitted and
// charging, its level, and whether the mains adapter supplies the unit. Each
// poll reads four small files (their first line, trimmed; a file that cannot
// be read counts as empty) and announces what changed.
//
// Main thread only (construction and the idle tick); the files live under the
// path helper's battery and mains folders, so tests point them at a tree of
// their own through the root prefix.
class PowerStatusMonitorPrivate : public QObject
{
    Q_OBJECT

public:
    PowerStatusMonitorPrivate();

    void poll();

    unsigned pollCounter = 0;

signals:
    void hasBatteryChanged(bool hasBattery);
    void isOnAcPowerSourceChanged(bool isOnAcPowerSource);
    void isChargingChanged(bool isCharging);
    void batteryPowerLevelChanged(float level);

private:
    const QString m_presentFile;
    const QString m_statusFile;
    const QString m_capacityFile;
    const QString m_onlineFile;
    bool m_hasBattery = false;
    bool m_isOnAcPowerSource = false;
    bool m_isCharging = false;
    float m_level = 0.0f; // the raw capacity / 100, not clamped
};

// Passes the private object's signals on; owns it.
class PowerStatusMonitor : public QObject
{
    Q_OBJECT

public:
    explicit PowerStatusMonitor(QObject* parent);
    ~PowerStatusMonitor() override;

    PowerStatusMonitorPrivate* d() const { return m_d; }

signals:
    void hasBatteryChanged(bool hasBattery);
    void isOnAcPowerSourceChanged(bool isOnAcPowerSource);
    void isChargingChanged(bool isCharging);
    void batteryPowerLevelChanged(float level);

private:
    PowerStatusMonitorPrivate* m_d;
};

// The power status the GUI hands to QML. Polls at construction and then on
// every 40th idle tick (about every 1.6 s at the 40 ms tick).
class PowerStatusControl : public PowerStatusControlInterface
{
    Q_OBJECT

public:
    static constexpr unsigned kPollEveryTicks = 40;

    PowerStatusControl(QObject* parent, bool hasSuperCap);

    virtual void idle();

    bool hasBattery() const override { return m_hasBattery; }
    bool hasSuperCap() const override { return m_hasSuperCap; }
    bool isOnAcPowerSource() const override { return m_isOnAcPowerSource; }
    bool isCharging() const override { return m_isCharging; }
    float batteryPower() const override { return m_batteryPower; }

private:
    void setHasBattery(bool value);
    void setIsOnAcPowerSource(bool value);
    void setIsCharging(bool value);
    // Clamped into [0, 1] before it is compared and stored.
    void setBatteryPower(float level);

    bool m_hasBattery = false;
    const bool m_hasSuperCap;
    bool m_isOnAcPowerSource = false;
    bool m_isCharging = false;
    float m_batteryPower = 0.0f;
    PowerStatusMonitor m_monitor;
};
