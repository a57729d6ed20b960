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
#include <unordered_map>
#include <unordered_set>
#include <utility>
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

// The first column of the first row of a query, as an integer; no row reads as 0.
int64_t FirstInteger(TSQLiteDatabase& db, const std::string& sql);
// The same as a text, to name a row in a message as the file holds it:
// `otherwise` when there is no row or the file cannot say, since a message
// never fails the save it speaks of.
std::string StoredText(TSQLiteDatabase& db, const std::string& sql, const std::string& otherwise);

// The counters of the one row of gl_sequence.
enum class TCounter { idgl, idjougen, idjougenli, idetafin };

// True when a row the caller has not written yet holds the id.
using TIdWaiting = std::function<bool(int32_t id)>;

// The ids of the rows a record set shows, for a counter step: a window must
// not give a new row an id it shows, even one the file no longer holds
// (another program deleted the row and moved the counter back), or an edit
// of that row would land in the new one. Gathered once, at the second
// question, so that a step past many shown rows stays linear.
class TShownIds {
public:
    explicit TShownIds(const TDataSet& ds) : ds_(ds) {}
    bool Holds(int32_t id);

private:
    const TDataSet& ds_;
    bool asked_ = false;
    std::optional<std::unordered_set<int64_t>> ids_;
};

// Reads the counter, steps it and writes it back, inside the caller's open
// transaction; returns the new id. An empty counter reads as 0. The new id is
// one that neither the counter's table nor a row of the window (`waiting`:
// shown, or not written yet) holds: the id after the counter when it is free;
// when another program's plain INSERTs took it (they take the ids after the
// counter without moving it), the next id past the table's highest; and past
// the window's rows, whose ids another program that deleted rows and moved
// the counter back may have freed in the file. Raises, writing nothing, when
// gl_sequence has no counter row, when the counter stands below 0 or at the
// largest id (2147483647), or when the ids it would go past reach the
// largest id.
int32_t StepCounter(TSQLiteDatabase& db, TCounter counter, const TIdWaiting& waiting = {});
// The same in a transaction of its own: the id is used up at once, even when
// the row that takes it is cancelled later. A failure is rolled back and
// raised, and no id is given out.
int32_t NextId(TSQLiteDatabase& db, TCounter counter, const TIdWaiting& waiting = {});

// The end of the message of an Add whose counter step failed: no new `row`
// ("entry", "account", ...) was made, and the window shows `shown` (the row
// it stands on, as the user knows it), where what the user types next goes.
std::string NoNewRowText(const std::string& row, const std::string& shown);

// What became of a row whose statement the file refused as a statement:
// a new row or a change of a stored row stays on screen as typed and queued;
// a new row whose id another program took, when no new id can be given, is
// taken off the screen (the file holds that program's row under the id).
enum class TKept { NewRow, Change, Lost };

// The sentence that says it, `row` as the user knows it ("account 90100").
std::string KeptRowText(TKept kind, const std::string& row);
// A stored row's name in a sentence, as the user knows it: what the file
// holds (its code, title or number) and, when it differs, what was typed
// over it ("70600, typed as 70500,").
std::string StoredAndTyped(const std::string& stored, const std::string& typed);

// The statement procedure of a pending-change queue on one database:
// "BEGIN TRANSACTION" and "COMMIT" begin and commit, any other text runs as it
// is. A statement the file refuses as a statement (a constraint) is said with
// its text (a record-set failure under `dbErrorLabel`, any other under
// `errorLabel`), marks Failed and returns normally, so that the batch goes on
// to its COMMIT. A refusal that is not the statement's own (the file is busy,
// locked, full, read-only or unreadable; a bracket that fails; any failure
// after which SQLite has ended the transaction itself) ends the batch:
// the transaction is rolled back, the refusal said once, Refused is marked
// and EBatchRefused raised, so that the queue keeps the batch for the next save.
//
// Nothing is said while a transaction holds the file: another program must
// not wait for a message box. What a batch has to say is said after its
// COMMIT, or after its rollback, before why it was refused.
//
// As the queue's sender it also keeps the user's rows whole against another
// program on the file: a new row whose id that program took meanwhile is
// stored under a new id from the counter (ids are the program's own; the user
// never sees them); a new row whose INSERT the file refuses or ignores, and a
// change of a stored row whose UPDATE it refuses, stay queued, said once with
// what is kept (not again until their text changes), so that the window
// shows them as typed.
class TStatementProc : public TChangeSender {
public:
    TStatementProc(std::string dbErrorLabel, std::string errorLabel)
        : dbErrorLabel_(std::move(dbErrorLabel)), errorLabel_(std::move(errorLabel)) {}

