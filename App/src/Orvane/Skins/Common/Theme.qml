// The one colour scheme of our skins: a dark stage-friendly ground, one
// accent per deck (warm for the left decks, cool for the right), and the
// few sizes every component shares so the screens line up.
pragma Singleton
import QtQuick 2.15

QtObject {
    readonly property color background: "#101418"
    readonly property color panel: "#141920"
    readonly property color panelRaised: "#1c232c"
    readonly property color groove: "#262f3a"
    readonly property color line: "#2f3a47"
    readonly property color text: "#eef2f6"
    readonly property color textDim: "#8b98a6"
    readonly property color textFaint: "#56626e"
    readonly property color play: "#35d07f"
    readonly property color cue: "#ffb02e"
    readonly property color sync: "#4aa8ff"
    readonly property color loop: "#3ee0c6"
    readonly property color warning: "#ff5c5c"
    readonly property color meterLow: "#35d07f"
    readonly property color meterMid: "#f4d03f"
    readonly property color meterHigh: "#ff5c5c"
    // Hot cue colours, in pad order.
    // The scrolling waveform: a near-black ground so the bands stand out,
    // three bands read at a glance (bass blue, mids amber, highs white; each
    // brighter where the band is strong), beat ticks that sit back and
    // downbeats that do not, and the play head brightest of all.
    readonly property color waveformGround: "#07090c"
    readonly property color waveLowHeight: "#c01a4fd6"
    readonly property color waveLowStrong: "#ff3f8cff"
    readonly property color waveMidHeight: "#b0b8660f"
    readonly property color waveMidStrong: "#ffffa938"
    readonly property color waveHighHeight: "#d0c9d6e6"
    readonly property color waveHighStrong: "#ffffffff"
    readonly property color beatTick: "#9aa7b4"
    readonly property color downbeatTick: "#ffffff"
    readonly property color playHead: "#ffffff"
    // Hot cue colours, in pad order.
    readonly property var cueColours: ["#ff4d5e", "#ff9f1c", "#ffe14d", "#4dd86b",
                                       "#34c6f4", "#5b7cff", "#b36bff", "#ff6bd6"]

    readonly property string fontFamily: "DejaVu Sans"
    readonly property string monoFamily: "DejaVu Sans Mono"
    readonly property int radius: 6
    readonly property int gap: 8

    // Deck 1 and 3 sit left, 2 and 4 right.
    function deckColour(deck) {
        return ["#ff8a3d", "#3dc2ff", "#ffd23d", "#9d7bff"][(Math.max(1, deck) - 1) % 4]
    }
}
