#include "unisqlwork.h"

#include "dialogs.h"

#include <algorithm>
#include <cctype>
#include <limits>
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

int64_t FirstInteger(TSQLiteDatabase& db, const std::string& sql) {
    auto cursor = db.GetUniTable(sql);
    return cursor->Eof() ? 0 : cursor->FieldAsInteger(0);
}

std::string StoredText(TSQLiteDatabase& db, const std::string& sql, const std::string& otherwise) {
    try {
        auto cursor = db.GetUniTable(sql);
        return cursor->Eof() ? otherwise : cursor->FieldAsString(0);
    } catch (const std::exception&) {
        return otherwise;
    }
}

int32_t StepCounter(TSQLiteDatabase& db, TCounter counter, const TIdWaiting& waiting) {
    constexpr int64_t kLargestId = std::numeric_limits<int32_t>::max();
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
    if (n >= kLargestId)
        throw ESQLiteException(StrFmt("The counter gl_sequence.%s stands at %lld, and %lld is the largest id: no new "
                                      "id can be given.",
                                      name, static_cast<long long>(n), static_cast<long long>(kLargestId)));
    // A stored row's id would put a new entry's lines under the stored entry;
    // a waiting row's id would lose one of the two rows.
    bool pastTable = false; // every id from here on is past the table's
    bool tableAtLargest = false;
    int64_t id = n + 1;
    for (;;) {
        if (id > kLargestId)
            throw ESQLiteException(
                tableAtLargest
                    ? StrFmt("Table %s holds ids up to %lld, the largest id: no new id can be given.", table,
                             static_cast<long long>(kLargestId))
                    : StrFmt("Rows of table %s that the window shows or has not written yet hold the ids up to %lld, "
                             "the largest id: no new id can be given.",
                             table, static_cast<long long>(kLargestId)));
        if (!pastTable && FirstInteger(db, StrFmt("SELECT COUNT(*) FROM %s WHERE id=%lld;", table,
                                                    static_cast<long long>(id))) > 0) {
            // Another program's plain INSERTs: they go on from the table's
            // highest id, so the next free one is past it.
            const int64_t highest = FirstInteger(db, StrFmt("SELECT MAX(id) FROM %s;", table));
            tableAtLargest = highest >= kLargestId;
            id = tableAtLargest ? kLargestId + 1 : highest + 1;
            pastTable = true;
            continue;
        }
        if (waiting && waiting(static_cast<int32_t>(id))) {
            ++id;
            continue;
        }
        break;
    }
    db.ExecSQL(StrFmt("UPDATE gl_sequence SET %s=%lld WHERE id=1;", name, static_cast<long long>(id)));
    return static_cast<int32_t>(id);
}

bool TShownIds::Holds(int32_t id) {
    // A step asks once, as a rule: one walk of the rows answers it.
    if (!asked_) {
        asked_ = true;
        return RowWithId(ds_, id) >= 0;
    }
    if (!ids_) {
        ids_.emplace();
        if (ds_.Active()) {
            const int idField = ds_.FieldByName("id").Index();
            for (int row = 0, rows = ds_.ShownRowCount(); row < rows; ++row)
                ids_->insert(ds_.RowValue(row, idField).Integer());
        }
    }
    return ids_->count(id) > 0;
}

int32_t NextId(TSQLiteDatabase& db, TCounter counter, const TIdWaiting& waiting) {
    int32_t id = 0;
    InTransaction(db, [&] { id = StepCounter(db, counter, waiting); });
    return id;
}

std::string NoNewRowText(const std::string& row, const std::string& shown) {
    return "\r\n\r\nNo new " + row + " was made: the window shows " + shown + ".";
}

// ---------------------------------------------------------------- statement procedure

const char* const kBatchKeptText =
    "\r\n\r\nNothing of this save was written. The changes are kept and written at the next save.";

void ShowNotStored(int32_t changes, const std::string& why, const std::vector<std::string>& typedNotStored) {
    const std::string lost =
        changes <= 0  ? std::string(why.empty() ? "" : "Nothing of this save was written.")
        : changes == 1 ? std::string("1 change could not be written to the file: it is not stored.")
                       : StrFmt("%d changes could not be written to the file: they are not stored.", changes);
    std::string text;
    for (const std::string& part : typedNotStored) text += (text.empty() ? "" : "\r\n\r\n") + part;
    for (const std::string* part : {&why, &lost})
        if (!part->empty()) text += (text.empty() ? "" : "\r\n\r\n") + *part;
    if (!text.empty()) ShowMessage(text);
}

