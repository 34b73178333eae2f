// A rotary knob over one state-map value: drag up or down (or turn the mouse
// wheel) to move it, double-click to return to its default. It writes the
// normalised value, exactly as a controller's encoder script does.
import QtQuick 2.15
import "."

Item {
    id: knob
    property string path
    property string label
    property color accent: Theme.text
    // The knob shows a centre detent (EQ, trim, filter) or a plain range.
    property bool bipolar: true
    readonly property var handle: path !== "" ? Orvane.getProperty(path) : null
    readonly property var t: handle ? handle.translator : null
    readonly property real value: t ? Math.max(0, Math.min(1, t.value)) : 0

    implicitWidth: 52
    implicitHeight: 62

    function write(v) {
        if (t)
            t.value = Math.max(0, Math.min(1, v))
    }

    Canvas {
        id: dial
        width: 44
        height: 44
        anchors.horizontalCenter: parent.horizontalCenter
        property real shown: knob.value
        onShownChanged: requestPaint()
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var c = width / 2
            var start = 0.75 * Math.PI
            var span = 1.5 * Math.PI
            ctx.lineWidth = 4
            ctx.lineCap = "round"
            ctx.strokeStyle = Theme.groove
            ctx.beginPath()
            ctx.arc(c, c, c - 4, start, start + span)
            ctx.stroke()
            ctx.strokeStyle = knob.accent
            ctx.beginPath()
            var from = knob.bipolar ? start + span / 2 : start
            var to = start + span * shown
            ctx.arc(c, c, c - 4, Math.min(from, to), Math.max(from, to))
            ctx.stroke()
        }
        Rectangle {
            anchors.centerIn: parent
            width: 28
            height: 28
            radius: 14
            color: Theme.panelRaised
            border.color: Theme.line
            Rectangle {
                width: 3
                height: 10
                radius: 1.5
                color: Theme.text
                x: parent.width / 2 - width / 2
                y: 2
                transform: Rotation {
                    origin.x: 1.5
                    origin.y: 12
                    angle: -135 + 270 * knob.value
                }
            }
        }
    }
    Text {
        anchors.top: dial.bottom
        anchors.topMargin: 2
        anchors.horizontalCenter: parent.horizontalCenter
        text: knob.label
        color: Theme.textDim
        font.family: Theme.fontFamily
        font.pixelSize: 11
        font.bold: true
    }
    MouseArea {
        anchors.fill: dial
        property real startY
        property real startValue
        preventStealing: true
        onPressed: { startY = mouse.y; startValue = knob.value }
        onPositionChanged: knob.write(startValue + (startY - mouse.y) / 150)
        onDoubleClicked: { if (knob.t && knob.t.defaultValue !== undefined) knob.write(knob.t.defaultValue) }
        onWheel: knob.write(knob.value + (wheel.angleDelta.y > 0 ? 0.02 : -0.02))
    }
}
