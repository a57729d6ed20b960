// Reading the benchmarks' count arguments: a whole number in a range, or a
// usage line and exit status 2 (a count of 0 would make some loops endless).
#pragma once

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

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