std::string TypedNotStoredText(const std::string& item, const std::string& row, const std::string& typed,
                               const std::string& why) {
    std::string text = "The " + item + " typed" + (row.empty() ? "" : " for " + row) + ", \"" + typed +
                       "\", is not stored: " + why;
    if (!EndsWith(text, ".")) text += ".";
    return text;
}

std::string KeptRowText(TKept kind, const std::string& row) {
    switch (kind) {
    case TKept::NewRow:
        return "The new " + row + " is not stored: it stays on screen as typed, and is saved again at the next save.";
    case TKept::Change:
        return "The change of " + row +
               " is not stored: it stays on screen as typed, and is saved again at the next save.";
    case TKept::Lost:
        break;
    }
    return "The new " + row +
           " is not stored and is taken off the screen: another program stored a row of its own under its id, and "
           "no new id can be given.";
}

std::string StoredAndTyped(const std::string& stored, const std::string& typed) {
    return stored == typed ? stored : stored + ", typed as " + typed + ",";
}

std::string TStatementProc::FailureOf(const std::string& sql, const std::exception& e) const {
    if (dynamic_cast<const EDatabaseError*>(&e)) return FailureText(dbErrorLabel_ + sql, e);
    return FailureText(errorLabel_ + "\r\n" + sql, e);
}

void TStatementProc::Say(TPendingMessage message) {
    if (db_ && db_->IsTransactionOpen()) {
        messages_->push_back(std::move(message));
        return;
    }
    if (message.withdrawn) return;
    if (message.namer) message.text += "\r\n\r\n" + message.namer->KeptRowSentence(message.namedRow, message.kind);
    if (message.onRow)
        message.from->saidOnRow_ = message.sql;
    else if (message.from)
        message.from->saidKept_[message.rowId] = message.sql;
    ShowMessage(message.text);
}

void TStatementProc::SayPending() {
    // Taken first: a message's handler may start the next save.
    std::vector<TPendingMessage> pending;
    pending.swap(*messages_);
    for (TPendingMessage& message : pending) Say(std::move(message));
}

void TStatementProc::Refuse(const std::string& sql, const std::exception& e) {
    refused_ = true;
    // Rolled back before the message: while it is on screen another program
    // must not wait for a transaction that has already failed. The failure to
    // report is this one; a rollback SQLite already did itself has nothing
    // left to do. A BEGIN that failed opened nothing: a transaction open then
    // is not this batch's to end.
    if (db_ && sql != "BEGIN TRANSACTION") RollbackOpenTransaction(*db_);
    // Rolled back, the batch gave no row up: it is kept whole, and a row is
    // said taken off the screen only by the save that takes it off.
    for (TPendingMessage& m : *messages_)
        if (m.lost) m.withdrawn = true;
    lost_.clear();
    updated_.clear(); // nothing of the batch is stored
    // What the batch met before it, then why nothing of it is written. As
    // the window closes nothing is written later: the window says it once,
    // with what is lost (ShowNotStored).
    SayPending();
    if (Closing)
        refusalAtClose_ = FailureOf(sql, e);
    else
        ShowMessage(FailureOf(sql, e) + kBatchKeptText);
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

void TStatementProc::Execute(const std::string& sql, const T2insUpdDel* change, bool underNewId,
                             const std::string& keptSentence) {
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
        const char action = change ? change->Action : ' ';
        if (action == 'I' && !underNewId && IdTaken(change->RowId)) {
            // Another program stored a row under the id this window gave the
            // new one: the new row takes a new id, so that it is stored whole
            // and no later change of it lands in that program's row.
            if (const std::optional<int32_t> id = NewId(sql, change->RowId)) {
                moved_[change->RowId] = *id;
                Execute(InsertUnderId(sql, *id), change, true);
            }
            return;
        }
        failed_ = true;
        if (action == 'I') {
            // Given a new id on its way, it waits under that one: its own is
            // another program's now.
            keptNew_.insert(change->RowId);
            SayKept(*change, TKept::NewRow, sql, FailureOf(sql, e));
        } else if (action == 'U') {
            keptUpdates_[change->RowId] = change;
            if (change->Origin == TChangeOrigin::Typed) typedRefused_.insert(change->RowId);
            SayKept(*change, TKept::Change, sql, FailureOf(sql, e));
        } else if (!keptSentence.empty()) {
            // A write of the owner's beside the queue (the control row): said
            // once for the same text, with what is kept.
            if (saidOnRow_ != sql)
                Say({FailureOf(sql, e) + (Closing ? std::string() : "\r\n\r\n" + keptSentence), this, 0, sql,
                     false, true});
        } else {
            Say({FailureOf(sql, e), nullptr, 0, std::string()});
        }
    }
    if (sql == "COMMIT" && lastRan_) SayPending();
}

