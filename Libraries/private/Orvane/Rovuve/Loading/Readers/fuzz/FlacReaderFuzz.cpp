#define ORVANE_FUZZ_EXTENSION "flac"
#include "Rovuve/Loading/Readers/fuzz/ReaderFuzz.inc"
