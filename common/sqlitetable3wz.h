// The database connection and its forward-only read cursor, on the SQLite
// entry points bound at run time.
#pragma once

#include "sqlite3wz.h"
#include "sysutils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrel {

// Every failure of the connection and its cursors; carries SQLite's result
// code when the failure came from SQLite (0 when it is the layer's own).
class ESQLiteException : public Exception {
public:
    explicit ESQLiteException(std::string message, int errorCode = 0)
        : Exception(std::move(message)), errorCode_(errorCode) {}
    const char* ClassName() const noexcept override { return "ESQLiteException"; }
    int ErrorCode() const noexcept { return errorCode_; }

private:
    int errorCode_;
};

// A failure whose cause lies outside the statement: the file is busy or
// locked by another program, full, read-only or unreadable. Running the same
// statements again later may succeed; a constraint refusal never will.
bool IsFileRefusal(const std::exception& e);

class TSQLiteUniTable;

class TSQLiteDatabase {
public:
    // How long a statement waits for a lock another program holds on the file
    // before it fails: a brief lock (a backup, a second window on the file)
    // then delays the work instead of losing it.
    static constexpr int kDefaultBusyTimeoutMs = 3000;
    static int BusyTimeoutMs; // for the connections opened from now on

    // The most the page cache of the open file holds, in KiB. SQLite's own 2 MB
    // make a build on books of a million journal lines (76 MB) read every page
    // again and again; this much holds books of a few hundred MB, so that a
    // build reads the file once and the next one not at all. Pages are taken
    // only as they are read: small books take little.
    static constexpr int kPageCacheKiB = 256 * 1024;

    // Opens the file, creating it when it does not exist; raises ESQLiteException.
    explicit TSQLiteDatabase(const std::string& fileName);
    // Rolls back an open transaction and closes the file.
    ~TSQLiteDatabase();
    TSQLiteDatabase(const TSQLiteDatabase&) = delete;
    TSQLiteDatabase& operator=(const TSQLiteDatabase&) = delete;

    // Runs the first statement of the text, which must return no row. A
    // statement that meets a schema another program changed since it was
    // prepared (its VACUUM, a new index) is prepared again and run once more.
    void ExecSQL(const std::string& sql);
    // Rows the last INSERT, UPDATE or DELETE changed.
    int32_t RowsChanged() const;
    // A transaction that holds the write lock from its start.
    void BeginTransaction();
    void Commit();
    void Rollback();
    bool IsTransactionOpen() const { return FInTrans; }

    // A cursor on the query, standing on its first row; the caller owns it.
    std::unique_ptr<TSQLiteUniTable> GetUniTable(const std::string& sql);

    // Raises the error of a failed statement with SQLite's code and message.
    [[noreturn]] void RaiseError(const std::string& message, const std::string& sql);

    // Called with each statement text just before it runs.
    std::function<void(TSQLiteDatabase& sender, const std::string& sql)> OnQuery;

    sqlite3* Handle() const { return FDB; }

private:
    friend class TSQLiteUniTable;
    void DoQuery(const std::string& sql);
    // The first statement of the text, prepared; raises when there is none.
    sqlite3_stmt* Prepare(const std::string& sql);
    bool SizePageCache(); // true when it did

    // SQLite ends a transaction by itself after some failures (a full disk,
    // an I/O error): the flag must not claim one that is gone.
    void ForgetEndedTransaction();

    sqlite3* FDB = nullptr;
    bool FInTrans = false;
    bool FSizeCacheLater = false; // the file could not be read when it was opened
};

// Rolls back the transaction the connection holds open, if any, so that a
// failure never leaves it inside one (BeginTransaction would then refuse every
// later transaction). A failed rollback is shown under `failureLabel`, or
// passed over when there is none: the failure that led here is the one to report.
void RollbackOpenTransaction(TSQLiteDatabase& db, const char* failureLabel = nullptr);

class TSQLiteUniTable {
public:
    ~TSQLiteUniTable();
    TSQLiteUniTable(const TSQLiteUniTable&) = delete;
    TSQLiteUniTable& operator=(const TSQLiteUniTable&) = delete;

    // Moves to the next row; true while a row is current.
    bool Next();
    bool Eof() const { return FEOF; }

    int64_t FieldAsInteger(uint32_t i) const;
    double FieldAsDouble(uint32_t i) const;
    std::string FieldAsString(uint32_t i) const;
    // A "yyyy-mm-dd" text with an optional " hh:nn:ss"; an unreadable text
    // gives the current date and time.
    TDateTime FieldAsDateTime(uint32_t i) const;
    int32_t GetFieldIndex(const std::string& fieldName) const;

    int32_t ColumnCount() const { return FColCount; }
    int32_t RowCount() const { return FRow; }

private:
    friend class TSQLiteDatabase;
    TSQLiteUniTable(TSQLiteDatabase& db, const std::string& sql);
    // Steps the statement; the result code, SQLite's precise one on failure.
    int Step();
    [[noreturn]] void RaiseStepError();

    int32_t FColCount = 0;
    std::vector<std::string> FCols; // upper-cased column names
    int32_t FRow = 0;
    bool FEOF = false;
    int FStepCode = 0;
    sqlite3_stmt* FStmt = nullptr;
    TSQLiteDatabase& FDb;
    std::string FSql;
};

} // namespace tavrel
