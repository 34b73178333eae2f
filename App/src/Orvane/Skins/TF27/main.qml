// The two-deck controller: decks 1 and 2 side by side, no layers.
import QtQuick 2.15
import "qrc:/SkinComponents"

Screen {
    skinName: "TF27"
    deckCount: 2
}
