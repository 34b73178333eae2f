// Shown instead of the skin when its QML failed to load (Access All Areas
// mode): the collected errors and warnings, selectable for copying. "OrvaneGUI"
// is the window; qmlErrorString() holds the text.
import QtQuick 2.15

Rectangle {
    width: 1280
    height: 800
    color: "#1a0d0d"

    Flickable {
        anchors.fill: parent
        anchors.margins: 16
        contentHeight: errors.paintedHeight
        clip: true

        TextEdit {
            id: errors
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
