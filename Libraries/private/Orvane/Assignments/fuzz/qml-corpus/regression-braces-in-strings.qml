import kivAssignments 1.0
MidiAssignment {
    function open() { return "{" + '{' + `{` }
    Item { text: qsTr("}} :) ]") }
    label: "/* not a comment"
    function close(a = "}") { if (a) { return '}' } // }
    }
    url: 'http://example/}'
    escaped: "a\"}\\"
}
