#define ORVANE_FUZZ_EXTENSION "wav"
#include "Rovuve/Loading/Readers/fuzz/ReaderFuzz.inc"
