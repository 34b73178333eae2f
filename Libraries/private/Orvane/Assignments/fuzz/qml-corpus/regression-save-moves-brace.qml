Item {
 Child { c: (}) }
 a: {
 b: x {
}
