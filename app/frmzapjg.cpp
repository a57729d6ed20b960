/*
 * Empties the open file's general journal, compacts the file and resets the journal's counters,
 * writing each step to a read-only memo. Initialize must run before the button is clicked, or the
 * click raises a database error. The deletion and the counter reset each run in their own
 * transaction, with the VACUUM between them.
 */
#include "frmzapjg.h"

#include "dialogs.h"
#include "frmvacuum.h"
#include "ui_frmzapjg.h"
#include "unisqlwork.h"
#include "uniwzmisc.h"

namespace tavrel {

TFormZapJg::TFormZapJg(QWidget* owner) : TForm(owner), ui_(std::make_unique<Ui::TFormZapJg>()) {
    ui_->setupUi(this);
    connect(ui_->btnZapJg, &QPushButton::clicked, this, &TFormZapJg::btnZapJgClick);
    FormCreate();
}

TFormZapJg::~TFormZapJg() = default;

void TFormZapJg::FormCreate() {
    Guarded("ERROR(TFormZapJg.FormCreate):", [&] {
        setVisible(false);
        QPalette p = ui_->Memo1->palette();
        // The memo's background takes the shared read-only colour, as it only shows progress.
        p.setColor(QPalette::Base, ToQColor(wzmHexToTColor(wzmReadOnlyColor)));
        ui_->Memo1->setPalette(p);
        ui_->Memo1->setFocus();
    });
}

void TFormZapJg::Initialize(int left, int top, TSQLiteDatabase& db) {
    Guarded("ERROR(TFormZapJg.Initialize):", [&] {
        move(left, top);
        FDb = &db;
    });
}

void TFormZapJg::AddLine(const char* line) {
    ui_->Memo1->appendPlainText(QString::fromUtf8(line));
    // VACUUM holds the thread for a while on a large file: show the line first.
    ui_->Memo1->repaint();
}

void TFormZapJg::btnZapJgClick() {
    Guarded("ERROR(TFormZapJg.btnZapJgClick):", [&] {
        if (!FDb) throw EDatabaseError("No database file is open");
        TSQLiteDatabase& db = *FDb;
        AddLine("Delete the general journal transactions");
        // Entries and lines go together or not at all.
        InTransaction(db, [&] {
            db.ExecSQL("DELETE FROM jougenli");
            db.ExecSQL("DELETE FROM jougen");
        });
        AddLine("Vacuum and Reconstruct Indices");
        AddLine("One moment please...");
        // SQLite runs VACUUM only outside a transaction.
        VacuumThroughFile(db);
        // A throw from the VACUUM leaves this lambda, so the counters are reset only after a
        // successful compaction; the deleted rows stay deleted either way.
        InTransaction(db, [&] {
            db.ExecSQL("UPDATE gl_sequence SET idjougen=0, idjougenli=0 WHERE id=1;");
            db.ExecSQL("UPDATE control SET jgnum=100 WHERE id=1;");
        });
        AddLine("");
        AddLine("End. Close the window...");
    });
}

} // namespace tavrel
