// What the benchmarks share: their count arguments (a whole number in a
// range, or a usage line and exit status 2: a count of 0 would make some
// loops endless), timing, medians, the process's memory figures, and the
// baseline of the report benchmarks: their queries run by SQLite as it comes.
#pragma once

#include "sqlite3wz.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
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

// Runs the queries on a connection of their own, opened for them with
// SQLite's defaults (none of the program's settings: its page cache, its
// temporary storage), reading every column of every row by its type, text
// copied out as the program's cursor does. What no setting of the program can
// speed up; the seconds taken, opening and closing included.
inline double WalkOnDefaultConnection(const std::string& file, const std::vector<std::string>& queries,
                                      int64_t& check) {
    using namespace tavrel;
    enum { kInteger = 1, kFloat = 2, kText = 3 };
    const auto start = Clock::now();
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        if (db) sqlite3_close(db);
        throw std::runtime_error("cannot open " + file);
    }
    for (const std::string& sql : queries) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK || !stmt) {
            const std::string message = sqlite3_errmsg(db);
            sqlite3_close(db);
            throw std::runtime_error(message + ": " + sql);
        }
        const int columns = sqlite3_column_count(stmt);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                case kInteger: check += sqlite3_column_int64(stmt, i); break;
                case kFloat: check += static_cast<int64_t>(sqlite3_column_double(stmt, i)); break;
                case kText: {
                    const unsigned char* text = sqlite3_column_text(stmt, i);
                    check += static_cast<int64_t>(std::string(reinterpret_cast<const char*>(text)).size());
                    break;
                }
                default: break;
                }
            }
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) {
            const std::string message = sqlite3_errmsg(db);
            sqlite3_close(db);
            throw std::runtime_error(message + ": " + sql);
        }
    }
    sqlite3_close(db);
    return Seconds(start);
}
