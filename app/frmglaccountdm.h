// The chart of accounts of one chart window: every account in a record set
// ordered by code, each posted or deleted row queued as one statement and
// written in one transaction at the window's request or, once the post or
// delete is over, at ten pending changes. A new account takes its id from the counter row when it is
// appended; an account that journal lines use cannot be deleted.
#pragma once

#include "sqlitetable3wz.h"
#include "unibufdataset.h"
#include "unilistrowact2.h"
#include "unisqlwork.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace tavrel {

class TDBGrid;

class TdmGlaccount : public QObject {
public:
    explicit TdmGlaccount(QObject* owner = nullptr);
    ~TdmGlaccount() override;

    // Keeps the open database and loads the chart.
    void InitializeGlAccount(TSQLiteDatabase& db);
    // The grid that receives the focus when an account is appended.
    void setFormGlGrid(TDBGrid* grid);
    void dataRefreshGl();
    // Posts a pending edit and writes every queued change.
    void commitChangesGl();
    // Deletes the current account unless journal lines use it.
    void gDelete();
    // The queued changes the last write could not store.
    int32_t UnstoredChanges() const { return gListGl->TypedChanges(); }
    // The account the window stands on is in the file as it shows it: no
    // change of it waits, the last save was not refused whole, and it did
    // not give up the new account the user stood on (no id was left for it:
    // the window then stands on no account of the user's choosing until the
    // user moves or types).
    bool CurrentRowStored() const;
    // The stored accounts whose change this window's saves stored, by id,
    // each with the code the file held before the first of them: lines that
    // show that code follow the account.
    const std::map<int32_t, std::string>& ChangedAccounts() const { return changedFrom_; }

    // Asked before an account is deleted: true when lines another window has
    // not yet written use it (the journal sets it on its account picker).
    std::function<bool(int32_t id)> UsedByUnsavedLines;

    // The accounts: fields id, code, nom.
    Txbufdataset* gDsetGl() const { return gDsetGl_.get(); }

    // The queue's statement procedure: "BEGIN TRANSACTION" and "COMMIT" open
    // and commit the transaction, any other text is executed. Reports its own
    // failures, marks the chart for a reload and returns normally.
    TStatementProc ExecuteSqlGl{"DB ERROR(TdmGlAccount.ExecuteSqlGl):", "ERROR(TdmGlAccount.ExecuteSqlGl):"};

private:
    void DataModuleCreate();
    void DataModuleDestroy();
    std::unique_ptr<Txbufdataset> createGl();

    void gDsetGlAfterInsert(TDataSet& dataSet);
    void gDsetGlBeforeDelete(TDataSet& dataSet);
    void gDsetGlBeforePost(TDataSet& dataSet);
    // After a post or a delete: writes the queue once it holds ten changes
    // more than a refused save left in it.
    void SaveAtLimit();
    // " " and the account shown under that id as the user knows it (a
    // change: the code the file holds, and the one typed); empty for none.
    std::string ShownCode(int32_t id, TKept kind) const;
    // The code the file holds for the account; `typed` when it cannot say.
    std::string StoredCode(int32_t id, const std::string& typed) const;

    // Each account's code as the file held it when the chart was loaded.
    std::unordered_map<int32_t, std::string> loadedCodes_;
    std::map<int32_t, std::string> changedFrom_;
    bool bLoading = false;
    bool saving_ = false;
    bool givenUp_ = false;
    TDBGrid* gGridGl = nullptr;
    TSQLiteDatabase* FDb = nullptr;
    std::unique_ptr<Txbufdataset> gDsetGl_;
    std::unique_ptr<T2ListInsUpdDel> gListGl;
};

} // namespace tavrel
