// The assignment script of a controller without one: nothing is assigned.
import kivAssignments 1.0

MidiAssignment {
}
