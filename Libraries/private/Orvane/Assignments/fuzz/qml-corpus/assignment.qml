import kivAssignments 1.0
MidiAssignment { objectName: "Default Assignment"; }
