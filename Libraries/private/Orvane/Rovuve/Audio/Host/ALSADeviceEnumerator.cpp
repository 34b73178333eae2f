#include "Rovuve/Audio/Host/ALSADeviceEnumerator.h"

#include "Rovuve/Audio/Host/AudioHostLogging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

namespace {

constexpr int kUsbSwitchExitCode = 7;
constexpr int kUsbSwitchRetryMs = 100;

std::string cardControlName(int card)
{
    return "hw:" + std::to_string(card);
}

std::string pcmDeviceId(int card, int device)
{
    return "hw:" + std::to_string(card) + "," + std::to_string(device);
}

} // namespace

ALSADeviceEnumerator::ALSADeviceEnumerator(std::shared_ptr<kivAlsa::AlsaApi> api) : m_api(std::move(api)) {}

ALSADeviceEnumerator::~ALSADeviceEnumerator()
{
    m_devices.clear();
}

std::vector<kiv::refptr<kivDevice>> ALSADeviceEnumerator::getDevices() const
{
    return m_devices;
}

kivDevice* ALSADeviceEnumerator::getDefaultDevice(int32_t type) const
{
    for (const auto& d : m_devices) {
        auto* alsa = dynamic_cast<ALSADevice*>(d.get());
        if (alsa && alsa->isDefaultDevice() && alsa->getType() == type)
            return alsa;
    }
    return nullptr;
}

void ALSADeviceEnumerator::scanDevices()
{
    kivAlsa::AlsaApi& a = *m_api;
    int card = -1;
    if (a.cardNext(card) < 0 || card < 0)
        return;

    bool defaultChosen[2] = {false, false};
    bool outputDefaultEvent = false, inputDefaultEvent = false, addedEvent = false;
    qCInfo(lcAlsa) << Q_FUNC_INFO << "Query devices...";
    m_lastError = 0;

    for (int stream : {kivAlsa::kStreamPlayback, kivAlsa::kStreamCapture}) {
        qCInfo(lcAlsa) << Q_FUNC_INFO << "  === Stream type: " << (stream == kivAlsa::kStreamPlayback ? "PLAYBACK" : "CAPTURE")
                       << " === ";
        while (card >= 0 && m_lastError == 0) {
            const std::string ctlName = cardControlName(card);
            qCInfo(lcAlsa) << Q_FUNC_INFO << "  Query card " << ctlName.c_str() << "...";
            bool known = false;
            for (const auto& d : m_devices) {
                auto* alsa = dynamic_cast<ALSADevice*>(d.get());
                // Devices are named per PCM device now; a card counts as
                // queried when any of its devices is known in this direction.
                const std::string id = d->getDeviceId();
                if (alsa && alsa->stream() == stream && (id == ctlName || id.rfind(ctlName + ",", 0) == 0))
                    known = true;
            }
            if (known) {
                qCInfo(lcAlsa) << Q_FUNC_INFO << "Already queried device";
                break;
            }
            kivAlsa::Ctl* ctl = nullptr;
            m_lastError = a.ctlOpen(ctl, ctlName);
            if (m_lastError < 0) {
                qCWarning(lcAlsa) << Q_FUNC_INFO << "Failed to snd_ctl_open:" << card << a.strerror(m_lastError);
                break;
            }
            qCInfo(lcAlsa) << Q_FUNC_INFO << "  Get card info for " << ctlName.c_str() << "...";
            m_lastError = a.ctlCardInfo(ctl);
            if (m_lastError < 0) {
                qCWarning(lcAlsa) << Q_FUNC_INFO << "Failed to snd_ctl_card_info:" << card << a.strerror(m_lastError);
                a.ctlClose(ctl);
                break;
            }
            int device = -1;
            for (;;) {
                m_lastError = a.ctlPcmNextDevice(ctl, device);
                if (m_lastError < 0 || device < 0)
                    break;
                qCInfo(lcAlsa) << Q_FUNC_INFO << "    Query device " << device << "...";
                std::string pcmName;
                if (a.ctlPcmInfo(ctl, device, 0, stream, pcmName) < 0)
                    continue;
                const std::string id = pcmDeviceId(card, device);
                qCInfo(lcAlsa) << Q_FUNC_INFO << "    Device name " << id.c_str();
                kiv::refptr<ALSADevice> dev;
                if (stream == kivAlsa::kStreamPlayback)
                    dev = kiv::makeRef<ALSAOutDevice>(pcmName, id, m_api);
                else
                    dev = kiv::makeRef<ALSAInDevice>(pcmName, id, m_api);
                if (!dev->open()) {
                    qCCritical(lcAlsa) << Q_FUNC_INFO << "    Device initialization error.";
                    if (dev->initThrew)
                        quitAndLaunchUsbMutexSwitch();
                } else {
                    m_devices.push_back(dev);
                    addedEvent = true;
                    if (!defaultChosen[stream]) {
                        defaultChosen[stream] = true;
                        dev->setIsDefaultDevice(true);
                        (stream == kivAlsa::kStreamPlayback ? outputDefaultEvent : inputDefaultEvent) = true;
                    }
                }
                if (m_lastError != 0)
                    break;
            }
            a.ctlClose(ctl);
            if (a.cardNext(card) < 0 || card < 0 || m_lastError != 0)
                break;
        }
        card = -1;
        if (a.cardNext(card) < 0 || card < 0 || m_lastError != 0)
            break;
    }

    if (outputDefaultEvent)
        notify(DefaultOutputDeviceChosen);
    if (inputDefaultEvent)
        notify(DefaultInputDeviceChosen);
    if (addedEvent)
        notify(AudioDevicesAdded);
}

void ALSADeviceEnumerator::notifyDeviceChanged(NotificationType type, const QString& path)
{
    if (type != NOTIFY_AUDIO_DEVICE_ADDED || m_hotPlugIgnored)
        return;
    qCCritical(lcAlsa) << Q_FUNC_INFO << "NOTIFY_AUDIO_DEVICE_ADDED: PATH:" << path;
    if (m_devices.empty())
        scanDevices();
}

void ALSADeviceEnumerator::quitAndLaunchUsbMutexSwitch()
{
    qCInfo(lcAlsa) << Q_FUNC_INFO;
    QCoreApplication::exit(kUsbSwitchExitCode);
    QTimer::singleShot(kUsbSwitchRetryMs, this, &ALSADeviceEnumerator::quitAndLaunchUsbMutexSwitch);
}
