// The statement-layout editor: the rows of the financial statements' layout
// (titles, sub-titles, account ranges and computed lines) in a grid, the kind
// of the current row in a radio group, and the retained-earnings account the
// statements fold the profit into. Each posted or deleted row is queued as one
// statement and written at Save, on closing, or, once the post or delete is
// over, at ten pending changes; the account choice is written first, at the
// same moments.
#pragma once

#include "forms.h"
#include "grids.h"
#include "sqlitetable3wz.h"
#include "unibufdataset.h"
#include "unilistrowact2.h"
#include "unisqlwork.h"

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class TFormEtafin;
}

namespace tavrel {

class TDataSource;

class TFormEtafin : public TForm {
    Q_OBJECT
public:
    explicit TFormEtafin(QWidget* owner);
    ~TFormEtafin() override;

    void Initialize(int left, int top, TSQLiteDatabase& db);


protected:
    void FormShow() override;
    void FormClose() override;

private:
    void FormCreate();
    void FormDestroy();
    void createEtafin();
    void dataRefreshEtafin();
    void commitChangesEf();
    void QueueChange(int32_t id, const std::string& sql, const std::string& insertText,
                     char action);
    // After a post or a delete: saves once the queue holds ten changes more
    // than a refused save left in it.
    void SaveAtLimit();
    // " " and the quoted title of the row shown under that id, as the user
    // knows it (a change: the title the file holds, and the one typed);
    // empty for none.
    std::string ShownTitle(int32_t id, TKept kind) const;

    void btbtnSaveClick();
    void btbtnCancelClick();
    void spdbtnDeleteClick();
    void ComBoxGlSelect(int index);
    void DBGridEtafinPrepareCanvas(int dataCol, int row, TGridCanvas& canvas);

    void bDsetEtafinAfterInsert(TDataSet& dataSet);
    void bDsetEtafinBeforePost(TDataSet& dataSet);
    void bDsetEtafinAfterPost(TDataSet& dataSet);
    void bDsetEtafinBeforeDelete(TDataSet& dataSet);
    void bDsetEtafinAfterDelete(TDataSet& dataSet);

    std::unique_ptr<Ui::TFormEtafin> ui_;
    TDataSource* dsouEtafin = nullptr;
    TSQLiteDatabase* FDb = nullptr;
    std::unique_ptr<Txbufdataset> bDsetEtafin;
    std::unique_ptr<Txbufdataset> ControlDataset;
    std::unique_ptr<T2ListInsUpdDel> bListEtafin;
    std::vector<std::string> SectionList;
    std::vector<std::string> DtCtList;
    std::vector<std::string> GlIdList;
    bool bLoading = false;
    int bIdBnrChanged = 0;
    bool saving_ = false;

    // The queue's statement procedure; its failure mark is the window's
    // "a queued statement failed".
    TStatementProc ExecuteSqlEtafin{"DB ERROR(TFormEtafin.ExecuteDirectKeepGoing):",
                                    "ERROR(TFormEtafin.ExecuteDirectKeepGoing):"};
};

} // namespace tavrel
