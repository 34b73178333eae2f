#define ORVANE_FUZZ_EXTENSION "ogg"
#include "Rovuve/Loading/Readers/fuzz/ReaderFuzz.inc"
