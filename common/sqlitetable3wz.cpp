#include "sqlitetable3wz.h"

#include "dialogs.h"

namespace tavrel {

namespace {

void RequireLibrary() {
    if (!sqlite3_open) throw ESQLiteException("The SQLite library is not loaded");
}

// Runs a statement that answers with no row, reporting only whether it did.
bool Quietly(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    const bool done = sqlite3_prepare(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && stmt &&
                      sqlite3_step(stmt) == SQLITE_DONE;
    if (stmt) sqlite3_finalize(stmt);
    return done;
}

} // namespace

// ---------------------------------------------------------------- database

int TSQLiteDatabase::BusyTimeoutMs = TSQLiteDatabase::kDefaultBusyTimeoutMs;

TSQLiteDatabase::TSQLiteDatabase(const std::string& fileName) {
    RequireLibrary();
    // A name that begins with "file:" would be read as a URI with options; it
    // always names a file here.
    const std::string path = StartsWith(fileName, "file:") ? "./" + fileName : fileName;
    const int rc = sqlite3_open(path.c_str(), &FDB);
    if (rc != SQLITE_OK) {
        std::string message;
        if (FDB)
            message = StrFmt("Failed to open database \"%s\" : %s", fileName.c_str(), sqlite3_errmsg(FDB));
        else
            message = StrFmt("Failed to open database \"%s\" : unknown error", fileName.c_str());
        // SQLite may hand out a handle even when the open failed.
        if (FDB) sqlite3_close(FDB);
        FDB = nullptr;
        throw ESQLiteException(message);
    }
    try {
        // The temporary tables of a query (a subquery kept whole, an automatic
        // index: a million rows for the balance queries of large books) stay
        // in memory instead of going through a temporary file.
        ExecSQL("PRAGMA temp_store=MEMORY;");
        // Before the busy time-out, so that a file another program holds is
        // not waited for here.
        const bool sized = SizePageCache();
        // The pragma answers with a row; it reads nothing from the file.
        GetUniTable(StrFmt("PRAGMA busy_timeout=%d;", BusyTimeoutMs < 0 ? 0 : BusyTimeoutMs));
        FSizeCacheLater = !sized;
    } catch (...) {
        sqlite3_close(FDB);
        FDB = nullptr;
        throw;
    }
}

TSQLiteDatabase::~TSQLiteDatabase() {
    if (FInTrans) {
        try {
            Rollback();
        } catch (const std::exception&) {
            // Closing the connection ends the transaction anyway.
        }
    }
    if (FDB && sqlite3_close) sqlite3_close(FDB);
}

// SQLite keeps the cache size with the schema and reads the file to set it. A
// file it cannot read yet (another program holds it, it is no database) keeps
// the small default here; the failure is the next statement's to report, and
// the first cursor that reads the file sizes the cache then.
bool TSQLiteDatabase::SizePageCache() {
    return Quietly(FDB, StrFmt("PRAGMA cache_size=-%d;", kPageCacheKiB));
}

void TSQLiteDatabase::DoQuery(const std::string& sql) {
    if (OnQuery) OnQuery(*this, sql);
}

void TSQLiteDatabase::RaiseError(const std::string& message, const std::string& sql) {
    const int code = sqlite3_errcode(FDB);
    const char* text = code != SQLITE_OK ? sqlite3_errmsg(FDB) : nullptr;
    if (text)
        throw ESQLiteException(message + ".\rError [" + std::to_string(code) + "]: " +
                                   SQLiteErrorStr(code) + ".\r\"" + sql + "\": " + text,
                               code);
    throw ESQLiteException(message);
}

void TSQLiteDatabase::ForgetEndedTransaction() {
    if (FInTrans && FDB && sqlite3_get_autocommit && sqlite3_get_autocommit(FDB) != 0) FInTrans = false;
}

bool IsFileRefusal(const std::exception& e) {
    const auto* sqlite = dynamic_cast<const ESQLiteException*>(&e);
    if (!sqlite) return false;
    switch (sqlite->ErrorCode() & 0xff) { // the primary code of an extended one
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    // Only once the statement, prepared again, still met a changed schema:
    // another program keeps changing it.
    case SQLITE_SCHEMA:
        return true;
    default:
        return false;
    }
}

void TSQLiteDatabase::ExecSQL(const std::string& sql) {
    for (bool again = true;; again = false) {
        sqlite3_stmt* stmt = Prepare(sql);
        struct Finalizer {
            sqlite3_stmt* s;
            ~Finalizer() { sqlite3_finalize(s); }
        } finalizer{stmt};
        if (again) DoQuery(sql);
        if (sqlite3_step(stmt) == SQLITE_DONE) return;
        // The precise failure comes from the reset of a statement prepared so.
        if (sqlite3_reset(stmt) == SQLITE_SCHEMA && again) continue;
        ForgetEndedTransaction();
        RaiseError("Error executing SQL statement", sql);
    }
}

int32_t TSQLiteDatabase::RowsChanged() const { return FDB && sqlite3_changes ? sqlite3_changes(FDB) : 0; }

sqlite3_stmt* TSQLiteDatabase::Prepare(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare(FDB, sql.c_str(), -1, &stmt, &tail) != SQLITE_OK) {
        ForgetEndedTransaction(); // out of memory may end it too
        RaiseError("Error executing SQL", sql);
    }
    if (!stmt) RaiseError("Could not prepare SQL statement", sql);
    return stmt;
}

void TSQLiteDatabase::BeginTransaction() {
    ForgetEndedTransaction();
    if (FInTrans) throw ESQLiteException("Transaction already open");
    // Every transaction of the program writes. Taken at the start, the write
    // lock is waited for like any lock; a transaction that read first would
    // be refused at once when its read must become a write while another
    // program writes (SQLite does not wait there: waiting could deadlock).
    ExecSQL("BEGIN IMMEDIATE TRANSACTION");
    FInTrans = true;
}

void TSQLiteDatabase::Commit() {
    ExecSQL("COMMIT");
    FInTrans = false;
}

void TSQLiteDatabase::Rollback() {
    ExecSQL("ROLLBACK");
    FInTrans = false;
}

std::unique_ptr<TSQLiteUniTable> TSQLiteDatabase::GetUniTable(const std::string& sql) {
    return std::unique_ptr<TSQLiteUniTable>(new TSQLiteUniTable(*this, sql));
}

void RollbackOpenTransaction(TSQLiteDatabase& db, const char* failureLabel) {
    if (!db.IsTransactionOpen()) return;
    try {
        db.Rollback();
    } catch (const std::exception& e) {
        if (failureLabel) ShowFailure(failureLabel, e);
    }
}

// ---------------------------------------------------------------- cursor

TSQLiteUniTable::TSQLiteUniTable(TSQLiteDatabase& db, const std::string& sql) : FDb(db), FSql(sql) {
    try {
        FStmt = db.Prepare(sql);
        db.DoQuery(sql);
        // Another program changed the schema since this connection last read
        // it: the query is prepared again and run once more. A query meets it
        // only at its first step.
        if (Step() == SQLITE_SCHEMA) {
            sqlite3_finalize(FStmt);
            FStmt = nullptr;
            FStmt = db.Prepare(sql);
            Step();
        }
        if (FStepCode != SQLITE_ROW && FStepCode != SQLITE_DONE) RaiseStepError();
        FColCount = sqlite3_column_count(FStmt);
        FCols.reserve(static_cast<size_t>(FColCount));
        for (int i = 0; i < FColCount; ++i) {
            const char* name = sqlite3_column_name(FStmt, i);
            FCols.push_back(UpperCaseAZ(name ? name : ""));
        }
        // The query has read the schema: sizing the cache reads nothing more.
        if (db.FSizeCacheLater) db.FSizeCacheLater = !db.SizePageCache();
    } catch (...) {
        if (FStmt) sqlite3_finalize(FStmt);
        FStmt = nullptr;
        throw;
    }
}

TSQLiteUniTable::~TSQLiteUniTable() {
    if (FStmt && sqlite3_finalize) sqlite3_finalize(FStmt);
}

bool TSQLiteUniTable::Next() {
    if (Step() != SQLITE_ROW && FStepCode != SQLITE_DONE) RaiseStepError();
    return !FEOF;
}

int TSQLiteUniTable::Step() {
    FEOF = true;
    FStepCode = sqlite3_step(FStmt);
    if (FStepCode == SQLITE_ROW) {
        FEOF = false;
        ++FRow;
    } else if (FStepCode != SQLITE_DONE) {
        // The precise failure comes from the reset of a statement prepared so.
        FStepCode = sqlite3_reset(FStmt);
        if (FStepCode == SQLITE_OK) FStepCode = SQLITE_ERROR;
    }
    return FStepCode;
}

void TSQLiteUniTable::RaiseStepError() {
    FDb.ForgetEndedTransaction();
    FDb.RaiseError("Could not retrieve data", FSql);
}

int64_t TSQLiteUniTable::FieldAsInteger(uint32_t i) const {
    return sqlite3_column_int64(FStmt, static_cast<int>(i));
}

double TSQLiteUniTable::FieldAsDouble(uint32_t i) const {
    return sqlite3_column_double(FStmt, static_cast<int>(i));
}

std::string TSQLiteUniTable::FieldAsString(uint32_t i) const {
    const unsigned char* text = sqlite3_column_text(FStmt, static_cast<int>(i));
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

TDateTime TSQLiteUniTable::FieldAsDateTime(uint32_t i) const {
    const std::string s = FieldAsString(i);
    if (s.size() < 10) return Now();
    try {
        const auto part = [&s](size_t from, size_t count) {
            return static_cast<int>(StrToInt(from < s.size() ? s.substr(from, count) : std::string()));
        };
        TDateTime result = 0;
        if (!TryEncodeDate(part(0, 4), part(5, 2), part(8, 2), result)) return Now();
        if (s.size() > 10) {
            TDateTime time = 0;
            if (!TryEncodeTime(part(11, 2), part(14, 2), part(17, 2), 0, time)) return Now();
            result = ComposeDateTime(result, time);
        }
        return result;
    } catch (const std::exception& e) {
        ShowFailure("ERROR(TSQLiteTable.FieldAsDateTime):", e);
        return Now();
    }
}

int32_t TSQLiteUniTable::GetFieldIndex(const std::string& fieldName) const {
    if (FCols.empty()) throw ESQLiteException("Field " + fieldName + " Not found. Empty dataset");
    const std::string wanted = UpperCaseAZ(fieldName);
    for (size_t i = 0; i < FCols.size(); ++i)
        if (FCols[i] == wanted) return static_cast<int32_t>(i);
    throw ESQLiteException("Field not found in dataset: " + fieldName);
}

} // namespace tavrel
