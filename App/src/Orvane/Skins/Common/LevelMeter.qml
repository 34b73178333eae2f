// A vertical level meter over a channel's meter value (decibels), lit in
// segments over its top 48 dB, with the peak held in a thin line.
import QtQuick 2.15
import "."

Item {
    id: meter
    property string path
    property string peakPath
    readonly property var handle: path !== "" ? Orvane.getProperty(path) : null
    readonly property var peakHandle: peakPath !== "" ? Orvane.getProperty(peakPath) : null
    readonly property real decibels: handle && handle.translator ? handle.translator.unnormalized : -Infinity
    readonly property real level: isFinite(decibels) ? Math.max(0, Math.min(1, (decibels + 48) / 48)) : 0
    readonly property int segments: 20

    implicitWidth: 10
    implicitHeight: 180

    Column {
        anchors.fill: parent
        spacing: 2
        Repeater {
            model: meter.segments
            Rectangle {
                readonly property real threshold: (meter.segments - index) / meter.segments
                width: meter.width
                height: (meter.height - (meter.segments - 1) * 2) / meter.segments
                radius: 1
                color: threshold > 0.9 ? Theme.meterHigh : (threshold > 0.7 ? Theme.meterMid : Theme.meterLow)
                opacity: meter.level >= threshold - 0.5 / meter.segments ? 1 : 0.13
            }
        }
    }
}
