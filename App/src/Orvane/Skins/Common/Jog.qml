// The jog wheel: the platter turns with the play position (one turn per
// 1.8 s, a record at 33 1/3), and dragging it nudges or, with the touch
// held, scratches through the deck's mouse-scratch properties, as the
// touch strip scripts of the units do.
import QtQuick 2.15
import "."

Item {
    id: jog
    property int deck: 1
    property color accent: Theme.deckColour(deck)
    property real positionMs: 0
    property bool playing: false
    readonly property string deckPath: "/Rovuve/Deck" + deck
    readonly property var touch: Orvane.getProperty(deckPath + "/MouseScratchTouch")
    readonly property var move: Orvane.getProperty(deckPath + "/MouseScratchOrNudge")

    implicitWidth: 200
    implicitHeight: 200

    Rectangle {
        id: platter
        anchors.fill: parent
        radius: width / 2
        color: "#10151b"
        border.color: area.pressed ? jog.accent : Theme.line
        border.width: 3
        // Grooves.
        Repeater {
            model: 4
            Rectangle {
                anchors.centerIn: parent
                width: platter.width * (0.86 - index * 0.12)
                height: width
                radius: width / 2
                color: "transparent"
                border.color: "#1b222b"
                border.width: 1
            }
        }
        Item {
            anchors.fill: parent
            rotation: (jog.positionMs % 1800) / 1800 * 360
            Rectangle {
                width: 6
                height: platter.height * 0.22
                radius: 3
                x: parent.width / 2 - 3
                y: 8
                color: jog.accent
            }
        }
        Rectangle {
            anchors.centerIn: parent
            width: parent.width * 0.34
            height: width
            radius: width / 2
            color: Theme.panelRaised
            border.color: jog.playing ? jog.accent : Theme.line
            border.width: 2
            Text {
                anchors.centerIn: parent
                text: jog.deck
                color: jog.accent
                font.family: Theme.fontFamily
                font.pixelSize: 26
                font.bold: true
            }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        property real lastAngle: 0
        function angleAt(x, y) {
            return Math.atan2(y - height / 2, x - width / 2) * 180 / Math.PI
        }
        onPressed: {
            lastAngle = angleAt(mouse.x, mouse.y)
            if (jog.touch && jog.touch.translator)
                jog.touch.translator.value = 1
        }
        onPositionChanged: {
            var a = angleAt(mouse.x, mouse.y)
            var delta = a - lastAngle
            if (delta > 180) delta -= 360
            if (delta < -180) delta += 360
            lastAngle = a
            // One degree of the wheel is one tick of the scratch wheel.
            if (jog.move && jog.move.translator)
                jog.move.translator.value = delta
        }
        onReleased: { if (jog.touch && jog.touch.translator) jog.touch.translator.value = 0 }
        onCanceled: { if (jog.touch && jog.touch.translator) jog.touch.translator.value = 0 }
    }
}
