#include "JuceBackend/LibinputSource.h"

#include <cerrno>
#include <fcntl.h>
#include <libinput.h>
#include <libudev.h>
#include <unistd.h>

namespace juce {

namespace {

// Fractions are read at this resolution from libinput's transformed values.
constexpr uint32_t kScale = 1u << 20;

int openRestricted(const char* path, int flags, void*)
{
    const int fd = ::open(path, flags | O_CLOEXEC);
    return fd < 0 ? -errno : fd;
}

void closeRestricted(int fd, void*) { ::close(fd); }

const libinput_interface kInterface = {openRestricted, closeRestricted};

class LibinputSource : public FbInputSource {
public:
    LibinputSource(udev* u, libinput* l) : udevContext(u), context(l) {}
    ~LibinputSource() override
    {
        libinput_unref(context);
        udev_unref(udevContext);
    }
    int getFd() const override { return libinput_get_fd(context); }
    void dispatch() override { libinput_dispatch(context); }
    bool next(FbInputEvent& out) override
    {
        while (libinput_event* event = libinput_get_event(context)) {
            const bool taken = convert(event, out);
            libinput_event_destroy(event);
            if (taken)
                return true;
        }
        return false;
    }

private:
    static bool convert(libinput_event* event, FbInputEvent& out)
    {
        out = FbInputEvent{};
        out.type = libinput_event_get_type(event);
        switch (out.type) {
        case LIBINPUT_EVENT_KEYBOARD_KEY: {
            auto* key = libinput_event_get_keyboard_event(event);
            out.key = libinput_event_keyboard_get_key(key);
            out.pressed = libinput_event_keyboard_get_key_state(key) == LIBINPUT_KEY_STATE_PRESSED;
            out.timeMs = libinput_event_keyboard_get_time(key);
            return true;
        }
        case LIBINPUT_EVENT_POINTER_MOTION_ABSOLUTE: {
            auto* pointer = libinput_event_get_pointer_event(event);
            out.x = libinput_event_pointer_get_absolute_x_transformed(pointer, kScale) / kScale;
            out.y = libinput_event_pointer_get_absolute_y_transformed(pointer, kScale) / kScale;
            out.timeMs = libinput_event_pointer_get_time(pointer);
            return true;
        }
        case LIBINPUT_EVENT_POINTER_AXIS: {
            auto* pointer = libinput_event_get_pointer_event(event);
            out.hasHorizontal = libinput_event_pointer_has_axis(pointer, LIBINPUT_POINTER_AXIS_SCROLL_HORIZONTAL);
            out.hasVertical = libinput_event_pointer_has_axis(pointer, LIBINPUT_POINTER_AXIS_SCROLL_VERTICAL);
            if (out.hasHorizontal)
                out.axisHorizontal = libinput_event_pointer_get_axis_value(pointer, LIBINPUT_POINTER_AXIS_SCROLL_HORIZONTAL);
            if (out.hasVertical)
                out.axisVertical = libinput_event_pointer_get_axis_value(pointer, LIBINPUT_POINTER_AXIS_SCROLL_VERTICAL);
            out.timeMs = libinput_event_pointer_get_time(pointer);
            return true;
        }
        case LIBINPUT_EVENT_TOUCH_DOWN:
        case LIBINPUT_EVENT_TOUCH_MOTION:
        case LIBINPUT_EVENT_TOUCH_UP:
        case LIBINPUT_EVENT_TOUCH_CANCEL: {
            auto* touch = libinput_event_get_touch_event(event);
            out.slot = libinput_event_touch_get_slot(touch);
            if (out.type == LIBINPUT_EVENT_TOUCH_DOWN || out.type == LIBINPUT_EVENT_TOUCH_MOTION) {
                out.x = libinput_event_touch_get_x_transformed(touch, kScale) / kScale;
                out.y = libinput_event_touch_get_y_transformed(touch, kScale) / kScale;
            }
            out.timeMs = libinput_event_touch_get_time(touch);
            return true;
        }
        default:
            return false;
        }
    }

    udev* udevContext;
    libinput* context;
};

class UdevHotplugMonitor : public HotplugMonitor {
public:
    UdevHotplugMonitor(udev* u, udev_monitor* m) : udevContext(u), monitor(m) {}
    ~UdevHotplugMonitor() override
    {
        udev_monitor_unref(monitor);
        udev_unref(udevContext);
    }
    int getFd() const override { return udev_monitor_get_fd(monitor); }
    bool receive() override
    {
        udev_device* device = udev_monitor_receive_device(monitor);
        if (!device)
            return false;
        udev_device_unref(device);
        return true;
    }

private:
    udev* udevContext;
    udev_monitor* monitor;
};

} // namespace

std::unique_ptr<FbInputSource> openLibinputSource()
{
    udev* u = udev_new();
    if (!u)
        return nullptr;
    libinput* context = libinput_udev_create_context(&kInterface, nullptr, u);
    if (!context) {
        udev_unref(u);
        return nullptr;
    }
    if (libinput_udev_assign_seat(context, "seat0") != 0) {
        libinput_unref(context);
        udev_unref(u);
        return nullptr;
    }
    return std::make_unique<LibinputSource>(u, context);
}

std::unique_ptr<HotplugMonitor> openUdevHotplugMonitor()
{
    udev* u = udev_new();
    if (!u)
        return nullptr;
    udev_monitor* monitor = udev_monitor_new_from_netlink(u, "udev");
    if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "drm", nullptr) != 0 ||
        udev_monitor_enable_receiving(monitor) != 0) {
        if (monitor)
            udev_monitor_unref(monitor);
        udev_unref(u);
        return nullptr;
    }
    return std::make_unique<UdevHotplugMonitor>(u, monitor);
}

} // namespace juce
