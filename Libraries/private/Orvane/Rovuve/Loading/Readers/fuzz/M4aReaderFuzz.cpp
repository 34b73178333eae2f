#define ORVANE_FUZZ_EXTENSION "m4a"
#include "Rovuve/Loading/Readers/fuzz/ReaderFuzz.inc"
