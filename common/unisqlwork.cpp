#include "unisqlwork.h"

#include "dialogs.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>
#include <utility>

namespace tavrel {

// ---------------------------------------------------------------- transaction

TTransaction::TTransaction(TSQLiteDatabase& db) : db_(db) {
    db_.BeginTransaction();
}

TTransaction::~TTransaction() {
    if (open_) RollbackOpenTransaction(db_);
}

void TTransaction::Commit() {
    db_.Commit(); // a refused commit keeps the transaction open: the destructor rolls it back
    open_ = false;
}

// ---------------------------------------------------------------- counters

namespace {

// A counter's column in gl_sequence, and the table whose ids it gives out.
struct TCounterColumn {
    const char* name;
    const char* table;
};

TCounterColumn CounterColumn(TCounter counter) {
    switch (counter) {
    case TCounter::idgl:
        return {"idgl", "comptegl"};
    case TCounter::idjougen:
        return {"idjougen", "jougen"};
    case TCounter::idjougenli:
        return {"idjougenli", "jougenli"};
    case TCounter::idetafin:
        return {"idetafin", "etafin"};
    }
    throw Exception("Unknown counter");
}

} // namespace

int32_t StepCounter(TSQLiteDatabase& db, TCounter counter, const TIdWaiting& waiting) {
    const auto [name, table] = CounterColumn(counter);
    int64_t n = 0;
    {
        auto cursor = db.GetUniTable(StrFmt("SELECT %s FROM gl_sequence WHERE id=1;", name));
        // Without its row the counter cannot be written back: every new row
        // would get the same id, and the queue would merge them into one.
        if (cursor->Eof()) throw ESQLiteException("gl_sequence holds no counter row: no new id can be given.");
        n = cursor->FieldAsInteger(0); // an empty counter reads as 0: new books
    }
    // Set so by another program: the next id would be 0 or less, or pass the
    // largest id a row can have and wrap.
    if (n < 0)
        throw ESQLiteException(StrFmt("The counter gl_sequence.%s stands at %lld, below 0: no new id can be given.",
                                      name, static_cast<long long>(n)));
    if (n >= std::numeric_limits<int32_t>::max())
        throw ESQLiteException(StrFmt("The counter gl_sequence.%s stands at %lld, and %d is the largest id: no new "
                                      "id can be given.",
                                      name, static_cast<long long>(n), std::numeric_limits<int32_t>::max()));
    const int32_t id = static_cast<int32_t>(n + 1);
    // A counter behind its table would give a new row the id of a stored one,
    // and the lines of a new entry would join the stored entry.
    {
        auto taken = db.GetUniTable(StrFmt("SELECT 1 FROM %s WHERE id=%d;", table, id));
        if (!taken->Eof())
            throw ESQLiteException(StrFmt("The counter gl_sequence.%s gives id %d, which table %s already holds: "
                                          "no new id can be given.",
                                          name, id, table));
    }
    // Another program moved the counter back: the new row would take the id
    // of a row still waiting in the window, and one of the two would be lost.
    if (waiting && waiting(id))
        throw ESQLiteException(StrFmt("The counter gl_sequence.%s gives id %d, which a row not yet saved already "
                                      "holds: no new id can be given.",
                                      name, id));
    db.ExecSQL(StrFmt("UPDATE gl_sequence SET %s=%d WHERE id=1;", name, id));
    return id;
}

int32_t NextId(TSQLiteDatabase& db, TCounter counter, const TIdWaiting& waiting) {
    int32_t id = 0;
    InCounterTransaction(db, [&] { id = StepCounter(db, counter, waiting); });
    return id;
}

namespace {

bool IsBusy(const std::exception& e) {
    const auto* sqlite = dynamic_cast<const ESQLiteException*>(&e);
    return sqlite && (sqlite->ErrorCode() & 0xff) == SQLITE_BUSY;
}

// The connection's own wait for a lock; none when it cannot be read.
std::chrono::milliseconds BusyTimeout(TSQLiteDatabase& db) {
    try {
        auto cursor = db.GetUniTable("PRAGMA busy_timeout;");
        return std::chrono::milliseconds(cursor->Eof() ? 0 : cursor->FieldAsInteger(0));
    } catch (const std::exception&) {
        return std::chrono::milliseconds(0);
    }
}

} // namespace

void InCounterTransaction(TSQLiteDatabase& db, const std::function<void()>& body) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::optional<Clock::time_point> deadline; // read at the first busy answer: none comes in most steps
    for (;;) {
        try {
            InTransaction(db, body);
            return;
        } catch (const std::exception& e) {
            // A transaction still open was not rolled back: running the step
            // again would only be refused.
            if (!IsBusy(e) || db.IsTransactionOpen()) throw;
            if (!deadline) deadline = start + BusyTimeout(db);
            const Clock::time_point now = Clock::now();
            if (now >= *deadline) throw;
            // The other program's write lasts a moment: a short pause, not a spin.
            std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(10), *deadline - now));
        }
    }
}

