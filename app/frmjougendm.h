// The general journal behind its window: the entries of the file ordered by
// date and the lines of the current entry, each in a record set the window's
// controls show. Every posted or deleted row becomes one statement in one of
// two queues (entries, limit 10; lines, limit 100). Both queues are written
// together, entries before lines in one transaction, when the user leaves the
// entry, closes the window or either queue reaches its limit: the file only
// ever holds an entry with its lines and its total. A new entry takes its id
// and number, a new line its id, from the counters the moment it is appended.
// Line codes are checked against the chart, with the chart window as the
// picker, and the entry total follows its lines. A line whose account cannot
// be looked up waits on screen, out of the queues, until it can be.
#pragma once

#include "sqlitetable3wz.h"
#include "unibufdataset.h"
#include "unilistrowact2.h"
#include "unisqlwork.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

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

    // The changes that are still not in the file: queued statements, an
    // entry edit that could not be posted, and lines whose account could not
    // be looked up.
    int32_t UnstoredChanges() const;
    // True when a line this journal has not yet written uses the account.
    bool AccountUsedByUnsavedLines(int32_t glid) const;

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
    void gDsetJgliAfterDelete(TDataSet& dataSet);
    void gDsetJgliDEBITSetText(TField& sender, const std::string& text);
    void gDsetJgliCREDITSetText(TField& sender, const std::string& text);

    // Refuses, with its message, a number that is 0 or less or that another
    // entry of the file already has (EAbort stops the post).
    void CheckEntryNumber(TDataSet& dataSet);
    // Posts the entry being edited; false when its number was refused.
    bool PostEntry();
    // The refusal is over: its status text goes, the next one is shown again.
    void ForgetRefusal();
    // Writes both queues, entries first, in one transaction (see the top).
    void StoreJournal();
    // After a refused entry statement: the lines of an entry that is not in
    // the file are not written, nor the deletes of lines of an entry that
    // stays.
    // The changes left out are added to `skipped`; the batch itself stays
    // whole, so that a refused save keeps every change it had.
    void KeepEntriesWhole(const T2ListInsUpdDel::TBatch& entries, const T2ListInsUpdDel::TBatch& lines,
                          std::unordered_set<const T2insUpdDel*>& skipped);
    // The entries of the batch's line inserts and updates that the file does
    // not hold (another program deleted them, or their insert was refused):
    // their lines are added to `skipped`; returns the entries that are gone
    // although this batch did not try to insert them.
    std::unordered_set<int32_t> LeaveOutLinesOfEntriesNotInFile(const T2ListInsUpdDel::TBatch& entries,
                                                                const T2ListInsUpdDel::TBatch& lines,
                                                                std::unordered_set<const T2insUpdDel*>& skipped);
    // After a refused statement: each entry whose lines were in the batch gets
    // the total of the lines the file holds.
    void StoreLineTotals(const T2ListInsUpdDel::TBatch& lines);
    // Shows the current entry's total as the file holds it.
    void ShowStoredTotal();
    // Writes both queues once either holds its limit (after a refused save,
    // once either holds another limit's worth), unless the module is in the
    // middle of its own work (which saves at its end when it has to).
    void SaveAtLimit();
    // A line whose account could not be looked up: posted on screen, kept out
    // of the queue until the chart can be read again.
    void HoldLine(TDataSet& lines);
    // Says, in the status bar, why the entry cannot be left.
    void SayWhyTheEntryStays();
    void SetStatus(const std::string& text);
    void ClearStatus(const std::string& text);
    // Gives the lines grid the focus in that column.
    void SelectLineColumn(int column);
    // Rolls back a transaction a failure left open.
    void CloseOpenTransaction(const char* label);
    bool EditingOrInserting(const TDataSet& dataSet) const;
    void EnsureEditing(TDataSet& dataSet);

    uint8_t bLoading = 0;
    bool lastSearchFailed_ = false; // the last SearchGlCode could not read the chart
    int32_t lookupShownFor_ = 0;    // the line whose failed lookup was last shown
    // A line kept out of the queue because its account could not be looked up,
    // as typed, so that a reload shows it again.
    struct THeldLine {
        bool isNew = true;  // the file does not hold the line
        double stored = 0;  // the amount the file (or the queue) holds, when it does
        int32_t jgid = 0;
        std::string code, nom;
        double debit = 0, credit = 0, montant = 0;
    };
    // By id: a reload shows them again in the order they were typed.
    std::map<int32_t, THeldLine> heldLines_;
    static void ShowHeld(TDataSet& lines, const THeldLine& held);
    int work_ = 0;                  // depth of the module's own work in progress
    bool totalStale_ = false;       // a line was deleted since the total was made
    bool deleting_ = false;         // the entry's delete is under way
    bool entryRefused_ = false;     // the entry's edit could not be posted
    std::string shownRefusal_;      // the number refusal the user was last shown
    bool numberTyped_ = false;      // the entry's number was typed since it was posted
    // The entry of each line whose change is queued.
    std::unordered_map<int32_t, int32_t> lineEntry_;
    // The account of each line whose insert or update is queued.
    std::unordered_map<int32_t, int32_t> lineAccount_;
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
