// Orvane's own minimal main view (the fallback skin "KIVDJ"), shown until the
// product skins exist: the product, per deck its track, time display, play
// state, tempo and key, between the decks the mixer with per channel the trim,
// EQ and sweep knobs and the level meter, and the application version.
import QtQuick 2.15

Rectangle {
    id: root
    width: 1280
    height: 800
    color: "#101418"

    readonly property int deckCount: Orvane.numberOfDecks()

    function textOf(handle) {
        return handle && handle.translator ? handle.translator.string : ""
    }
    function valueOf(handle) {
        return handle && handle.translator ? handle.translator.value : 0
    }
    function deckColour(index) {
        return index % 2 === 0 ? "#eac532" : "#00a8b1"
    }

    // One deck: the state of "/Rovuve/Deck<n>" read from the state map.
    component DeckView: Column {
        id: deck
        property int index: 0
        spacing: 10
        readonly property string deckPath: "/Rovuve/Deck" + (index + 1)
        readonly property var songName: Orvane.getProperty(deckPath + "/Track/SongName")
        readonly property var fileName: Orvane.getProperty(deckPath + "/Track/FileName")
        readonly property var position: Orvane.getProperty(deckPath + "/Track/TrackPosition")
        readonly property var songPosition: Orvane.getProperty(deckPath + "/Track/SongPosition")
        readonly property var elapsed: Orvane.getProperty(deckPath + "/Track/ElapsedTime")
        readonly property var remaining: Orvane.getProperty(deckPath + "/Track/RemainingTime")
        readonly property var bars: Orvane.getProperty(deckPath + "/Track/BarsElapsed")
        readonly property var key: Orvane.getProperty(deckPath + "/Track/CurrentKey")
        readonly property var tempo: Orvane.getProperty(deckPath + "/CurrentBPM")
        readonly property var speed: Orvane.getProperty(deckPath + "/SpeedState")
        readonly property var playing: Orvane.getProperty(deckPath + "/PlayState")

        function clock(ms) {
            var tenths = Math.max(0, Math.floor(ms / 100))
            var seconds = Math.floor(tenths / 10)
            var s = seconds % 60
            return Math.floor(seconds / 60) + ":" + (s < 10 ? "0" : "") + s + "." + tenths % 10
        }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 180
            height: 180
            radius: 90
            color: "#20262c"
            border.color: root.deckColour(deck.index)
            border.width: 6
            // The platter's marker turns with the play position.
            Rectangle {
                width: 6
                height: 70
                radius: 3
                color: root.deckColour(deck.index)
                x: parent.width / 2 - width / 2
                y: 14
                transform: Rotation {
                    origin.x: 3
                    origin.y: 76
                    angle: (deck.position && deck.position.translator ? deck.position.translator.unnormalized : 0) * 0.2
                }
            }
            Text {
                anchors.centerIn: parent
                text: "Deck " + (deck.index + 1)
                color: "#f0f0f0"
                font.pixelSize: 24
            }
        }
        Text {
            objectName: "trackName" + (deck.index + 1)
            width: 360
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: root.textOf(deck.songName) !== "" ? root.textOf(deck.songName)
                                                    : (root.textOf(deck.fileName) !== "" ? root.textOf(deck.fileName)
                                                                                         : "No track")
            color: "#f0f0f0"
            font.pixelSize: 22
        }
        Text {
            objectName: "position" + (deck.index + 1)
            width: 360
            horizontalAlignment: Text.AlignHCenter
            text: deck.clock(deck.position && deck.position.translator ? deck.position.translator.unnormalized : 0)
                  + (deck.playing && deck.playing.translator && deck.playing.translator.state ? "  playing" : "  paused")
            color: "#9aa4ae"
            font.pixelSize: 20
        }
        // The time display: elapsed and remaining time and the bar count.
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 18
            Text {
                objectName: "elapsed" + (deck.index + 1)
                text: root.textOf(deck.elapsed)
                color: "#f0f0f0"
                font.pixelSize: 26
                font.family: "monospace"
            }
            Text {
                objectName: "remaining" + (deck.index + 1)
                text: root.textOf(deck.remaining)
                color: "#f08a5d"
                font.pixelSize: 26
                font.family: "monospace"
            }
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 360
            height: 8
            radius: 4
            color: "#2a3138"
            Rectangle {
                objectName: "songPosition" + (deck.index + 1)
                width: parent.width * Math.max(0, Math.min(1, root.valueOf(deck.songPosition)))
                height: parent.height
                radius: 4
                color: root.deckColour(deck.index)
            }
        }
        Text {
            objectName: "tempo" + (deck.index + 1)
            width: 360
            horizontalAlignment: Text.AlignHCenter
            text: root.textOf(deck.tempo) + " BPM  " + root.textOf(deck.speed) + " %"
            color: "#9aa4ae"
            font.pixelSize: 20
        }
        Text {
            objectName: "key" + (deck.index + 1)
            width: 360
            horizontalAlignment: Text.AlignHCenter
            text: "Key " + (root.textOf(deck.key) !== "" ? root.textOf(deck.key) : "-")
                  + "   Bar " + root.textOf(deck.bars)
            color: "#9aa4ae"
            font.pixelSize: 20
        }
    }

    // A knob over one property: the pointer sweeps 270 degrees over its range.
    component Knob: Column {
        id: knob
        property string path
        property string label
        readonly property var handle: Orvane.getProperty(path)
        spacing: 2
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 44
            height: 44
            radius: 22
            color: "#2a3138"
            border.color: "#5b6670"
            border.width: 2
            Rectangle {
                width: 4
                height: 18
                radius: 2
                color: "#f0f0f0"
                x: parent.width / 2 - width / 2
                y: 4
                transform: Rotation {
                    origin.x: 2
                    origin.y: 18
                    angle: -135 + 270 * Math.max(0, Math.min(1, root.valueOf(knob.handle)))
                }
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: knob.label
            color: "#9aa4ae"
            font.pixelSize: 13
        }
    }

    // One mixer channel of "/Rovuve/Mixer/Channel<n>".
    component ChannelView: Column {
        id: channel
        property int index: 0
        readonly property string channelPath: "/Rovuve/Mixer/Channel" + (index + 1)
        readonly property var meter: Orvane.getProperty(channelPath + "/Meter/Volume")
        spacing: 8
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "CH " + (channel.index + 1)
            color: root.deckColour(channel.index)
            font.pixelSize: 16
        }
        Knob { objectName: "trim" + (channel.index + 1); path: channel.channelPath + "/Trim/Knob"; label: "TRIM" }
        Knob { objectName: "eqHigh" + (channel.index + 1); path: channel.channelPath + "/Equalizer/EqHigh"; label: "HI" }
        Knob { objectName: "eqMid" + (channel.index + 1); path: channel.channelPath + "/Equalizer/EqMid"; label: "MID" }
        Knob { objectName: "eqLow" + (channel.index + 1); path: channel.channelPath + "/Equalizer/EqLow"; label: "LOW" }
        Knob { objectName: "sweep" + (channel.index + 1); path: channel.channelPath + "/SweepFx/Value"; label: "SWEEP" }
        // The channel's level meter, filled from the bottom over the top
        // 48 dB of its range (the meter publishes decibels).
        Rectangle {
            objectName: "meter" + (channel.index + 1)
            readonly property real decibels: channel.meter && channel.meter.translator
                                             ? channel.meter.translator.unnormalized : -Infinity
            readonly property real level: isFinite(decibels) ? Math.max(0, Math.min(1, (decibels + 48) / 48)) : 0
            anchors.horizontalCenter: parent.horizontalCenter
            width: 14
            height: 150
            color: "#2a3138"
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.height * parent.level
                gradient: Gradient {
                    GradientStop { position: 0.0; color: "#e84a3c" }
                    GradientStop { position: 0.3; color: "#f0c419" }
                    GradientStop { position: 1.0; color: "#3ccf6e" }
                }
            }
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 20

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Orvane.applicationId()
            color: "#f0f0f0"
            font.pixelSize: 36
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 28

            DeckView { index: 0 }

            Rectangle {
                objectName: "mixer"
                width: 180
                height: mixerRow.height + 24
                radius: 10
                color: "#181d22"
                border.color: "#2a3138"
                Row {
                    id: mixerRow
                    anchors.centerIn: parent
                    spacing: 24
                    Repeater {
                        model: Math.min(root.deckCount, 2)
                        ChannelView { index: model.index }
                    }
                }
            }

            Repeater {
                model: Math.max(0, root.deckCount - 1)
                DeckView { index: model.index + 1 }
            }
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Orvane.configurationName() + " · " + Orvane.version()
            color: "#9aa4ae"
            font.pixelSize: 18
        }
    }
}
