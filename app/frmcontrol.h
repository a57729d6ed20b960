// The Control window: the entity name, the last journal number and the
// accounting norm of the one control row. For a file without a control row it
// sets the books up: the user picks the norm, may remove accounts from its
// default chart, and closing the window writes, in one transaction, the
// control row, the listed accounts, the counter row, the retained-earnings
// account and the default statement layout: all of them, or after a failure
// none.
#pragma once

#include "forms.h"
#include "sqlitetable3wz.h"
#include "unibufdataset.h"

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class TFormControl;
}

namespace tavrel {

class TDataSource;

class TFormControl : public TForm {
    Q_OBJECT
public:
    explicit TFormControl(QWidget* owner);
    ~TFormControl() override;

    void Initialize(int left, int top, TSQLiteDatabase& db);
    // The entity name as the window holds it, before anything is written.
    std::string getName();
    // What the window's load found: the control row (the books were set up
    // before it opened, it sets nothing up), no row (it sets the books up, or
    // tries to, when it closes), or nothing, because the control table could
    // not be read (it writes nothing when it closes).
    enum class TControlRow { Found, Missing, NotRead };
    TControlRow ControlRow() const { return controlRow_; }

protected:
    void FormShow() override;
    void FormClose() override;

private:
    void FormCreate();
    void FormDestroy();
    void DBRadioGroupNormsClick();
    void btbtnGlDeleteClick();
    void bDsetControlAfterPost(TDataSet& dataSet);

    std::unique_ptr<Txbufdataset> createControl();
    void dataRefreshControl();
    void commitChangesControl(bool refresh);
    // Each returns the message of its failure, shown once the transaction is
    // rolled back, or an empty text when it went through.
    std::string ExecuteSqlControl();
    std::string addGlAccounts();
    std::string addEtafin();
    // Fills the list with the default chart and sets the labels of a norm.
    void showNorm(bool ifrs, bool fillList);

    std::unique_ptr<Ui::TFormControl> ui_;
    TDataSource* dsouControl = nullptr;
    std::unique_ptr<Txbufdataset> bDsetControl;
    bool FRefreshing = false;
    bool FDbError = false;
    int FChangeCount = 0;
    TControlRow controlRow_ = TControlRow::NotRead;
    std::vector<std::string> typedNotStored_; // what a box refused as the window closed
    TSQLiteDatabase* FDb = nullptr;
};

} // namespace tavrel
