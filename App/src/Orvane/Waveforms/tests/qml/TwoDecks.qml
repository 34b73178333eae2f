// Two decks' waveforms and overviews at the unit's screen size.
import QtQuick 2.15

Rectangle {
    width: 1280
    height: 800
    color: "black"

    property alias deck1: deck1
    property alias deck2: deck2

    Deck {
        id: deck1
        objectName: "deck1"
        x: 10
        y: 10
        track: deck1Track
        positionRing: deck1Ring
        zoomSeconds: waveformZoom
    }

    Deck {
        id: deck2
        objectName: "deck2"
        x: 10
        y: 410
        track: deck2Track
        positionRing: deck2Ring
        zoomSeconds: waveformZoom
    }
}
