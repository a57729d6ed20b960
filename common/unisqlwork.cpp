#include "unisqlwork.h"

#include "dialogs.h"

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

const char* CounterName(TCounter counter) {
    switch (counter) {
    case TCounter::idgl:
        return "idgl";
    case TCounter::idjougen:
        return "idjougen";
    case TCounter::idjougenli:
        return "idjougenli";
    case TCounter::idetafin:
        return "idetafin";
    }
    throw Exception("Unknown counter");
}

} // namespace

int32_t StepCounter(TSQLiteDatabase& db, TCounter counter) {
    const char* name = CounterName(counter);
    int64_t n = 0;
    {
        auto cursor = db.GetUniTable(StrFmt("SELECT %s FROM gl_sequence WHERE id=1;", name));
        if (!cursor->Eof()) n = cursor->FieldAsInteger(0);
    }
    const int32_t id = static_cast<int32_t>(n + 1);
    db.ExecSQL(StrFmt("UPDATE gl_sequence SET %s=%d WHERE id=1;", name, id));
    return id;
}

int32_t NextId(TSQLiteDatabase& db, TCounter counter) {
    TTransaction transaction(db);
    const int32_t id = StepCounter(db, counter);
    transaction.Commit();
    return id;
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
    Report(sql, e, kBatchKeptText);
    refused_ = true;
    // The failure to report is the one above; a rollback SQLite already did
    // itself has nothing left to do. A BEGIN that failed opened nothing: a
    // transaction open then is not this batch's to end.
    if (db_ && sql != "BEGIN TRANSACTION") RollbackOpenTransaction(*db_);
    throw EBatchRefused(ExceptionMessage(e));
}

void TStatementProc::Run(const std::string& sql) {
    const bool bracket = sql == "BEGIN TRANSACTION" || sql == "COMMIT";
    try {
        if (!db_) throw Exception("No database is open");
        if (sql == "BEGIN TRANSACTION")
            db_->BeginTransaction();
        else if (sql == "COMMIT")
            db_->Commit();
        else
            db_->ExecSQL(sql);
    } catch (const std::exception& e) {
        // Without its brackets a batch would be stored piecemeal, and a file
        // that refuses one statement refuses the next ones too.
        if (bracket || IsFileRefusal(e)) Refuse(sql, e);
        Report(sql, e);
        failed_ = true;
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
