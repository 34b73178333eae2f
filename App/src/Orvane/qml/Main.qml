// Orvane's own minimal main view, shown until the skins exist: the product, the
// decks of the configuration with their track, play position and tempo, and
// the application version.
import QtQuick 2.15

Rectangle {
    id: root
    width: 1280
    height: 800
    color: "#101418"

    readonly property int deckCount: Orvane.numberOfDecks()

    Column {
        anchors.centerIn: parent
        spacing: 24

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Orvane.applicationId()
            color: "#f0f0f0"
            font.pixelSize: 40
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 32
            Repeater {
                model: root.deckCount
                Column {
                    id: deck
                    spacing: 12
                    // The deck's state, read from the state map.
                    readonly property string deckPath: "/Rovuve/Deck" + (index + 1)
                    readonly property var songName: Orvane.getProperty(deckPath + "/Track/SongName")
                    readonly property var fileName: Orvane.getProperty(deckPath + "/Track/FileName")
                    readonly property var position: Orvane.getProperty(deckPath + "/Track/TrackPosition")
                    readonly property var tempo: Orvane.getProperty(deckPath + "/CurrentBPM")
                    readonly property var speed: Orvane.getProperty(deckPath + "/SpeedState")
                    readonly property var playing: Orvane.getProperty(deckPath + "/PlayState")

                    function textOf(handle) {
                        return handle && handle.translator ? handle.translator.string : ""
                    }
                    function clock(ms) {
                        var tenths = Math.max(0, Math.floor(ms / 100))
                        var seconds = Math.floor(tenths / 10)
                        var s = seconds % 60
                        return Math.floor(seconds / 60) + ":" + (s < 10 ? "0" : "") + s + "." + tenths % 10
                    }

                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 240
                        height: 240
                        radius: 120
                        color: "#20262c"
                        border.color: index % 2 === 0 ? "#eac532" : "#00a8b1"
                        border.width: 6
                        Text {
                            anchors.centerIn: parent
                            text: "Deck " + (index + 1)
                            color: "#f0f0f0"
                            font.pixelSize: 28
                        }
                    }
                    Text {
                        objectName: "trackName" + (index + 1)
                        width: 320
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        text: deck.textOf(deck.songName) !== "" ? deck.textOf(deck.songName)
                                                                : (deck.textOf(deck.fileName) !== "" ? deck.textOf(deck.fileName)
                                                                                                     : "No track")
                        color: "#f0f0f0"
                        font.pixelSize: 22
                    }
                    Text {
                        objectName: "position" + (index + 1)
                        width: 320
                        horizontalAlignment: Text.AlignHCenter
                        text: deck.clock(deck.position && deck.position.translator ? deck.position.translator.unnormalized : 0)
                              + (deck.playing && deck.playing.translator && deck.playing.translator.state ? "  playing" : "  paused")
                        color: "#9aa4ae"
                        font.pixelSize: 20
                    }
                    Text {
                        objectName: "tempo" + (index + 1)
                        width: 320
                        horizontalAlignment: Text.AlignHCenter
                        text: deck.textOf(deck.tempo) + " BPM  " + deck.textOf(deck.speed) + " %"
                        color: "#9aa4ae"
                        font.pixelSize: 20
                    }
                }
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