    void SetDatabase(TSQLiteDatabase* db) { db_ = db; }
    void Run(const std::string& sql);
    // What the queue calls; it refers to this object, which must outlive it.
    TExecuteSql Proc() {
        return [this](const std::string& sql) { Run(sql); };
    }
    // A write outside the queue that must change a row (the control row):
    // run as Run does; when it changes none (another program deleted the
    // row) it is counted as a change whose row is gone. False when the file
    // refused it as a statement: the owner keeps it, and its message, said
    // once for the same text, ends with `keptSentence` (what is kept).
    bool RunOnRow(const std::string& sql, const std::string& keptSentence);

    // The counter that gives the ids of the rows this procedure inserts. Its
    // save never leaves it behind them: another program may have moved it
    // back while they waited, and every new row would then be refused. Done
    // at COMMIT, or by KeepCounterAhead for a batch whose COMMIT another
    // procedure sends.
    void SetCounter(TCounter counter) { counter_ = counter; }
    void KeepCounterAhead();
    // Rows of the window not yet in the file and not in the batch being saved
    // (a line waiting for its account), and the rows it shows: a new id given
    // at a save is none of theirs.
    void SetWaiting(TIdWaiting waiting) { waiting_ = std::move(waiting); }
    void SetShown(const TDataSet* shown) { shown_ = shown; }
    // The sentence that names a row the file did not take and says what
    // became of it (KeptRowText with the row as the user knows it). A
    // sentence about "row" when not set.
    std::function<std::string(int32_t rowId, TKept kind)> KeptText;
    // Set as the owner's window closes: what it keeps is lost with the window,
    // which says so (ShowNotStored), so nothing is promised for a next save;
    // a refused batch is said in that one message (TakeRefusalAtClose).
    bool Closing = false;
    // Why the closing save was refused; empty when it was not.
    std::string TakeRefusalAtClose() { return std::exchange(refusalAtClose_, std::string()); }
    // Two procedures whose batches share one transaction (the journal's
    // entries and lines) say their messages together, in the order they
    // came, once it has ended.
    void ShareMessagesWith(TStatementProc& other) { messages_ = other.messages_; }

    // The queue's sender. Prepare notes the ids the batch's new rows hold:
    // a new id given at the save takes none of them.
    void Prepare(const TBatch& batch) override;
    void Send(const T2insUpdDel& change, bool rowDeletedInBatch) override {
        SendText(change, rowDeletedInBatch, change.SqlText);
    }
    // Send with the text the owner made of the change (a line under the new
    // id of its entry).
    void SendText(const T2insUpdDel& change, bool rowDeletedInBatch, const std::string& text);
    // A change the file did not take stays queued; a new row that was given
    // a new id on its way (its own was taken) waits under that id.
    bool Keeps(T2insUpdDel& change) override;

