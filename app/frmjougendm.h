// The general journal behind its window: the entries of the file ordered by
// date and the lines of the current entry, each in a record set the window's
// controls show. Every posted or deleted row becomes one statement in one of
// two queues (entries, limit 10; lines, limit 100), written when the user
// leaves the entry or closes the window, entries first. A new entry takes its
// id and number, a new line its id, from the counters the moment it is
// appended. Line codes are checked against the chart, with the chart window as
// the picker, and the entry total follows its lines.
#pragma once

#include "sqlitetable3wz.h"
#include "unibufdataset.h"
#include "unilistrowact2.h"
#include "unisqlwork.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLabel;

namespace tavrel {

class TDBGrid;
class TDBMemo;
class TForm;
class TStatusBar;

class TdmJougen : public QObject {
public:
    explicit TdmJougen(QObject* owner);
    ~TdmJougen() override;

    // The window's wiring, in this order.
    void InitializeJougen(TSQLiteDatabase& db, TForm& form);
    void SetDbGridJgli(TDBGrid& grid);
    void setLblStatusBar(QLabel& label, TStatusBar& statusBar);
    void setMemo(TDBMemo& memo);
    Txbufdataset* getDsetJg();
    Txbufdataset* getDsetJgli();

    // Entries.
    void createJg();
    void dataRefreshJg();
    void JgInsert();
    void jgDelete();
    void commitChangesJg();

    // Lines.
    void createJgli();
    void dataRefreshJgli();
    void JgliInsert();
    void JgliDelete();
    void gvalidateGlCode();
    bool SearchGlCode();
    void gGetGl();
    void grecalculateDebit();
    void grecalculateCredit();
    void grecalculateDtct();
    void gTotalDtCt();
    void commitChangesJgli();

    // The queues' statement procedures: "BEGIN TRANSACTION" and "COMMIT" open
    // and commit the transaction, any other text runs as it is. A failure is
    // shown with its statement and marks the journal for a reload; a failed
    // COMMIT is rolled back, so no transaction stays open.
    TStatementProc ExecuteSqlJg{"DB ERROR(TdmJougen.ExecuteSqlJg):", "ERROR(TdmJougen.ExecuteSqlJg):"};
    TStatementProc ExecuteSqlJgli{"DB ERROR(TdmJougen.ExecuteSqlJgli):", "ERROR(TdmJougen.ExecuteSqlJgli):"};

private:
    void DataModuleCreate();
    void DataModuleDestroy();

    void gDsetJgAfterCancel(TDataSet& dataSet);
    void gDsetJgAfterInsert(TDataSet& dataSet);
    void gDsetJgAfterPost(TDataSet& dataSet);
    void gDsetJgAfterScroll(TDataSet& dataSet);
    void gDsetJgBeforeDelete(TDataSet& dataSet);
    void gDsetJgBeforePost(TDataSet& dataSet);
    void gDsetJgBeforeScroll(TDataSet& dataSet);

    void gDsetJgliAfterEdit(TDataSet& dataSet);
    void gDsetJgliAfterInsert(TDataSet& dataSet);
    void gDsetJgliAfterPost(TDataSet& dataSet);
    void gDsetJgliBeforeDelete(TDataSet& dataSet);
    void gDsetJgliBeforePost(TDataSet& dataSet);
    void gDsetJgliDEBITSetText(TField& sender, const std::string& text);
    void gDsetJgliCREDITSetText(TField& sender, const std::string& text);

    // Gives the lines grid the focus in that column.
    void SelectLineColumn(int column);
    // Rolls back a transaction a failure left open.
    void CloseOpenTransaction(const char* label);
    bool EditingOrInserting(const TDataSet& dataSet) const;
    void EnsureEditing(TDataSet& dataSet);

    uint8_t bLoading = 0;
    bool lastSearchFailed_ = false; // the last SearchGlCode could not read the chart
    QPointer<QLabel> FEditLbl;
    QPointer<TStatusBar> FStatusBar;
    TDateTime LastJgDate = 0;
    std::string LastJgType;
    std::string OldCode;
    double OldMontant = 0;
    double OldJgDtCt = 0;
    QPointer<TForm> FForm;
    QPointer<TDBGrid> gGridJgli;
    std::unique_ptr<Txbufdataset> gDsetJg;
    std::unique_ptr<T2ListInsUpdDel> gListJg;
    std::unique_ptr<Txbufdataset> gDsetJgli;
    std::unique_ptr<T2ListInsUpdDel> gListJgli;
    TSQLiteDatabase* FDb = nullptr;
    QPointer<TDBMemo> FMemo;
};

} // namespace tavrel
