Item { x: [ }
/* "open
Text { s: "a\"b" y: f(1,(2]
