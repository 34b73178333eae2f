#include "Rovuve/Audio/Host/kivIdentifiedDevice.h"

#include "Rovuve/Audio/Host/KnownDevicesFile.h"
#include "Rovuve/Audio/Host/kivDeviceManager.h"

#include <QFile>
#include <QLoggingCategory>

#include <string>

Q_LOGGING_CATEGORY(lcKnownDevices, "kiv.deviceidentifier", QtWarningMsg)

int32_t kivIdentifiedAudioDevice::getFirstMemberChannels() const
{
    if (!m_combined)
        return 0;
    const auto outs = m_combined->getOutputDevices();
    if (outs.empty() || outs.front()->getType() != kivDevice::AudioInput)
        return 0;
    auto* audio = dynamic_cast<kivAudioDevice*>(outs.front().get());
    return audio ? int32_t(audio->getNumChannels()) : 0;
}

std::vector<uint32_t> kivIdentifiedAudioDevice::getSupportedSampleRates() const
{
    return m_combined ? m_combined->getSupportedSampleRates() : std::vector<uint32_t>{};
}

std::vector<uint32_t> kivIdentifiedAudioDevice::getSupportedBufferSizes() const
{
    return m_combined ? m_combined->getSupportedBufferSizes() : std::vector<uint32_t>{};
}

bool kivIdentifiedAudioDevice::setSampleRate(uint32_t rate)
{
    return m_combined && m_combined->setSampleRate(rate);
}

bool kivIdentifiedAudioDevice::setBufferSize(uint32_t frames)
{
    return m_combined && m_combined->setBufferSize(frames);
}

uint32_t kivIdentifiedAudioDevice::getSampleRate() const
{
    return m_combined ? m_combined->getSampleRate() : 0;
}

uint32_t kivIdentifiedAudioDevice::getBufferSize() const
{
    return m_combined ? m_combined->getBufferSize() : 0;
}

std::vector<std::string> kivIdentifiedAudioDevice::getInputChannelNames() const
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < getNumInputChannels(); ++i)
        names.push_back(std::to_string(i));
    return names;
}

std::string kivIdentifiedAudioDevice::getOutputDeviceName() const
{
    if (!m_combined)
        return {};
    const auto outs = m_combined->getOutputDevices();
    return outs.empty() ? std::string() : outs.front()->getName();
}

std::vector<kiv::refptr<kivIdentifiedDevice>> matchDeviceDescription(kivDeviceIdentifierData& data,
                                                                    kivDeviceManager& manager)
{
    std::vector<std::string> names;
    for (const auto& d : manager.devices(kivDevice::AudioOutput))
        names.push_back(d->getName());
    std::vector<kiv::refptr<kivIdentifiedDevice>> result;
    if (names.empty())
        return result;
    result.reserve(names.size());
    for (const std::string& deviceName : names) {
        std::string label = deviceName;
        const kivDeviceDescription* matched = nullptr;
        for (const kivDeviceDescription& desc : data.descriptions) {
            auto kind = desc.settingsByKind.find(kDriverNameSettingsKind);
            if (kind == desc.settingsByKind.end())
                continue;
            auto pattern = kind->second.find(kDriverNamePatternKey);
            if (pattern == kind->second.end())
                continue;
            if (!pattern->second.empty() && deviceName.find(pattern->second) != std::string::npos) {
                data.matchedDeviceNames[desc.name] = deviceName;
                label = desc.name;
                matched = &desc;
                break;
            }
        }
        auto identified = kiv::makeRef<kivIdentifiedDevice>();
        identified->m_name = label;
        identified->id = deviceName;
        identified->audioDevice = kiv::makeRef<kivIdentifiedAudioDevice>(manager.combinedDevice(), deviceName);
        if (matched) {
            identified->attributes = matched->attributes;
            identified->settingsByKind = matched->settingsByKind;
        }
        result.push_back(identified);
    }
    return result;
}

bool kivDeviceIdentifier::loadKnownDevices(const std::string& path)
{
    m_data.descriptions.clear();
    m_identityRequests.clear();
    const QString file = QString::fromStdString(path);
    if (path.empty()) {
        qCWarning(lcKnownDevices) << "Can't find file:" << file;
        return false;
    }
    qCWarning(lcKnownDevices) << "Found file:" << file;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        qCWarning(lcKnownDevices) << "Couldn't open" << file;
        return false;
    }
    KnownDevicesFile::Contents contents = KnownDevicesFile::parse(in.readAll());
    if (!contents.error.isEmpty()) {
        // Half a list could pair a controller with the wrong description.
        qCWarning(lcKnownDevices) << "Failed to load" << file << "error:" << contents.error;
        return false;
    }
    m_data.descriptions = std::move(contents.devices);
    m_identityRequests = std::move(contents.identityRequests);
    return true;
}

std::vector<kiv::refptr<kivIdentifiedDevice>> kivDeviceIdentifier::identifiedDevices()
{
    m_identified = m_manager ? matchDeviceDescription(m_data, *m_manager) : std::vector<kiv::refptr<kivIdentifiedDevice>>{};
    return m_identified;
}
