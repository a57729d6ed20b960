// Run-time binding of the SQLite 3 engine: the library is loaded by path and its
// entry points are looked up by name. A counted load lets several users share it.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace tavrel {

using sqlite3_int64 = long long;
using TSQLite3Destructor = void (*)(void*);

// Result codes the program tests.
enum : int {
    SQLITE_OK = 0,
    SQLITE_ERROR = 1,
    SQLITE_BUSY = 5,
    SQLITE_LOCKED = 6,
    SQLITE_READONLY = 8,
    SQLITE_IOERR = 10,
    SQLITE_FULL = 13,
    SQLITE_SCHEMA = 17,
    SQLITE_ROW = 100,
    SQLITE_DONE = 101
};

// Entry points, named like the C functions; empty until the library is loaded.
extern int (*sqlite3_close)(sqlite3*);
extern int (*sqlite3_open)(const char* filename, sqlite3** db);
extern const char* (*sqlite3_errmsg)(sqlite3*);
extern int (*sqlite3_prepare)(sqlite3*, const char* sql, int nBytes, sqlite3_stmt** stmt,
                              const char** tail);
extern int (*sqlite3_bind_blob)(sqlite3_stmt*, int, const void*, int, TSQLite3Destructor);
extern int (*sqlite3_bind_double)(sqlite3_stmt*, int, double);
extern int (*sqlite3_bind_int)(sqlite3_stmt*, int, int);
extern int (*sqlite3_bind_int64)(sqlite3_stmt*, int, sqlite3_int64);
extern int (*sqlite3_bind_null)(sqlite3_stmt*, int);
extern int (*sqlite3_bind_text)(sqlite3_stmt*, int, const char*, int, TSQLite3Destructor);
extern int (*sqlite3_bind_parameter_index)(sqlite3_stmt*, const char* name);
extern int (*sqlite3_column_count)(sqlite3_stmt*);
extern const char* (*sqlite3_column_name)(sqlite3_stmt*, int);
extern const char* (*sqlite3_column_decltype)(sqlite3_stmt*, int);
extern int (*sqlite3_step)(sqlite3_stmt*);
extern const void* (*sqlite3_column_blob)(sqlite3_stmt*, int);
extern int (*sqlite3_column_bytes)(sqlite3_stmt*, int);
extern double (*sqlite3_column_double)(sqlite3_stmt*, int);
extern int (*sqlite3_column_int)(sqlite3_stmt*, int);
extern sqlite3_int64 (*sqlite3_column_int64)(sqlite3_stmt*, int);
extern const unsigned char* (*sqlite3_column_text)(sqlite3_stmt*, int);
extern int (*sqlite3_column_type)(sqlite3_stmt*, int);
extern int (*sqlite3_finalize)(sqlite3_stmt*);
extern int (*sqlite3_reset)(sqlite3_stmt*);
extern void (*sqlite3_free)(void*);
extern int (*sqlite3_errcode)(sqlite3*);
// Non-zero while the connection is outside a transaction; SQLite ends a
// transaction by itself after some failures (a full disk, an I/O error).
extern int (*sqlite3_get_autocommit)(sqlite3*);
// Rows the last INSERT, UPDATE or DELETE of the connection changed.
extern int (*sqlite3_changes)(sqlite3*);

// Loads the library from `path`, or counts one more request for the library
// already loaded from that path. Returns the new request count. Raises
// EInOutError when another library is loaded or this one cannot be loaded
// (a library that lacks one of the entry points is refused as not loadable).
int32_t xInitializeSqlite(const std::string& path);
// Drops one request; the last one unloads the library. Always returns 0.
int32_t xReleaseSqlite();
// English text of an SQLite result code.
std::string SQLiteErrorStr(int32_t code);

// The module's state, for callers that need to know.
int32_t xSqliteRefCount();
const std::string& xSqliteLoadedLibrary();
bool xSqliteLoaded();

} // namespace tavrel
