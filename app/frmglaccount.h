// The chart-of-accounts window: a grid of every account with a navigator,
// buttons to add and delete an account, and a search by code and by name.
// Opened from the menu, and by the journal as its account picker: the caller
// passes the code typed so far and, once the window has closed, reads the
// current account of getDsetGlAccount.
#pragma once

#include "forms.h"
#include "grids.h"
#include "sqlitetable3wz.h"
#include "unibufdataset.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Ui {
class TFormGlAccount;
}

namespace tavrel {

class TColumn;
class TDataSource;
class TdmGlaccount;

class TFormGlAccount : public TForm {
    Q_OBJECT
public:
    explicit TFormGlAccount(QWidget* owner);
    ~TFormGlAccount() override;

    // `code` is the code to start on; empty when the window is no picker.
    void Initialize(int left, int top, TSQLiteDatabase& db, const std::string& code);
    // The accounts, current on the one the user chose; owned by the window.
    Txbufdataset* getDsetGlAccount();
    // False when the user chose no account: the closing save did not store
    // the account the window stands on (its change was refused, the save was
    // refused whole, or it gave up the new account: no id was left for it).
    bool ChoiceStored() const;
    // The accounts whose change the window stored, by id, with the code the
    // file held before: the caller's lines that show it follow the account.
    std::map<int32_t, std::string> ChangedAccounts() const;
    // As a picker: the accounts the caller's lines use before they reach the
    // file, which the window must not delete either.
    void SetUsedByUnsavedLines(std::function<bool(int32_t id)> used);


protected:
    void FormShow() override;
    void FormClose() override;

private:
    void FormCreate();
    void FormDestroy();
    void spdbtnAppendClick();
    void spdbtnDeleteGlClick();
    void btbtnLocCodeClick();
    void btbtnContCodeClick();
    void btbtnLocNomClick();
    void btbtnContNomClick();
    void DBGridGlPrepareCanvas(int dataCol, int row, TGridCanvas& canvas);
    void DBGridGlTitleClick(TColumn& column);

    // Moves forward from the current account until one matches; at the end
    // the status bar tells that `text` was not found.
    void SearchCode();
    void SearchNom();

    std::unique_ptr<Ui::TFormGlAccount> ui_;
    TDataSource* dsouGl = nullptr;
    TdmGlaccount* FDmGl = nullptr;
};

} // namespace tavrel