std::string NoNewRowText(const std::string& row, const std::string& shown) {
    return "\r\n\r\nNo new " + row + " was made: the window shows " + shown + ".";
}

// ---------------------------------------------------------------- statement procedure

const char* const kBatchKeptText =
    "\r\n\r\nNothing of this save was written. The changes are kept and written at the next save.";

void ShowNotStored(int32_t changes) {
    if (changes <= 0) return;
    ShowMessage(changes == 1 ? std::string("1 change could not be written to the file: it is not stored.")
                             : StrFmt("%d changes could not be written to the file: they are not stored.", changes));
}

void TStatementProc::Report(const std::string& sql, const std::exception& e, const std::string& tail) {
    if (dynamic_cast<const EDatabaseError*>(&e))
        ShowMessage(FailureText(dbErrorLabel_ + sql, e) + tail);
    else
        ShowMessage(FailureText(errorLabel_ + "\r\n" + sql, e) + tail);
}

void TStatementProc::Refuse(const std::string& sql, const std::exception& e) {
    refused_ = true;
    // Rolled back before the message: while it is on screen another program
    // must not wait for a transaction that has already failed. The failure to
    // report is this one; a rollback SQLite already did itself has nothing
    // left to do. A BEGIN that failed opened nothing: a transaction open then
    // is not this batch's to end.
    if (db_ && sql != "BEGIN TRANSACTION") RollbackOpenTransaction(*db_);
    Report(sql, e, kBatchKeptText);
    throw EBatchRefused(ExceptionMessage(e));
}

namespace {

// SQLite has ended the transaction by itself (a trigger's RAISE(ROLLBACK), out
// of memory, ...): what the batch ran before is undone, and what follows would
// be stored statement by statement.
bool TransactionEnded(const TSQLiteDatabase& db) {
    return db.Handle() && sqlite3_get_autocommit && sqlite3_get_autocommit(db.Handle()) != 0;
}

} // namespace

void TStatementProc::Run(const std::string& sql) { Execute(sql, nullptr, false); }

void TStatementProc::Execute(const std::string& sql, const T2insUpdDel* newRow, bool underNewId) {
    const bool bracket = sql == "BEGIN TRANSACTION" || sql == "COMMIT";
    const bool inTransaction = db_ && db_->IsTransactionOpen();
    if (sql == "COMMIT") KeepCounterAhead();
    lastRan_ = false;
    try {
        if (!db_) throw Exception("No database is open");
        if (sql == "BEGIN TRANSACTION") {
            highestInserted_ = 0;
            db_->BeginTransaction();
        } else if (sql == "COMMIT") {
            db_->Commit();
        } else {
            db_->ExecSQL(sql);
        }
        lastRan_ = true;
    } catch (const std::exception& e) {
        // Without its brackets a batch would be stored piecemeal, and a file
        // that refuses one statement refuses the next ones too.
        if (bracket || IsFileRefusal(e) || (inTransaction && TransactionEnded(*db_))) Refuse(sql, e);
        if (newRow && !underNewId && IdTaken(newRow->RowId)) {
            // Another program stored a row under the id this window gave the
            // new one: the new row takes a new id, so that it is stored whole
            // and no later change of it lands in that program's row.
            if (const std::optional<int32_t> id = NewId(sql, newRow->RowId)) {
                moved_[newRow->RowId] = *id;
                Execute(InsertUnderId(sql, *id), newRow, true);
            }
            return;
        }
        if (newRow) {
            // Given a new id on its way, it waits under that one: its own is
            // another program's now.
            keptNew_.insert(newRow->RowId);
            if (FirstTimeKept(IdOf(newRow->RowId), sql))
                Report(sql, e, Closing ? std::string() : "\r\n\r\n" + KeptRowText(newRow->RowId));
        } else {
            Report(sql, e);
        }
        failed_ = true;
    }
}

bool TStatementProc::IdTaken(int32_t rowId) {
    if (!counter_) return false;
    return !Query(StrFmt("SELECT 1 FROM %s WHERE id=%d;", CounterColumn(*counter_).table, rowId))->Eof();
}

