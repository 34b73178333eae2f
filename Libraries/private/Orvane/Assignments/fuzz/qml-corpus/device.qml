import QtQuick 2.0
import "shared"
// The device script of a small controller.
QtObject {
    id: device
    objectName: "Generic Controller";
    readonly property int channel: 0
    property var pads: [1, 2, 3]
    property PropertyTarget shift: PropertyTarget { path: "/Client/Shift" }
    function note(channel, number, value, time) {
        shift.value = (value > 0) /* pressed */
    }
    Behavior on opacity { NumberAnimation { duration: 100 } }
    Timer { interval: 10 }
}
