// One deck: what is loaded (title, artist), where it is (elapsed and
// remaining time, the scrolling waveform around the play head, the whole
// track's overview), how fast (tempo, pitch offset, key), and the
// performance controls (play, cue, sync, hot cues,
// loops, the tempo fader and the jog). Every control writes the deck's own
// state-map properties; a right-hand deck mirrors the layout so the tempo
// faders sit on the outside, as on the hardware.
import QtQuick 2.15
import Orvane 1.0
import "."

Rectangle {
    id: deck
    property int number: 1
    property bool mirrored: false
    property bool focused: false
    readonly property color accent: Theme.deckColour(number)
    readonly property string deckPath: "/Rovuve/Deck" + number
    readonly property string trackPath: deckPath + "/Track/"

    readonly property var songName: Orvane.getProperty(trackPath + "SongName")
    readonly property var artistName: Orvane.getProperty(trackPath + "ArtistName")
    readonly property var fileName: Orvane.getProperty(trackPath + "FileName")
    readonly property var loaded: Orvane.getProperty(trackPath + "SongLoaded")
    readonly property var loading: Orvane.getProperty(trackPath + "SongLoading")
    readonly property var trackPosition: Orvane.getProperty(trackPath + "TrackPosition")
    readonly property var songPosition: Orvane.getProperty(trackPath + "SongPosition")
    readonly property var elapsed: Orvane.getProperty(trackPath + "ElapsedTime")
    readonly property var remaining: Orvane.getProperty(trackPath + "RemainingTime")
    readonly property var bars: Orvane.getProperty(trackPath + "BarsElapsed")
    readonly property var key: Orvane.getProperty(trackPath + "CurrentKey")
    readonly property var bpm: Orvane.getProperty(deckPath + "/CurrentBPM")
    readonly property var speedState: Orvane.getProperty(deckPath + "/SpeedState")
    readonly property var playState: Orvane.getProperty(deckPath + "/PlayState")
    readonly property var loopSize: Orvane.getProperty(trackPath + "CurrentLoopSizeInBeats")

    readonly property bool isPlaying: playState && playState.translator ? playState.translator.value > 0 : false
    readonly property bool isLoaded: loaded && loaded.translator ? loaded.translator.value > 0 : false
    readonly property real positionMs: trackPosition && trackPosition.translator ? trackPosition.translator.unnormalized : 0

    function textOf(handle) {
        return handle && handle.translator ? handle.translator.string : ""
    }
    function beatsText(handle) {
        var t = handle ? handle.translator : null
        var beats = t ? Number(t.value) : NaN
        if (!isFinite(beats) || beats <= 0)
            return "4 beats"
        return (beats < 1 ? "1/" + Math.round(1 / beats) : Math.round(beats * 100) / 100) + (beats === 1 ? " beat" : " beats")
    }
    function clock(ms) {
        var tenths = Math.max(0, Math.floor(ms / 100))
        var seconds = Math.floor(tenths / 10)
        var s = seconds % 60
        return Math.floor(seconds / 60) + ":" + (s < 10 ? "0" : "") + s + "." + tenths % 10
    }
    readonly property string title: textOf(songName) !== "" ? textOf(songName)
                                    : (textOf(fileName) !== "" ? textOf(fileName) : "No track")

    implicitWidth: 500
    implicitHeight: 440
    radius: 10
    color: Theme.panel
    border.color: focused ? accent : Theme.line
    border.width: focused ? 2 : 1

    // Title block.
    Item {
        id: header
        x: 12
        y: 8
        width: parent.width - 24
        height: 48
        Rectangle {
            id: badge
            width: 38
            height: 38
            radius: 8
            color: deck.accent
            anchors.verticalCenter: parent.verticalCenter
            Text {
                anchors.centerIn: parent
                text: deck.number
                color: Theme.background
                font.family: Theme.fontFamily
                font.pixelSize: 24
                font.bold: true
            }
        }
        Column {
            anchors.left: badge.right
            anchors.leftMargin: 12
            anchors.right: keyBox.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "trackName" + deck.number
                width: parent.width
                elide: Text.ElideRight
                text: deck.title
                color: deck.isLoaded ? Theme.text : Theme.textFaint
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.bold: true
            }
            Text {
                objectName: "artist" + deck.number
                width: parent.width
                elide: Text.ElideRight
                text: deck.textOf(deck.loading) === "Yes" || (deck.loading && deck.loading.translator
                                                              && deck.loading.translator.value > 0)
                      ? "Loading…" : (deck.textOf(deck.artistName) !== "" ? deck.textOf(deck.artistName) : " ")
                color: Theme.textDim
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
        }
        Column {
            id: keyBox
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "tempoBpm" + deck.number
                anchors.right: parent.right
                text: deck.isLoaded && deck.textOf(deck.bpm) !== "" ? deck.textOf(deck.bpm) : "--.--"
                color: Theme.text
                font.family: Theme.monoFamily
                font.pixelSize: 22
                font.bold: true
            }
            Text {
                objectName: "key" + deck.number
                anchors.right: parent.right
                text: "Key " + (deck.textOf(deck.key) !== "" ? deck.textOf(deck.key) : "–")
                color: deck.accent
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.bold: true
            }
        }
    }

    // Time row: elapsed and the bar count left, remaining right.
    Item {
        id: timeRow
        x: 12
        width: parent.width - 24
        height: 28
        anchors.top: header.bottom
        anchors.topMargin: 2
        Text {
            id: elapsedText
            objectName: "elapsed" + deck.number
            anchors.verticalCenter: parent.verticalCenter
            text: deck.textOf(deck.elapsed) !== "" ? deck.textOf(deck.elapsed) : "0:00.0"
            color: Theme.text
            font.family: Theme.monoFamily
            font.pixelSize: 22
        }
        Text {
            anchors.left: elapsedText.right
            anchors.leftMargin: 12
            anchors.baseline: elapsedText.baseline
            text: "Bar " + (deck.textOf(deck.bars) !== "" ? deck.textOf(deck.bars) : "-")
            color: Theme.textDim
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Text {
            objectName: "remaining" + deck.number
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: deck.textOf(deck.remaining)
            color: Theme.cue
            font.family: Theme.monoFamily
            font.pixelSize: 22
        }
    }

    // The track around the play head, at the screen's waveform zoom.
    ScrollingWaveform {
        id: waveformView
        objectName: "waveformView" + deck.number
        x: 12
        width: parent.width - 24
        anchors.top: timeRow.bottom
        anchors.topMargin: 4
        height: 112
        number: deck.number
        trackData: positionBar.track
        loaded: deck.isLoaded
    }

    // Where the play head is along the track; click to jump there.
    Rectangle {
        id: positionBar
        objectName: "positionBar" + deck.number
        x: 12
        width: parent.width - 24
        anchors.top: waveformView.bottom
        anchors.topMargin: 4
        height: 30
        radius: 4
        color: Theme.groove
        readonly property real fraction: deck.songPosition && deck.songPosition.translator
                                         ? Math.max(0, Math.min(1, deck.songPosition.translator.value)) : 0
        // The whole track's waveform where the scene graph draws with OpenGL
        // (the unit, a desktop); the plain bar alone elsewhere.
        readonly property var track: Orvane["trackDataDeck" + deck.number] || null
        Loader {
            id: overviewLoader
            anchors.fill: parent
            active: GraphicsInfo.api === GraphicsInfo.OpenGL && positionBar.track !== null && deck.isLoaded
            sourceComponent: WaveformOverviewView {
                objectName: "overview" + deck.number
                trackData: positionBar.track
                songPosition: positionBar.fraction
                // The bands in the scrolling waveform's colours; what has
                // been played greys out.
                remainingLowColor: Theme.waveLowStrong
                remainingMidColor: Theme.waveMidStrong
                remainingHighColor: Qt.rgba(Theme.waveHighHeight.r, Theme.waveHighHeight.g, Theme.waveHighHeight.b, 0.5)
                elapsedLowColor: "#34404d"
                elapsedMidColor: "#4a5562"
                elapsedHighColor: "#66727f"
            }
        }
        Rectangle {
            objectName: "songPosition" + deck.number
            // Until the analysis brings the waveform, the plain fill shows.
            visible: !(overviewLoader.item && overviewLoader.item.hasValidData)
            width: parent.width * parent.fraction
            height: parent.height
            radius: 4
            color: Qt.rgba(deck.accent.r, deck.accent.g, deck.accent.b, 0.45)
        }
        Rectangle {
            x: parent.width * parent.fraction - 1
            width: 2
            height: parent.height
            color: Theme.text
        }
        Text {
            objectName: "position" + deck.number
            x: 8
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 1
            style: Text.Outline
            styleColor: Theme.background
            text: deck.clock(deck.positionMs) + (deck.isPlaying ? "  playing" : "  paused")
            color: Theme.text
            font.family: Theme.monoFamily
            font.pixelSize: 12
        }
        Text {
            objectName: "tempo" + deck.number
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 1
            style: Text.Outline
            styleColor: Theme.background
            text: deck.textOf(deck.bpm) + " BPM  " + deck.textOf(deck.speedState) + " %"
            color: Theme.text
            font.family: Theme.monoFamily
            font.pixelSize: 12
        }
        MouseArea {
            anchors.fill: parent
            onClicked: {
                if (deck.songPosition && deck.songPosition.translator && deck.isLoaded)
                    deck.songPosition.translator.value = mouse.x / width
            }
        }
    }

    // The body: transport column, jog, tempo fader (mirrored on the right deck).
    Item {
        id: body
        x: 12
        width: parent.width - 24
        anchors.top: positionBar.bottom
        anchors.topMargin: 8
        height: 136

        Column {
            id: transport
            x: deck.mirrored ? parent.width - width - tempoColumn.width - 8 : tempoColumn.width + 8
            spacing: 4
            PadButton {
                objectName: "sync" + deck.number
                width: 84; height: 40
                label: "SYNC"
                mode: "hold"
                path: deck.deckPath + "/Sync"
                litPath: deck.deckPath + "/SyncLEDState"
                accent: Theme.sync
            }
            PadButton {
                objectName: "cue" + deck.number
                width: 84; height: 44
                label: "CUE"
                mode: "hold"
                path: deck.trackPath + "CueAction"
                litPath: deck.trackPath + "CueLEDState"
                accent: Theme.cue
            }
            PadButton {
                objectName: "play" + deck.number
                width: 84; height: 44
                label: "▶ ❚❚"
                mode: "hold"
                path: deck.trackPath + "PlayPause"
                litPath: deck.deckPath + "/PlayState"
                accent: Theme.play
            }
        }
        Jog {
            id: jog
            deck: deck.number
            width: 132
            height: 132
            anchors.verticalCenter: parent.verticalCenter
            // Centred in the room between the transport and the loops.
            x: deck.mirrored ? (loops.width + transport.x - width) / 2
                             : (transport.x + transport.width + loops.x - width) / 2
            positionMs: deck.positionMs
            playing: deck.isPlaying
        }
        Column {
            id: tempoColumn
            x: deck.mirrored ? parent.width - width : 0
            width: 56
            spacing: 2
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: deck.textOf(deck.speedState) !== "" ? deck.textOf(deck.speedState) + "%" : "0.0%"
                color: Theme.text
                font.family: Theme.monoFamily
                font.pixelSize: 12
            }
            Fader {
                objectName: "tempoFader" + deck.number
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40
                height: 104
                path: deck.deckPath + "/Speed"
                inverted: true
                centreMark: true
                accent: deck.accent
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "TEMPO"
                color: Theme.textDim
                font.family: Theme.fontFamily
                font.pixelSize: 10
                font.bold: true
            }
        }
        // Loops beside the jog, on the inner side.
        Column {
            id: loops
            spacing: 6
            anchors.verticalCenter: parent.verticalCenter
            x: deck.mirrored ? 0 : parent.width - width
            Grid {
                columns: 2
                spacing: 6
                PadButton { objectName: "loopIn" + deck.number; width: 56; height: 32; label: "IN"; fontSize: 13
                            path: deck.trackPath + "LoopIn"; litPath: deck.trackPath + "LoopInState"; accent: Theme.loop }
                PadButton { objectName: "loopOut" + deck.number; width: 56; height: 32; label: "OUT"; fontSize: 13
                            path: deck.trackPath + "LoopOut"; accent: Theme.loop }
                PadButton { objectName: "loopHalve" + deck.number; width: 56; height: 32; label: "½"; fontSize: 16
                            path: deck.trackPath + "HalveLoop"; accent: Theme.loop }
                PadButton { objectName: "loopDouble" + deck.number; width: 56; height: 32; label: "×2"; fontSize: 15
                            path: deck.trackPath + "DoubleLoop"; accent: Theme.loop }
            }
            PadButton {
                objectName: "autoLoop" + deck.number
                width: 118; height: 40
                label: "LOOP"
                sublabel: deck.beatsText(deck.loopSize)
                path: deck.trackPath + "AutoLoopEnable"
                litPath: deck.trackPath + "LoopEnableState"
                accent: Theme.loop
            }
        }
    }

    // Hot cues: press an empty pad to set it there, a set pad to jump.
    Grid {
        id: cues
        x: 12
        anchors.top: body.bottom
        anchors.topMargin: 8
        columns: 8
        spacing: 6
        Repeater {
            model: 8
            PadButton {
                objectName: "hotCue" + deck.number + "_" + (index + 1)
                readonly property var exists: Orvane.getProperty(deck.trackPath + "QuickCue" + (index + 1) + "Exists")
                width: (deck.width - 24 - 7 * 6) / 8
                height: 38
                label: index + 1
                fontSize: 16
                path: deck.trackPath + "QuickCue" + (index + 1)
                accent: Theme.cueColours[index]
                lit: exists && exists.translator ? exists.translator.value > 0 : false
            }
        }
    }
}
