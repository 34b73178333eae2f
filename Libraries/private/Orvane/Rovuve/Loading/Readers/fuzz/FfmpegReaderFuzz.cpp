#define ORVANE_FUZZ_EXTENSION "mp3"
#include "Rovuve/Loading/Readers/fuzz/ReaderFuzz.inc"
