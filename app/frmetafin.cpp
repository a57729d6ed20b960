#include "frmetafin.h"

#include "dbctrls.h"
#include "dbgrid.h"
#include "dialogs.h"
#include "ui_frmetafin.h"
#include "uniwzmiscui.h"

#include <QStyle>

namespace tavrel {

namespace {

const char* const kSectionMessage =
    "*ERROR*: Section must be\n"
    "Financial statement Title Ex: Statement of Financiel Position\n"
    "Financial Statement Subtitle Ex: ASSETS\n"
    "Financial statement section Ex: Current Assets\n"
    "Gross Margin\n"
    "Profits before taxes\n"
    "Tax Provisions\n"
    "Profits for the period\n"
    "See Documentation";
const char* const kChoiceKeptText = "The choice of the retained-earnings account is not stored: it stays on screen "
                                    "as chosen, and is saved again at the next save.";
const char* const kSideMessage =
    "*ERROR*: Section different from 1 or 81 plus must be Dt=Debit or Ct=Credit\nSee Documentation";

bool Unposted(const TDataSet& ds) {
    return ds.State() == dsEdit || ds.State() == dsInsert;
}

// The rows shown in the order of their ids: the order the file keeps them
// in and the statements use.
bool InIdOrder(const TDataSet& ds) {
    const int id = ds.FieldByName("id").Index();
    for (int row = 1; row < ds.ShownRowCount(); ++row)
        if (ds.RowValue(row, id).Integer() < ds.RowValue(row - 1, id).Integer()) return false;
    return true;
}

} // namespace

TFormEtafin::TFormEtafin(QWidget* owner) : TForm(owner), ui_(std::make_unique<Ui::TFormEtafin>()) {
    ui_->setupUi(this);
    dsouEtafin = new TDataSource(this);

    TDBRadioGroup& section = *ui_->dbRadGrpSection;
    section.SetDataSource(dsouEtafin);
    section.SetDataField("section");
    section.SetItems({"FS Title Ex: Statement of Financiel Position", "Sub-title Ex: ASSETS",
                      "Section Ex: Current Assets", "Gross Margin", "Profits before taxes",
                      "Tax Provisions", "Profits for the period"});
    section.SetValues({"1", "81", "2", "91", "92", "3", "93"});

    TDBNavigator& nav = *ui_->dbNavEtafin;
    nav.SetDataSource(dsouEtafin);
    nav.SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast, nbPost, nbCancel});
    nav.SetShowHint(true);

    TDBGrid& grid = *ui_->DBGridEtafin;
    grid.SetDataSource(dsouEtafin);
    // The last column is bound to no field.
    AddColumns(grid, {{"id", "", 0, true},
                      {"section", "Sec", 0, true},
                      {"titre", "Title", 250},
                      {"codemin", "Min. Code", 88},
                      {"codemax", "Max. Code", 88},
                      {"dtct", "DrCr", 64},
                      {"", "D", 15}});
    // The file keeps the rows in id order, and the statements follow it: a
    // new row is stored last, so it is shown there at once.
    grid.SetInsertAppends(true);
    grid.OnPrepareCanvas = [this](int dataCol, int row, TGridCanvas& canvas) {
        DBGridEtafinPrepareCanvas(dataCol, row, canvas);
    };

    QStyle* s = style();
    ui_->spdbtnDelete->setIcon(s->standardIcon(QStyle::SP_TrashIcon));
    ui_->btbtnSave->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
    ui_->btbtnCancel->setIcon(s->standardIcon(QStyle::SP_DialogCancelButton));

    connect(ui_->btbtnSave, &QPushButton::clicked, this, &TFormEtafin::btbtnSaveClick);
    connect(ui_->btbtnCancel, &QPushButton::clicked, this, &TFormEtafin::btbtnCancelClick);
    connect(ui_->spdbtnDelete, &QToolButton::clicked, this, &TFormEtafin::spdbtnDeleteClick);
    // Only a choice of the user: filling the list selects without it.
    connect(ui_->ComBoxGl, &QComboBox::activated, this, &TFormEtafin::ComBoxGlSelect);
    FormCreate();
}

TFormEtafin::~TFormEtafin() {
    FormDestroy();
}

