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

// Where a click of clickFrames frames at full scale, cut into a steady tone of
// frequency hz, starts in x near the frame `near` (within `reach` frames),
// fair to a click a key-locked stretcher has smeared: the tone is fitted on
// either side of the click and taken away, and the remainder is matched
// against the unstretched click (the frame where the running sum over
// clickFrames frames peaks, refined between frames). A first-bend onset
// would time a smeared click by its earliest pre-echo. Returns -1 when the
// neighbourhood runs off x.
inline double clickStart(const std::vector<float>& x, double rate, double hz, long near, int clickFrames,
                         int reach = 220)
{
    const long fit = 5 * reach;
    if (near - fit < 0 || near + fit + clickFrames >= static_cast<long>(x.size()))
        return -1.0;
    const double w = 2.0 * M_PI * hz / rate;
    double ss = 0.0, sc = 0.0, cc = 0.0, xs = 0.0, xc = 0.0;
    for (long k = -fit; k < fit; ++k) {
        if (k > -reach && k < reach + clickFrames)
            continue;
        const double s = std::sin(w * k), c = std::cos(w * k), v = x[static_cast<std::size_t>(near + k)];
        ss += s * s;
        sc += s * c;
        cc += c * c;
        xs += v * s;
        xc += v * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    std::vector<double> rest(static_cast<std::size_t>(2 * reach + 2 * clickFrames));
    for (long k = 0; k < static_cast<long>(rest.size()); ++k) {
        const long j = k - reach;
        rest[static_cast<std::size_t>(k)] = x[static_cast<std::size_t>(near + j)] - a * std::sin(w * j) - b * std::cos(w * j);
    }
    const long lags = static_cast<long>(rest.size()) - clickFrames + 1;
    std::vector<double> match(static_cast<std::size_t>(lags));
    long best = 0;
    for (long l = 0; l < lags; ++l) {
        double sum = 0.0;
        for (int k = 0; k < clickFrames; ++k)
            sum += rest[static_cast<std::size_t>(l + k)];
        match[static_cast<std::size_t>(l)] = sum;
        if (sum > match[static_cast<std::size_t>(best)])
            best = l;
    }
    double at = static_cast<double>(best);
    if (best > 0 && best + 1 < lags) {
        const double m0 = match[static_cast<std::size_t>(best - 1)], m1 = match[static_cast<std::size_t>(best)],
                     m2 = match[static_cast<std::size_t>(best + 1)];
        const double bend = m0 - 2.0 * m1 + m2;
        if (bend < 0.0)
            at += 0.5 * (m0 - m2) / bend;
    }
    return static_cast<double>(near - reach) + at;
}

} // namespace audiomeasures