bool TStatementProc::IdTaken(int32_t rowId) {
    if (!counter_) return false;
    return !Query(StrFmt("SELECT 1 FROM %s WHERE id=%d;", CounterColumn(*counter_).table, rowId))->Eof();
}

std::optional<int32_t> TStatementProc::NewId(const std::string& sql, int32_t rowId) {
    try {
        std::optional<TShownIds> shown;
        if (shown_) shown.emplace(*shown_);
        const int32_t id = StepCounter(*db_, *counter_, [&](int32_t candidate) {
            return newRows_.count(candidate) > 0 || (waiting_ && waiting_(candidate)) ||
                   (shown && shown->Holds(candidate));
        });
        newRows_.insert(id);
        return id;
    } catch (const std::exception& e) {
        if (IsFileRefusal(e) || TransactionEnded(*db_)) Refuse(sql, e);
        // Kept under its id, it would be shown and changed as the other
        // program's row, which the file holds under it.
        lost_.insert(rowId);
        failed_ = true;
        TPendingMessage message{FailureOf(sql, e), nullptr, 0, std::string(), true};
        message.namer = this;
        message.namedRow = rowId;
        message.kind = TKept::Lost;
        Say(std::move(message));
        return std::nullopt;
    }
}

bool TStatementProc::RunOnRow(const std::string& sql, const std::string& keptSentence) {
    Execute(sql, nullptr, false, keptSentence);
    if (!lastRan_) return false;
    saidOnRow_.clear();
    if (!db_ || db_->RowsChanged() > 0) return true;
    rowsGone_.push_back(0);
    failed_ = true;
    return true;
}

void TStatementProc::SayKept(const T2insUpdDel& change, TKept kind, const std::string& sql,
                             const std::string& failure) {
    // Said under the id the row waits under.
    const int32_t id = IdOf(change.RowId);
    const auto said = saidKept_.find(id);
    if (said != saidKept_.end() && (said->second == sql || change.Carries)) {
        // The same refusal again: the user was told, and the window says why
        // the row waits.
        said->second = sql;
        return;
    }
    TPendingMessage message{failure, this, id, sql};
    // At the window's close what is kept is lost, and ShowNotStored says so.
    if (!Closing) {
        message.namer = this;
        message.namedRow = change.RowId;
        message.kind = kind;
    }
    // One message for the row in a save: a later refusal of it replaces an
    // earlier one, whose change the later one's whole row holds.
    for (TPendingMessage& m : *messages_)
        if (m.from == this && m.rowId == id && !m.withdrawn) {
            m = std::move(message);
            return;
        }
    Say(std::move(message));
}

std::string TStatementProc::KeptRowSentence(int32_t rowId, TKept kind) const {
    return KeptText ? KeptText(rowId, kind) : KeptRowText(kind, "row");
}

int RowWithId(const TDataSet& ds, int32_t id) {
    if (!ds.Active()) return -1;
    const int idField = ds.FieldByName("id").Index();
    for (int row = 0, rows = ds.ShownRowCount(); row < rows; ++row)
        if (ds.RowValue(row, idField).Integer() == id) return row;
    return -1;
}

TUserRow UserRow(const TDataSet& ds, const TStatementProc& proc) {
    TUserRow row;
    if (!ds.Active() || ds.CurrentRow() < 0) return row;
    row.place = ds.CurrentRow();
    row.id = proc.IdOf(ds.FieldByName("id").AsInteger());
    row.givenUp = proc.Lost().count(row.id) > 0;
    return row;
}

void ShowUserRow(TDataSet& ds, const TUserRow& row) {
    if (!row.givenUp) {
        ShowRowWithId(ds, row.id);
        return;
    }
    if (row.place < 0 || ds.State() != dsBrowse) return;
    const int rows = ds.ShownRowCount();
    if (rows == 0) return;
    int at = std::min(row.place, rows - 1);
    // The row there may be the other program's under the given-up id: what
    // the user types next would land in it.
    const int idField = ds.FieldByName("id").Index();
    if (ds.RowValue(at, idField).Integer() == row.id && rows > 1) at = at > 0 ? at - 1 : 1;
    ds.MoveTo(at);
}

