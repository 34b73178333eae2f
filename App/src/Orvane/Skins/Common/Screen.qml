// The deck screen of our skins at 1280x800: a status bar, the two visible
// decks with the mixer between them, and the library pane below. The whole
// screen turns by ScreenRotation for panels mounted sideways. Keyboard: see
// the README ("Keyboard shortcuts"); letters act only while no text field
// has the focus.
import QtQuick 2.15
import "."

Item {
    id: root
    objectName: "deckScreen"
    // The decks shown left and right; a four-deck skin switches layers.
    property int leftDeck: 1
    property int rightDeck: 2
    property int deckCount: Orvane.numberOfDecks()
    property bool showLayerButtons: deckCount > 2
    property string skinName: "KIVDJ"
    readonly property int rotationDegrees: typeof ScreenRotation !== "undefined" ? ScreenRotation : 0
    readonly property bool sideways: rotationDegrees % 180 !== 0
    property alias library: library

    width: sideways ? 800 : 1280
    height: sideways ? 1280 : 800

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    function deckOf(side) {
        return side === 0 ? leftDeck : rightDeck
    }
    function pressDeck(deck, leaf, down) {
        var handle = Orvane.getProperty("/Rovuve/Deck" + deck + "/Track/" + leaf)
        if (handle && handle.translator)
            handle.translator.value = down ? 1 : 0
    }

    // A plain item, not a focus scope: taking the keyboard back from a text
    // field must land on the screen itself, not on the field again.
    Item {
        id: screen
        objectName: "screen"
        width: 1280
        height: 800
        anchors.centerIn: parent
        rotation: root.rotationDegrees
        focus: true

        // A press on the bare screen takes the keyboard back from a text
        // field, so the letter shortcuts work again.
        MouseArea {
            anchors.fill: parent
            onPressed: { screen.forceActiveFocus(); mouse.accepted = false }
        }

        Keys.onPressed: {
            if (event.isAutoRepeat) {
                event.accepted = true
                return
            }
            var shift = event.modifiers & Qt.ShiftModifier
            var control = event.modifiers & Qt.ControlModifier
            if (control && event.key === Qt.Key_F || event.key === Qt.Key_Slash) {
                library.focusSearch()
            } else if (event.key === Qt.Key_D) {
                root.pressDeck(root.leftDeck, "PlayPause", true)
            } else if (event.key === Qt.Key_F) {
                root.pressDeck(root.leftDeck, "CueAction", true)
            } else if (event.key === Qt.Key_L) {
                root.pressDeck(root.rightDeck, "PlayPause", true)
            } else if (event.key === Qt.Key_K) {
                root.pressDeck(root.rightDeck, "CueAction", true)
            } else if (shift && event.key === Qt.Key_Left) {
                library.loadSelectedTo(root.leftDeck)
            } else if (shift && event.key === Qt.Key_Right) {
                library.loadSelectedTo(root.rightDeck)
            } else if (control && event.key >= Qt.Key_1 && event.key <= Qt.Key_4) {
                library.loadSelectedTo(event.key - Qt.Key_1 + 1)
            } else if (event.key === Qt.Key_Up) {
                library.moveSelection(-1)
            } else if (event.key === Qt.Key_Down) {
                library.moveSelection(1)
            } else {
                return
            }
            event.accepted = true
        }
        Keys.onReleased: {
            if (event.isAutoRepeat)
                return
            if (event.key === Qt.Key_D)
                root.pressDeck(root.leftDeck, "PlayPause", false)
            else if (event.key === Qt.Key_F && !(event.modifiers & Qt.ControlModifier))
                root.pressDeck(root.leftDeck, "CueAction", false)
            else if (event.key === Qt.Key_L)
                root.pressDeck(root.rightDeck, "PlayPause", false)
            else if (event.key === Qt.Key_K)
                root.pressDeck(root.rightDeck, "CueAction", false)
        }

        // Status bar.
        Item {
            id: statusBar
            x: 6
            y: 4
            width: parent.width - 12
            height: 34
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "SOLVAR ZELTO"
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 17
                font.bold: true
                font.letterSpacing: 3
            }
            Row {
                anchors.centerIn: parent
                spacing: 8
                visible: root.showLayerButtons
                Repeater {
                    model: root.showLayerButtons ? [[1, 2], [3, 4]] : []
                    PadButton {
                        objectName: "layer" + index
                        width: 96
                        height: 28
                        fontSize: 12
                        mode: "none"
                        label: "DECKS " + modelData[0] + " · " + modelData[1]
                        lit: root.leftDeck === modelData[0]
                        accent: Theme.deckColour(modelData[0])
                        onClicked: { root.leftDeck = modelData[0]; root.rightDeck = modelData[1] }
                    }
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 14
                Text {
                    readonly property var warnings: Orvane.getProperty("/GUI/QmlWarnings")
                    visible: text !== ""
                    text: warnings && warnings.translator && warnings.translator.string !== "" ? "⚠ QML warnings" : ""
                    color: Theme.warning
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
                Text {
                    text: Orvane.configurationName() + " · " + root.skinName + " · " + Orvane.version()
                    color: Theme.textFaint
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
                Text {
                    id: clock
                    color: Theme.textDim
                    font.family: Theme.monoFamily
                    font.pixelSize: 15
                    text: Qt.formatTime(new Date(), "hh:mm")
                    Timer {
                        interval: 10000
                        running: true
                        repeat: true
                        onTriggered: clock.text = Qt.formatTime(new Date(), "hh:mm")
                    }
                }
            }
        }

        DeckPanel {
            id: leftPanel
            x: 6
            y: statusBar.y + statusBar.height + 4
            width: 500
            height: 440
            number: root.leftDeck
        }
        MixerPanel {
            id: mixer
            x: leftPanel.x + leftPanel.width + 6
            y: leftPanel.y
            width: 256
            height: 440
            channels: [root.leftDeck, root.rightDeck]
        }
        DeckPanel {
            id: rightPanel
            visible: root.deckCount > 1
            x: mixer.x + mixer.width + 6
            y: leftPanel.y
            width: 500
            height: 440
            number: root.rightDeck
            mirrored: true
        }
        LibraryPane {
            id: library
            x: 6
            y: leftPanel.y + leftPanel.height + 6
            width: parent.width - 12
            height: parent.height - y - 6
            deckCount: root.deckCount
            leftDeck: root.leftDeck
            onLoaded: screen.forceActiveFocus()
            onLeaveSearch: screen.forceActiveFocus()
        }
    }
}
