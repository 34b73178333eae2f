// The start-up page: the product's name, the step the program is at and a bar
// that fills as start-up goes on. "GUI" is the splash window (statusMsg,
// progress, version(), forceQuit()). When the music folder cannot be read
// start-up stops here; the page then says so and offers the way out.
import QtQuick 2.15

Rectangle {
    id: page
    width: 800
    height: 480
    color: "#101418"

    property bool libraryUnreadable: false

    Connections {
        target: GUI
        function onLibraryDirectoryNotReadable() { page.libraryUnreadable = true }
    }

    Column {
        anchors.centerIn: parent
        spacing: 18
        width: parent.width * 0.6

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Qt.application.displayName
            color: "#eac532"
            font.pixelSize: 36
            font.bold: true
        }
        Rectangle {
            width: parent.width
            height: 6
            radius: 3
            color: "#2a3038"
            Rectangle {
                width: parent.width * GUI.progress
                height: parent.height
                radius: parent.radius
                color: "#00a8b1"
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: GUI.statusMsg
            color: "#c8d0d8"
            font.pixelSize: 16
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.libraryUnreadable
            text: qsTr("Quit")
            color: "#ffffff"
            font.pixelSize: 20
            MouseArea {
                anchors.fill: parent
                onClicked: GUI.forceQuit()
            }
        }
    }

    Text {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        text: GUI.version()
        color: "#5a6470"
        font.pixelSize: 11
    }
}
