/*
 * Shows the general-ledger accounts in a grid whose data set, saves and deletes belong to a
 * `TdmGlaccount` module that `Initialize` creates and hands the grid to. The Find and Next buttons
 * move that data set's cursor forward through the rows until a code or name matches, and report a
 * miss in the status bar. Callers read the account the cursor rests on, whether it is stored and
 * which accounts changed through the public accessors, which answer null, false or empty before
 * `Initialize`. Closing writes the texts still typed in cells, commits the module's queue and
 * reports what the file did not take, all inside one guarded block.
 */
#include "frmglaccount.h"

#include "dbctrls.h"
#include "dbgrid.h"
#include "dialogs.h"
#include "frmglaccountdm.h"
#include "ui_frmglaccount.h"
#include "uniwzmiscui.h"

#include <QStyle>

namespace tavrel {

TFormGlAccount::TFormGlAccount(QWidget* owner) : TForm(owner), ui_(std::make_unique<Ui::TFormGlAccount>()) {
    ui_->setupUi(this);
    dsouGl = new TDataSource(this);

    TDBNavigator& nav = *ui_->DBNavigator1;
    nav.SetDataSource(dsouGl);
    nav.SetShowHint(true);

    TDBGrid& grid = *ui_->DBGridGl;
    grid.SetDataSource(dsouGl);
    // RoBug matches no field and stays empty.
    AddColumns(grid, {{"ID", "", 0, true}, {"CODE", "Code", 100}, {"NOM", "Name", 250}, {"RoBug", "D", 15}});
    grid.OnPrepareCanvas = [this](int dataCol, int row, TGridCanvas& canvas) {
        DBGridGlPrepareCanvas(dataCol, row, canvas);
    };
    grid.OnTitleClick = [this](TColumn& column) { DBGridGlTitleClick(column); };

    // Panel 0 takes the "not found" message of both searches.
    ui_->StatusBar1->SetPanels({300, 50});

    QStyle* s = style();
    ui_->spdbtnAppend->setIcon(s->standardIcon(QStyle::SP_FileDialogNewFolder));
    ui_->spdbtnDeleteGl->setIcon(s->standardIcon(QStyle::SP_TrashIcon));
    for (QPushButton* find : {ui_->btbtnLocCode, ui_->btbtnLocNom})
        find->setIcon(s->standardIcon(QStyle::SP_FileDialogContentsView));
    for (QPushButton* next : {ui_->btbtnContCode, ui_->btbtnContNom})
        next->setIcon(s->standardIcon(QStyle::SP_MediaSeekForward));

    connect(ui_->spdbtnAppend, &QToolButton::clicked, this, &TFormGlAccount::spdbtnAppendClick);
    connect(ui_->spdbtnDeleteGl, &QToolButton::clicked, this, &TFormGlAccount::spdbtnDeleteGlClick);
    connect(ui_->btbtnLocCode, &QPushButton::clicked, this, &TFormGlAccount::btbtnLocCodeClick);
    connect(ui_->btbtnContCode, &QPushButton::clicked, this, &TFormGlAccount::btbtnContCodeClick);
    connect(ui_->btbtnLocNom, &QPushButton::clicked, this, &TFormGlAccount::btbtnLocNomClick);
    connect(ui_->btbtnContNom, &QPushButton::clicked, this, &TFormGlAccount::btbtnContNomClick);
    FormCreate();
}

TFormGlAccount::~TFormGlAccount() { FormDestroy(); }

void TFormGlAccount::FormCreate() {
    Guarded("ERROR(TFormGlAccount.FormCreate):", [&] {
        setVisible(false);
        wzmColorsDbGrid(ui_->DBGridGl, false);
    });
}

// The module is created with this window as owner and deleted in `FormDestroy`. A non-empty code
// positions the grid through the same search the Find Code button runs, so the caller opens the
// picker on that account or the first code after it.
void TFormGlAccount::Initialize(int left, int top, TSQLiteDatabase& db, const std::string& code) {
    Guarded("ERROR(TFormGlAccount.Initialize):", [&] {
        move(left, top);
        FDmGl = new TdmGlaccount(this);
        FDmGl->InitializeGlAccount(db);
        FDmGl->setFormGlGrid(ui_->DBGridGl);
        dsouGl->SetDataSet(FDmGl->gDsetGl());
        if (wzmDebug) {
            resize(495, height());
            ui_->DBGridGl->resize(445, 180);
            TColumn& id = ui_->DBGridGl->Columns()[0];
            id.SetWidth(40);
            id.SetReadOnly(false);
        }
        if (!code.empty()) {
            ui_->edtCode->setText(QString::fromStdString(code));
            btbtnLocCodeClick();
        }
    });
}

// Null before `Initialize`, or when reading the module throws, since the guard swallows the error
// and the initial null is returned.
Txbufdataset* TFormGlAccount::getDsetGlAccount() {
    Txbufdataset* ds = nullptr;
    Guarded("ERROR(TFormGlAccount.getDsetGlAccount):", [&] {
        if (FDmGl) ds = FDmGl->gDsetGl();
    });
    return ds;
}

bool TFormGlAccount::ChoiceStored() const { return FDmGl && FDmGl->CurrentRowStored(); }

std::map<int32_t, std::string> TFormGlAccount::ChangedAccounts() const {
    return FDmGl ? FDmGl->ChangedAccounts() : std::map<int32_t, std::string>();
}

// Before `Initialize` there is no module, so the predicate is not kept.
void TFormGlAccount::SetUsedByUnsavedLines(std::function<bool(int32_t id)> used) {
    if (FDmGl) FDmGl->UsedByUnsavedLines = std::move(used);
}

void TFormGlAccount::FormShow() {
    Guarded("ERROR(TFormGlAccount.FormShow):", [&] { ui_->edtNom->setFocus(); });
}

void TFormGlAccount::FormClose() {
    Guarded("ERROR(TFormGlAccount.FormClose):", [&] {
        if (!FDmGl) return;
        // The module's save stays on the account the user chose, also when
        // it stored it under a new id: the picker's caller reads it.
        FDmGl->ExecuteSqlGl.Closing = true;
        // A text a cell refused stays out: the rest of the account is stored.
        std::vector<std::string> typedNotStored;
        // Each refused text is named by the code of the row it was typed in, so the closing
        // message can point at the account.
        for (const TRefusedText& text : WriteTypedTexts(*this)) {
            const TDataSet& ds = *text.dataSet;
            const std::string code = ds.RowValue(text.row, ds.FieldByName("code").Index()).String();
            typedNotStored.push_back(TypedNotStoredText(text.field, "account " + code, text.typed, text.why));
        }
        // Runs after the typed texts are written, so they are part of the same commit, and before
        // `ShowNotStored` counts what is left unstored.
        FDmGl->commitChangesGl();
        // The window closes all the same: what could not be written is said.
        ShowNotStored(FDmGl->UnstoredChanges(), FDmGl->ExecuteSqlGl.TakeRefusalAtClose(), typedNotStored);
    });
}

void TFormGlAccount::FormDestroy() {
    Guarded("ERROR(TFormGlAccount.FormDestroy):", [&] {
        // The source lets go of the data set before the module that holds it is deleted.
        dsouGl->SetDataSet(nullptr);
        delete FDmGl;
        FDmGl = nullptr;
    });
}

void TFormGlAccount::spdbtnAppendClick() {
    Guarded("ERROR(TFormGlAccount.spdbtnAppendClick):", [&] { FDmGl->gDsetGl()->Append(); });
}

void TFormGlAccount::spdbtnDeleteGlClick() {
    Guarded("ERROR(TFormGlAccount.spdbtnDeleteGlClick):", [&] { FDmGl->gDelete(); });
}

// Scans forward from the current row, not from the first one. With codes "4000" and "5100", the
// text "45" stops on "5100", which is the first code not below it, not an exact match. On a miss,
// the cursor is left at the end of the rows.
void TFormGlAccount::SearchCode() {
    Txbufdataset& ds = *FDmGl->gDsetGl();
    const std::string text = ui_->edtCode->text().toStdString();
    // Byte order: "5" stops on the first code from "5" on.
    for (; !ds.Eof(); ds.Next())
        if (ds.FieldByName("code").AsString() >= text) return;
    ui_->StatusBar1->SetPanelText(0, text + " not found");
}

void TFormGlAccount::SearchNom() {
    Txbufdataset& ds = *FDmGl->gDsetGl();
    const std::string text = ui_->edtNom->text().toStdString();
    // Both sides go through `UpperCaseAZ`, so "bank" finds a name containing "BANK" anywhere in
    // it.
    const std::string wanted = UpperCaseAZ(text);
    // An empty text matches nothing: the search runs to the end.
    for (; !ds.Eof(); ds.Next())
        if (!wanted.empty() && UpperCaseAZ(ds.FieldByName("nom").AsString()).find(wanted) != std::string::npos)
            return;
    ui_->StatusBar1->SetPanelText(0, text + " not found");
}

void TFormGlAccount::btbtnLocCodeClick() {
    Guarded("ERROR(TFormGlAccount.btbtnLocCodeClick):", [&] {
        FDmGl->gDsetGl()->First();
        SearchCode();
    });
}

void TFormGlAccount::btbtnContCodeClick() {
    Guarded("ERROR(TFormGlAccount.btbtnContCodeClick):", [&] {
        // Steps past the current row first: without it, a repeated press would stop again on the
        // row already found.
        FDmGl->gDsetGl()->Next();
        SearchCode();
    });
}

void TFormGlAccount::btbtnLocNomClick() {
    Guarded("ERROR(TFormGlAccount.btbtnLocNomClick):", [&] {
        FDmGl->gDsetGl()->First();
        SearchNom();
    });
}

void TFormGlAccount::btbtnContNomClick() {
    Guarded("ERROR(TFormGlAccount.btbtnContNomClick):", [&] {
        FDmGl->gDsetGl()->Next();
        SearchNom();
    });
}

void TFormGlAccount::DBGridGlPrepareCanvas(int, int, TGridCanvas& canvas) {
    Guarded("ERROR(TFormGlAccount.DbGridJgPrepareCanvas):", [&] { canvas.FontColor = wzmClFontColor; });
}

void TFormGlAccount::DBGridGlTitleClick(TColumn& column) {
    Guarded("ERROR(TFormGlAccount.DBGridGlTitleClick):", [&] {
        // Only the Code column reacts to a title click.
        if (column.Title().Caption() != "Code") return;
        // The commit comes first, so the reload does not throw away queued changes the file would
        // take.
        FDmGl->commitChangesGl();
        // Changes the file refused stay queued: a reload would take them off
        // the screen while they wait to be written.
        if (FDmGl->UnstoredChanges() == 0) FDmGl->dataRefreshGl();
    });
}

} // namespace tavrel
