#include "frmglaccountdm.h"

#include "dbctrls.h"
#include "dbgrid.h"
#include "dialogs.h"
#include "uniwzmisc.h"

namespace tavrel {

TdmGlaccount::TdmGlaccount(QObject* owner) : QObject(owner) { DataModuleCreate(); }

TdmGlaccount::~TdmGlaccount() { DataModuleDestroy(); }

void TdmGlaccount::DataModuleCreate() {
    Guarded("ERROR(TdmGlAccount.DataModuleCreate):", [&] {
        gListGl = std::make_unique<T2ListInsUpdDel>();
        gListGl->MaxChanges = 10;
        // A queue that ran by itself would run inside the record set's post,
        // where the chart cannot be reloaded after a refused statement: the
        // module saves at the limit once the post is over.
        gListGl->RunAtLimit = false;
        gDsetGl_ = createGl();
    });
}

void TdmGlaccount::DataModuleDestroy() {
    Guarded("ERROR(TdmGlAccount.DataModuleDestroy):", [&] {
        gDsetGl_.reset();
        gListGl.reset(); // changes still queued are dropped
    });
}

std::unique_ptr<Txbufdataset> TdmGlaccount::createGl() {
    std::unique_ptr<Txbufdataset> ds;
    Guarded("ERROR(TdmGlAccount.createGl):", [&] {
        ds = std::make_unique<Txbufdataset>();
        ds->AfterInsert = [this](TDataSet& d) { gDsetGlAfterInsert(d); };
        // The user moved on from where a row given up left the window.
        ds->AfterScroll = [this](TDataSet&) {
            if (!bLoading) givenUp_ = false;
        };
        ds->AfterPost = [this](TDataSet&) { SaveAtLimit(); };
        ds->AfterDelete = [this](TDataSet&) { SaveAtLimit(); };
        ds->BeforeDelete = [this](TDataSet& d) { gDsetGlBeforeDelete(d); };
        ds->BeforePost = [this](TDataSet& d) { gDsetGlBeforePost(d); };
        ds->FieldDefs.Add("id", ftInteger, 0, false);
        ds->FieldDefs.Add("code", ftString, 20, false);
        ds->FieldDefs.Add("nom", ftString, 80, false);
        ds->CreateDataset();
    });
    return ds;
}

void TdmGlaccount::InitializeGlAccount(TSQLiteDatabase& db) {
    Guarded("ERROR(TdmGlAccount.InitializeGl):", [&] {
        FDb = &db;
        ExecuteSqlGl.SetDatabase(&db);
        ExecuteSqlGl.SetCounter(TCounter::idgl);
        ExecuteSqlGl.KeptText = [this](int32_t id, TKept kind) {
            return KeptRowText(kind, "account" + ShownCode(id, kind));
        };
        // A new id given at a save is none of the window's rows either.
        ExecuteSqlGl.SetShown(gDsetGl_.get());
        dataRefreshGl();
    });
}

void TdmGlaccount::setFormGlGrid(TDBGrid* grid) {
    Guarded("ERROR(TdmGlAccount.setFormGlGrid):", [&] { gGridGl = grid; });
}

void TdmGlaccount::dataRefreshGl() {
    Guarded("ERROR(TdmGlAccount.dataRefreshGl):", [&] {
        // A load that fails half-way still ends the loading state, so that
        // the user's later changes are queued.
        TFlagScope loading(bLoading);
        TControlsOff quiet(*gDsetGl_);
        // An account the file did not take, new or changed, stays on screen as
        // typed; the window stays on the account the user stood on (the
        // picker's caller reads it), under the id a save gave it.
        TRowsOnScreen waiting;
        waiting.Take(
            *gDsetGl_, [&](int32_t id, int) { return gListGl->HoldsRow(id); }, ExecuteSqlGl.Moved());
        const TUserRow current = UserRow(*gDsetGl_, ExecuteSqlGl);
        gDsetGl_->Close();
        gDsetGl_->Open();
        waiting.PutBackAfter(*gDsetGl_, [&] {
            auto cursor = FDb->GetUniTable("SELECT id, code, nom FROM comptegl ORDER BY code;");
            loadedCodes_.clear();
            TField& id = gDsetGl_->FieldByName("id");
            TField& code = gDsetGl_->FieldByName("code");
            FillFromCursor(*gDsetGl_, *cursor,
                           {{"id", 0, TReadAs::Integer}, {"code", 1, TReadAs::Text}, {"nom", 2, TReadAs::Text}},
                           [&](TDataSet&) { loadedCodes_[id.AsInteger()] = code.AsString(); });
        });
        ShowUserRow(*gDsetGl_, current);
        // Standing at the place of the row given up, the window stands on no
        // account of the user's choosing.
        givenUp_ = current.givenUp;
    });
}

std::string TdmGlaccount::ShownCode(int32_t id, TKept kind) const {
    const TDataSet& ds = *gDsetGl_;
    const int row = RowWithId(ds, id);
    if (row < 0) return std::string();
    const std::string typed = ds.RowValue(row, ds.FieldByName("code").Index()).String();
    return " " + (kind == TKept::Change ? StoredAndTyped(StoredCode(id, typed), typed) : typed);
}

std::string TdmGlaccount::StoredCode(int32_t id, const std::string& typed) const {
    return StoredText(*FDb, StrFmt("SELECT code FROM comptegl WHERE id=%d;", id), typed);
}

bool TdmGlaccount::CurrentRowStored() const {
    const TDataSet& ds = *gDsetGl_;
    if (givenUp_ || ExecuteSqlGl.Refused() || ds.State() != dsBrowse || ds.RecordCount() == 0) return false;
    return !gListGl->HoldsRow(ds.FieldByName("id").AsInteger());
}

void TdmGlaccount::gDsetGlAfterInsert(TDataSet& dataSet) {
    if (bLoading) return;
    Guarded("ERROR(TdmGlAccount.gDsetGlAfterInsert):", [&] {
        givenUp_ = false; // the user stands on the new row
        try {
            // The id is used up at once, even when the row is cancelled later.
            // It is none the window shows, even one the file no longer holds:
            // an edit of that row would land in the new one.
            TShownIds shown(dataSet);
            dataSet.FieldByName("id").SetAsInteger(NextId(
                *FDb, TCounter::idgl, [&](int32_t id) { return gListGl->HoldsRow(id) || shown.Holds(id); }));
        } catch (const std::exception& e) {
            // No id was given out: the account would be stored as id 0, or
            // take the id of the next one. It goes, with its message, which
            // names the account the grid goes back to: what the user types
            // next changes that one.
            dataSet.Cancel();
            std::string shown = "no account";
            if (dataSet.RecordCount() > 0) {
                const std::string nom = dataSet.FieldByName("nom").AsString();
                shown = "account " + dataSet.FieldByName("code").AsString() + (nom.empty() ? "" : " (" + nom + ")");
            }
            ShowMessage(FailureText("ERROR(TdmGlAccount.gDsetGlAfterInsert):", e) + NoNewRowText("account", shown));
            return;
        }
        if (gGridGl) {
            gGridGl->SetFocus();
            gGridGl->SetSelectedIndex(1); // the code; the first column is the id
        }
    });
}

void TdmGlaccount::gDsetGlBeforePost(TDataSet& dataSet) {
    if (bLoading) return;
    givenUp_ = false;
    Guarded("ERROR(TdmGlAccount.gDsetGlBeforerPost):", [&] {
        TField& code = dataSet.FieldByName("code");
        code.SetAsString(UpperCaseAZ(code.AsString()));
        const int32_t id = dataSet.FieldByName("id").AsInteger();
        const std::string quotedCode = wzmSqlQuote(code.AsString());
        const std::string quotedNom = wzmSqlQuote(dataSet.FieldByName("nom").AsString());
        const std::string insertText = StrFmt("INSERT INTO comptegl (id,code,nom) VALUES (%d, '%s', '%s');", id,
                                              quotedCode.c_str(), quotedNom.c_str());
        if (dataSet.State() == dsInsert) {
            gListGl->Add(id, insertText, std::string(), 'I', ExecuteSqlGl.Proc());
        } else {
            const std::string updateText = StrFmt("UPDATE comptegl SET code='%s',nom='%s' WHERE id=%d;",
                                                  quotedCode.c_str(), quotedNom.c_str(), id);
            gListGl->Add(id, updateText, insertText, 'U', ExecuteSqlGl.Proc());
        }
    });
}

void TdmGlaccount::gDsetGlBeforeDelete(TDataSet& dataSet) {
    if (bLoading) return;
    Guarded("ERROR(TdmGlAccount.gDsetGlAfterDelete):", [&] {
        if (dataSet.State() == dsEdit || dataSet.State() == dsInsert) dataSet.Post();
        const int32_t id = dataSet.FieldByName("id").AsInteger();
        gListGl->Add(id, StrFmt("DELETE FROM comptegl WHERE id=%d;", id), std::string(), 'D', ExecuteSqlGl.Proc());
    });
}

void TdmGlaccount::gDelete() {
    Guarded("ERROR(TdmGlAccount.gDelete):", [&] {
        const int32_t id = gDsetGl_->FieldByName("id").AsInteger();
        bool used = UsedByUnsavedLines && UsedByUnsavedLines(id);
        if (!used) {
            auto cursor = FDb->GetUniTable(StrFmt("SELECT id FROM jougenli WHERE glid=%d;", id));
            used = !cursor->Eof();
        }
        if (used) {
            // Named as the file holds it, and as typed over it when a change waits.
            const std::string typed = gDsetGl_->FieldByName("code").AsString();
            ShowMessage(StrFmt("The Gl account %s has transactions and cannot be deleted.",
                               StoredAndTyped(StoredCode(id, typed), typed).c_str()));
            return;
        }
        if (gDsetGl_->RecordCount() > 0) gDsetGl_->Delete();
    });
}

void TdmGlaccount::SaveAtLimit() {
    SaveWhenDue(bLoading || saving_, {gListGl.get()}, [this] { commitChangesGl(); });
}

void TdmGlaccount::commitChangesGl() {
    Guarded("ERROR(TdmGlAccount.commitEfChanges):", [&] {
        TFlagScope saving(saving_);
        if (gDsetGl_->State() == dsEdit || gDsetGl_->State() == dsInsert) gDsetGl_->Post();
        ExecuteSqlGl.ClearFailed();
        const bool reload = ExecuteSqlGl.Save(*gListGl);
        // The code each changed account had before this window first changed
        // it: the journal's lines that show it follow the account.
        for (const int32_t id : ExecuteSqlGl.Updated()) {
            const auto loaded = loadedCodes_.find(id);
            if (loaded != loadedCodes_.end()) changedFrom_.try_emplace(id, loaded->second);
        }
        // After a refused statement, or a change whose row the file no longer
        // holds, the chart shows what the file holds: a row the file does not
        // hold is typed again as a new row, never sent as an update of nothing.
        // A batch the file refused is kept whole and stays on screen.
        if (reload) {
            dataRefreshGl();
            ExecuteSqlGl.ClearFailed(); // shown as the file holds them now: no id moves again
        }
    });
}

} // namespace tavrel
