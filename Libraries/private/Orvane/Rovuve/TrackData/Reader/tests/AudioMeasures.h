// Measures of rendered audio the reader tests compare against the formulas.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace audiomeasures {

// Frequency from the first and last rising zero crossings at or after from
// (linearly interpolated), in Hz; 0 with fewer than two crossings.
inline double frequency(const std::vector<float>& x, double rate, std::size_t from = 0)
{
    double first = -1.0;
    double last = -1.0;
    long cycles = -1;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < x.size(); ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0)
                first = at;
            last = at;
            ++cycles;
        }
    }
    return cycles > 0 ? cycles * rate / (last - first) : 0.0;
}

// The largest departure of a frame from the straight line through the two
// before it: a smooth low tone stays far below any click.
inline double largestStep(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double worst = 0.0;
    for (std::size_t i = std::max<std::size_t>(from, 2); i < std::min(to, x.size()); ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(x[i]) - 2.0 * x[i - 1] + x[i - 2]));
    return worst;
}

inline double dbfs(double v)
{
    return 20.0 * std::log10(std::max(v, 1e-12));
}

// The quietest RMS of the windows of `window` frames in [from, x.size()).
inline double quietestWindow(const std::vector<float>& x, std::size_t from, std::size_t window)
{
    double quietest = 1e9;
    for (std::size_t start = from; start + window <= x.size(); start += window) {
        double sum = 0.0;
        for (std::size_t i = start; i < start + window; ++i)
            sum += static_cast<double>(x[i]) * x[i];
        quietest = std::min(quietest, std::sqrt(sum / static_cast<double>(window)));
    }
    return quietest;
}

// Writes x as raw 32-bit float beside the test's other temporary files, so
// that a failing render can be looked at; returns the path.
inline std::string keep(const std::vector<float>& x, const std::string& name)
{
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/beatreader-" + name + ".f32";
    for (char& ch : path)
        ch = ch == ' ' ? '-' : ch;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(x.data(), sizeof(float), x.size(), f);
        std::fclose(f);
    }
    return path;
}

} // namespace audiomeasures