    // New rows given a new id since ClearFailed, by the id they had: stored
    // under it, or kept under it.
    const std::unordered_map<int32_t, int32_t>& Moved() const { return moved_; }
    // The id the file holds a row under.
    int32_t IdOf(int32_t rowId) const;
    // New rows the file did not take since ClearFailed, kept; each was said.
    const std::unordered_set<int32_t>& KeptNew() const { return keptNew_; }
    // New rows taken off the screen since ClearFailed (TKept::Lost); each was said.
    const std::unordered_set<int32_t>& Lost() const { return lost_; }
    // The rows of the changes found gone since ClearFailed.
    const std::vector<int32_t>& RowsGone() const { return rowsGone_; }
    // Stored rows whose UPDATE the file took since ClearFailed, in a batch it
    // did not refuse.
    const std::unordered_set<int32_t>& Updated() const { return updated_; }

    // A read a save makes inside its transaction (is the entry still in the
    // file?). A failure ends the batch as a refusal of the file does: rolled
    // back, said once with what is kept, EBatchRefused raised.
    std::unique_ptr<TSQLiteUniTable> Query(const std::string& sql);

    // Runs the queue with this procedure as its sender and says, once, the
    // changes whose row was gone; true when the owner must show what the
    // file holds again: a statement run since ClearFailed failed or found no
    // row, or a row was stored under a new id (never after a batch the file
    // refused: that one stays on screen).
    bool Save(T2ListInsUpdDel& queue);

    // What the batch has to say, said once its transaction has ended
    // (committed or rolled back).
    void SayPending();

    bool Failed() const { return failed_; }
    bool Refused() const { return refused_; }
    void ClearFailed() {
        failed_ = refused_ = false;
        rowsGone_.clear();
        moved_.clear();
        keptNew_.clear();
        keptUpdates_.clear();
        typedRefused_.clear();
        lost_.clear();
        updated_.clear();
    }

private:
    struct TPendingMessage {
        std::string text;
        TStatementProc* from = nullptr; // a kept row's message: its procedure notes it as said
        int32_t rowId = 0;
        std::string sql;
        bool lost = false;      // a row taken off the screen: only true once the batch is stored
        bool onRow = false;     // a refused write of the owner's beside the queue
        bool withdrawn = false; // no longer true when the batch ends: not said
        // The sentence that names the row and says what became of it, made
        // as the message is said: the row is named as the file holds it when
        // its save has ended, not as a rolled-back statement left it.
        const TStatementProc* namer = nullptr;
        int32_t namedRow = 0;
        TKept kind = TKept::NewRow;
    };

    // Runs one text of `change` (none for a bracket or a text of the owner's).
    // A new row's INSERT refused because another program took its id runs
    // again under a new one (`underNewId`); refused otherwise, it is kept, as
    // is a refused UPDATE. A text of the owner's refused as a statement is said
    // with `keptSentence` when one is given.
    void Execute(const std::string& sql, const T2insUpdDel* change, bool underNewId,
                 const std::string& keptSentence = {});
    bool IdTaken(int32_t rowId);
    // A new id from the counter for the new row; none when the counter cannot
    // give one: the row is then taken off the screen, with its message.
    std::optional<int32_t> NewId(const std::string& sql, int32_t rowId);
    // After a queued change ran: an UPDATE that changed no row (the row is
    // gone) is counted for RowsGone; an INSERT that changed none (another
    // program's trigger ignored it) is kept. Both mark Failed. An update of a
    // row the batch deletes changes nothing, as it should.
    void Sent(const T2insUpdDel& change, bool rowDeletedInBatch, const std::string& text);
    std::string KeptRowSentence(int32_t rowId, TKept kind) const;
    // A row the file did not take, said with the failure unless it was said
    // last time for the same text, or the change carries that refusal: the
    // same refusal again (the user tries to leave the entry) is not said again.
    void SayKept(const T2insUpdDel& change, TKept kind, const std::string& sql, const std::string& failure);
    std::string FailureOf(const std::string& sql, const std::exception& e) const;
    // Said now, or once the transaction under way has ended.
    void Say(TPendingMessage message);
    [[noreturn]] void Refuse(const std::string& sql, const std::exception& e);

