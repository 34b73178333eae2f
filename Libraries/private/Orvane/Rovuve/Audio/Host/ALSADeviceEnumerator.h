// Finds the audio devices of the unit: every PCM device of every card, once
// for playback and once for capture, each opened by its own "hw:card,device"
// identifier. Marks the first device of each direction as default and tells
// its observers (the device manager) what changed.
//
// Threads: scans run on the calling thread (the host's initialisation on the
// main thread, or the hot-plug service's monitor thread). The device list has
// no lock of its own; it only grows.
#pragma once

#include "Rovuve/Audio/Host/ALSADevice.h"
#include "Rovuve/Audio/Host/kivDevice.h"

#include "Drives/kivDeviceHotPlugger.h"

#include <QObject>

#include <memory>
#include <vector>

class ALSADeviceEnumerator : public QObject, public kivDeviceEnumerator, public kivDeviceHotPluggerObserver
{
    Q_OBJECT

public:
    explicit ALSADeviceEnumerator(std::shared_ptr<kivAlsa::AlsaApi> api = kivAlsa::currentApi());
    ~ALSADeviceEnumerator() override;

    std::vector<kiv::refptr<kivDevice>> getDevices() const override;
    kivDevice* getDefaultDevice(int32_t type) const override;
    kivDevice* findDeviceByName(const std::string&) const override { return nullptr; }
    bool isMidiEnumerator() const override { return false; }
    void scanDevices() override;
    void setHotPlugIgnored(bool ignored) override { m_hotPlugIgnored = ignored; }

    void notifyDeviceChanged(NotificationType type, const QString& path) override;

    int lastError() const { return m_lastError; }

public slots:
    void quitAndLaunchUsbMutexSwitch();

private:
    std::shared_ptr<kivAlsa::AlsaApi> m_api;
    std::vector<kiv::refptr<kivDevice>> m_devices;
    int m_lastError = 0;
    std::atomic<bool> m_hotPlugIgnored{false};
};