void TFormEtafin::FormCreate() {
    Guarded("ERROR(TFormEtafin.FormCreate):", [&] {
        setVisible(false);
        wzmColorsDbGrid(ui_->DBGridEtafin, false);
        bDsetEtafin = std::make_unique<Txbufdataset>();
        bDsetEtafin->AfterInsert = [this](TDataSet& d) { bDsetEtafinAfterInsert(d); };
        bDsetEtafin->AfterPost = [this](TDataSet& d) { bDsetEtafinAfterPost(d); };
        bDsetEtafin->BeforeDelete = [this](TDataSet& d) { bDsetEtafinBeforeDelete(d); };
        bDsetEtafin->AfterDelete = [this](TDataSet& d) { bDsetEtafinAfterDelete(d); };
        bDsetEtafin->BeforePost = [this](TDataSet& d) { bDsetEtafinBeforePost(d); };
        bListEtafin = std::make_unique<T2ListInsUpdDel>();
        bListEtafin->MaxChanges = 10;
        // Run inside the record set's post or delete, a save could not reload
        // the rows after a refused statement: the window saves at the limit
        // once the post or delete is over.
        bListEtafin->RunAtLimit = false;
        ControlDataset = std::make_unique<Txbufdataset>();
        SectionList = {"1", "2", "3", "81", "91", "92", "93"};
        DtCtList = {"Dt", "Ct"};
        GlIdList.clear();
        bIdBnrChanged = 0;
        ui_->DBGridEtafin->Columns()[5].SetPickList(DtCtList);
    });
}

void TFormEtafin::FormDestroy() {
    Guarded("ERROR(TFormEtafin.FormDestroy):", [&] {
        dsouEtafin->SetDataSet(nullptr);
        GlIdList.clear();
        SectionList.clear();
        DtCtList.clear();
        bListEtafin.reset(); // changes still queued are dropped; closing has saved
        bDsetEtafin.reset();
        ControlDataset.reset();
    });
}

void TFormEtafin::Initialize(int left, int top, TSQLiteDatabase& db) {
    Guarded("ERROR(TFormEtafin.Initialize):", [&] {
        move(left, top);
        FDb = &db;
        ExecuteSqlEtafin.SetDatabase(&db);
        ExecuteSqlEtafin.SetCounter(TCounter::idetafin);
        ExecuteSqlEtafin.KeptText = [this](int32_t id, TKept kind) {
            return KeptRowText(kind, "row" + ShownTitle(id, kind));
        };
        // A new id given at a save is none of the window's rows either.
        ExecuteSqlEtafin.SetShown(bDsetEtafin.get());
        createEtafin();
        dsouEtafin->SetDataSet(bDsetEtafin.get());
        if (wzmDebug) {
            TDBGrid& grid = *ui_->DBGridEtafin;
            resize(width() + 100, height());
            grid.resize(grid.width() + 100, grid.height());
            for (const auto& [column, columnWidth] : {std::pair{0, 40}, std::pair{1, 60}}) {
                grid.Columns()[column].SetWidth(columnWidth);
                grid.Columns()[column].SetReadOnly(false);
            }
        }
    });
}

void TFormEtafin::createEtafin() {
    Guarded("ERROR(TFormEtafin.createEtafin):", [&] {
        bDsetEtafin->FieldDefs.Add("id", ftInteger, 0, false);
        bDsetEtafin->FieldDefs.Add("section", ftString, 4, false);
        bDsetEtafin->FieldDefs.Add("titre", ftString, 80, false);
        bDsetEtafin->FieldDefs.Add("codemin", ftString, 20, false);
        bDsetEtafin->FieldDefs.Add("codemax", ftString, 20, false);
        bDsetEtafin->FieldDefs.Add("dtct", ftString, 4, false);
        bDsetEtafin->CreateDataset();
        ControlDataset->FieldDefs.Add("idbnr", ftInteger, 0, false);
        ControlDataset->CreateDataset();
    });
}

void TFormEtafin::FormShow() {
    Guarded("ERROR(TFormEtafin.FormShow):", [&] {
        dataRefreshEtafin();
        ui_->Panel1->setFocus();
    });
}

void TFormEtafin::FormClose() {
    ExecuteSqlEtafin.Closing = true;
    // A text a cell refused stays out: the rest of the row is stored.
    std::vector<std::string> typedNotStored;
    Guarded("ERROR(TFormEtafin.btbtnSaveClick):", [&] {
        for (const TRefusedText& text : WriteTypedTexts(*this)) {
            const TDataSet& ds = *text.dataSet;
            const std::string title = ds.RowValue(text.row, ds.FieldByName("titre").Index()).String();
            typedNotStored.push_back(TypedNotStoredText(text.field, "row \"" + title + "\"", text.typed, text.why));
        }
    });
    btbtnSaveClick();
    // The window closes all the same: what could not be written is said.
    Guarded("ERROR(TFormEtafin.btbtnSaveClick):", [&] {
        ShowNotStored(bListEtafin->TypedChanges() + (bIdBnrChanged > 0 ? 1 : 0),
                      ExecuteSqlEtafin.TakeRefusalAtClose(), typedNotStored);
    });
}

