// What the benchmarks share: their count arguments (a whole number in a
// range, or a usage line and exit status 2: a count of 0 would make some
// loops endless), timing, medians and the process's memory figures.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A kB figure of /proc/self/status ("VmHWM", "VmRSS"); 0 when unknown.
inline long StatusKb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0) return std::atol(line.c_str() + key.size() + 1);
    return 0;
}

// Starts a new peak: the kernel sets VmHWM back to the present RSS.
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The argument as a whole number from `min` to `max`; false when it is not one.
inline bool ParseCount(const char* text, long min, long max, int& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || n < min || n > max) return false;
    value = static_cast<int>(n);
    return true;
}

// Argument `index` of the command line as a count, `fallback` when absent.
// Prints `usage` and exits with status 2 when it is not a count in the range.
inline int CountArgument(int argc, char** argv, int index, int fallback, long min, const char* usage) {
    if (argc <= index) return fallback;
    int value = 0;
    if (!ParseCount(argv[index], min, INT_MAX, value)) {
        std::fprintf(stderr, "%s: \"%s\" is not a whole number of at least %ld\nusage: %s\n", argv[0],
                     argv[index], min, usage);
        std::exit(2);
    }
    return value;
}
