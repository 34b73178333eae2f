// A button over one state-map property, pressed the way a controller's
// button script presses it: "hold" writes 1 on press and 0 on release (play,
// cue, hot cues, loop buttons), "toggle" flips a two-state property, "set"
// writes `setValue` once on press. The light follows `litPath` (an LED
// state) or, without one, the property itself.
import QtQuick 2.15
import "."

Rectangle {
    id: pad
    property string path
    property string litPath
    property string mode: "hold"
    property real setValue: 1
    property string label
    property string sublabel
    property color accent: Theme.text
    property bool lit: litT ? litT.value > 0 : (t && mode === "toggle" ? t.value > 0 : false)
    property bool dimmed: false
    property int fontSize: 15
    readonly property var handle: path !== "" ? Orvane.getProperty(path) : null
    readonly property var t: handle ? handle.translator : null
    readonly property var litHandle: litPath !== "" ? Orvane.getProperty(litPath) : null
    readonly property var litT: litHandle ? litHandle.translator : null
    readonly property bool down: area.pressed
    signal clicked()

    implicitWidth: 72
    implicitHeight: 44
    radius: Theme.radius
    color: lit ? Qt.rgba(accent.r, accent.g, accent.b, down ? 0.55 : 0.32) : (down ? Theme.groove : Theme.panelRaised)
    border.width: lit ? 2 : 1
    border.color: lit ? accent : Theme.line
    opacity: dimmed ? 0.45 : 1

    function press() {
        if (!t)
            return
        if (mode === "toggle")
            t.value = t.value > 0 ? 0 : 1
        else if (mode === "set")
            t.value = setValue
        else
            t.value = 1
    }
    function release() {
        if (t && mode === "hold")
            t.value = 0
    }

    Column {
        anchors.centerIn: parent
        spacing: 0
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: pad.label
            color: pad.lit ? Theme.text : (pad.accent === Theme.text ? Theme.text : pad.accent)
            font.family: Theme.fontFamily
            font.pixelSize: pad.fontSize
            font.bold: true
        }
        Text {
            visible: pad.sublabel !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            text: pad.sublabel
            color: Theme.textDim
            font.family: Theme.fontFamily
            font.pixelSize: 10
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onPressed: pad.press()
        onReleased: pad.release()
        onCanceled: pad.release()
        onClicked: pad.clicked()
    }
}
