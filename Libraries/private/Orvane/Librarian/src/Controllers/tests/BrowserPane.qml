// A browser pane as small as the test needs: the rows of the shown
// collection by their "song" role, and the calls a sidebar and a search
// field make.
import QtQuick 2.15

Item {
    id: pane
    width: 480
    height: 640

    readonly property var controller: librarian.collectionController
    readonly property bool complete: controller.isCurrentCollectionComplete
    readonly property int rowCount: rows.count

    Column {
        Repeater {
            id: rows
            model: pane.controller.collectionModel
            delegate: Text {
                text: song
                readonly property var id: trackId
            }
        }
    }

    function songs() {
        var texts = []
        for (var i = 0; i < rows.count; ++i)
            texts.push(rows.itemAt(i).text)
        return texts.join("|")
    }
    function browseDrive(root) { return librarian.browseDevice(root) }
    function browseCrate(root, names) { return librarian.browseCrate(root, names) }
    function browsePlaylist(id) { return librarian.browseList(id, 1) }
    function search(text) { controller.setSearchText(text) }
    function select(row) { controller.setCurrentIndex(row) }
    function selectedIds() { return controller.getSelectedTrackIds() }
    function current() { return controller.currentIndex() }
}
