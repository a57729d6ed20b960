// The general journal behind its window: the entries of the file ordered by
// date and the lines of the current entry, each in a record set the window's
// controls show. Every posted or deleted row becomes one statement in one of
// the two queues of the journal's save (jougensave.h), written when the user
// leaves the entry, closes the window or a queue reaches its limit. A new
// entry takes its id and number, a new line its id, from the counters the
// moment it is appended. Line codes are checked against the chart, with the
// chart window as the picker, and the entry total follows its lines. A line
// whose account cannot be looked up waits on screen, out of the queues, until
// it can be.
#pragma once

#include "jougensave.h"
#include "sqlitetable3wz.h"
#include "unibufdataset.h"
#include "unilistrowact2.h"
#include "unisqlwork.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QLabel;

namespace tavrel {

class TDBGrid;
class TDBMemo;
class TForm;
class TStatusBar;
struct TRefusedText;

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

    // Entries (frmjougendm.cpp).
    void createJg();
    void dataRefreshJg();
    void JgInsert();
    void jgDelete();
    void commitChangesJg();

    // Lines (jougenlines.cpp; a line's account in jougenaccount.cpp).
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
    // The current line was appended and nothing is typed into it yet: no
    // code, no amount. It is dropped when it is left.
    bool NewLineUntouched() const;

    // The changes the user made that are still not in the file: queued
    // statements, an entry edit that could not be posted, and lines whose
    // account could not be looked up.
    int32_t UnstoredChanges() const;
    // The window closes: what the last save keeps is lost with it. From
    // then on an amount cell refuses a text the window would not take as
    // typed (no amount, too large), so call it before WriteTypedTexts.
    void WindowClosing();
    // The texts the boxes and cells refused as the window closed.
    void TextsRefusedAtClose(const std::vector<TRefusedText>& refused);
    // A sentence for each of those texts, its entry or line named as the
    // file holds it once the closing save has ended.
    std::vector<std::string> TypedNotStored() const;
    // Why the closing save stored nothing (a refused number, a refused
    // save); empty when it was not refused.
    std::string ClosingRefusal();
    // True when a line this journal has not yet written uses the account.
    bool AccountUsedByUnsavedLines(int32_t glid) const { return save_.AccountUsed(glid); }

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
    // Writes both queues, then shows what the file holds where it did not
    // take a change.
    void StoreJournal();
    // Shows the current entry's total as the file holds it.
    void ShowStoredTotal();
    // Lines on screen of entries stored under a new id take that id.
    void FollowMovedEntries(const std::unordered_map<int32_t, int32_t>& moved);
    // Makes the entry the user stood on the current one again after a reload.
    void ShowEntry(const TUserRow& entry);
    // Writes both queues once either holds its limit (after a refused save,
    // once the user made another limit's worth of changes), unless the module
    // is in the middle of its own work (which saves at its end when it has to).
    void SaveAtLimit();
    // A line whose account could not be looked up: posted on screen, kept out
    // of the queue until the chart can be read again.
    void HoldLine(TDataSet& lines);
    // Gives the current line the account the picker stood on, as the file
    // holds it; none (0, or one the file does not hold): the line is marked
    // as an unknown code is.
    void TakeChosenAccount(int32_t glid);
    // The accounts the picker changed (by id, with the code the file held
    // before): every line of the window that shows that code, on the screen,
    // in the queue or waiting, shows and is stored with the code and name
    // the file holds now.
    void FollowChangedAccounts(const std::map<int32_t, std::string>& changedFrom);
    // Posts the entry with its new total; the update it queues is the
    // module's own unless the user was editing the entry.
    void PostTotal(double total);
    // Says, or stops saying, that an amount typed was refused.
    void SayAmountRefused(const std::string& text);
    // The amount a debit or credit text stores; as the window closes, a text
    // it would not take as typed raises its refusal instead.
    std::string TypedAmount(const std::string& text);

    // Says, in the status bar, why the entry cannot be left.
    void SayWhyTheEntryStays();
    // The current entry is not in the file yet: its INSERT waits.
    bool EntryIsNew() const;
    // Why the lines held out of the queue wait, and the end of saying it.
    std::string HeldLinesStatus() const;
    void ClearHeldStatus();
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
    TWaitingLines heldLines_;       // lines waiting for their account
    TJougenSave save_;
    bool totalOnly_ = false;        // the entry is posted for its total alone
    std::string amountRefusal_;     // the refused amount the status bar says
    int work_ = 0;                  // depth of the module's own work in progress
    bool totalStale_ = false;       // a line was deleted since the total was made
    bool deleting_ = false;         // the entry's delete is under way
    bool closing_ = false;          // the window closes: nothing can be corrected any more
    std::string closingRefusal_;    // the number refusal the closing save met
    // A text refused as the window closed, with the row it was typed for.
    struct TRefusedTyping {
        bool entry;       // typed for an entry, else for a line
        int32_t id;       // the entry's id (a line's: its entry's)
        int32_t number;   // the entry's number as the window showed it
        std::string code; // the line's account code
        std::string field, typed, why;
    };
    std::vector<TRefusedTyping> refusedTyping_;
    bool entryRefused_ = false;     // the entry's edit could not be posted
    std::string shownRefusal_;      // the number refusal the user was last shown
    bool numberTyped_ = false;      // the entry's number was typed since it was posted
    int32_t shownNumber_ = 0;       // the current entry's number, as loaded or last posted
    int32_t linesOf_ = 0;           // the entry whose lines the lines record set holds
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
    std::unique_ptr<Txbufdataset> gDsetJgli;
    TSQLiteDatabase* FDb = nullptr;
    QPointer<TDBMemo> FMemo;
};

} // namespace tavrel
