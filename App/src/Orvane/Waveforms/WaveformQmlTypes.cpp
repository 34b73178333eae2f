#include "Orvane/Waveforms/WaveformQmlTypes.h"

#include "Orvane/Waveforms/WaveFormItems.h"

#include <QtQml>

namespace {

// With the pointer and list meta types that properties of the type need.
template <class T>
void registerItem(const char* uri, int major, int minor, const char* qmlName)
{
    const QByteArray name = T::staticMetaObject.className();
    qRegisterMetaType<T*>(name + "*");
    qRegisterMetaType<QQmlListProperty<T>>("QQmlListProperty<" + name + ">");
    qmlRegisterType<T>(uri, major, minor, qmlName);
}

} // namespace

void registerWaveformQmlTypes(const char* uri, int major, int minor)
{
    registerItem<WaveFormItem>(uri, major, minor, "WaveFormItem");
    registerItem<WaveFormPositionItem>(uri, major, minor, "WaveFormPosition");
    registerItem<WaveFormZoomItem>(uri, major, minor, "WaveFormZoom");
    registerItem<WaveFormSubItem>(uri, major, minor, "WaveFormSubItem");
    registerItem<RiserCurveItem>(uri, major, minor, "RiserCurve");
    registerItem<WaveformOverviewItem>(uri, major, minor, "WaveformOverviewView");
}
