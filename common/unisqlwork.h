// The plumbing every data module and report shares, one home each: the
// transaction guard, the id counter of gl_sequence, the statement procedure a
// pending-change queue runs its texts through, and the fill of a record set
// from a read cursor.
#pragma once

#include "dataset.h"
#include "sqlitetable3wz.h"
#include "unilistrowact2.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {

// One transaction for the length of a scope: begun at construction, committed
// by Commit, rolled back when the scope is left without it (a failure). The
// connection is never left inside a transaction after a failure.
class TTransaction {
public:
    explicit TTransaction(TSQLiteDatabase& db);
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;

    // Commits; a refused commit is rolled back and its failure raised.
    void Commit();

private:
    TSQLiteDatabase& db_;
    bool open_ = true;
};

// Runs `body` in one transaction and commits it; a failure rolls it back and
// is raised again.
template <class F> void InTransaction(TSQLiteDatabase& db, F&& body) {
    TTransaction transaction(db);
    body();
    transaction.Commit();
}

// The counters of the one row of gl_sequence.
enum class TCounter { idgl, idjougen, idjougenli, idetafin };

// True when a row the caller has not written yet holds the id.
using TIdWaiting = std::function<bool(int32_t id)>;

// Reads the counter, steps it and writes it back, inside the caller's open
// transaction; returns the new id. An empty counter reads as 0. Raises, writing
// nothing, when gl_sequence has no counter row, when the counter stands below
// 0 or at the largest id (2147483647: the next would not be above 0), when
// the counter's table already holds the new id (a counter left behind its
// table), or when a row waiting to be written holds it (another program moved
// the counter back).
int32_t StepCounter(TSQLiteDatabase& db, TCounter counter, const TIdWaiting& waiting = {});
// The same in a transaction of its own (InCounterTransaction): the id is used
// up at once, even when the row that takes it is cancelled later. A failure is
// rolled back and raised, and no id is given out.
int32_t NextId(TSQLiteDatabase& db, TCounter counter, const TIdWaiting& waiting = {});

// Runs `body`, counter steps, in a transaction of its own and commits it.
// SQLite does not wait for a lock when the transaction's read must become a
// write while another program is writing (waiting could deadlock): the file
// answers busy at once. The transaction is then rolled back and run again,
// whole, until the connection's busy time-out is over, as a write waits; a
// failure after that, or any other failure, is rolled back and raised.
void InCounterTransaction(TSQLiteDatabase& db, const std::function<void()>& body);

// The end of the message of an Add whose counter step failed: no new `row`
// ("entry", "account", ...) was made, and the window shows `shown` (the row
// it stands on, as the user knows it), where what the user types next goes.
std::string NoNewRowText(const std::string& row, const std::string& shown);

// The statement procedure of a pending-change queue on one database:
// "BEGIN TRANSACTION" and "COMMIT" begin and commit, any other text runs as it
// is. A statement the file refuses as a statement (a constraint) is shown with
// its text (a record-set failure under `dbErrorLabel`, any other under
// `errorLabel`), marks Failed and returns normally, so that the batch goes on
// to its COMMIT. A refusal that is not the statement's own (the file is busy,
// locked, full, read-only or unreadable; a bracket that fails; any failure
// after which SQLite has ended the transaction itself) ends the batch:
// it is shown once, the transaction is rolled back, Refused is marked and
// EBatchRefused raised, so that the queue keeps the batch for the next save.
class TStatementProc {
public:
    TStatementProc(std::string dbErrorLabel, std::string errorLabel)
        : dbErrorLabel_(std::move(dbErrorLabel)), errorLabel_(std::move(errorLabel)) {}

    void SetDatabase(TSQLiteDatabase* db) { db_ = db; }
    void Run(const std::string& sql);
    // What the queue calls; it refers to this object, which must outlive it.
    TExecuteSql Proc() {
        return [this](const std::string& sql) { Run(sql); };
    }
    // After a queued change ran: an INSERT or UPDATE that changed no row (the
    // row is gone, another program's trigger ignored it) is not stored. It is
    // counted for RowsGone and marks Failed, so that the window shows what the
    // file holds. An update of a row the batch deletes changes nothing, as it
    // should.
    void Sent(const T2insUpdDel& change, bool rowDeletedInBatch);
    TChangeSent SentCheck() {
        return [this](const T2insUpdDel& change, bool deleted) { Sent(change, deleted); };
    }
    // The rows of the changes found gone since ClearFailed.
    const std::vector<int32_t>& RowsGone() const { return rowsGone_; }

