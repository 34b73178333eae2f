// Shown instead of the skin when its QML failed to load (Access All Areas
// mode): the collected errors and warnings, selectable for copying. "OrvaneGUI"
// is the window; qmlErrorString() holds the text. F5 loads the skin again.
import QtQuick 2.15

Rectangle {
    width: 1280
    height: 800
    color: "#1a0d0d"

    Text {
        id: title
        x: 16
        y: 12
        text: qsTr("The skin could not be loaded")
        color: "#ff8080"
        font.pixelSize: 22
        font.bold: true
    }
    Text {
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.baseline: title.baseline
        text: qsTr("Mend it and press F5 to load it again")
        color: "#c09090"
        font.pixelSize: 14
    }

    Flickable {
        anchors.fill: parent
        anchors.margins: 16
        anchors.topMargin: 52
        contentHeight: errors.paintedHeight
        clip: true

        TextEdit {
            id: errors
            objectName: "qmlErrors"
            width: parent.width
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: "#ffd0d0"
            font.family: "monospace"
            font.pixelSize: 14
            text: typeof OrvaneGUI !== "undefined" && OrvaneGUI.qmlErrorString
                  ? OrvaneGUI.qmlErrorString() : qsTr("The user interface could not be loaded.")
        }
    }
}
