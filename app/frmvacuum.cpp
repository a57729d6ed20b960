#include "frmvacuum.h"

#include "dialogs.h"
#include "ui_frmvacuum.h"
#include "unisqlwork.h"
#include "uniwzmisc.h"

#include <cstdint>
#include <vector>

namespace tavrel {

namespace {

// The highest value of a column; an empty table gives 0.
int64_t Highest(TSQLiteDatabase& db, const char* sql) {
    auto cursor = db.GetUniTable(sql);
    return cursor->FieldAsInteger(0);
}

// The last line of a run in which the lines without an entry could not be
// removed.
const char* const kEndWithError = "End with an error. Close the window...";

// The page cache while VACUUM runs, in KiB.
constexpr int kVacuumCacheKiB = 16 * 1024;

long long LL(int64_t v) {
    return static_cast<long long>(v);
}

} // namespace

void VacuumThroughFile(TSQLiteDatabase& db) {
    // VACUUM builds the whole new file in the temporary store before it
    // copies it back: in memory, large books would take their size again.
    // Through a file with a small page cache, what it holds in memory stays
    // bounded whatever the size of the books (the temporary file's cache
    // takes the size of the open file's).
    static const char* const kStores[] = {"DEFAULT", "FILE", "MEMORY"};
    const int64_t store = db.GetUniTable("PRAGMA temp_store;")->FieldAsInteger(0);
    const int64_t cache = db.GetUniTable("PRAGMA cache_size;")->FieldAsInteger(0);
    const std::string restore[] = {
        StrFmt("PRAGMA temp_store=%s;", kStores[store >= 0 && store <= 2 ? store : 0]),
        StrFmt("PRAGMA cache_size=%lld;", LL(cache))};
    // The report builds get their settings back however the VACUUM ended. A
    // setting not put back costs speed, never data: what the VACUUM did is
    // the outcome to report.
    auto putBack = [&] {
        for (const std::string& sql : restore) {
            try {
                db.ExecSQL(sql);
            } catch (const std::exception&) {
            }
        }
    };
    try {
        db.ExecSQL("PRAGMA temp_store=FILE;");
        db.ExecSQL(StrFmt("PRAGMA cache_size=-%d;", kVacuumCacheKiB));
        db.ExecSQL("VACUUM");
    } catch (const std::exception&) {
        putBack();
        throw;
    }
    putBack();
}

TFormVacuum::TFormVacuum(QWidget* owner) : TForm(owner), ui_(std::make_unique<Ui::TFormVacuum>()) {
    ui_->setupUi(this);
    connect(ui_->btnVacuum, &QPushButton::clicked, this, &TFormVacuum::btnVacuumClick);
    FormCreate();
}

TFormVacuum::~TFormVacuum() = default;

void TFormVacuum::FormCreate() {
    Guarded("ERROR(TFormVacuum.FormCreate):", [&] {
        setVisible(false);
        QPalette p = ui_->Memo1->palette();
        p.setColor(QPalette::Base, ToQColor(wzmHexToTColor(wzmReadOnlyColor)));
        ui_->Memo1->setPalette(p);
        ui_->Memo1->setFocus();
    });
}

void TFormVacuum::Initialize(int left, int top, TSQLiteDatabase& db) {
    Guarded("ERROR(TFormVacuum.Initialize):", [&] {
        move(left, top);
        FDb = &db;
    });
}

void TFormVacuum::AddLine(const char* line) {
    ui_->Memo1->appendPlainText(QString::fromUtf8(line));
    // VACUUM holds the thread for a while on a large file: show the line first.
    ui_->Memo1->repaint();
}

void TFormVacuum::btnVacuumClick() {
    Guarded("ERROR(TFormVacuum.btnVacuumClick):", [&] {
        if (!FDb) throw EDatabaseError("No database file is open");
        TSQLiteDatabase& db = *FDb;
        AddLine("Vacuum and Reconstruct Indices");
        AddLine("One moment please...");
        // Reports its own failure; the vacuum goes on after it in any case,
        // but its end line must not read as if all went well.
        const bool orphansRemoved = removeJgliOrphans();
        // SQLite runs VACUUM only outside a transaction.
        VacuumThroughFile(db);
        AddLine("Adjusting sequential numbers...");
        // The maxima are read in the transaction that writes them, so that
        // the counters match the rows they were read from.
        InTransaction(db, [&] {
            const int64_t idgl = Highest(db, "SELECT MAX(id) AS maxidgl FROM comptegl;");
            const int64_t idjougen = Highest(db, "SELECT MAX(id) AS maxidjougen FROM jougen;");
            const int64_t idjougenli =
                Highest(db, "SELECT MAX(id) AS maxidjougenli FROM jougenli;");
            const int64_t idetafin = Highest(db, "SELECT MAX(id) AS maxetafin FROM etafin;");
            int64_t jgnum = Highest(db, "SELECT MAX(jgnum) AS maxjgnum FROM jougen;");
            if (jgnum == 0) jgnum = 100;
            db.ExecSQL(StrFmt("UPDATE gl_sequence SET idgl=%lld, idjougen=%lld, idjougenli=%lld, "
                              "idetafin=%lld WHERE id=1;",
                              LL(idgl), LL(idjougen), LL(idjougenli), LL(idetafin)));
            db.ExecSQL(StrFmt("UPDATE control SET jgnum=%lld WHERE id=1;", LL(jgnum)));
        });
        AddLine("");
        AddLine(orphansRemoved ? "End. Close the window..." : kEndWithError);
    });
}

bool TFormVacuum::removeJgliOrphans() {
    return Guarded("ERROR(TFormVacuum.removeJgliOrphans):", [&] {
        // The ids are read to the end before the first delete: a cursor that
        // runs on while its own table changes under it may skip or repeat rows.
        std::vector<int64_t> orphans;
        {
            auto cursor =
                FDb->GetUniTable("SELECT ji.id, j.id AS jgid FROM jougenli AS ji LEFT OUTER JOIN "
                                 "jougen AS j ON ji.jgid=j.id WHERE  typeof(j.id)='null';");
            for (; !cursor->Eof(); cursor->Next())
                orphans.push_back(cursor->FieldAsInteger(0));
        }
        if (orphans.empty()) return;
        // All of them or none: a failure half-way rolls back the deletes made.
        InTransaction(*FDb, [&] {
            for (const int64_t id : orphans)
                FDb->ExecSQL(StrFmt("DELETE FROM jougenli WHERE id=%lld;", LL(id)));
        });
    });
}

} // namespace tavrel
