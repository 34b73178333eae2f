#pragma once

#include <QObject>

// Battery and power state as QML sees it (the script root's
// "powerStatusControl"). Main thread; the GUI owns the object behind it.
class PowerStatusControlInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasBattery READ hasBattery NOTIFY hasBatteryChanged)
    Q_PROPERTY(bool hasSuperCap READ hasSuperCap NOTIFY hasSuperCapChanged)
    Q_PROPERTY(bool isOnAcPowerSource READ isOnAcPowerSource NOTIFY isOnAcPowerSourceChanged)
    Q_PROPERTY(bool isCharging READ isCharging NOTIFY isChargingChanged)
    Q_PROPERTY(float batteryPower READ batteryPower NOTIFY batteryPowerChanged)

public:
    explicit PowerStatusControlInterface(QObject* parent = nullptr) : QObject(parent) {}

    virtual bool hasBattery() const { return false; }
    virtual bool hasSuperCap() const { return false; }
    virtual bool isOnAcPowerSource() const { return false; }
    virtual bool isCharging() const { return false; }
    // 0 to 1.
    virtual float batteryPower() const { return 0.0f; }

signals:
    void hasBatteryChanged(bool hasBattery);
    // Never emitted: the value is fixed when the object is made.
    void hasSuperCapChanged(bool hasSuperCap);
    void isOnAcPowerSourceChanged(bool isOnAcPowerSource);
    void isChargingChanged(bool isCharging);
    void batteryPowerChanged(float batteryPower);
};
