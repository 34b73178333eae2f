// The library pane: the sources on the left (the unit's drives and music
// folders), the search field and the track list, and the load buttons. A
// track reaches a deck by its path written to the deck's "LoadToDeck",
// exactly as a controller's load button does. A path typed into the path
// field loads the same way, for files outside the listed sources.
import QtQuick 2.15
import Qt.labs.folderlistmodel 2.15
import "."

Rectangle {
    id: pane
    objectName: "libraryPane"
    property var sources: typeof LibraryFolders !== "undefined" ? LibraryFolders : []
    property int sourceIndex: 0
    property string folder: sources.length > 0 ? sources[Math.min(sourceIndex, sources.length - 1)] : ""
    property alias searchText: search.text
    property alias currentIndex: list.currentIndex
    readonly property string selectedPath: list.currentIndex >= 0 && list.currentItem ? list.currentItem.filePath : ""
    property int deckCount: 2
    radius: 10
    color: Theme.panel
    border.color: Theme.line
    // A track went to a deck; the search field's text was left.
    signal loaded(int deck)
    signal leaveSearch()

    readonly property var audioFilters: ["*.mp3", "*.m4a", "*.aac", "*.flac", "*.wav", "*.aif", "*.aiff",
                                         "*.ogg", "*.opus", "*.alac", "*.mp4"]

    function focusSearch() {
        search.forceActiveFocus()
        search.selectAll()
    }
    function loadTo(deck, path) {
        if (path === "" || deck < 1 || deck > deckCount)
            return false
        var handle = Orvane.getProperty("/Rovuve/Deck" + deck + "/LoadToDeck")
        if (!handle || !handle.translator)
            return false
        handle.translator.string = path
        loaded(deck)
        return true
    }
    function loadSelectedTo(deck) {
        return loadTo(deck, selectedPath)
    }
    function moveSelection(step) {
        if (list.count > 0)
            list.currentIndex = Math.max(0, Math.min(list.count - 1, list.currentIndex + step))
    }

    FolderListModel {
        id: files
        folder: pane.folder !== "" ? "file://" + pane.folder : ""
        // While searching only matching tracks are listed.
        showDirs: search.text.trim() === ""
        showDirsFirst: true
        showDotAndDotDot: false
        caseSensitive: false
        sortField: FolderListModel.Name
        // Folders stay visible so the list can be walked; files must match
        // the search and be audio.
        nameFilters: {
            var typed = search.text.trim()
            if (typed === "")
                return pane.audioFilters
            var words = typed.replace(/[\[\]*?]/g, "")
            return pane.audioFilters.map(function (f) { return "*" + words + f })
        }
    }

    // Sources.
    Column {
        id: sourceColumn
        x: 10
        y: 10
        width: 190
        spacing: 6
        Text {
            text: "SOURCES"
            color: Theme.textDim
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.bold: true
        }
        Repeater {
            model: pane.sources
            Rectangle {
                objectName: "source" + index
                width: sourceColumn.width
                height: 34
                radius: Theme.radius
                color: pane.sourceIndex === index ? Theme.groove : "transparent"
                border.color: pane.sourceIndex === index ? Theme.sync : Theme.line
                Text {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideMiddle
                    text: modelData.split("/").filter(function (p) { return p !== "" }).slice(-1)[0] || "/"
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: { pane.sourceIndex = index; pane.folder = modelData }
                }
            }
        }
        Text {
            width: sourceColumn.width
            visible: pane.folder !== ""
            text: pane.folder
            elide: Text.ElideLeft
            color: Theme.textFaint
            font.family: Theme.fontFamily
            font.pixelSize: 10
        }
        PadButton {
            objectName: "folderUp"
            width: sourceColumn.width
            height: 30
            label: "▲ Up one folder"
            fontSize: 12
            visible: pane.sources.indexOf(pane.folder) < 0 && pane.folder !== ""
            onClicked: pane.folder = pane.folder.replace(/\/[^\/]*\/?$/, "")
        }
    }

    // Search field.
    Rectangle {
        id: searchBox
        anchors.left: sourceColumn.right
        anchors.leftMargin: 12
        anchors.right: loadColumn.left
        anchors.rightMargin: 12
        y: 10
        height: 36
        radius: Theme.radius
        color: Theme.background
        border.color: search.activeFocus ? Theme.sync : Theme.line
        Text {
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            text: "⌕"
            color: Theme.textDim
            font.pixelSize: 18
        }
        TextInput {
            id: search
            objectName: "searchField"
            anchors.fill: parent
            anchors.leftMargin: 34
            anchors.rightMargin: 10
            verticalAlignment: TextInput.AlignVCenter
            color: Theme.text
            selectionColor: Theme.sync
            font.family: Theme.fontFamily
            font.pixelSize: 16
            clip: true
            Keys.onDownPressed: { pane.moveSelection(1); list.forceActiveFocus() }
            onTextChanged: list.currentIndex = list.count > 0 ? 0 : -1
            Keys.onReturnPressed: list.forceActiveFocus()
            Keys.onEscapePressed: { text = ""; pane.leaveSearch() }
        }
        Text {
            x: 34
            anchors.verticalCenter: parent.verticalCenter
            visible: search.text === "" && !search.activeFocus
            text: "Search tracks  (Ctrl+F)"
            color: Theme.textFaint
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }
        MouseArea {
            anchors.fill: parent
            onClicked: search.forceActiveFocus()
            enabled: !search.activeFocus
        }
    }

    // Track list.
    Rectangle {
        anchors.left: searchBox.left
        anchors.right: searchBox.right
        anchors.top: searchBox.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        radius: Theme.radius
        color: Theme.background
        clip: true
        ListView {
            id: list
            objectName: "trackList"
            anchors.fill: parent
            anchors.margins: 4
            model: files
            currentIndex: count > 0 ? 0 : -1
            // The first row is chosen whenever the listing changes under it.
            onCountChanged: if (currentIndex < 0 || currentIndex >= count) currentIndex = count > 0 ? 0 : -1
            highlightMoveDuration: 0
            keyNavigationEnabled: true
            boundsBehavior: Flickable.StopAtBounds
            delegate: Rectangle {
                readonly property string filePath: model.filePath
                readonly property bool isFolder: model.fileIsDir
                width: list.width
                height: 30
                radius: 4
                color: ListView.isCurrentItem ? Theme.groove : (index % 2 ? "#11161c" : "transparent")
                Text {
                    x: 10
                    width: parent.width - 90
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    text: (parent.isFolder ? "▸ " : "") + model.fileBaseName
                    color: parent.isFolder ? Theme.textDim : Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.bold: parent.ListView.isCurrentItem
                }
                Text {
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !parent.isFolder
                    text: model.fileSuffix.toUpperCase()
                    color: Theme.textFaint
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: { list.currentIndex = index; list.forceActiveFocus() }
                    onDoubleClicked: {
                        if (parent.isFolder)
                            pane.folder = parent.filePath
                        else
                            pane.loadSelectedTo(1)
                    }
                }
            }
            Text {
                anchors.centerIn: parent
                visible: list.count === 0
                text: search.text !== "" ? "No track matches \"" + search.text + "\"" : "No tracks here"
                color: Theme.textFaint
                font.family: Theme.fontFamily
                font.pixelSize: 15
            }
        }
    }

    // Load buttons and the path field.
    Column {
        id: loadColumn
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: 10
        width: 230
        spacing: 8
        Text {
            text: "LOAD SELECTED"
            color: Theme.textDim
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.bold: true
        }
        Grid {
            columns: 2
            spacing: 8
            Repeater {
                model: pane.deckCount
                PadButton {
                    objectName: "loadToDeck" + (index + 1)
                    width: 111
                    height: 40
                    label: "DECK " + (index + 1)
                    accent: Theme.deckColour(index + 1)
                    lit: true
                    mode: "none"
                    dimmed: pane.selectedPath === "" || list.currentItem === null || list.currentItem.isFolder
                    onClicked: pane.loadSelectedTo(index + 1)
                }
            }
        }
        // Listening on the headphones before loading, where the unit has a
        // preview player.
        PadButton {
            objectName: "preview"
            readonly property var controller: typeof previewController !== "undefined" ? previewController : null
            visible: controller !== null
            width: loadColumn.width
            height: 34
            fontSize: 12
            mode: "none"
            label: controller && controller.isPlaying ? "■ STOP PREVIEW" : "♪ PREVIEW ON HEADPHONES"
            lit: controller !== null && controller.isPlaying
            accent: Theme.cue
            onClicked: {
                if (controller)
                    controller.previewTrack(controller.isPlaying ? controller.currentPath : pane.selectedPath)
            }
        }
        Text {
            text: "OR A FILE PATH"
            color: Theme.textDim
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.bold: true
        }
        Rectangle {
            width: loadColumn.width
            height: 32
            radius: Theme.radius
            color: Theme.background
            border.color: pathField.activeFocus ? Theme.sync : Theme.line
            TextInput {
                id: pathField
                objectName: "pathField"
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                verticalAlignment: TextInput.AlignVCenter
                color: Theme.text
                font.family: Theme.monoFamily
                font.pixelSize: 12
                clip: true
                Keys.onReturnPressed: pane.loadTo(1, text.trim())
            }
        }
        Row {
            spacing: 8
            Repeater {
                model: Math.min(pane.deckCount, 2)
                PadButton {
                    objectName: "loadPathToDeck" + (index + 1)
                    width: 111
                    height: 32
                    label: "PATH → " + (index + 1)
                    fontSize: 12
                    mode: "none"
                    onClicked: pane.loadTo(index + 1, pathField.text.trim())
                }
            }
        }
    }
}
