// The assignment script of a controller without one: nothing is assigned.
import QtQml 2.15

QtObject {
}
