// A deck's scrolling waveform: the track around the play position, moving
// past a fixed play head, with beat ticks, bar numbers at the downbeats, the
// cue point, the hot cues in their pad colours and the loop. The waveform
// items draw with OpenGL through the scene graph; where the scene graph has
// no OpenGL (the software back-end of the tests and some desktops) the view
// keeps its ground and play head and draws no waveform, rather than failing.
// The markers are shader effects placed by the waveform item; their colour
// uniforms arrive premultiplied by alpha.
import QtQuick 2.15
import Orvane 1.0
import "."

Rectangle {
    id: view
    property int number: 1
    property var trackData: null
    property bool loaded: false
    readonly property string deckPath: "/Rovuve/Deck" + number
    readonly property string trackPath: deckPath + "/Track/"
    readonly property bool openGL: GraphicsInfo.api === GraphicsInfo.OpenGL
    // The waveform item while one is drawn (for tests and overlays).
    readonly property var waveform: content.item ? content.item.waveform : null
    readonly property real nowLine: waveform ? waveform.nowLinePosition : 0.5

    color: Theme.waveformGround
    radius: 4
    clip: true

    // Sample positions: doubles in the loop and cue properties, whole
    // numbers (not the normalised value) in the hot cues'.
    function doubleOf(handle, fallback) {
        var v = handle && handle.translator ? Number(handle.translator.value) : NaN
        return isFinite(v) ? v : fallback
    }
    function integerOf(handle, fallback) {
        var v = handle && handle.translator ? Number(handle.translator.unnormalized) : NaN
        return isFinite(v) ? v : fallback
    }
    function isOn(handle) {
        return handle && handle.translator ? handle.translator.value > 0 : false
    }

    // The middle line the bands grow from, for an empty deck as well.
    Rectangle {
        width: parent.width
        height: 1
        y: Math.round(parent.height / 2)
        color: Theme.groove
    }

    Loader {
        id: content
        anchors.fill: parent
        active: view.openGL && view.trackData !== null && view.loaded
        sourceComponent: Item {
            id: inner
            property alias waveform: wave

            readonly property var cueHandle: Orvane.getProperty(view.trackPath + "CuePosition")
            readonly property var loopIn: Orvane.getProperty(view.trackPath + "CurrentLoopInPosition")
            readonly property var loopOut: Orvane.getProperty(view.trackPath + "CurrentLoopOutPosition")
            readonly property var loopOn: Orvane.getProperty(view.trackPath + "LoopEnableState")
            readonly property real loopStart: view.doubleOf(loopIn, -1)
            readonly property real loopEnd: view.doubleOf(loopOut, -1)
            readonly property bool hasLoop: loopStart >= 0 && loopEnd > loopStart

            WaveFormPosition {
                id: position
                width: 1
                height: 1
                positionProperty: Orvane.getProperty("/Private/Deck" + view.number + "/SamplePosition")
            }
            WaveFormZoom {
                id: zoom
                trackData: view.trackData
                amountOfSecondsVisibleProperty: Orvane.getProperty("/Rovuve/Master/WaveformZoom")
                speedProperty: Orvane.getProperty(view.deckPath + "/SpeedState")
                slicerLoopStartProperty: Orvane.getProperty(view.trackPath + "WaveformStaticViewStart")
                slicerLoopLengthProperty: Orvane.getProperty(view.trackPath + "WaveformStaticViewLength")
                slicerLoopActiveProperty: Orvane.getProperty(view.trackPath + "WaveformStaticViewActive")
            }

            WaveFormItem {
                id: wave
                objectName: "waveform" + view.number
                anchors.fill: parent
                trackData: view.trackData
                positionItem: position
                zoomItem: zoom
                cuePosition: Math.max(0, view.doubleOf(inner.cueHandle, 0))
                showSlipPosition: true

                heightLowColor: Theme.waveLowHeight
                colorLowColor: Theme.waveLowStrong
                heightMidColor: Theme.waveMidHeight
                colorMidColor: Theme.waveMidStrong
                heightHighColor: Theme.waveHighHeight
                colorHighColor: Theme.waveHighStrong

                // The bands keep clear of the edges, where the beat ticks
                // and the bar numbers stand.
                verticalMargin: 9
                beatColor: Theme.beatTick
                downBeatColor: Theme.downbeatTick
                anchorColor: "transparent"
                beatGridOffset: 3
                beatGridMarkerWidth: 2
                beatGridMarkerLineWidth: 1
                beatLabelFont: Qt.font({family: Theme.fontFamily, pixelSize: 10, bold: true})
                verticalBeatMeasureOffset: 1

                // The loop under everything else, brighter while it plays.
                WaveFormSubItem {
                    objectName: "loopRegion" + view.number
                    layer: inner.hasLoop ? WaveFormSubItem.BottomScaled : WaveFormSubItem.None
                    samplePosition: inner.loopStart
                    sampleLength: inner.loopEnd - inner.loopStart
                    onLayerChanged: wave.update()
                    onSampleLengthChanged: wave.update()
                    width: 1
                    height: wave.height
                    property color colour: Qt.rgba(Theme.loop.r, Theme.loop.g, Theme.loop.b,
                                                   view.isOn(inner.loopOn) ? 0.28 : 0.12)
                    fragmentShader: "
                        varying highp vec2 qt_TexCoord0;
                        uniform lowp float qt_Opacity;
                        uniform lowp vec4 colour;
                        void main() { gl_FragColor = colour * qt_Opacity; }"
                }
                // The loop's ends, a line each.
                Repeater {
                    model: 2
                    WaveFormSubItem {
                        layer: inner.hasLoop ? WaveFormSubItem.TopUnscaled : WaveFormSubItem.None
                        itemAchor: index === 0 ? WaveFormSubItem.Left : WaveFormSubItem.Right
                        samplePosition: index === 0 ? inner.loopStart : inner.loopEnd
                        onLayerChanged: wave.update()
                        width: 2
                        height: wave.height
                        property color colour: Theme.loop
                        fragmentShader: "
                            varying highp vec2 qt_TexCoord0;
                            uniform lowp float qt_Opacity;
                            uniform lowp vec4 colour;
                            void main() { gl_FragColor = colour * qt_Opacity; }"
                    }
                }

                // The cue point: a line under a downward triangle.
                WaveFormSubItem {
                    objectName: "cueMarker" + view.number
                    layer: WaveFormSubItem.TopUnscaled
                    itemAchor: WaveFormSubItem.Center
                    samplePosition: wave.cuePosition
                    width: 13
                    height: wave.height
                    property color colour: Theme.cue
                    property real w: width
                    property real h: height
                    fragmentShader: "
                        varying highp vec2 qt_TexCoord0;
                        uniform lowp float qt_Opacity;
                        uniform lowp vec4 colour;
                        uniform highp float w;
                        uniform highp float h;
                        void main() {
                            highp float x = qt_TexCoord0.x * w - w * 0.5;
                            highp float y = qt_TexCoord0.y * h;
                            lowp float line = step(abs(x), 1.0);
                            lowp float head = step(y, 9.0) * step(abs(x), (9.0 - y) * 0.72);
                            gl_FragColor = colour * max(line * 0.85, head) * qt_Opacity;
                        }"
                }

                // Hot cues: a line with a pennant at the top, in the colour
                // of the cue's pad.
                Repeater {
                    model: 8
                    WaveFormSubItem {
                        objectName: "hotCueMarker" + view.number + "_" + (index + 1)
                        readonly property var exists: Orvane.getProperty(view.trackPath + "QuickCue" + (index + 1) + "Exists")
                        readonly property var where: Orvane.getProperty(view.trackPath + "QuickCue" + (index + 1) + "Position")
                        readonly property bool set: view.isOn(exists)
                        layer: set ? WaveFormSubItem.TopUnscaled : WaveFormSubItem.None
                        samplePosition: view.integerOf(where, 0)
                        onLayerChanged: wave.update()
                        width: 12
                        height: wave.height
                        // The colour of the cue's pad below the waveform.
                        property color colour: Theme.cueColours[index]
                        property real w: width
                        property real h: height
                        fragmentShader: "
                            varying highp vec2 qt_TexCoord0;
                            uniform lowp float qt_Opacity;
                            uniform lowp vec4 colour;
                            uniform highp float w;
                            uniform highp float h;
                            void main() {
                                highp float x = qt_TexCoord0.x * w;
                                highp float y = qt_TexCoord0.y * h;
                                lowp float line = step(x, 2.0);
                                lowp float flag = step(y, 11.0) * step(x, w * (1.0 - abs(y - 5.5) / 5.5));
                                gl_FragColor = colour * max(line * 0.9, flag) * qt_Opacity;
                            }"
                    }
                }
            }
        }
    }

    // The play head: where the deck is now. In the slicer view the waveform
    // stands still and the head moves across it.
    Item {
        id: playHead
        objectName: "playHead" + view.number
        x: Math.round(view.nowLine * view.width) - 1
        width: 2
        height: view.height
        Rectangle {
            anchors.fill: parent
            color: Theme.playHead
        }
        Rectangle {
            width: 9
            height: 9
            rotation: 45
            x: -3.5
            y: -5
            color: Theme.playHead
        }
        Rectangle {
            width: 9
            height: 9
            rotation: 45
            x: -3.5
            y: parent.height - 4
            color: Theme.playHead
        }
    }

    // A thin frame over the edges of the drawing.
    Rectangle {
        anchors.fill: parent
        radius: view.radius
        color: "transparent"
        border.color: Theme.line
    }
}
