// Number texts in the C locale's form ("1.5"), whatever locale the process
// runs under.
//
// Qt sets the C library's locale from the environment when the application
// object is made, so sscanf("%f") and snprintf("%f") follow the user's locale:
// under de_DE "1.5" reads as 1 and 1.5 prints as "1,5". Parameter texts, plug-in
// state and files must read and print the same everywhere, so they go through
// these functions.
//
// Any thread. The C locale object is made on the first call and kept for the
// process life; later calls neither allocate nor lock.
#pragma once

#include <cstddef>

namespace kiv {

// Reads a float as sscanf("%f") does (leading blanks skipped, the rest of the
// text ignored) but always with '.' as the decimal point. False, and value
// untouched, when the text does not start with a number.
bool readFloatC(const char* text, float& value);

// snprintf in the C locale.
int formatC(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

} // namespace kiv