    // The counter that gives the ids of the rows this procedure inserts. Its
    // save never leaves it behind them: another program may have moved it
    // back (its Vacuum) while they waited, and every new row would then be
    // refused. Done at COMMIT, or by KeepCounterAhead for a batch whose
    // COMMIT another procedure sends.
    void SetCounter(TCounter counter) { counter_ = counter; }
    void KeepCounterAhead();

    // A read a save makes inside its transaction (is the entry still in the
    // file?). A failure ends the batch as a refusal of the file does: rolled
    // back, said once with what is kept, EBatchRefused raised.
    std::unique_ptr<TSQLiteUniTable> Query(const std::string& sql);

    // Runs the queue with this procedure and says, once, what the file did
    // not take; true when a statement run since ClearFailed failed or found
    // no row, so that the owner must show what the file holds again (never
    // after a batch the file refused: that one stays on screen).
    bool Save(T2ListInsUpdDel& queue);

    bool Failed() const { return failed_; }
    bool Refused() const { return refused_; }
    void ClearFailed() {
        failed_ = refused_ = false;
        rowsGone_.clear();
    }

private:
    void Report(const std::string& sql, const std::exception& e, const std::string& tail = {});
    [[noreturn]] void Refuse(const std::string& sql, const std::exception& e);

    TSQLiteDatabase* db_ = nullptr;
    std::string dbErrorLabel_;
    std::string errorLabel_;
    bool failed_ = false;
    bool refused_ = false;
    bool lastRan_ = false; // the last statement went through
    std::vector<int32_t> rowsGone_;
    std::optional<TCounter> counter_;
    int32_t highestInserted_ = 0; // in the transaction under way
};

// Said once after a save in which `changes` queued changes found no row to
// change; empty for none.
std::string RowsGoneText(int32_t changes);

// After a record set's post or delete is over: runs `save` once one of the
// queues says its save is due, unless the owner is `busy` with its own work
// (a load, a save), which saves at its end when it has to.
void SaveWhenDue(bool busy, std::initializer_list<const T2ListInsUpdDel*> queues, const std::function<void()>& save);

// Shown after a refused batch: what the user typed is not lost.
extern const char* const kBatchKeptText;

// Tells the user, as an editor closes, how many of its changes could not be
// written to the file: they are lost with the window. Nothing when none.
void ShowNotStored(int32_t changes);

// How a cursor column is read into a field.
enum class TReadAs { Integer, Float, Text, Date };

// One column of a fill: cursor column `column` read as `as` into the field
// named `field`.
struct TFillColumn {
    const char* field;
    int column;
    TReadAs as;
};

// Appends one record per cursor row, from the cursor's current row to its end:
// sets the listed fields, runs `eachRow` (the record still open, so it can
// derive or mark fields) and posts. Returns the number of rows appended. The
// fields are found once, before the first row.
int FillFromCursor(TDataSet& ds, TSQLiteUniTable& cursor,
                   std::initializer_list<TFillColumn> columns,
                   const std::function<void(TDataSet&)>& eachRow = {});

// Keeps a record set's controls from repainting for its lifetime.
class TControlsOff {
public:
    explicit TControlsOff(TDataSet& ds) : ds_(ds) { ds_.DisableControls(); }
    ~TControlsOff() { ds_.EnableControls(); }
    TControlsOff(const TControlsOff&) = delete;
    TControlsOff& operator=(const TControlsOff&) = delete;

private:
    TDataSet& ds_;
};

// Sets a loading flag for a scope and clears it on every way out: a flag left
// set after a failed load would keep the user's later changes out of the queue.
template <class Flag> class TFlagScope {
public:
    explicit TFlagScope(Flag& flag) : flag_(flag) { flag_ = Flag(1); }
    ~TFlagScope() { flag_ = Flag(0); }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    Flag& flag_;
};

} // namespace tavrel
