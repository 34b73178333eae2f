// Orvane's own skin, and the one every product falls back to: two decks,
// the mixer and the library on one 1280x800 screen.
import QtQuick 2.15
import "qrc:/SkinComponents"

Screen {
    skinName: "KIVDJ"
}
