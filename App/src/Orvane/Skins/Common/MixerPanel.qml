// The mixer between the decks: per channel the trim, three EQ bands, the
// filter, the headphone cue, the channel fader and the level meter; under
// them the crossfader, and the master level at the side.
import QtQuick 2.15
import "."

Rectangle {
    id: mixer
    objectName: "mixer"
    property var channels: [1, 2]
    radius: 10
    color: Theme.panel
    border.color: Theme.line

    implicitWidth: 256
    implicitHeight: 440

    component Channel: Item {
        id: channel
        property int number: 1
        readonly property string path: "/Rovuve/Mixer/Channel" + number
        readonly property color accent: Theme.deckColour(number)
        width: 112
        height: 346
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "CH " + channel.number
            color: channel.accent
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.bold: true
        }
        Column {
            id: knobs
            y: 20
            spacing: 0
            Knob { objectName: "trim" + channel.number; path: channel.path + "/Trim/Knob"; label: "TRIM"; accent: Theme.text }
            Knob { objectName: "eqHigh" + channel.number; path: channel.path + "/Equalizer/EqHigh"; label: "HI"; accent: channel.accent }
            Knob { objectName: "eqMid" + channel.number; path: channel.path + "/Equalizer/EqMid"; label: "MID"; accent: channel.accent }
            Knob { objectName: "eqLow" + channel.number; path: channel.path + "/Equalizer/EqLow"; label: "LOW"; accent: channel.accent }
            Knob { objectName: "sweep" + channel.number; path: channel.path + "/SweepFx/Value"; label: "FILTER"; accent: Theme.loop }
        }
        LevelMeter {
            objectName: "meter" + channel.number
            path: channel.path + "/Meter/Volume"
            x: knobs.width + 6
            y: 26
            width: 8
            height: 300
        }
        Fader {
            objectName: "channelFader" + channel.number
            path: channel.path + "/Volume/Level"
            x: knobs.width + 18
            y: 120
            width: 36
            height: 206
            accent: channel.accent
        }
        PadButton {
            objectName: "pfl" + channel.number
            x: knobs.width + 16
            y: 76
            width: 40
            height: 34
            label: "CUE"
            fontSize: 11
            mode: "toggle"
            path: channel.path + "/PFL"
            accent: Theme.cue
        }
    }

    Row {
        id: strips
        x: 10
        y: 10
        spacing: 8
        Repeater {
            model: mixer.channels
            Channel { number: modelData }
        }
    }
    LevelMeter {
        objectName: "masterMeter"
        path: "/Rovuve/Mixer/Output/Meter/Volume"
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: 36
        width: 6
        height: 290
    }
    Column {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 2
        // Which side of the crossfader each channel sits on, and the
        // crossfader itself on or bypassed.
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            PadButton {
                objectName: "xfaderLeft" + mixer.channels[0]
                width: 52; height: 24; fontSize: 11
                label: "◀ " + mixer.channels[0]
                mode: "toggle"
                path: "/Rovuve/Mixer/Channel" + mixer.channels[0] + "/Crossfader/SendLeft"
                accent: Theme.deckColour(mixer.channels[0])
            }
            PadButton {
                objectName: "crossfaderOn"
                width: 92; height: 24; fontSize: 11
                label: "X-FADER"
                mode: "toggle"
                path: "/Rovuve/Mixer/EnableXfader"
                accent: Theme.text
            }
            PadButton {
                objectName: "xfaderRight" + mixer.channels[1]
                width: 52; height: 24; fontSize: 11
                label: mixer.channels[1] + " ▶"
                mode: "toggle"
                path: "/Rovuve/Mixer/Channel" + mixer.channels[1] + "/Crossfader/SendRight"
                accent: Theme.deckColour(mixer.channels[1])
            }
        }
        Fader {
            objectName: "crossfader"
            horizontal: true
            width: mixer.width - 40
            height: 36
            path: "/Rovuve/Mixer/CrossfaderPosition"
            readonly property var enabledHandle: Orvane.getProperty("/Rovuve/Mixer/EnableXfader")
            // Dimmed while the crossfader is bypassed.
            opacity: enabledHandle && enabledHandle.translator && enabledHandle.translator.value > 0 ? 1 : 0.5
            centreMark: true
            accent: Theme.text
        }
    }
}