std::optional<int32_t> TStatementProc::NewId(const std::string& sql, int32_t rowId) {
    try {
        const int32_t id = StepCounter(*db_, *counter_, [&](int32_t candidate) {
            return newRows_.count(candidate) > 0 || (waiting_ && waiting_(candidate));
        });
        newRows_.insert(id);
        return id;
    } catch (const std::exception& e) {
        if (IsFileRefusal(e) || TransactionEnded(*db_)) Refuse(sql, e);
        keptNew_.insert(rowId);
        failed_ = true;
        if (FirstTimeKept(rowId, sql)) Report(sql, e, Closing ? std::string() : "\r\n\r\n" + KeptRowText(rowId));
        return std::nullopt;
    }
}

void TStatementProc::RunOnRow(const std::string& sql) {
    Run(sql);
    if (!lastRan_ || !db_ || db_->RowsChanged() > 0) return;
    rowsGone_.push_back(0);
    failed_ = true;
}

bool TStatementProc::FirstTimeKept(int32_t rowId, const std::string& sql) {
    std::string& said = saidKept_[rowId];
    if (said == sql) return false;
    said = sql;
    return true;
}

std::string TStatementProc::KeptRowText(int32_t rowId) const {
    return KeptText ? KeptText(rowId) : KeptNewRowText("row");
}

std::string KeptNewRowText(const std::string& row) {
    return "The new " + row + " is not stored: it stays on screen as typed, and is saved again at the next save.";
}

int RowWithId(const TDataSet& ds, int32_t id) {
    if (!ds.Active()) return -1;
    const int idField = ds.FieldByName("id").Index();
    for (int row = 0, rows = ds.ShownRowCount(); row < rows; ++row)
        if (ds.RowValue(row, idField).Integer() == id) return row;
    return -1;
}

bool TStatementProc::Keeps(T2insUpdDel& change) {
    if (change.Action != 'I' || !keptNew_.count(change.RowId)) return false;
    const auto moved = moved_.find(change.RowId);
    if (moved != moved_.end()) {
        change.SqlText = InsertUnderId(change.SqlText, moved->second);
        change.RowId = moved->second;
    }
    return true;
}

int32_t TStatementProc::IdOf(int32_t rowId) const {
    const auto it = moved_.find(rowId);
    return it == moved_.end() ? rowId : it->second;
}

void TStatementProc::Prepare(const TBatch& batch) {
    newRows_.clear();
    for (const auto& c : batch)
        if (c->Action == 'I') newRows_.insert(c->RowId);
}

void TStatementProc::SendText(const T2insUpdDel& change, bool rowDeletedInBatch, const std::string& text) {
    Execute(text, change.Action == 'I' ? &change : nullptr, false);
    Sent(change, rowDeletedInBatch, text);
}

void TStatementProc::Sent(const T2insUpdDel& change, bool rowDeletedInBatch, const std::string& text) {
    if (!lastRan_ || !db_) return;
    const bool changesARow = change.Action == 'I' || (change.Action == 'U' && !rowDeletedInBatch);
    if (!changesARow) return;
    if (db_->RowsChanged() > 0) {
        if (change.Action == 'I') {
            highestInserted_ = std::max(highestInserted_, IdOf(change.RowId));
            saidKept_.erase(IdOf(change.RowId));
        }
        return;
    }
    if (change.Action == 'I') {
        keptNew_.insert(change.RowId);
        failed_ = true;
        if (FirstTimeKept(IdOf(change.RowId), text) && !Closing)
            ShowMessage("The file did not store a new row: a rule another program gave the file ignored it.\r\n\r\n" +
                        KeptRowText(change.RowId));
        return;
    }
    rowsGone_.push_back(change.RowId);
    failed_ = true;
}

void TStatementProc::KeepCounterAhead() {
    if (!counter_ || highestInserted_ <= 0) return;
    const char* name = CounterColumn(*counter_).name;
    const int32_t id = std::exchange(highestInserted_, 0);
    // Written only when it is behind: an ordinary save sends nothing more.
    const bool behind = [&] {
        auto cursor = Query(StrFmt("SELECT %s FROM gl_sequence WHERE id=1;", name));
        return !cursor->Eof() && cursor->FieldAsInteger(0) < id;
    }();
    if (behind) Run(StrFmt("UPDATE gl_sequence SET %s=%d WHERE id=1;", name, id));
}

std::unique_ptr<TSQLiteUniTable> TStatementProc::Query(const std::string& sql) {
    try {
        if (!db_) throw Exception("No database is open");
        return db_->GetUniTable(sql);
    } catch (const std::exception& e) {
        // Without its answer the save cannot know what to write.
        Refuse(sql, e);
    }
}