void ShowRowWithId(TDataSet& ds, int32_t id) {
    if (id == 0 || ds.State() != dsBrowse) return;
    const int row = RowWithId(ds, id);
    if (row >= 0) ds.MoveTo(row);
}

bool TStatementProc::Keeps(T2insUpdDel& change) {
    if (change.Action == 'U') {
        const auto refused = keptUpdates_.find(change.RowId);
        if (refused == keptUpdates_.end() || refused->second != &change) return false;
        // The user's next change of the row replaces it (the queue's merge).
        change.Refused = true;
        // The last refused update of the row holds every refused change of
        // the user's before it: it counts as theirs.
        if (typedRefused_.count(change.RowId)) change.Origin = TChangeOrigin::Typed;
        return true;
    }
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
    Execute(text, &change, false);
    Sent(change, rowDeletedInBatch, text);
}

void TStatementProc::Sent(const T2insUpdDel& change, bool rowDeletedInBatch, const std::string& text) {
    if (!lastRan_ || !db_) return;
    // A later change of the row that went through replaces a refused one.
    if (change.Action == 'U') {
        keptUpdates_.erase(change.RowId);
        typedRefused_.erase(change.RowId);
    }
    const bool changesARow = change.Action == 'I' || (change.Action == 'U' && !rowDeletedInBatch);
    if (!changesARow) return;
    if (db_->RowsChanged() > 0) {
        if (change.Action == 'I') {
            highestInserted_ = std::max(highestInserted_, IdOf(change.RowId));
            saidKept_.erase(IdOf(change.RowId));
            return;
        }
        saidKept_.erase(change.RowId);
        updated_.insert(change.RowId);
        // The file holds the row as this later change wrote it, whole: an
        // earlier refusal of the same save is no longer true when it ends.
        for (TPendingMessage& m : *messages_)
            if (m.from == this && m.rowId == change.RowId) m.withdrawn = true;
        return;
    }
    if (change.Action == 'I') {
        keptNew_.insert(change.RowId);
        failed_ = true;
        SayKept(change, TKept::NewRow, text,
                "The file did not store a new row: a rule another program gave the file ignored it.");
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
    // "INSERT INTO " name " (id," ... ") VALUES (" digits ",": the column
    // names are the program's own, so the first ") VALUES (" ends them, and
    // the first value, the id, comes before any typed one.
    const auto refuse = [&]() -> std::string { throw Exception("Not an INSERT of a row id: " + insert); };
    static const std::string into = "INSERT INTO ";
    static const std::string values = ") VALUES (";
    if (!StartsWith(insert, into)) return refuse();
    size_t name = into.size();
    while (name < insert.size() && (std::isalnum(static_cast<unsigned char>(insert[name])) || insert[name] == '_'))
        ++name;
    if (name == into.size() || insert.compare(name, 5, " (id,") != 0) return refuse();
    const size_t at = insert.find(values, name);
    if (at == std::string::npos) return refuse();
    const size_t from = at + values.size();
    size_t to = from;
    while (to < insert.size() && insert[to] >= '0' && insert[to] <= '9') ++to;
    if (to == from || to >= insert.size() || insert[to] != ',') return refuse();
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
    if (rows_.empty()) return;
    // Where the file's row of each id is, found once.
    const int idField = ds.FieldByName("id").Index();
    std::unordered_map<int64_t, int> rowOf;
    for (int row = 0, rows = ds.ShownRowCount(); row < rows; ++row) rowOf.emplace(ds.RowValue(row, idField).Integer(), row);
    for (const std::vector<TVariant>& copy : rows_) {
        const auto stored = rowOf.find(copy[static_cast<size_t>(idField)].Integer());
        if (stored == rowOf.end()) {
            ds.Append();
        } else {
            ds.MoveTo(stored->second);
            ds.Edit();
        }
        for (int f = 0; f < static_cast<int>(copy.size()); ++f) ds.Fields[f].SetValue(copy[static_cast<size_t>(f)]);
        ds.Post();
    }
}

std::string RowsGoneText(int32_t changes) {
    if (changes <= 0) return std::string();
    if (changes == 1)
        return "1 change is not stored: another program deleted or replaced its row. The window shows what the file "
               "holds.";
    return StrFmt("%d changes are not stored: another program deleted or replaced their rows. The window shows what "
                  "the file holds.",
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
