// The lines of reference/expected.txt (written by reference/make_reference.py)
// that start with one kind, without the kind. Empty when DSP_REFERENCE_DIR is
// not set, so that a test asserting on the count fails loudly.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace dsp_reference {

inline std::vector<std::string> referenceLines(const std::string& kind)
{
    const char* dir = std::getenv("DSP_REFERENCE_DIR");
    std::vector<std::string> out;
    if (!dir)
        return out;
    std::ifstream in(std::string(dir) + "/expected.txt");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(kind + " ", 0) == 0)
            out.push_back(line.substr(kind.size() + 1));
    return out;
}

} // namespace dsp_reference
