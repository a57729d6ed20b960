#include "frmjougendm.h"

#include "dbctrls.h"
#include "dbgrid.h"
#include "dialogs.h"
#include "forms.h"
#include "frmglaccount.h"
#include "stdctrls.h"
#include "uniwzmiscui.h"

#include <QLabel>

namespace tavrel {

namespace {

const char* const kAmountFormat = "### ### ##0.00";

// An amount in a statement: two decimals and "." whatever the locale.
std::string SqlAmount(double value) { return FloatToFixed(value, 2); }

// An entry total as the database keeps it, in cents: a sum of amounts must not
// show the binary noise of the additions (100 - 99.99 is 0.01).
double InCents(double value) {
    double cents = value;
    return TryStrToFloat(SqlAmount(value), cents) ? cents : value;
}

// The first column of the first row as an integer; no row reads as 0.
int64_t FirstInteger(TSQLiteDatabase& db, const std::string& sql) {
    auto t = db.GetUniTable(sql);
    return t->Eof() ? 0 : t->FieldAsInteger(0);
}

} // namespace

// ---------------------------------------------------------------- module

TdmJougen::TdmJougen(QObject* owner) : QObject(owner) { DataModuleCreate(); }

TdmJougen::~TdmJougen() { DataModuleDestroy(); }

void TdmJougen::DataModuleCreate() {
    Guarded("ERROR(TdmJougen.DataModuleCreate):", [&] {
        FEditLbl = nullptr;
        FStatusBar = nullptr;
        gListJg = std::make_unique<T2ListInsUpdDel>();
        gListJgli = std::make_unique<T2ListInsUpdDel>();
        gListJgli->MaxChanges = 100;
        LastJgDate = Now();
        LastJgType = "2";
        gDsetJg.reset();
        gDsetJgli.reset();
    });
}

void TdmJougen::DataModuleDestroy() {
    Guarded("ERROR(TdmJougen.DataModuleDestroy):", [&] {
        gDsetJgli.reset();
        gDsetJg.reset();
        gListJg.reset();
        gListJgli.reset();
    });
}

void TdmJougen::InitializeJougen(TSQLiteDatabase& db, TForm& form) {
    Guarded("ERROR(TdmJougen.InitializeJougen):", [&] {
        FForm = &form;
        FDb = &db;
        ExecuteSqlJg.SetDatabase(&db);
        ExecuteSqlJgli.SetDatabase(&db);
        createJg();
        createJgli();
    });
}

void TdmJougen::SetDbGridJgli(TDBGrid& grid) {
    Guarded("ERROR(TdmJougen.SetDbGridJgli):", [&] { gGridJgli = &grid; });
}

void TdmJougen::setLblStatusBar(QLabel& label, TStatusBar& statusBar) {
    Guarded("ERROR(TdmJougen.setFormJougenEditLbl):", [&] {
        FEditLbl = &label;
        FStatusBar = &statusBar;
    });
}

void TdmJougen::setMemo(TDBMemo& memo) {
    Guarded("ERROR(TdmJougen.setMemo):", [&] { FMemo = &memo; });
}

Txbufdataset* TdmJougen::getDsetJg() {
    Txbufdataset* result = nullptr;
    Guarded("ERROR(TdmJougen.getDsetJg):", [&] { result = gDsetJg.get(); });
    return result;
}

Txbufdataset* TdmJougen::getDsetJgli() {
    Txbufdataset* result = nullptr;
    Guarded("ERROR(TdmJougen.getDsetJgli):", [&] { result = gDsetJgli.get(); });
    return result;
}

bool TdmJougen::EditingOrInserting(const TDataSet& dataSet) const {
    return dataSet.State() == dsEdit || dataSet.State() == dsInsert;
}

void TdmJougen::EnsureEditing(TDataSet& dataSet) {
    if (!EditingOrInserting(dataSet)) dataSet.Edit();
}

void TdmJougen::SelectLineColumn(int column) {
    if (!gGridJgli) return;
    gGridJgli->SetFocus();
    gGridJgli->SetSelectedIndex(column);
}

void TdmJougen::CloseOpenTransaction(const char* label) {
    if (FDb) RollbackOpenTransaction(*FDb, label);
}

// ---------------------------------------------------------------- entries

void TdmJougen::createJg() {
    Guarded("ERROR(TdmJougen.createJg):", [&] {
        gDsetJg = std::make_unique<Txbufdataset>();
        TDataSet& ds = *gDsetJg;
        ds.AfterCancel = [this](TDataSet& d) { gDsetJgAfterCancel(d); };
        ds.AfterInsert = [this](TDataSet& d) { gDsetJgAfterInsert(d); };
        ds.AfterPost = [this](TDataSet& d) { gDsetJgAfterPost(d); };
        ds.AfterScroll = [this](TDataSet& d) { gDsetJgAfterScroll(d); };
        ds.BeforeDelete = [this](TDataSet& d) { gDsetJgBeforeDelete(d); };
        ds.BeforePost = [this](TDataSet& d) { gDsetJgBeforePost(d); };
        ds.BeforeScroll = [this](TDataSet& d) { gDsetJgBeforeScroll(d); };
        ds.FieldDefs.Add("id", ftInteger, 0, false);
        ds.FieldDefs.Add("jgdate", ftDate, 0, false);
        ds.FieldDefs.Add("jgtype", ftString, 4, false);
        ds.FieldDefs.Add("jgnum", ftInteger, 0, false);
        ds.FieldDefs.Add("jgexplic", ftMemo, 0, false);
        ds.FieldDefs.Add("jgdtct", ftFloat, 0, false);
        gDsetJg->CreateDataset();
    });
}

void TdmJougen::dataRefreshJg() {
    Guarded("ERROR(TdmJougen.dataRefreshJg):", [&] {
        TFlagScope loading(bLoading);
        TDataSet& ds = *gDsetJg;
        // One repaint for the whole load instead of one per row.
        TControlsOff quiet(ds);
        ds.Close();
        ds.Open();
        auto t = FDb->GetUniTable("SELECT id, jgdate, jgtype, jgnum, jgexplic, jgdtct FROM jougen ORDER BY jgdate;");
        FillFromCursor(ds, *t,
                       {{"id", 0, TReadAs::Integer},
                        {"jgdate", 1, TReadAs::Date},
                        {"jgtype", 2, TReadAs::Text},
                        {"jgnum", 3, TReadAs::Integer},
                        {"jgexplic", 4, TReadAs::Text},
                        {"jgdtct", 5, TReadAs::Float}});
    });
}

void TdmJougen::gDsetJgAfterInsert(TDataSet& ds) {
    Guarded("ERROR(TdmJougen.gDsetJgAfterInsert):", [&] {
        if (bLoading) return;
        if (FEditLbl) FEditLbl->setText("Add");
        TField& id = ds.FieldByName("id");
        TField& jgnum = ds.FieldByName("jgnum");
        try {
            // The id and the number are given out together, at once.
            InTransaction(*FDb, [&] {
                id.SetAsInteger(StepCounter(*FDb, TCounter::idjougen));
                const int64_t num = FirstInteger(*FDb, "SELECT jgnum FROM control WHERE id=1") + 1;
                jgnum.SetAsInteger(num);
                FDb->ExecSQL(StrFmt("UPDATE control SET jgnum=%d WHERE id=1;", static_cast<int>(num)));
            });
        } catch (...) {
            // Nothing was given out: the entry must not keep an id and a
            // number that the next entry will get again.
            id.Clear();
            jgnum.Clear();
            throw;
        }
        ds.FieldByName("jgtype").SetAsString(LastJgType);
        ds.FieldByName("jgdate").SetAsDateTime(LastJgDate);
    });
}

void TdmJougen::gDsetJgAfterPost(TDataSet& ds) {
    Guarded("ERROR(TdmJougen.gDsetJgAfterPost):", [&] {
        if (bLoading) return;
        if (FEditLbl) FEditLbl->setText("Correct");
        LastJgDate = ds.FieldByName("jgdate").AsDateTime();
        LastJgType = ds.FieldByName("jgtype").AsString();
    });
}

void TdmJougen::gDsetJgAfterCancel(TDataSet& ds) {
    Guarded("ERROR(TdmJougen.gDsetJgAfterCancel):", [&] {
        if (bLoading) return;
        if (FEditLbl) FEditLbl->setText("Correct");
        // A cancelled new entry gives the current row back to the entry before
        // it, with no scroll: its lines must show again, or deleting it would
        // leave them in the file.
        if (ds.State() == dsBrowse) dataRefreshJgli();
    });
}

void TdmJougen::gDsetJgBeforePost(TDataSet& ds) {
    Guarded("ERROR(TdmJougen.gDsetJgBeforePost):", [&] {
        if (bLoading) return;
        // The memo holds what the user sees, typed or not yet written.
        const std::string explic =
            wzmSqlQuote(FMemo ? FMemo->Text() : ds.FieldByName("jgexplic").AsString());
        const int id = ds.FieldByName("id").AsInteger();
        const std::string date = wzmSqlQuote(FormatDateTime("yyyy-mm-dd", ds.FieldByName("jgdate").AsDateTime()));
        const std::string type = wzmSqlQuote(ds.FieldByName("jgtype").AsString());
        const int num = ds.FieldByName("jgnum").AsInteger();
        const std::string total = SqlAmount(ds.FieldByName("jgdtct").AsFloat());
        const std::string insert =
            StrFmt("INSERT INTO jougen (id, jgdate, jgtype, jgnum, jgexplic, jgdtct) VALUES (%d, '%s', '%s', %d, '%s', %s);",
                   id, date.c_str(), type.c_str(), num, explic.c_str(), total.c_str());
        if (ds.State() == dsInsert) {
            gListJg->Add(id, insert, std::string(), 'I', ExecuteSqlJg.Proc());
        } else {
            const std::string update =
                StrFmt("UPDATE jougen SET jgdate='%s', jgtype='%s', jgnum=%d, jgexplic='%s', jgdtct=%s WHERE id=%d;",
                       date.c_str(), type.c_str(), num, explic.c_str(), total.c_str(), id);
            gListJg->Add(id, update, insert, 'U', ExecuteSqlJg.Proc());
        }
    });
}

void TdmJougen::gDsetJgBeforeScroll(TDataSet&) {
    Guarded("ERROR(TdmJougen.gDsetJgBeforeScroll):", [&] {
        if (bLoading) return;
        gTotalDtCt();
        commitChangesJgli();
    });
}

void TdmJougen::gDsetJgAfterScroll(TDataSet&) {
    Guarded("ERROR(TdmJougen.gDsetJgAfterScroll):", [&] {
        if (bLoading) return;
        dataRefreshJgli();
    });
}

void TdmJougen::gDsetJgBeforeDelete(TDataSet& ds) {
    try {
        if (bLoading) return;
        if (EditingOrInserting(ds)) ds.Post();
        TDataSet& lines = *gDsetJgli;
        lines.First();
        while (lines.RecordCount() > 0) {
            const int before = lines.RecordCount();
            lines.Delete();
            if (lines.RecordCount() >= before) break; // a line that would not go
        }
        const int id = ds.FieldByName("id").AsInteger();
        gListJg->Add(id, StrFmt("DELETE FROM jougen WHERE id=%d;", id), std::string(), 'D', ExecuteSqlJg.Proc());
    } catch (const std::exception& e) {
        ShowMessage(std::string("ERROR(TdmJougen.gDsetJgBeforeDelete):") + "\n" + ExceptionClassName(e) + "\n" +
                    ExceptionMessage(e));
    }
}

void TdmJougen::JgInsert() {
    Guarded("ERROR(TdmJougen.JgInsert):", [&] { gDsetJg->Append(); });
}

void TdmJougen::jgDelete() {
    Guarded("ERROR(TdmJougen.jgDelete):", [&] {
        if (gDsetJg->RecordCount() > 0) gDsetJg->Delete();
    });
}

void TdmJougen::commitChangesJg() {
    Guarded("ERROR(TdmJougen.commitChangesJg):", [&] {
        if (EditingOrInserting(*gDsetJg)) gDsetJg->Post();
        ExecuteSqlJg.ClearFailed();
        gListJg->ExecAllSql(ExecuteSqlJg.Proc());
        if (ExecuteSqlJg.Failed()) {
            CloseOpenTransaction("ERROR(TdmJougen.commitChangesJg):");
            dataRefreshJg();
        }
    });
}

// ---------------------------------------------------------------- lines

void TdmJougen::createJgli() {
    Guarded("ERROR(TdmJougen.createJgli):", [&] {
        gDsetJgli = std::make_unique<Txbufdataset>();
        TDataSet& ds = *gDsetJgli;
        ds.AfterEdit = [this](TDataSet& d) { gDsetJgliAfterEdit(d); };
        ds.AfterInsert = [this](TDataSet& d) { gDsetJgliAfterInsert(d); };
        ds.AfterPost = [this](TDataSet& d) { gDsetJgliAfterPost(d); };
        ds.BeforeDelete = [this](TDataSet& d) { gDsetJgliBeforeDelete(d); };
        ds.BeforePost = [this](TDataSet& d) { gDsetJgliBeforePost(d); };
        ds.FieldDefs.Add("id", ftInteger, 0, false);
        ds.FieldDefs.Add("glid", ftInteger, 0, false);
        ds.FieldDefs.Add("code", ftString, 20, false);
        ds.FieldDefs.Add("nom", ftString, 60, false);
        ds.FieldDefs.Add("montant", ftFloat, 0, false);
        ds.FieldDefs.Add("jgid", ftInteger, 0, false);
        ds.FieldDefs.Add("debit", ftFloat, 0, false);
        ds.FieldDefs.Add("credit", ftFloat, 0, false);
        gDsetJgli->CreateDataset();
        TField& debit = ds.FieldByName("debit");
        debit.SetDisplayFormat(kAmountFormat);
        debit.OnSetText = [this](TField& f, const std::string& text) { gDsetJgliDEBITSetText(f, text); };
        TField& credit = ds.FieldByName("credit");
        credit.SetDisplayFormat(kAmountFormat);
        credit.OnSetText = [this](TField& f, const std::string& text) { gDsetJgliCREDITSetText(f, text); };
    });
}

void TdmJougen::dataRefreshJgli() {
    Guarded("ERROR(TdmJougen.dataRefreshJgli):", [&] {
        TFlagScope loading(bLoading);
        TDataSet& ds = *gDsetJgli;
        TControlsOff quiet(ds);
        ds.Close();
        ds.Open();
        const int entry = gDsetJg->FieldByName("id").AsInteger();
        auto t = FDb->GetUniTable(StrFmt("SELECT j.id, glid, code, nom, montant, jgid FROM jougenli AS j LEFT JOIN "
                                         "comptegl ON j.glid=comptegl.id WHERE j.jgid=%d;",
                                         entry));
        TField& montant = ds.FieldByName("montant");
        TField& debit = ds.FieldByName("debit");
        TField& credit = ds.FieldByName("credit");
        FillFromCursor(ds, *t,
                       {{"id", 0, TReadAs::Integer},
                        {"glid", 1, TReadAs::Integer},
                        {"code", 2, TReadAs::Text},
                        {"nom", 3, TReadAs::Text},
                        {"montant", 4, TReadAs::Float},
                        {"jgid", 5, TReadAs::Integer}},
                       [&](TDataSet&) {
                           const double amount = montant.AsFloat();
                           if (amount < 0) {
                               debit.SetAsFloat(0.0);
                               credit.SetAsFloat(amount * -1.0);
                           } else {
                               debit.SetAsFloat(amount);
                               credit.SetAsFloat(0.0);
                           }
                       });
    });
}

void TdmJougen::JgliInsert() {
    Guarded("ERROR(TdmJougen.JgliInsert):", [&] { gDsetJgli->Append(); });
}

void TdmJougen::JgliDelete() {
    Guarded("ERROR(TdmJougen.JgliDelete):", [&] {
        if (gDsetJgli->RecordCount() > 0) gDsetJgli->Delete();
    });
}

void TdmJougen::gDsetJgliAfterInsert(TDataSet& ds) {
    Guarded("ERROR(TdmJougen.gDsetJgliAfterInsert):", [&] {
        if (bLoading) return;
        TDataSet& entries = *gDsetJg;
        if (entries.FieldByName("id").AsInteger() == 0) {
            ShowMessage("Enter date, transaction number...before debits and credits.");
            ds.Cancel();
            return;
        }
        if (entries.State() == dsInsert) entries.Post();
        OldMontant = 0.0;
        OldJgDtCt = entries.FieldByName("jgdtct").AsFloat();
        OldCode.clear();
        TField& id = ds.FieldByName("id");
        try {
            id.SetAsInteger(NextId(*FDb, TCounter::idjougenli));
        } catch (...) {
            // The id was not given out: another line will get it.
            id.Clear();
            throw;
        }
        ds.FieldByName("jgid").SetAsInteger(entries.FieldByName("id").AsInteger());
        SelectLineColumn(2);
    });
}

void TdmJougen::gDsetJgliAfterEdit(TDataSet& ds) {
    Guarded("ERROR(TdmJougen.gDsetJgliAfterEdit):", [&] {
        if (bLoading) return;
        OldMontant = ds.FieldByName("montant").AsFloat();
        OldJgDtCt = gDsetJg->FieldByName("jgdtct").AsFloat();
        OldCode = ds.FieldByName("code").AsString();
    });
}

void TdmJougen::gDsetJgliDEBITSetText(TField& sender, const std::string& text) {
    Guarded("ERROR(TdmJougen.gDsetJgliDEBITSetText):",
            [&] { sender.SetAsString(wzmToFloat(text, FStatusBar.data())); });
}

void TdmJougen::gDsetJgliCREDITSetText(TField& sender, const std::string& text) {
    Guarded("ERROR(TdmJougen.gDsetJgliCREDITSetText):",
            [&] { sender.SetAsString(wzmToFloat(text, FStatusBar.data())); });
}

void TdmJougen::grecalculateDebit() {
    Guarded("ERROR(TdmJougen.grecalculateDebit):", [&] {
        TDataSet& ds = *gDsetJgli;
        if (!EditingOrInserting(ds)) return;
        if (ds.FieldByName("debit").AsFloat() != 0) ds.FieldByName("credit").SetAsFloat(0);
    });
}

void TdmJougen::grecalculateCredit() {
    Guarded("ERROR(TdmJougen.grecalculateCredit):", [&] {
        TDataSet& ds = *gDsetJgli;
        if (!EditingOrInserting(ds)) return;
        if (ds.FieldByName("credit").AsFloat() != 0) ds.FieldByName("debit").SetAsFloat(0);
    });
}

void TdmJougen::gvalidateGlCode() {
    Guarded("ERROR(TdmJougen.gvalidateGlCode):", [&] {
        TDataSet& ds = *gDsetJgli;
        const std::string code = ds.FieldByName("code").AsString();
        if (!code.empty() && !OldCode.empty() && OldCode == code) return;
        if (!code.empty() && SearchGlCode()) return;
        // A chart that could not be read says nothing about the code: keep it
        // as typed (the failure was shown) rather than blank the account.
        if (lastSearchFailed_) return;
        EnsureEditing(ds);
        ds.FieldByName("nom").SetAsString("*ERROR*");
        ds.FieldByName("glid").SetAsInteger(0);
        gGetGl();
    });
}

bool TdmJougen::SearchGlCode() {
    bool found = false;
    lastSearchFailed_ = !Guarded("ERROR(TdmJougen.SearchGlCode):", [&] {
        TDataSet& ds = *gDsetJgli;
        const std::string code = ds.FieldByName("code").AsString();
        auto t = FDb->GetUniTable(StrFmt("SELECT id, code, nom FROM comptegl WHERE code='%s';", wzmSqlQuote(code).c_str()));
        if (t->Eof()) return;
        EnsureEditing(ds);
        ds.FieldByName("code").SetAsString(t->FieldAsString(static_cast<uint32_t>(t->GetFieldIndex("code"))));
        ds.FieldByName("nom").SetAsString(t->FieldAsString(static_cast<uint32_t>(t->GetFieldIndex("nom"))));
        ds.FieldByName("glid").SetAsInteger(t->FieldAsInteger(static_cast<uint32_t>(t->GetFieldIndex("id"))));
        found = true;
    });
    return found;
}

void TdmJougen::gGetGl() {
    Guarded("ERROR(TdmJougen.gGetGl):", [&] {
        TDataSet& ds = *gDsetJgli;
        if (ds.FieldByName("id").AsInteger() == 0) {
            ShowMessage("Click on a line before choosing a code");
            return;
        }
        QWidget* parent = FForm.data();
        std::unique_ptr<TFormGlAccount> chart(new TFormGlAccount(parent));
        const int left = FForm ? FForm->Left() : 0;
        const int top = FForm ? FForm->Top() : 0;
        chart->Initialize(left + 30, top + 30, *FDb, ds.FieldByName("code").AsString());
        chart->setVisible(false);
        ShowModal(chart.get());
        // The chart window has no cancel: it gives the account it stands on.
        EnsureEditing(ds);
        Txbufdataset* accounts = chart->getDsetGlAccount();
        ds.FieldByName("code").SetAsString(accounts->FieldByName("code").AsString());
        ds.FieldByName("nom").SetAsString(accounts->FieldByName("nom").AsString());
        ds.FieldByName("glid").SetAsInteger(accounts->FieldByName("id").AsInteger());
        chart.reset();
        SelectLineColumn(6);
    });
}

void TdmJougen::gDsetJgliBeforePost(TDataSet& ds) {
    Guarded("ERROR(TdmJougen.gDsetJgliBeforePost):", [&] {
        if (bLoading) return;
        gvalidateGlCode();
        const double montant = ds.FieldByName("debit").AsFloat() - ds.FieldByName("credit").AsFloat();
        ds.FieldByName("montant").SetAsFloat(montant);
        const int id = ds.FieldByName("id").AsInteger();
        const int glid = ds.FieldByName("glid").AsInteger();
        const int jgid = ds.FieldByName("jgid").AsInteger();
        const std::string amount = SqlAmount(montant);
        const std::string insert = StrFmt("INSERT INTO jougenli (id,glid,montant,jgid) VALUES (%d, %d, %s, %d);", id,
                                          glid, amount.c_str(), jgid);
        if (ds.State() == dsInsert) {
            gListJgli->Add(id, insert, std::string(), 'I', ExecuteSqlJgli.Proc());
        } else {
            const std::string update = StrFmt("UPDATE jougenli SET glid=%d, montant=%s, jgid=%d WHERE id=%d;", glid,
                                              amount.c_str(), jgid, id);
            gListJgli->Add(id, update, insert, 'U', ExecuteSqlJgli.Proc());
        }
    });
}

void TdmJougen::gDsetJgliAfterPost(TDataSet& ds) {
    Guarded("ERROR(TdmJougen.gDsetJgliAfterPost):", [&] {
        if (bLoading) return;
        if (ds.FieldByName("montant").AsFloat() != OldMontant) grecalculateDtct();
    });
}

void TdmJougen::grecalculateDtct() {
    Guarded("ERROR(TdmJougen.grecalculateDtct):", [&] {
        TDataSet& entries = *gDsetJg;
        const double total = InCents(OldJgDtCt - OldMontant + gDsetJgli->FieldByName("montant").AsFloat());
        if (total == entries.FieldByName("jgdtct").AsFloat()) return;
        EnsureEditing(entries);
        entries.FieldByName("jgdtct").SetAsFloat(total);
        entries.Post();
    });
}

void TdmJougen::gDsetJgliBeforeDelete(TDataSet& ds) {
    Guarded("ERROR(TdmJougen.gDsetJgliBeforeDelete):", [&] {
        if (bLoading) return;
        if (EditingOrInserting(ds)) ds.Post();
        const int id = ds.FieldByName("id").AsInteger();
        gListJgli->Add(id, StrFmt("DELETE FROM jougenli WHERE id=%d;", id), std::string(), 'D', ExecuteSqlJgli.Proc());
    });
}

void TdmJougen::gTotalDtCt() {
    Guarded("ERROR(TdmJougen.recalculateDtCt):", [&] {
        TDataSet& lines = *gDsetJgli;
        if (EditingOrInserting(lines)) lines.Post();
        double total = 0.0;
        {
            TControlsOff quiet(lines);
            lines.First();
            while (!lines.Eof()) {
                const double m = lines.FieldByName("debit").AsFloat() - lines.FieldByName("credit").AsFloat();
                if (m != lines.FieldByName("montant").AsFloat()) {
                    lines.Edit();
                    lines.FieldByName("montant").SetAsFloat(m);
                    lines.Post();
                }
                total += lines.FieldByName("montant").AsFloat();
                lines.Next();
            }
        }
        total = InCents(total);
        TDataSet& entries = *gDsetJg;
        if (total == entries.FieldByName("jgdtct").AsFloat()) return;
        EnsureEditing(entries);
        entries.FieldByName("jgdtct").SetAsFloat(total);
        entries.Post();
    });
}

void TdmJougen::commitChangesJgli() {
    Guarded("ERROR(TdmJougen.commitChangesJgli):", [&] {
        ExecuteSqlJgli.ClearFailed();
        commitChangesJg();
        if (EditingOrInserting(*gDsetJgli)) gDsetJgli->Post();
        gListJgli->ExecAllSql(ExecuteSqlJgli.Proc());
        if (ExecuteSqlJgli.Failed() || ExecuteSqlJg.Failed()) {
            // The window must show what the database holds, on a connection
            // that is free for the next transaction.
            CloseOpenTransaction("ERROR(TdmJougen.commitChangesJgli):");
            dataRefreshJgli();
        }
    });
}

} // namespace tavrel
