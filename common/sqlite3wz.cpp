/*
 * Loads the SQLite library at run time and fills the header's global function pointers by looking
 * each entry point up by name. xInitializeSqlite counts requests. The first request loads the
 * library and binds every pointer; later ones for the same path only raise the count.
 * xReleaseSqlite lowers the count, and the release that takes it to zero clears the pointers and
 * unloads the library. The handle, the count and the loaded path are module state shared by these
 * routines. Callers pair each successful initialize with one release and use the pointers only in
 * between.
 */
#include "sqlite3wz.h"

#include "dynlib.h"
#include "sysutils.h"

#include <atomic>

namespace tavrel {

// Every pointer starts null; the database code treats a null sqlite3_open as the library not being
// loaded.
int (*sqlite3_close)(sqlite3*) = nullptr;
int (*sqlite3_open)(const char*, sqlite3**) = nullptr;
const char* (*sqlite3_errmsg)(sqlite3*) = nullptr;
int (*sqlite3_prepare)(sqlite3*, const char*, int, sqlite3_stmt**, const char**) = nullptr;
int (*sqlite3_bind_blob)(sqlite3_stmt*, int, const void*, int, TSQLite3Destructor) = nullptr;
int (*sqlite3_bind_double)(sqlite3_stmt*, int, double) = nullptr;
int (*sqlite3_bind_int)(sqlite3_stmt*, int, int) = nullptr;
int (*sqlite3_bind_int64)(sqlite3_stmt*, int, sqlite3_int64) = nullptr;
int (*sqlite3_bind_null)(sqlite3_stmt*, int) = nullptr;
int (*sqlite3_bind_text)(sqlite3_stmt*, int, const char*, int, TSQLite3Destructor) = nullptr;
int (*sqlite3_bind_parameter_index)(sqlite3_stmt*, const char*) = nullptr;
int (*sqlite3_column_count)(sqlite3_stmt*) = nullptr;
const char* (*sqlite3_column_name)(sqlite3_stmt*, int) = nullptr;
const char* (*sqlite3_column_decltype)(sqlite3_stmt*, int) = nullptr;
int (*sqlite3_step)(sqlite3_stmt*) = nullptr;
const void* (*sqlite3_column_blob)(sqlite3_stmt*, int) = nullptr;
int (*sqlite3_column_bytes)(sqlite3_stmt*, int) = nullptr;
double (*sqlite3_column_double)(sqlite3_stmt*, int) = nullptr;
int (*sqlite3_column_int)(sqlite3_stmt*, int) = nullptr;
sqlite3_int64 (*sqlite3_column_int64)(sqlite3_stmt*, int) = nullptr;
const unsigned char* (*sqlite3_column_text)(sqlite3_stmt*, int) = nullptr;
int (*sqlite3_column_type)(sqlite3_stmt*, int) = nullptr;
int (*sqlite3_finalize)(sqlite3_stmt*) = nullptr;
int (*sqlite3_reset)(sqlite3_stmt*) = nullptr;
void (*sqlite3_free)(void*) = nullptr;
int (*sqlite3_errcode)(sqlite3*) = nullptr;
int (*sqlite3_get_autocommit)(sqlite3*) = nullptr;
int (*sqlite3_changes)(sqlite3*) = nullptr;

namespace {

// Null while nothing is loaded; xReleaseSqlite unloads only when it is set, and xSqliteLoaded
// reports it.
TLibHandle xSQLiteLibraryHandle = nullptr;
// Requests not yet released; reset to 0 by a failed load and by the last release.
std::atomic<int32_t> xRefCount{0};
// The path the library came from, or empty when none is loaded. xInitializeSqlite compares new
// requests against it.
std::string xLoadedLibrary;

const char* const xsErrAlreadyLoaded = "SQLIte interface already initialized from library %s.";
const char* const xsErrLoadFailed =
    "Can not load SQLite client library \"%s\". Check your installation.";

template <class Fn> bool Bind(TLibHandle lib, Fn& slot, const char* name) {
    // The looked-up address is cast to the slot's exact pointer type; a name the library lacks
    // leaves the slot null.
    slot = reinterpret_cast<Fn>(GetProcedureAddress(lib, name));
    return slot != nullptr;
}

// Binds every entry point in table order; false when one is missing.
bool xLoadAddresses(TLibHandle lib) {
    // Using &= instead of && means every lookup still runs after a miss, so the table is filled in
    // full before the caller clears it.
    bool all = true;
    all &= Bind(lib, sqlite3_close, "sqlite3_close");
    all &= Bind(lib, sqlite3_open, "sqlite3_open");
    all &= Bind(lib, sqlite3_errmsg, "sqlite3_errmsg");
    all &= Bind(lib, sqlite3_prepare, "sqlite3_prepare");
    all &= Bind(lib, sqlite3_bind_blob, "sqlite3_bind_blob");
    all &= Bind(lib, sqlite3_bind_double, "sqlite3_bind_double");
    all &= Bind(lib, sqlite3_bind_int, "sqlite3_bind_int");
    all &= Bind(lib, sqlite3_bind_int64, "sqlite3_bind_int64");
    all &= Bind(lib, sqlite3_bind_null, "sqlite3_bind_null");
    all &= Bind(lib, sqlite3_bind_text, "sqlite3_bind_text");
    all &= Bind(lib, sqlite3_bind_parameter_index, "sqlite3_bind_parameter_index");
    all &= Bind(lib, sqlite3_column_count, "sqlite3_column_count");
    all &= Bind(lib, sqlite3_column_name, "sqlite3_column_name");
    all &= Bind(lib, sqlite3_column_decltype, "sqlite3_column_decltype");
    all &= Bind(lib, sqlite3_step, "sqlite3_step");
    all &= Bind(lib, sqlite3_column_blob, "sqlite3_column_blob");
    all &= Bind(lib, sqlite3_column_bytes, "sqlite3_column_bytes");
    all &= Bind(lib, sqlite3_column_double, "sqlite3_column_double");
    all &= Bind(lib, sqlite3_column_int, "sqlite3_column_int");
    all &= Bind(lib, sqlite3_column_int64, "sqlite3_column_int64");
    all &= Bind(lib, sqlite3_column_text, "sqlite3_column_text");
    all &= Bind(lib, sqlite3_column_type, "sqlite3_column_type");
    all &= Bind(lib, sqlite3_finalize, "sqlite3_finalize");
    all &= Bind(lib, sqlite3_reset, "sqlite3_reset");
    all &= Bind(lib, sqlite3_free, "sqlite3_free");
    all &= Bind(lib, sqlite3_errcode, "sqlite3_errcode");
    all &= Bind(lib, sqlite3_get_autocommit, "sqlite3_get_autocommit");
    all &= Bind(lib, sqlite3_changes, "sqlite3_changes");
    return all;
}

// Empties every entry point, so that nothing can call into an unloaded library.
void xClearAddresses() {
    sqlite3_close = nullptr;
    sqlite3_open = nullptr;
    sqlite3_errmsg = nullptr;
    sqlite3_prepare = nullptr;
    sqlite3_bind_blob = nullptr;
    sqlite3_bind_double = nullptr;
    sqlite3_bind_int = nullptr;
    sqlite3_bind_int64 = nullptr;
    sqlite3_bind_null = nullptr;
    sqlite3_bind_text = nullptr;
    sqlite3_bind_parameter_index = nullptr;
    sqlite3_column_count = nullptr;
    sqlite3_column_name = nullptr;
    sqlite3_column_decltype = nullptr;
    sqlite3_step = nullptr;
    sqlite3_column_blob = nullptr;
    sqlite3_column_bytes = nullptr;
    sqlite3_column_double = nullptr;
    sqlite3_column_int = nullptr;
    sqlite3_column_int64 = nullptr;
    sqlite3_column_text = nullptr;
    sqlite3_column_type = nullptr;
    sqlite3_finalize = nullptr;
    sqlite3_reset = nullptr;
    sqlite3_free = nullptr;
    sqlite3_errcode = nullptr;
    sqlite3_get_autocommit = nullptr;
    sqlite3_changes = nullptr;
}

// The counted load: the new count, or -1 when the library could not be loaded.
int32_t xTryInitializeSqlite(const std::string& path) {
    // The increment comes first, and only the call that sees 1 loads the library. On failure the
    // count goes back to 0, so the next request tries again: for example 0 becomes 1, the load
    // fails, the count returns to 0 and -1 comes back.
    const int32_t count = ++xRefCount;
    if (count == 1) {
        TLibHandle lib = LoadLibrary(path);
        if (!lib) {
            xRefCount = 0;
            return -1;
        }
        // A library missing any entry point is unloaded and every pointer is cleared, so no partly
        // bound table remains.
        if (!xLoadAddresses(lib)) {
            xClearAddresses();
            UnloadLibrary(lib);
            xRefCount = 0;
            return -1;
        }
        // The handle and path are recorded only after every entry point is bound, so a failed load
        // leaves them as they were.
        xSQLiteLibraryHandle = lib;
        xLoadedLibrary = path;
    }
    return count;
}

} // namespace

int32_t xInitializeSqlite(const std::string& path) {
    // A different path is refused while a library is loaded, and the count is untouched. With "a"
    // loaded, a request for "b" throws; a second request for "a" only counts.
    if (!xLoadedLibrary.empty() && xLoadedLibrary != path)
        throw EInOutError(StrFmt(xsErrAlreadyLoaded, xLoadedLibrary.c_str()));
    const int32_t count = xTryInitializeSqlite(path);
    // The count was already reset by the failed attempt, so nothing needs to be released here.
    if (count == -1) throw EInOutError(StrFmt(xsErrLoadFailed, path.c_str()));
    return count;
}

int32_t xReleaseSqlite() {
    // A release with nothing loaded takes the count from 0 to -1; the handle is null, so nothing
    // is unloaded and the count is forced back to 0.
    if (--xRefCount <= 0) {
        if (xSQLiteLibraryHandle) {
            xClearAddresses();
            UnloadLibrary(xSQLiteLibraryHandle);
        }
        xSQLiteLibraryHandle = nullptr;
        xLoadedLibrary.clear();
        xRefCount = 0;
    }
    return 0;
}

// Primary codes 0 to 26, 100 and 101 have text. Any other value, such as an extended code above
// 255, gets the "Unknown" text with its number.
std::string SQLiteErrorStr(int32_t code) {
    switch (code) {
    case 0: return "Successful result";
    case 1: return "SQL error or missing database";
    case 2: return "An internal logic error in SQLite";
    case 3: return "Access permission denied";
    case 4: return "Callback routine requested an abort";
    case 5: return "The database file is locked";
    case 6: return "A table in the database is locked";
    case 7: return "A malloc() failed";
    case 8: return "Attempt to write a readonly database";
    case 9: return "Operation terminated by sqlite3_interrupt()";
    case 10: return "Some kind of disk I/O error occurred";
    case 11: return "The database disk image is malformed";
    case 12: return "(Internal Only) Table or record not found";
    case 13: return "Insertion failed because database is full";
    case 14: return "Unable to open the database file";
    case 15: return "Database lock protocol error";
    case 16: return "Database is empty";
    case 17: return "The database schema changed";
    case 18: return "Too much data for one row of a table";
    case 19: return "Abort due to contraint violation";
    case 20: return "Data type mismatch";
    case 21: return "Library used incorrectly";
    case 22: return "Uses OS features not supported on host";
    case 23: return "Authorization denied";
    case 24: return "Auxiliary database format error";
    case 25: return "2nd parameter to sqlite3_bind out of range";
    case 26: return "File opened that is not a database file";
    case 100: return "sqlite3_step() has another row ready";
    case 101: return "sqlite3_step() has finished executing";
    default: return "Unknown SQLite Error Code \"" + std::to_string(code) + "\"";
    }
}

// These read the module state as it stands and change nothing.
int32_t xSqliteRefCount() { return xRefCount; }
const std::string& xSqliteLoadedLibrary() { return xLoadedLibrary; }
bool xSqliteLoaded() { return xSQLiteLibraryHandle != nullptr; }

} // namespace tavrel
