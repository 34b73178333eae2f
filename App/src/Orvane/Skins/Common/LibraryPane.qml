// The library pane: the library's drives with their crates, playlists and
// history lists on the left, the search field and the track list of the
// chosen one in the middle, the load buttons on the right. The track list is
// the library browser's collection (its query, sorting and search); a load
// button presses "/Client/Librarian/LoadToDeckN", exactly as a controller's
// load button does, and the browser puts its one selected track on the deck.
// A path typed into the path field loads a file outside the library by the
// deck's own "LoadToDeck".
import QtQuick 2.15
import "."

Rectangle {
    id: pane
    objectName: "libraryPane"
    readonly property var librarian: typeof Orvane !== "undefined" && Orvane.librarianController
                                     ? Orvane.librarianController : null
    readonly property var controller: librarian ? librarian.collectionController : null
    readonly property var sourceNames: typeof LibrarySources !== "undefined" ? LibrarySources : null
    property alias searchText: search.text
    property alias currentIndex: list.currentIndex
    // The file of the selected row; empty without one.
    property string selectedPath: ""
    property int deckCount: 2
    // The deck a double click or Enter on a row loads onto.
    property int leftDeck: 1
    // The source row shown, and the column the list is sorted by.
    property int sourceIndex: -1
    property string sortRole: "song"
    property bool sortDescending: false
    radius: 10
    color: Theme.panel
    border.color: Theme.line
    // A track went to a deck; the search field's text was left.
    signal loaded(int deck)
    signal leaveSearch()

    function focusSearch() {
        search.forceActiveFocus()
        search.selectAll()
    }
    // Writes a file's path into the deck's load property.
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
    // The browser's load action: its one selected row goes to the deck.
    function loadSelectedTo(deck) {
        if (selectedPath === "" || deck < 1 || deck > deckCount)
            return false
        var handle = Orvane.getProperty("/Client/Librarian/LoadToDeck" + deck)
        if (!handle || !handle.translator)
            return false
        handle.translator.value = 1
        loaded(deck)
        return true
    }
    function moveSelection(step) {
        if (list.count > 0)
            list.currentIndex = Math.max(0, Math.min(list.count - 1, list.currentIndex + step))
    }
    // The browser keeps its selection on the same track across refreshes
    // and re-sorts: the list follows it, and chooses the first row only
    // when the browser has none.
    property bool following: false
    function followCollection() {
        var kept = controller ? controller.currentIndex() : -1
        following = true
        if (kept >= 0 && kept < list.count)
            list.currentIndex = kept
        following = false
        if (kept < 0 || kept >= list.count) {
            if (list.currentIndex < 0 || list.currentIndex >= list.count)
                list.currentIndex = list.count > 0 ? 0 : -1
            else
                refreshSelection()
        } else {
            selectedPath = controller.trackPathAt(kept)
        }
    }
    // The file of a row; empty outside the rows.
    function pathAt(row) {
        return controller && row >= 0 && row < list.count ? controller.trackPathAt(row) : ""
    }
    function refreshSelection() {
        if (controller && list.currentIndex >= 0 && !following)
            controller.setCurrentIndex(list.currentIndex)
        selectedPath = controller && list.currentIndex >= 0 ? controller.trackPathAt(list.currentIndex) : ""
    }

    // The sources, one row each: a drive, then its crates (indented by
    // depth), playlists and history lists.
    ListModel { id: sources }
    function rebuildSources() {
        var shownRoot = sourceIndex >= 0 && sourceIndex < sources.count ? sources.get(sourceIndex).root : ""
        var shownTitle = sourceIndex >= 0 && sourceIndex < sources.count ? sources.get(sourceIndex).title : ""
        sources.clear()
        if (!sourceNames)
            return
        var drives = sourceNames.drives
        var keep = -1
        for (var d = 0; d < drives.length; ++d) {
            var drive = drives[d]
            if (drive.root === shownRoot && shownTitle === drive.name)
                keep = sources.count
            sources.append({kind: "drive", title: drive.name, depth: 0, root: drive.root,
                            names: "[]", listId: -1})
            var lists = sourceNames.listsOf(drive.root)
            for (var i = 0; i < lists.length; ++i) {
                var entry = lists[i]
                if (drive.root === shownRoot && shownTitle === entry.title)
                    keep = sources.count
                sources.append({kind: entry.kind, title: entry.title, depth: entry.depth + 1, root: drive.root,
                                names: JSON.stringify(entry.names), listId: entry.listId})
            }
        }
        if (keep >= 0)
            sourceIndex = keep
        else if (sources.count > 0)
            showSource(0)
        else
            sourceIndex = -1
    }
    function showSource(index) {
        if (!librarian || index < 0 || index >= sources.count)
            return
        var source = sources.get(index)
        // A list model keeps no string arrays: the crate's names travel as JSON.
        var names = JSON.parse(source.names)
        var shown = false
        if (source.kind === "drive")
            shown = librarian.browseDevice(source.root)
        else if (source.kind === "crate")
            shown = librarian.browseCrate(source.root, names)
        else if (source.kind === "playlist")
            shown = librarian.browseList(source.listId, 1)
        else if (source.kind === "history")
            shown = librarian.browseList(source.listId, 2)
        if (shown) {
            sourceIndex = index
            search.text = ""
            // Lists keep their own order; everything else starts by title.
            sortRole = source.kind === "playlist" || source.kind === "history" ? "playOrder" : "song"
            sortDescending = false
        }
    }
    function sortBy(role) {
        if (!controller)
            return
        sortDescending = role === sortRole ? !sortDescending : false
        sortRole = role
        controller.sortColumn(role, sortDescending ? Qt.DescendingOrder : Qt.AscendingOrder, false)
    }
    Connections {
        target: pane.controller
        // Later, so that the browser has moved its selection first.
        function onTrackCollectionChanged() { Qt.callLater(pane.followCollection) }
        function onTrackCollectionComplete() { Qt.callLater(pane.followCollection) }
    }
    Connections {
        target: pane.sourceNames
        function onChanged() { pane.rebuildSources() }
    }
    Component.onCompleted: rebuildSources()

    // ---- Sources ----
    Text {
        id: sourcesTitle
        x: 14
        y: 12
        text: "LIBRARY"
        color: Theme.textDim
        font.family: Theme.fontFamily
        font.pixelSize: 11
        font.bold: true
        font.letterSpacing: 1
    }
    Rectangle {
        id: sourceBox
        x: 10
        anchors.top: searchBox.top
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        anchors.topMargin: 0
        width: 220
        radius: Theme.radius
        color: Theme.background
        clip: true
        ListView {
            id: sourceList
            objectName: "sourceList"
            anchors.fill: parent
            anchors.margins: 4
            model: sources
            boundsBehavior: Flickable.StopAtBounds
            delegate: Rectangle {
                objectName: "source" + index
                readonly property bool shown: pane.sourceIndex === index
                width: sourceList.width
                height: model.kind === "drive" ? 32 : 27
                radius: 4
                color: shown ? Theme.groove : (sourceArea.containsMouse ? "#161d25" : "transparent")
                Rectangle {
                    visible: parent.shown
                    width: 3
                    height: parent.height - 8
                    anchors.verticalCenter: parent.verticalCenter
                    radius: 1.5
                    color: Theme.sync
                }
                Text {
                    id: glyph
                    x: 10 + model.depth * 14
                    width: 18
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: model.kind === "drive" ? "◉" : model.kind === "crate" ? "▦"
                                                 : model.kind === "playlist" ? "♫" : "↺"
                    color: model.kind === "drive" ? Theme.sync : model.kind === "crate" ? Theme.cue
                                                  : model.kind === "playlist" ? Theme.loop : Theme.textDim
                    font.family: Theme.fontFamily
                    font.pixelSize: model.kind === "drive" ? 13 : 14
                }
                Text {
                    anchors.left: glyph.right
                    anchors.leftMargin: 6
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    text: model.title
                    color: parent.shown ? Theme.text : (model.kind === "drive" ? Theme.text : "#c5cfd9")
                    font.family: Theme.fontFamily
                    font.pixelSize: model.kind === "drive" ? 14 : 13
                    font.bold: model.kind === "drive"
                }
                MouseArea {
                    id: sourceArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: pane.showSource(index)
                }
            }
            Text {
                anchors.centerIn: parent
                width: parent.width - 20
                visible: sources.count === 0
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: "No library drive"
                color: Theme.textFaint
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }
    }

    // ---- Search field ----
    Rectangle {
        id: searchBox
        anchors.left: sourceBox.right
        anchors.leftMargin: 12
        anchors.right: loadColumn.left
        anchors.rightMargin: 12
        y: 30
        height: 36
        radius: Theme.radius
        color: Theme.background
        border.color: search.activeFocus ? Theme.sync : Theme.line
        Text {
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            text: "⌕"
            color: search.activeFocus ? Theme.sync : Theme.textDim
            font.pixelSize: 22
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
            onTextChanged: if (pane.controller) pane.controller.setSearchText(text)
            Keys.onDownPressed: { pane.moveSelection(1); list.forceActiveFocus() }
            Keys.onReturnPressed: list.forceActiveFocus()
            Keys.onEscapePressed: { text = ""; pane.leaveSearch() }
        }
        Text {
            x: 34
            anchors.verticalCenter: parent.verticalCenter
            visible: search.text === "" && !search.activeFocus
            text: "Search title, artist, album, BPM, year  (Ctrl+F)"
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
    // What is shown: the source's name, its track count and playing time.
    Text {
        anchors.left: searchBox.left
        anchors.leftMargin: 2
        anchors.right: searchBox.right
        y: 12
        elide: Text.ElideRight
        readonly property string where: pane.sourceIndex >= 0 && pane.sourceIndex < sources.count
                                        ? sources.get(pane.sourceIndex).title : ""
        text: (pane.controller && pane.controller.isShowingSearchResult ? "SEARCH IN " : "")
              + where.toUpperCase() + "  ·  " + list.count + (list.count === 1 ? " TRACK" : " TRACKS")
              + (pane.controller && pane.controller.totalDuration !== "" ? "  ·  " + pane.controller.totalDuration : "")
        color: Theme.textDim
        font.family: Theme.fontFamily
        font.pixelSize: 11
        font.bold: true
        font.letterSpacing: 1
    }

    // ---- Track list with its column heads ----
    Rectangle {
        id: trackBox
        anchors.left: searchBox.left
        anchors.right: searchBox.right
        anchors.top: searchBox.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        radius: Theme.radius
        color: Theme.background
        clip: true

        // Column widths; the title takes what is left.
        readonly property int artistWidth: Math.round(width * 0.27)
        readonly property int bpmWidth: 56
        readonly property int keyWidth: 50
        readonly property int lengthWidth: 62
        readonly property int titleWidth: width - 8 - 12 - artistWidth - bpmWidth - keyWidth - lengthWidth

        Row {
            id: heads
            x: 4
            y: 2
            height: 24
            Repeater {
                model: [{role: "song", label: "TITLE", width: trackBox.titleWidth + 12, right: false},
                        {role: "artist", label: "ARTIST", width: trackBox.artistWidth, right: false},
                        {role: "bpm", label: "BPM", width: trackBox.bpmWidth, right: true},
                        {role: "key", label: "KEY", width: trackBox.keyWidth, right: true},
                        {role: "length", label: "TIME", width: trackBox.lengthWidth, right: true}]
                Item {
                    objectName: "sort_" + modelData.role
                    width: modelData.width
                    height: heads.height
                    readonly property bool sorted: pane.sortRole === modelData.role
                    Text {
                        anchors.fill: parent
                        anchors.leftMargin: modelData.right ? 0 : 10
                        anchors.rightMargin: modelData.right ? 10 : 0
                        horizontalAlignment: modelData.right ? Text.AlignRight : Text.AlignLeft
                        verticalAlignment: Text.AlignVCenter
                        text: (parent.sorted && modelData.right ? (pane.sortDescending ? "▼ " : "▲ ") : "")
                              + modelData.label
                              + (parent.sorted && !modelData.right ? (pane.sortDescending ? " ▼" : " ▲") : "")
                        color: parent.sorted ? Theme.sync : Theme.textDim
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        font.bold: true
                        font.letterSpacing: 1
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: pane.sortBy(modelData.role)
                    }
                }
            }
        }
        Rectangle {
            anchors.top: heads.bottom
            width: parent.width
            height: 1
            color: Theme.line
        }

        ListView {
            id: list
            objectName: "trackList"
            anchors.fill: parent
            anchors.topMargin: heads.height + 5
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            anchors.bottomMargin: 4
            model: pane.controller ? pane.controller.collectionModel : null
            currentIndex: -1
            clip: true
            highlightMoveDuration: 0
            keyNavigationEnabled: true
            boundsBehavior: Flickable.StopAtBounds
            onCountChanged: Qt.callLater(pane.followCollection)
            onCurrentIndexChanged: pane.refreshSelection()
            Keys.onReturnPressed: pane.loadSelectedTo(pane.leftDeck)
            Keys.onEnterPressed: pane.loadSelectedTo(pane.leftDeck)
            delegate: Rectangle {
                readonly property bool current: ListView.isCurrentItem
                width: list.width
                height: 28
                radius: 4
                color: current ? Theme.groove : (index % 2 ? "#131a21" : "transparent")
                border.width: current && list.activeFocus ? 1 : 0
                border.color: Theme.sync
                Row {
                    anchors.fill: parent
                    Text {
                        width: trackBox.titleWidth + 12
                        leftPadding: 10
                        anchors.verticalCenter: parent.verticalCenter
                        elide: Text.ElideRight
                        text: model.song || model.filename || ""
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                        font.bold: current
                    }
                    Text {
                        width: trackBox.artistWidth
                        leftPadding: 10
                        anchors.verticalCenter: parent.verticalCenter
                        elide: Text.ElideRight
                        text: model.artist || ""
                        color: current ? Theme.text : "#b4c0cc"
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                    Text {
                        width: trackBox.bpmWidth
                        rightPadding: 10
                        horizontalAlignment: Text.AlignRight
                        anchors.verticalCenter: parent.verticalCenter
                        text: model.bpm || "–"
                        color: model.bpm ? Theme.text : Theme.textFaint
                        font.family: Theme.monoFamily
                        font.pixelSize: 14
                    }
                    Text {
                        width: trackBox.keyWidth
                        rightPadding: 10
                        horizontalAlignment: Text.AlignRight
                        anchors.verticalCenter: parent.verticalCenter
                        text: model.key || "–"
                        color: model.key ? Theme.loop : Theme.textFaint
                        font.family: Theme.monoFamily
                        font.pixelSize: 14
                    }
                    Text {
                        width: trackBox.lengthWidth
                        rightPadding: 10
                        horizontalAlignment: Text.AlignRight
                        anchors.verticalCenter: parent.verticalCenter
                        text: model.length || "–"
                        color: model.length ? Theme.textDim : Theme.textFaint
                        font.family: Theme.monoFamily
                        font.pixelSize: 14
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: { list.currentIndex = index; list.forceActiveFocus() }
                    // A double click loads onto the left deck.
                    onDoubleClicked: { list.currentIndex = index; pane.loadSelectedTo(pane.leftDeck) }
                }
            }
            Text {
                anchors.centerIn: parent
                width: parent.width - 40
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                visible: list.count === 0 && (!pane.controller || pane.controller.isCurrentCollectionComplete)
                text: search.text !== "" ? "No track matches \"" + search.text + "\""
                                         : "No tracks here yet. Load a file by its path on the right;\n"
                                           + "loaded tracks join the library."
                color: Theme.textFaint
                font.family: Theme.fontFamily
                font.pixelSize: 15
            }
        }
    }

    // ---- Load buttons and the path field ----
    Column {
        id: loadColumn
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: 12
        width: 230
        spacing: 8
        Text {
            text: "LOAD SELECTED"
            color: Theme.textDim
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.bold: true
            font.letterSpacing: 1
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
                    lit: pane.selectedPath !== ""
                    mode: "none"
                    dimmed: pane.selectedPath === ""
                    onClicked: pane.loadSelectedTo(index + 1)
                }
            }
        }
        // Listening on the headphones before loading, where the unit has a
        // preview player.
        PadButton {
            objectName: "preview"
            readonly property var previewer: typeof previewController !== "undefined" ? previewController : null
            visible: previewer !== null
            width: loadColumn.width
            height: 34
            fontSize: 12
            mode: "none"
            label: previewer && previewer.isPlaying ? "■ STOP PREVIEW" : "♪ PREVIEW ON HEADPHONES"
            lit: previewer !== null && previewer.isPlaying
            accent: Theme.cue
            onClicked: {
                if (previewer)
                    previewer.previewTrack(previewer.isPlaying ? previewer.currentPath : pane.selectedPath)
            }
        }
        Text {
            text: "OR A FILE BY ITS PATH"
            color: Theme.textDim
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.bold: true
            font.letterSpacing: 1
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
                Keys.onEscapePressed: pane.leaveSearch()
            }
            Text {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                visible: pathField.text === "" && !pathField.activeFocus
                text: "/path/to/track.flac"
                color: Theme.textFaint
                font.family: Theme.monoFamily
                font.pixelSize: 12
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