bool TStatementProc::Save(T2ListInsUpdDel& queue) {
    queue.ExecAllSql(Proc(), this);
    if (refused_) return false;
    if (!rowsGone_.empty()) ShowMessage(RowsGoneText(static_cast<int32_t>(rowsGone_.size())));
    return failed_ || !moved_.empty();
}

std::string InsertUnderId(const std::string& insert, int32_t id) {
    static const std::string values = "VALUES (";
    const size_t at = StartsWith(insert, "INSERT INTO ") ? insert.find(values) : std::string::npos;
    size_t from = at == std::string::npos ? at : at + values.size();
    size_t to = from;
    while (to != std::string::npos && to < insert.size() && insert[to] >= '0' && insert[to] <= '9') ++to;
    if (from == std::string::npos || to == from || to >= insert.size() || insert[to] != ',')
        throw Exception("Not an INSERT of a row id: " + insert);
    return insert.substr(0, from) + std::to_string(id) + insert.substr(to);
}

// ---------------------------------------------------------------- rows on screen

void TRowsOnScreen::Take(const TDataSet& ds, const std::function<bool(int32_t id, int row)>& keep,
                         const std::unordered_map<int32_t, int32_t>& moved) {
    if (!ds.Active()) return;
    const int fields = ds.Fields.Count();
    const int idField = ds.FieldByName("id").Index();
    for (int row = 0, rows = ds.ShownRowCount(); row < rows; ++row) {
        int32_t id = static_cast<int32_t>(ds.RowValue(row, idField).Integer());
        const auto renamed = moved.find(id);
        if (renamed != moved.end()) id = renamed->second;
        if (!keep(id, row)) continue;
        std::vector<TVariant>& copy = rows_.emplace_back();
        copy.reserve(static_cast<size_t>(fields));
        for (int f = 0; f < fields; ++f) copy.push_back(f == idField ? TVariant(id) : ds.RowValue(row, f));
    }
}

void TRowsOnScreen::PutBackAfter(TDataSet& ds, const std::function<void()>& fill) const {
    try {
        fill();
    } catch (...) {
        PutBack(ds);
        throw;
    }
    PutBack(ds);
}

void TRowsOnScreen::PutBack(TDataSet& ds) const {
    for (const std::vector<TVariant>& row : rows_) {
        ds.Append();
        for (int f = 0; f < static_cast<int>(row.size()); ++f) ds.Fields[f].SetValue(row[static_cast<size_t>(f)]);
        ds.Post();
    }
}

std::string RowsGoneText(int32_t changes) {
    if (changes <= 0) return std::string();
    if (changes == 1)
        return "The row of 1 change is not in the file (another program changed it): the change is not stored, and "
               "the window shows what the file holds.";
    return StrFmt("The rows of %d changes are not in the file (another program changed them): the changes are not "
                  "stored, and the window shows what the file holds.",
                  changes);
}

void SaveWhenDue(bool busy, std::initializer_list<const T2ListInsUpdDel*> queues, const std::function<void()>& save) {
    if (busy) return;
    for (const T2ListInsUpdDel* queue : queues)
        if (queue->IsSaveDue()) {
            save();
            return;
        }
}

// ---------------------------------------------------------------- fill

int FillFromCursor(TDataSet& ds, TSQLiteUniTable& cursor,
                   std::initializer_list<TFillColumn> columns,
                   const std::function<void(TDataSet&)>& eachRow) {
    struct Bound {
        TField* field;
        uint32_t column;
        TReadAs as;
    };
    std::vector<Bound> bound;
    bound.reserve(columns.size());
    for (const TFillColumn& c : columns)
        bound.push_back({&ds.FieldByName(c.field), static_cast<uint32_t>(c.column), c.as});
    int rows = 0;
    while (!cursor.Eof()) {
        ds.Append();
        for (const Bound& b : bound) {
            switch (b.as) {
            case TReadAs::Integer:
                b.field->SetAsInteger(cursor.FieldAsInteger(b.column));
                break;
            case TReadAs::Float:
                b.field->SetAsFloat(cursor.FieldAsDouble(b.column));
                break;
            case TReadAs::Text:
                b.field->SetAsString(cursor.FieldAsString(b.column));
                break;
            case TReadAs::Date:
                b.field->SetAsDateTime(cursor.FieldAsDateTime(b.column));
                break;
            }
        }
        if (eachRow) eachRow(ds);
        ds.Post();
        ++rows;
        cursor.Next();
    }
    return rows;
}

} // namespace tavrel