    TSQLiteDatabase* db_ = nullptr;
    std::string dbErrorLabel_;
    std::string errorLabel_;
    bool failed_ = false;
    bool refused_ = false;
    bool lastRan_ = false; // the last statement went through
    std::vector<int32_t> rowsGone_;
    std::unordered_map<int32_t, int32_t> moved_;
    std::unordered_set<int32_t> keptNew_;
    std::unordered_set<int32_t> lost_;
    std::unordered_set<int32_t> updated_;
    std::unordered_map<int32_t, const T2insUpdDel*> keptUpdates_; // each row's refused UPDATE in the batch
    std::unordered_set<int32_t> typedRefused_; // rows with a refused UPDATE of the user's in the batch
    std::unordered_set<int32_t> newRows_; // ids the batch's new rows hold, or were given
    std::unordered_map<int32_t, std::string> saidKept_; // each kept row, as it was last said
    std::string saidOnRow_;      // the owner's write beside the queue last said refused
    std::string refusalAtClose_; // why the closing save was refused
    std::shared_ptr<std::vector<TPendingMessage>> messages_ = std::make_shared<std::vector<TPendingMessage>>();
    std::optional<TCounter> counter_;
    TIdWaiting waiting_;
    const TDataSet* shown_ = nullptr;
    int32_t highestInserted_ = 0; // in the transaction under way
};

// The program's INSERT of one row ("INSERT INTO t (id, ...) VALUES (id, ...",
// the id the first column and the first value) with another id; raises on a
// text of another shape.
std::string InsertUnderId(const std::string& insert, int32_t id);

// The shown row of the record set whose "id" field holds `id`; -1 for none.
int RowWithId(const TDataSet& ds, int32_t id);
// Makes the row of that id current (its owner's loading flag set); nothing
// when none is shown.
void ShowRowWithId(TDataSet& ds, int32_t id);

// The row the user stands on, noted before a reload that follows `proc`'s
// save, so that the window stays on it after the reload (ShowUserRow): under
// the id the save gave it, if any; when the save gave it up (no id was left
// for it: another program's row has its id now), at its place, never on
// that other row.
struct TUserRow {
    int32_t id = 0;  // 0 for none
    int place = -1;  // its position among the shown rows
    bool givenUp = false;
};
TUserRow UserRow(const TDataSet& ds, const TStatementProc& proc);
// Makes that row current again (its owner's loading flag set).
void ShowUserRow(TDataSet& ds, const TUserRow& row);

// Rows a record set shows whose change still waits in a queue (the file did
// not take it): a reload that shows what the file holds keeps them on screen
// as typed.
class TRowsOnScreen {
public:
    // Copies the rows (their "id" field) for which `keep` is true, each under
    // the id `moved` gives it, if any.
    void Take(const TDataSet& ds, const std::function<bool(int32_t id, int row)>& keep,
              const std::unordered_map<int32_t, int32_t>& moved = {});
    // Puts the copies into the reloaded record set (its owner's loading flag
    // set): each in place of the row the file holds under its id, or
    // appended when the file holds none (a new row).
    void PutBack(TDataSet& ds) const;
    // Runs `fill` (the reload from the file), then PutBack, also when the
    // fill failed.
    void PutBackAfter(TDataSet& ds, const std::function<void()>& fill) const;

private:
    std::vector<std::vector<TVariant>> rows_;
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

// Tells the user, as an editor closes, in one message, why its closing save
// was refused (`why`, when it was) and how many of its changes could not be
// written to the file: they are lost with the window; first the texts its
// boxes and cells refused as it closed (`typedNotStored`, each a
// TypedNotStoredText). Nothing when none of these.
void ShowNotStored(int32_t changes, const std::string& why = {},
                   const std::vector<std::string>& typedNotStored = {});

// The sentence that says a text typed in a box or a cell is not stored, the
// window having closed with it refused: `item` the box or column as the user
// knows it ("number"), `row` the row it was typed for ("entry 105"; empty
// for the window's one row), `why` the refusal.
std::string TypedNotStoredText(const std::string& item, const std::string& row, const std::string& typed,
                               const std::string& why);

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
