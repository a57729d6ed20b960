/*
 * Loads the real SQLite library for the life of a SqliteLoaded and reads query results back as
 * text for checks.
 */
#include "testutil.h"

namespace tavrel::test {

std::string SqliteLibraryPath() { return TAVREL_SQLITE_LIB; }

SqliteLoaded::SqliteLoaded() {
    xInitializeSqlite(SqliteLibraryPath());
    // The short wait is set after the load, and the destructor restores the default before the
    // next test.
    TSQLiteDatabase::BusyTimeoutMs = kTestBusyTimeoutMs;
}
SqliteLoaded::~SqliteLoaded() {
    xReleaseSqlite();
    TSQLiteDatabase::BusyTimeoutMs = TSQLiteDatabase::kDefaultBusyTimeoutMs;
}

std::vector<std::string> QueryRows(TSQLiteDatabase& db, const std::string& sql) {
    std::vector<std::string> rows;
    auto t = db.GetUniTable(sql);
    while (!t->Eof()) {
        std::string row;
        for (int i = 0; i < t->ColumnCount(); ++i) {
            // A row with columns "a" and 1 becomes "a|1".
            if (i) row += "|";
            row += t->FieldAsString(static_cast<uint32_t>(i));
        }
        rows.push_back(row);
        t->Next();
    }
    return rows;
}

std::vector<std::string> QueryRows(const std::string& fileName, const std::string& sql) {
    // The connection is opened just for this query and closed when the call returns.
    TSQLiteDatabase db(fileName);
    return QueryRows(db, sql);
}

std::string QueryValue(TSQLiteDatabase& db, const std::string& sql) {
    auto t = db.GetUniTable(sql);
    return t->Eof() ? std::string() : t->FieldAsString(0);
}

} // namespace tavrel::test
