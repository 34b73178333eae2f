Item {
 function f() { a */ b }
 p: (/*)
}
