// The device script of a controller nobody wrote one for: it takes no
// message, so the controller only shows up in the MIDI log.
import QtQml 2.15

QtObject {
    property string deviceInfo: deviceName
}
