// The generic device interfaces of the host: devices and their observers,
// device enumerators and their list observers, and the callback through which
// devices reach their user.
//
// Devices and enumerators are kiv::refcounted and held by kiv::refptr; the
// last release goes to the collector thread. Observer lists are guarded by
// their own mutex; observers are called while it is held, so an observer
// must not add or remove observers of the same observable from a
// notification.
#pragma once

#include "kivUtils/Refcounted.h"

#include <boost/any.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class kivMidiMessage;
class kivDevice;

// Through this the audio threads and MIDI readers reach the device's user.
class kivDeviceCallback
{
public:
    virtual ~kivDeviceCallback() = default;
    // AUDIO THREAD. Input and output come in separate calls; the unused side
    // is 0 and null.
    virtual void processAudio(void* context, int32_t inputChannels, float** inputs, int32_t outputChannels,
                              float** outputs, int32_t frames) = 0;
    virtual void processMidi(kivDevice* device, int32_t count, const kivMidiMessage* message) = 0;
    // AUDIO THREAD (output): a block reached the device later than its
    // period allowed, or the device ran dry. Never allocates or locks.
    virtual void outputDeadlineMissed() {}
};

enum kivDeviceObserverEventType : int { DeviceChanged = 0 };

enum kivDeviceListObserverEventType : int {
    AudioDevicesAdded = 0,
    AudioDevicesRemoved = 1,
    DefaultOutputDeviceChosen = 2,
    DefaultInputDeviceChosen = 3,
    AudioDevicesChanged = 4,
    MidiDevicesChanged = 6,
    MidiDevicesChanging = 7,
};

// A list of observer pointers guarded by a mutex.
template <class Observer>
class kivObservable
{
public:
    virtual ~kivObservable()
    {
        std::lock_guard lock(m_observerMutex);
        m_observers.clear();
    }
    bool addObserver(Observer* o)
    {
        std::lock_guard lock(m_observerMutex);
        if (!o || std::find(m_observers.begin(), m_observers.end(), o) != m_observers.end())
            return false;
        m_observers.push_back(o);
        return true;
    }
    bool removeObserver(Observer* o)
    {
        std::lock_guard lock(m_observerMutex);
        auto it = std::find(m_observers.begin(), m_observers.end(), o);
        if (it == m_observers.end())
            return false;
        m_observers.erase(it);
        return true;
    }
    std::size_t observerCount() const
    {
        std::lock_guard lock(m_observerMutex);
        return m_observers.size();
    }

protected:
    template <class F>
    void forEachObserver(F&& f)
    {
        std::lock_guard lock(m_observerMutex);
        for (Observer* o : m_observers)
            f(o);
    }

private:
    mutable std::recursive_mutex m_observerMutex;
    std::vector<Observer*> m_observers;
};

class kivDeviceObserver
{
public:
    virtual ~kivDeviceObserver() = default;
    virtual void deviceChanged(kivDeviceObserverEventType type, kivDevice* device) = 0;
};

class kivDeviceObservable : public kivObservable<kivDeviceObserver>
{
};

class kivDevice : public kiv::refcounted, public kivDeviceObservable
{
public:
    enum Type : int32_t { AudioInput = 0, AudioOutput = 1, MidiInput = 2, MidiOutput = 3 };

    ~kivDevice() override = default;
    virtual std::string getName() const = 0;
    virtual std::string getDeviceId() const = 0;
    virtual int32_t getType() const = 0;
    virtual bool hasControlPanel() const { return false; }
    virtual void showControlPanel() {}
    // A copy of the property's value; empty when the key is absent.
    virtual boost::any getProperty(const std::string& key) const;

protected:
    void setProperty(const std::string& key, boost::any value);

private:
    mutable std::mutex m_propertyMutex;
    std::map<std::string, boost::any> m_properties;
};

class kivAudioDevice : public kivDevice
{
public:
    virtual uint32_t getNumChannels() const = 0;
    virtual uint32_t getSampleRate() const = 0;
    virtual uint32_t getBufferSize() const = 0;
    virtual std::vector<uint32_t> getSupportedSampleRates() const = 0;
    virtual std::vector<uint32_t> getSupportedBufferSizes() const = 0;
    virtual bool setSampleRate(uint32_t rate) = 0;
    virtual bool setBufferSize(uint32_t frames) = 0;
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isDefaultDevice() const = 0;
    virtual void setIsDefaultDevice(bool on) = 0;
};

class kivDeviceListObservable;

class kivDeviceListObserver
{
public:
    virtual ~kivDeviceListObserver() = default;
    virtual void deviceListChanged(kivDeviceListObserverEventType type, kivDeviceListObservable* sender) = 0;
};

class kivDeviceListObservable : public kivObservable<kivDeviceListObserver>
{
public:
    void notify(kivDeviceListObserverEventType type)
    {
        forEachObserver([&](kivDeviceListObserver* o) { o->deviceListChanged(type, this); });
    }
};

// A MIDI port as the layers below the MIDI device layer see it: the host
// starts the inputs nobody else took with its own callback.
class kivMidiDevice : public kivDevice
{
public:
    virtual bool stop() = 0;
    // False when the port is already started or cannot be opened.
    virtual bool start(kivDeviceCallback* callback) = 0;
};

class kivDeviceEnumerator : public kiv::refcounted, public kivDeviceListObservable
{
public:
    ~kivDeviceEnumerator() override = default;
    virtual void reserved() {}
    virtual std::vector<kiv::refptr<kivDevice>> getDevices() const = 0;
    virtual kivDevice* getDefaultDevice(int32_t type) const = 0;
    virtual int reservedCount() const { return 0; }
    virtual kivDevice* findDeviceByName(const std::string& name) const = 0;
    virtual bool isMidiEnumerator() const = 0;
    virtual void idle() {}
    virtual void scanDevices() = 0;
    virtual void setHotPlugIgnored(bool ignored) = 0;
};
