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

void TStatementProc::Report(const std::string& sql, const std::exception& e) {
    if (dynamic_cast<const EDatabaseError*>(&e))
        ShowMessage(FailureText(dbErrorLabel_ + sql, e));
    else
        ShowMessage(FailureText(errorLabel_ + "\r\n" + sql, e));
    failed_ = true;
}

void TStatementProc::Run(const std::string& sql) {
    try {
        if (!db_) throw Exception("No database is open");
        if (sql == "BEGIN TRANSACTION")
            db_->BeginTransaction();
        else if (sql == "COMMIT")
            db_->Commit();
        else
            db_->ExecSQL(sql);
    } catch (const std::exception& e) {
        Report(sql, e);
        // A refused COMMIT leaves the transaction open, and an open
        // transaction makes the connection refuse every later one.
        if (sql == "COMMIT" && db_ && db_->IsTransactionOpen()) {
            try {
                db_->Rollback();
            } catch (const std::exception& e2) {
                Report("ROLLBACK", e2);
            }
        }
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
