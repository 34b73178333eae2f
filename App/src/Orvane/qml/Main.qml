// Orvane's own minimal main view, shown until the skins exist: the product, the
// decks of the configuration and the application version.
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
                Rectangle {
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