void TFormEtafin::dataRefreshEtafin() {
    Guarded("ERROR(TFormEtafin.dataRefresh):", [&] {
        // A load that fails half-way still ends the loading state, so that the
        // user's later changes are queued.
        TFlagScope loading(bLoading);
        const int32_t chosenIdBnr =
            ControlDataset->Active() ? ControlDataset->FieldByName("idbnr").AsInteger() : 0;
        {
            TControlsOff quiet(*bDsetEtafin);
            // A row the file did not take, new or changed, stays on screen as
            // typed; the window stays on the row the user stood on.
            TRowsOnScreen waiting;
            waiting.Take(
                *bDsetEtafin, [&](int32_t id, int) { return bListEtafin->HoldsRow(id); },
                ExecuteSqlEtafin.Moved());
            const TUserRow current = UserRow(*bDsetEtafin, ExecuteSqlEtafin);
            bDsetEtafin->Close();
            ControlDataset->Close();
            bDsetEtafin->Open();
            waiting.PutBackAfter(*bDsetEtafin, [&] {
                auto cursor = FDb->GetUniTable("SELECT id, section, titre, codemin, codemax, dtct FROM etafin");
                FillFromCursor(*bDsetEtafin, *cursor,
                               {{"id", 0, TReadAs::Integer},
                                {"section", 1, TReadAs::Text},
                                {"titre", 2, TReadAs::Text},
                                {"codemin", 3, TReadAs::Text},
                                {"codemax", 4, TReadAs::Text},
                                {"dtct", 5, TReadAs::Text}});
            });
            ShowUserRow(*bDsetEtafin, current);
        }

        QComboBox& combo = *ui_->ComBoxGl;
        combo.clear();
        GlIdList.clear();
        ControlDataset->Open();
        int64_t idBnr = 0;
        {
            auto cursor = FDb->GetUniTable("SELECT idbnr FROM control WHERE id=1;");
            if (!cursor->Eof()) {
                idBnr = cursor->FieldAsInteger(0);
                ControlDataset->Append();
                ControlDataset->FieldByName("idbnr").SetAsInteger(idBnr);
                ControlDataset->Post();
            }
        }
        // A choice not written yet outlives the reload: Save writes it.
        if (bIdBnrChanged > 0) {
            idBnr = chosenIdBnr;
            ControlDataset->Edit();
            ControlDataset->FieldByName("idbnr").SetAsInteger(idBnr);
            ControlDataset->Post();
        }
        int chosen = 1; // when no account has the id
        {
            auto cursor = FDb->GetUniTable("SELECT id, code, nom FROM comptegl ORDER BY code;");
            for (int position = 0; !cursor->Eof(); ++position, cursor->Next()) {
                const int64_t id = cursor->FieldAsInteger(0);
                combo.addItem(QString::fromStdString(cursor->FieldAsString(1) + ":" +
                                                     cursor->FieldAsString(2)));
                GlIdList.push_back(std::to_string(id));
                if (id == idBnr) chosen = position;
            }
        }
        combo.setCurrentIndex(chosen);
    });
}

void TFormEtafin::QueueChange(int32_t id, const std::string& sql, const std::string& insertText,
                              char action) {
    bListEtafin->Add(id, sql, insertText, action, ExecuteSqlEtafin.Proc());
}

void TFormEtafin::SaveAtLimit() {
    SaveWhenDue(bLoading || saving_, {bListEtafin.get()}, [this] { commitChangesEf(); });
}

