// The four-deck console: the same screen, with the layer buttons in the
// status bar switching between decks 1 and 2 and decks 3 and 4.
import QtQuick 2.15
import "qrc:/SkinComponents"

Screen {
    skinName: "TB31"
    deckCount: Math.max(4, Orvane.numberOfDecks())
}
