#include "frmglaccountdm.h"

#include "dbctrls.h"
#include "dialogs.h"
#include "uniwzmisc.h"

namespace tavrel {

namespace {

// The chart whose queue is running: the statement procedure is a plain
// function and reaches its database and its error flag through these.
TSQLiteDatabase* vgSqliteDb = nullptr;
TdmGlaccount* dmGlaccount = nullptr;

} // namespace

TdmGlaccount::TdmGlaccount(QObject* owner) : QObject(owner) { DataModuleCreate(); }

TdmGlaccount::~TdmGlaccount() { DataModuleDestroy(); }

void TdmGlaccount::DataModuleCreate() {
    Guarded("ERROR(TdmGlAccount.DataModuleCreate):", [&] {
        gListGl = std::make_unique<T2ListInsUpdDel>();
        gListGl->MaxChanges = 10;
        gDsetGl_ = createGl();
    });
}

void TdmGlaccount::DataModuleDestroy() {
    Guarded("ERROR(TdmGlAccount.DataModuleDestroy):", [&] {
        if (dmGlaccount == this) {
            dmGlaccount = nullptr;
            vgSqliteDb = nullptr;
        }
        gDsetGl_.reset();
        gListGl.reset(); // changes still queued are dropped
    });
}

std::unique_ptr<Txbufdataset> TdmGlaccount::createGl() {
    std::unique_ptr<Txbufdataset> ds;
    Guarded("ERROR(TdmGlAccount.createGl):", [&] {
        ds = std::make_unique<Txbufdataset>();
        ds->AfterInsert = [this](TDataSet& d) { gDsetGlAfterInsert(d); };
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
        vgSqliteDb = &db;
        dmGlaccount = this;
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
        struct Loading {
            bool& flag;
            TDataSet& ds;
            Loading(bool& f, TDataSet& d) : flag(f), ds(d) {
                flag = true;
                ds.DisableControls();
            }
            ~Loading() {
                ds.EnableControls();
                flag = false;
            }
        } loading(bLoading, *gDsetGl_);
        gDsetGl_->Close();
        gDsetGl_->Open();
        auto cursor = FDb->GetUniTable("SELECT id, code, nom FROM comptegl ORDER BY code;");
        TField& id = gDsetGl_->FieldByName("id");
        TField& code = gDsetGl_->FieldByName("code");
        TField& nom = gDsetGl_->FieldByName("nom");
        while (!cursor->Eof()) {
            gDsetGl_->Append();
            id.SetAsInteger(static_cast<int32_t>(cursor->FieldAsInteger(0)));
            code.SetAsString(cursor->FieldAsString(1));
            nom.SetAsString(cursor->FieldAsString(2));
            gDsetGl_->Post();
            cursor->Next();
        }
    });
}

void TdmGlaccount::gDsetGlAfterInsert(TDataSet& dataSet) {
    if (bLoading) return;
    Guarded("ERROR(TdmGlAccount.gDsetGlAfterInsert):", [&] {
        int32_t n = 0;
        {
            auto cursor = FDb->GetUniTable("SELECT idgl FROM gl_sequence WHERE id=1;");
            if (!cursor->Eof()) n = static_cast<int32_t>(cursor->FieldAsInteger(0));
        }
        ++n;
        dataSet.FieldByName("id").SetAsInteger(n);
        // The id is used up at once, even when the row is cancelled later.
        try {
            FDb->BeginTransaction();
            FDb->ExecSQL(StrFmt("UPDATE gl_sequence SET idgl=%d WHERE id=1;", n));
            FDb->Commit();
        } catch (...) {
            RollbackOpenTransaction(*FDb);
            throw;
        }
        if (gGridGl) {
            gGridGl->SetFocus();
            gGridGl->SetSelectedIndex(1); // the code; the first column is the id
        }
    });
}

void TdmGlaccount::gDsetGlBeforePost(TDataSet& dataSet) {
    if (bLoading) return;
    Guarded("ERROR(TdmGlAccount.gDsetGlBeforerPost):", [&] {
        TField& code = dataSet.FieldByName("code");
        code.SetAsString(UpperCaseAZ(code.AsString()));
        const int32_t id = dataSet.FieldByName("id").AsInteger();
        const std::string quotedCode = wzmSqlQuote(code.AsString());
        const std::string quotedNom = wzmSqlQuote(dataSet.FieldByName("nom").AsString());
        const std::string insertText = StrFmt("INSERT INTO comptegl (id,code,nom) VALUES (%d, '%s', '%s');", id,
                                              quotedCode.c_str(), quotedNom.c_str());
        if (dataSet.State() == dsInsert) {
            gListGl->Add(id, insertText, std::string(), 'I', ExecuteSqlGl);
        } else {
            const std::string updateText = StrFmt("UPDATE comptegl SET code='%s',nom='%s' WHERE id=%d;",
                                                  quotedCode.c_str(), quotedNom.c_str(), id);
            gListGl->Add(id, updateText, insertText, 'U', ExecuteSqlGl);
        }
    });
}

void TdmGlaccount::gDsetGlBeforeDelete(TDataSet& dataSet) {
    if (bLoading) return;
    Guarded("ERROR(TdmGlAccount.gDsetGlAfterDelete):", [&] {
        if (dataSet.State() == dsEdit || dataSet.State() == dsInsert) dataSet.Post();
        const int32_t id = dataSet.FieldByName("id").AsInteger();
        gListGl->Add(id, StrFmt("DELETE FROM comptegl WHERE id=%d;", id), std::string(), 'D', ExecuteSqlGl);
    });
}

void TdmGlaccount::gDelete() {
    Guarded("ERROR(TdmGlAccount.gDelete):", [&] {
        const int32_t id = gDsetGl_->FieldByName("id").AsInteger();
        bool used = false;
        {
            auto cursor = FDb->GetUniTable(StrFmt("SELECT id FROM jougenli WHERE glid=%d;", id));
            used = !cursor->Eof();
        }
        if (used) {
            ShowMessage(StrFmt("The Gl account %s has transactions and cannot be deleted.",
                               gDsetGl_->FieldByName("code").AsString().c_str()));
            return;
        }
        if (gDsetGl_->RecordCount() > 0) gDsetGl_->Delete();
    });
}

void TdmGlaccount::commitChangesGl() {
    Guarded("ERROR(TdmGlAccount.commitEfChanges):", [&] {
        if (gDsetGl_->State() == dsEdit || gDsetGl_->State() == dsInsert) gDsetGl_->Post();
        bSqlError = false;
        gListGl->ExecAllSql(ExecuteSqlGl);
        if (bSqlError) dataRefreshGl();
    });
}

void ExecuteSqlGl(const std::string& text) {
    try {
        if (!vgSqliteDb) throw Exception("No chart of accounts is open");
        if (text == "BEGIN TRANSACTION") {
            vgSqliteDb->BeginTransaction();
        } else if (text == "COMMIT") {
            try {
                vgSqliteDb->Commit();
            } catch (...) {
                // A refused commit (the file locked by another program) keeps
                // the transaction open; end it so that later writes can run.
                RollbackOpenTransaction(*vgSqliteDb);
                throw;
            }
        } else {
            vgSqliteDb->ExecSQL(text);
        }
    } catch (const EDatabaseError& e) {
        ShowMessage("DB ERROR(TdmGlAccount.ExecuteSqlGl):" + text + "\r\n" + e.ClassName() + "\r\n" + e.Message());
        if (dmGlaccount) dmGlaccount->bSqlError = true;
    } catch (const std::exception& e) {
        ShowMessage("ERROR(TdmGlAccount.ExecuteSqlGl):\r\n" + text + "\r\n" + ExceptionClassName(e) + "\r\n" +
                    ExceptionMessage(e));
        if (dmGlaccount) dmGlaccount->bSqlError = true;
    }
}

} // namespace tavrel