void TFormEtafin::bDsetEtafinAfterInsert(TDataSet& dataSet) {
    if (bLoading) return;
    Guarded("ERROR(TFormEtafin.bDsetEtafinAfterInsert):", [&] {
        try {
            // Used up at once, even when the row is cancelled later. None the
            // window shows, even one the file no longer holds: an edit of that
            // row would land in the new one.
            TShownIds shown(dataSet);
            dataSet.FieldByName("id").SetAsInteger(NextId(
                *FDb, TCounter::idetafin, [&](int32_t id) { return bListEtafin->HoldsRow(id) || shown.Holds(id); }));
        } catch (const std::exception& e) {
            // No id was given out: the row would be stored as id 0, or take
            // the id of the next one. It goes, with its message, which names
            // the row the grid goes back to: what the user types next changes
            // that one.
            dataSet.Cancel();
            std::string shown = "no layout row";
            if (dataSet.RecordCount() > 0) {
                const std::string title = dataSet.FieldByName("titre").AsString();
                shown = title.empty() ? std::string("a row without a title") : "the row \"" + title + "\"";
            }
            ShowMessage(FailureText("ERROR(TFormEtafin.bDsetEtafinAfterInsert):", e) +
                        NoNewRowText("layout row", shown));
            return;
        }
        dataSet.FieldByName("section").SetAsString("1");
    });
}

void TFormEtafin::bDsetEtafinBeforePost(TDataSet& dataSet) {
    if (bLoading) return;
    Guarded("ERROR(TFormEtafin.bDsetEtafinBeforePost):", [&] {
        TField& section = dataSet.FieldByName("section");
        TField& codemin = dataSet.FieldByName("codemin");
        TField& codemax = dataSet.FieldByName("codemax");
        TField& dtct = dataSet.FieldByName("dtct");
        if (wzminList(SectionList, section.AsString()) < 0) {
            ShowMessage(kSectionMessage);
            section.SetAsString("1");
        }
        const std::string sec = section.AsString();
        // "1", "81", "91", "92", "93": rows without accounts.
        const bool withoutAccounts = sec == "1" || sec >= "81";
        if (withoutAccounts) {
            dtct.SetAsString("");
            codemin.SetAsString("");
            codemax.SetAsString("");
        } else if (wzminList(DtCtList, dtct.AsString()) < 0) {
            ShowMessage(kSideMessage);
            dtct.SetAsString("Dt");
        }

        const int32_t id = dataSet.FieldByName("id").AsInteger();
        const std::string qSection = wzmSqlQuote(sec);
        const std::string qTitre = wzmSqlQuote(dataSet.FieldByName("titre").AsString());
        const std::string qMin = wzmSqlQuote(codemin.AsString());
        const std::string qMax = wzmSqlQuote(codemax.AsString());
        const std::string qDtct = wzmSqlQuote(dtct.AsString());
        const std::string insertText =
            withoutAccounts
                ? StrFmt("INSERT INTO etafin (id, section,titre) VALUES (%d,'%s', '%s');", id,
                         qSection.c_str(), qTitre.c_str())
                : StrFmt("INSERT INTO etafin (id, section,titre,codemin,codemax,dtct) VALUES "
                         "(%d,'%s', "
                         "'%s','%s', '%s','%s');",
                         id, qSection.c_str(), qTitre.c_str(), qMin.c_str(), qMax.c_str(),
                         qDtct.c_str());
        if (dataSet.State() == dsInsert) {
            QueueChange(id, insertText, std::string(), 'I');
        } else {
            const std::string updateText =
                withoutAccounts
                    ? StrFmt("UPDATE etafin SET section='%s',titre='%s' WHERE id=%d;",
                             qSection.c_str(), qTitre.c_str(), id)
                    : StrFmt(
                          "UPDATE etafin SET section='%s',titre='%s', codemin='%s', codemax='%s', "
                          "dtct='%s' WHERE id=%d;",
                          qSection.c_str(), qTitre.c_str(), qMin.c_str(), qMax.c_str(),
                          qDtct.c_str(), id);
            QueueChange(id, updateText, insertText, 'U');
        }
    });
}

void TFormEtafin::bDsetEtafinAfterPost(TDataSet&) {
    if (bLoading) return;
    Guarded("ERROR(TFormEtafin.bDsetEtafinAfterPost):", [&] { SaveAtLimit(); });
}

void TFormEtafin::bDsetEtafinBeforeDelete(TDataSet& dataSet) {
    if (bLoading) return;
    Guarded("ERROR(TFormEtafin.bDsetEtafinBeforeDelete):", [&] {
        if (Unposted(dataSet)) dataSet.Post();
        const int32_t id = dataSet.FieldByName("id").AsInteger();
        QueueChange(id, StrFmt("DELETE FROM etafin WHERE id=%d;", id), std::string(), 'D');
    });
}

