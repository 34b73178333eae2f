#define ORVANE_FUZZ_EXTENSION "oga"
#include "Rovuve/Loading/Readers/fuzz/ReaderFuzz.inc"
