// A fader over one state-map value (channel volume, tempo, crossfader):
// drag the cap or click the track to jump there; double-click returns to
// the default. Writes the normalised value as a controller's fader does.
import QtQuick 2.15
import "."

Item {
    id: fader
    property string path
    property bool horizontal: false
    // Tempo faders read top = slower, like the hardware: the value grows
    // downwards.
    property bool inverted: false
    property color accent: Theme.text
    property bool centreMark: false
    readonly property var handle: path !== "" ? Orvane.getProperty(path) : null
    readonly property var t: handle ? handle.translator : null
    readonly property real value: t ? Math.max(0, Math.min(1, t.value)) : 0
    readonly property real travel: horizontal ? width - cap.width : height - cap.height
    readonly property real shown: inverted ? 1 - value : value

    implicitWidth: horizontal ? 200 : 36
    implicitHeight: horizontal ? 36 : 200

    function write(v) {
        if (t)
            t.value = Math.max(0, Math.min(1, v))
    }
    function valueAt(x, y) {
        var f = horizontal ? (x - cap.width / 2) / travel : 1 - (y - cap.height / 2) / travel
        f = Math.max(0, Math.min(1, f))
        return inverted ? 1 - f : f
    }

    Rectangle {
        id: slot
        anchors.centerIn: parent
        width: fader.horizontal ? parent.width - 8 : 6
        height: fader.horizontal ? 6 : parent.height - 8
        radius: 3
        color: Theme.groove
    }
    Rectangle {
        visible: fader.centreMark
        anchors.centerIn: parent
        width: fader.horizontal ? 2 : 22
        height: fader.horizontal ? 22 : 2
        color: Theme.textFaint
    }
    Rectangle {
        id: cap
        width: fader.horizontal ? 22 : 32
        height: fader.horizontal ? 32 : 22
        radius: 4
        x: fader.horizontal ? fader.travel * fader.shown : (fader.width - width) / 2
        y: fader.horizontal ? (fader.height - height) / 2 : fader.travel * (1 - fader.shown)
        gradient: Gradient {
            GradientStop { position: 0; color: "#3a4654" }
            GradientStop { position: 1; color: "#232b35" }
        }
        border.color: Theme.line
        Rectangle {
            anchors.centerIn: parent
            width: fader.horizontal ? 2 : parent.width - 8
            height: fader.horizontal ? parent.height - 8 : 2
            color: fader.accent
        }
    }
    MouseArea {
        anchors.fill: parent
        preventStealing: true
        onPressed: fader.write(fader.valueAt(mouse.x, mouse.y))
        onPositionChanged: fader.write(fader.valueAt(mouse.x, mouse.y))
        onDoubleClicked: { if (fader.t && fader.t.defaultValue !== undefined) fader.write(fader.t.defaultValue) }
    }
}
