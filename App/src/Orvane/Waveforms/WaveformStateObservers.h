// The zoom and slicer state of one deck's waveform: two observers of the
// deck's state-map properties (seconds visible and speed; the slicer loop's
// start, length and active flag) that keep the latest values as plain numbers
// and tell their zoom item when they change. The waveform item reads and
// writes the numbers directly, so they double as the shared zoom and slicer
// state of the deck's waveform.
//
// Threads: notifications arrive on the thread that changed the property and
// emit the zoom item's signals from there (receivers on other threads get
// them queued). The item reads and writes the values on the GUI thread and
// reads them on the render thread during synchronisation; every value is one
// atomic, so nobody sees a torn one.
// Owner: the WaveFormZoomItem. Destroying an observer waits for a
// notification in progress on another thread, so none reaches a destroyed
// zoom item.
#pragma once

#include "Rovuve/StateMapQml/QPropertyObserver.h"

#include <atomic>

class WaveFormZoomItem;

class ZoomStateObserver : public QPropertyObserver
{
public:
    // A speed of -99 % or below would stop or reverse the view.
    static constexpr double kMinimumZoom = 0.01;

    explicit ZoomStateObserver(WaveFormZoomItem* owner);
    ~ZoomStateObserver() override;

    void setSecondsVisibleProperty(kiv::refptr<Property> property);
    void setSpeedProperty(kiv::refptr<Property> property);
    // While the slicer view overrides the zoom, the seconds-visible value is
    // not editable from elsewhere.
    void setSlicerMode(bool overridden);

    void onStateChanged(Property* property) override;

    // (speed percentage + 100) / 100, at least kMinimumZoom.
    static double zoomForSpeed(double percentage);

    std::atomic<double> seconds{0.0};
    std::atomic<double> savedSeconds{0.0};
    std::atomic<double> zoom{1.0};
    std::atomic<double> savedZoom{1.0};
    std::atomic<bool> overridden{false};

private:
    WaveFormZoomItem* m_owner;
    kiv::refptr<Property> m_secondsVisible;
    kiv::refptr<Property> m_speed;
};

class SlicerStateObserver : public QPropertyObserver
{
public:
    explicit SlicerStateObserver(WaveFormZoomItem* owner);
    ~SlicerStateObserver() override;

    void setLoopStartProperty(kiv::refptr<Property> property);
    void setLoopLengthProperty(kiv::refptr<Property> property);
    void setLoopActiveProperty(kiv::refptr<Property> property);

    void onStateChanged(Property* property) override;

    std::atomic<double> loopStart{0.0};  // beats
    std::atomic<double> loopLength{0.0}; // beats
    std::atomic<bool> active{false};
    std::atomic<bool> previousActive{false};

private:
    WaveFormZoomItem* m_owner;
    kiv::refptr<Property> m_loopStart;
    kiv::refptr<Property> m_loopLength;
    kiv::refptr<Property> m_loopActive;
};
