// One deck's waveform views: the whole-track overview above the scrolling
// waveform with its beat markers, fed by the deck's position ring and the
// waveform zoom of the state map.
import QtQuick 2.15
import Orvane 1.0

Item {
    id: deck

    property var track: null
    property var positionRing: null
    property var zoomSeconds: null
    property alias waveform: waveform
    property alias overview: overview
    property alias position: position

    width: 1260
    height: 330

    WaveFormPosition {
        id: position
        positionProperty: deck.positionRing
        width: 1
        height: 1
    }

    WaveFormZoom {
        id: zoom
        amountOfSecondsVisibleProperty: deck.zoomSeconds
    }

    WaveformOverviewView {
        id: overview
        width: parent.width
        height: 60
        trackData: deck.track
        elapsedLowColor: "#c0c02020"
        elapsedMidColor: "#c0e04040"
        elapsedHighColor: "#ffff6060"
    }

    WaveFormItem {
        id: waveform
        y: 70
        width: parent.width
        height: 200
        trackData: deck.track
        positionItem: position
        zoomItem: zoom
        beatColor: "#ff0000"
        downBeatColor: "#00ff00"
        anchorColor: "transparent"
        beatGridMarkerWidth: 3
        beatGridMarkerLineWidth: 1

        // A loop laid along the waveform, under the beat markers.
        WaveFormSubItem {
            layer: WaveFormSubItem.BottomScaled
            samplePosition: 4 * 22050
            sampleLength: 4 * 22050
            width: 1
            height: 20
            y: 180
            fragmentShader: "varying highp vec2 qt_TexCoord0;
                             uniform lowp float qt_Opacity;
                             void main() { gl_FragColor = vec4(0.2, 0.6, 0.2, 0.6) * qt_Opacity; }"
        }
    }

    // The song position as a fraction of the track, while the deck plays.
    property bool followPosition: true
    Timer {
        interval: 40
        repeat: true
        running: deck.followPosition && deck.track !== null && deck.track.lengthInSamples > 0
        onTriggered: overview.songPosition = position.currentPosition() / deck.track.lengthInSamples
    }

    Text {
        anchors.top: waveform.bottom
        anchors.topMargin: 4
        color: "white"
        text: "bar labels, markers: red beats, green downbeats"
        font.pixelSize: 12
    }
}