void TFormEtafin::bDsetEtafinAfterDelete(TDataSet&) {
    if (bLoading) return;
    Guarded("ERROR(TFormEtafin.bDsetEtafinAfterDelete):", [&] { SaveAtLimit(); });
}

void TFormEtafin::commitChangesEf() {
    Guarded("ERROR(TFormEtafin.commitEfChanges):", [&] {
        TFlagScope saving(saving_);
        if (Unposted(*ControlDataset)) ControlDataset->Post();
        ExecuteSqlEtafin.ClearFailed();
        if (bIdBnrChanged > 0) {
            // In a transaction of its own, through the rows' procedure: a file
            // that refuses it refuses the save as it would refuse the rows.
            const int32_t idBnr = ControlDataset->FieldByName("idbnr").AsInteger();
            bool done = false;
            try {
                ExecuteSqlEtafin.Run("BEGIN TRANSACTION");
                // Another program may have deleted the control row: the
                // choice is then said not stored with the rows' save. A
                // refusal of the statement itself (a rule of another
                // program's) keeps the choice on screen for the next save.
                done = ExecuteSqlEtafin.RunOnRow(StrFmt("UPDATE control SET idbnr=%d WHERE id=1;", idBnr),
                                                 kChoiceKeptText);
                ExecuteSqlEtafin.Run("COMMIT");
            } catch (const EBatchRefused&) {
                // Rolled back and said once; the rows wait with the choice.
                bListEtafin->KeepAfterRefusal();
                return;
            }
            if (done) bIdBnrChanged = 0;
        }
        if (Unposted(*bDsetEtafin)) bDsetEtafin->Post();
        // After a refused statement (the account's or a row's) the grid shows
        // what the file holds; a batch the file refused is kept whole and
        // stays on screen. A new row a refused save kept waits at the end of
        // the grid: once stored, it is shown where its id puts it.
        const bool reload = ExecuteSqlEtafin.Save(*bListEtafin);
        if (reload || (!ExecuteSqlEtafin.Refused() && !InIdOrder(*bDsetEtafin))) {
            dataRefreshEtafin(); // rows a save moved to a new id are shown under it
            ExecuteSqlEtafin.ClearFailed();
        }
    });
}

std::string TFormEtafin::ShownTitle(int32_t id, TKept kind) const {
    const TDataSet& ds = *bDsetEtafin;
    const int row = RowWithId(ds, id);
    if (row < 0) return std::string();
    const std::string typed = ds.RowValue(row, ds.FieldByName("titre").Index()).String();
    if (kind != TKept::Change) return " \"" + typed + "\"";
    const std::string stored = StoredText(*FDb, StrFmt("SELECT titre FROM etafin WHERE id=%d;", id), typed);
    return " " + StoredAndTyped("\"" + stored + "\"", "\"" + typed + "\"");
}

void TFormEtafin::btbtnSaveClick() {
    Guarded("ERROR(TFormEtafin.btbtnSaveClick):", [&] { commitChangesEf(); });
}

void TFormEtafin::btbtnCancelClick() {
    Guarded("ERROR(TFormEtafin.btbtnCancelClick):", [&] {
        if (Unposted(*bDsetEtafin)) bDsetEtafin->Cancel();
        if (Unposted(*ControlDataset)) ControlDataset->Cancel();
    });
}

void TFormEtafin::spdbtnDeleteClick() {
    Guarded("ERROR(TFormEtafin.spdbtnDeleteClick):", [&] {
        if (bDsetEtafin->RecordCount() > 0) bDsetEtafin->Delete();
    });
}

void TFormEtafin::ComBoxGlSelect(int index) {
    Guarded("ERROR(TFormEtafin.ComBoxGlSelect):", [&] {
        if (index < 0 || index >= static_cast<int>(GlIdList.size())) return;
        const int32_t id = static_cast<int32_t>(StrToInt(GlIdList[static_cast<size_t>(index)]));
        TField& idBnr = ControlDataset->FieldByName("idbnr");
        if (id == idBnr.AsInteger()) return;
        if (!Unposted(*ControlDataset)) ControlDataset->Edit();
        idBnr.SetAsInteger(id);
        bIdBnrChanged = 1;
    });
}

void TFormEtafin::DBGridEtafinPrepareCanvas(int, int, TGridCanvas& canvas) {
    Guarded("ERROR(TFormEtafin.DbGridJgPrepareCanvas):",
            [&] { canvas.FontColor = wzmClFontColor; });
}

} // namespace tavrel
