#include "frmjougendm.h"

#include "dbctrls.h"
#include "dbgrid.h"
#include "dialogs.h"
#include "forms.h"
#include "frmglaccount.h"
#include "stdctrls.h"
#include "uniwzmiscui.h"

#include <QLabel>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

namespace tavrel {

namespace {

const char* const kAmountFormat = "### ### ##0.00";

// The largest amount, in cents. Entry totals are summed in whole cents, but
// SQLite sums stored amounts as doubles: with amounts up to this one, its sum
// of an entry of 10,000 lines stays within half a cent of theirs.
constexpr int64_t kAmountLimitCents = 99999999;
const char* const kAmountLimitText = "999 999.99";

// Why an entry cannot be left yet, and why a line waits, in texts that fit
// the status bar; the message of a failed lookup names the code.
const char* const kEntryNotStoredText = "Not in the file yet: the entry stays until it is saved.";
const char* const kChangeNotStoredText = "Changes not in the file yet: the entry stays until they are saved.";
const char* const kHeldLineStatus = "Account not looked up: the line is not saved until it can be.";
const char* const kGoneAccountStatus = "Account not found: the line is not saved until it is.";
std::string HeldLineText(const std::string& code) {
    return "The account of code \"" + code + "\" could not be looked up: the line is not saved until it can be.";
}

// The module's own work in progress, counted: a post it makes on its way
// starts no save of its own.
class TWorkScope {
public:
    explicit TWorkScope(int& depth) : depth_(depth) { ++depth_; }
    ~TWorkScope() { --depth_; }
    TWorkScope(const TWorkScope&) = delete;
    TWorkScope& operator=(const TWorkScope&) = delete;

private:
    int& depth_;
};

// An amount in a statement: two decimals and "." whatever the locale.
std::string SqlAmount(double value) { return FloatToFixed(value, 2); }

} // namespace

// ---------------------------------------------------------------- module

TdmJougen::TdmJougen(QObject* owner) : QObject(owner) { DataModuleCreate(); }

TdmJougen::~TdmJougen() { DataModuleDestroy(); }

void TdmJougen::DataModuleCreate() {
    Guarded("ERROR(TdmJougen.DataModuleCreate):", [&] {
        FEditLbl = nullptr;
        FStatusBar = nullptr;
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
    });
}

void TdmJougen::InitializeJougen(TSQLiteDatabase& db, TForm& form) {
    Guarded("ERROR(TdmJougen.InitializeJougen):", [&] {
        FForm = &form;
        FDb = &db;
        save_.SetDatabase(db);
        createJg();
        createJgli();
        // A new id given at a save is none of the rows the window shows or holds.
        if (gDsetJg && gDsetJgli)
            save_.SetWindowRows(*gDsetJg, *gDsetJgli, [this](int32_t line) { return heldLines_.Holds(line); });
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

void TdmJougen::SetStatus(const std::string& text) {
    if (FStatusBar) FStatusBar->SetPanelText(0, text);
}

void TdmJougen::ClearStatus(const std::string& text) {
    if (FStatusBar && FStatusBar->PanelText(0) == text) FStatusBar->SetPanelText(0, std::string());
}

void TdmJougen::SayWhyTheEntryStays() {
    if (!heldLines_.Empty())
        SetStatus(HeldLinesStatus());
    else
        SetStatus(EntryIsNew() ? kEntryNotStoredText : kChangeNotStoredText);
}

bool TdmJougen::EntryIsNew() const {
    const TDataSet& entries = *gDsetJg;
    return entries.State() == dsInsert || save_.HoldsNewEntry(entries.FieldByName("id").AsInteger());
}

std::string TdmJougen::HeldLinesStatus() const {
    // A line whose lookup failed waits for the chart; one whose account is
    // gone, for the user.
    for (const auto& [id, line] : heldLines_.All())
        if (!line.accountGone) return kHeldLineStatus;
    return kGoneAccountStatus;
}

void TdmJougen::ClearHeldStatus() {
    ClearStatus(kHeldLineStatus);
    ClearStatus(kGoneAccountStatus);
}

void TdmJougen::SayAmountRefused(const std::string& text) {
    // An amount accepted ends the refusal it replaces.
    if (text.empty())
        ClearStatus(amountRefusal_);
    else
        SetStatus(text);
    amountRefusal_ = text;
}

// What a typed amount stores: rounded to the cent, so that every total is the
// total of what is stored. A text that is no amount, or an amount too large
// to be kept to the cent, gives the amount message and 0.00.
std::string TdmJougen::TypedAmount(const std::string& text) {
    double value = 0;
    if (!TryStrToFloat(text, value)) {
        SayAmountRefused(wzmNotDecimalReason(text));
        return "0.00";
    }
    // Compared before the rounding: 1e300 has no cents to round to.
    if (std::isfinite(value) && std::fabs(value) < 1e15) {
        const std::string cents = FloatToFixed(value, 2);
        double rounded = 0;
        if (TryStrToFloat(cents, rounded) && std::llabs(std::llround(rounded * 100)) <= kAmountLimitCents) {
            SayAmountRefused(std::string());
            return cents;
        }
    }
    SayAmountRefused("\"" + text + "\" is too large: the largest amount is " + kAmountLimitText + ".");
    return "0.00";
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
        // A number the user types is checked when the entry is posted.
        ds.FieldByName("jgnum").OnSetText = [this](TField& field, const std::string& text) {
            field.SetAsString(text);
            numberTyped_ = true;
        };
    });
}

void TdmJougen::dataRefreshJg() {
    Guarded("ERROR(TdmJougen.dataRefreshJg):", [&] {
        TFlagScope loading(bLoading);
        TDataSet& ds = *gDsetJg;
        // One repaint for the whole load instead of one per row.
        TControlsOff quiet(ds);
        // A new entry the file did not take stays on screen as typed.
        TRowsOnScreen waiting;
        waiting.Take(
            ds, [&](int32_t id, int) { return save_.HoldsEntry(id); }, save_.ExecuteSqlJg.Moved());
        ds.Close();
        ds.Open();
        waiting.PutBackAfter(ds, [&] {
            auto t =
                FDb->GetUniTable("SELECT id, jgdate, jgtype, jgnum, jgexplic, jgdtct FROM jougen ORDER BY jgdate;");
            FillFromCursor(ds, *t,
                           {{"id", 0, TReadAs::Integer},
                            {"jgdate", 1, TReadAs::Date},
                            {"jgtype", 2, TReadAs::Text},
                            {"jgnum", 3, TReadAs::Integer},
                            {"jgexplic", 4, TReadAs::Text},
                            {"jgdtct", 5, TReadAs::Float}});
        });
    });
}

void TdmJougen::gDsetJgAfterInsert(TDataSet& ds) {
    Guarded("ERROR(TdmJougen.gDsetJgAfterInsert):", [&] {
        if (bLoading) return;
        if (FEditLbl) FEditLbl->setText("Add");
        TField& id = ds.FieldByName("id");
        TField& jgnum = ds.FieldByName("jgnum");
        try {
            // The id and the number are given out together, at once; the id is
            // none the window shows, even one the file no longer holds.
            InTransaction(*FDb, [&] {
                TShownIds shown(ds);
                id.SetAsInteger(StepCounter(*FDb, TCounter::idjougen,
                                            [&](int32_t e) { return save_.HoldsEntry(e) || shown.Holds(e); }));
                const int64_t num = FirstInteger(*FDb, "SELECT jgnum FROM control WHERE id=1") + 1;
                jgnum.SetAsInteger(num);
                FDb->ExecSQL(StrFmt("UPDATE control SET jgnum=%d WHERE id=1;", static_cast<int>(num)));
            });
        } catch (const std::exception& e) {
            // Nothing was given out: an entry without its own id would be
            // stored as id 0, or take the id of the next one. The window goes
            // back to the entry before, and the user must know that what they
            // type next changes that one.
            ds.Cancel();
            const std::string shown =
                ds.RecordCount() == 0 ? std::string("no entry") : "entry " + ds.FieldByName("jgnum").AsString();
            ShowMessage(FailureText("ERROR(TdmJougen.gDsetJgAfterInsert):", e) + NoNewRowText("entry", shown));
            return;
        }
        ds.FieldByName("jgtype").SetAsString(LastJgType);
        ds.FieldByName("jgdate").SetAsDateTime(LastJgDate);
    });
}

void TdmJougen::gDsetJgAfterPost(TDataSet& ds) {
    Guarded("ERROR(TdmJougen.gDsetJgAfterPost):", [&] {
        if (bLoading) return;
        if (FEditLbl) FEditLbl->setText("Correct");
        numberTyped_ = false;
        LastJgDate = ds.FieldByName("jgdate").AsDateTime();
        LastJgType = ds.FieldByName("jgtype").AsString();
        shownNumber_ = ds.FieldByName("jgnum").AsInteger();
    });
    if (!bLoading) SaveAtLimit();
}

void TdmJougen::gDsetJgAfterCancel(TDataSet& ds) {
    Guarded("ERROR(TdmJougen.gDsetJgAfterCancel):", [&] {
        if (bLoading) return;
        if (FEditLbl) FEditLbl->setText("Correct");
        numberTyped_ = false;
        ForgetRefusal();
        // A cancelled new entry gives the current row back to the entry before
        // it, with no scroll: its lines must show again, or deleting it would
        // leave them in the file.
        if (ds.State() == dsBrowse) dataRefreshJgli();
    });
}

void TdmJougen::CheckEntryNumber(TDataSet& ds) {
    const int num = ds.FieldByName("jgnum").AsInteger();
    std::string refusal;
    if (num <= 0) {
        refusal = StrFmt("The entry number %d is refused: a number must be above 0.", num);
    } else {
        bool used = false;
        try {
            auto t = FDb->GetUniTable(StrFmt("SELECT id FROM jougen WHERE jgnum=%d AND id<>%d;", num,
                                             ds.FieldByName("id").AsInteger()));
            used = !t->Eof();
        } catch (const ESQLiteException&) {
            // A file that cannot be read now is no reason to refuse: the
            // unique index of the numbers still guards the save, which says
            // so when the file stays busy.
        }
        if (used) refusal = StrFmt("The entry number %d is already used by another entry.", num);
    }
    entryRefused_ = !refusal.empty();
    if (refusal.empty()) {
        ForgetRefusal();
        return;
    }
    // The status bar keeps saying it; the box says it once, not at every post
    // that one action makes (the line, the total, the save). As the window
    // closes the user can correct nothing: its one closing message says it.
    if (FStatusBar) FStatusBar->SetPanelText(0, refusal);
    if (closing_) {
        closingRefusal_ = refusal;
    } else if (refusal != shownRefusal_) {
        shownRefusal_ = refusal;
        ShowMessage(refusal + (EntryIsNew() ? "\nCorrect the number: the entry is not saved until then."
                                            : "\nCorrect the number: the change is not saved until then."));
    }
    throw EAbort(refusal);
}

void TdmJougen::ForgetRefusal() {
    if (!shownRefusal_.empty() && FStatusBar && FStatusBar->PanelText(0) == shownRefusal_)
        FStatusBar->SetPanelText(0, std::string());
    shownRefusal_.clear();
    entryRefused_ = false;
}

bool TdmJougen::PostEntry() {
    if (!EditingOrInserting(*gDsetJg)) return true;
    try {
        gDsetJg->Post();
    } catch (const EAbort&) {
        return false;
    }
    return !EditingOrInserting(*gDsetJg);
}

void TdmJougen::gDsetJgBeforePost(TDataSet& ds) {
    if (bLoading) return;
    // A stored entry keeps a number the file took; a new one, or one typed
    // over, is checked. A refused number stops the post: the entry stays as typed.
    if (ds.State() == dsInsert || numberTyped_) CheckEntryNumber(ds);
    Guarded("ERROR(TdmJougen.gDsetJgBeforePost):", [&] {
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
            save_.QueueEntry(id, {num}, insert, std::string(), 'I', TChangeOrigin::Typed);
        } else {
            const std::string update =
                StrFmt("UPDATE jougen SET jgdate='%s', jgtype='%s', jgnum=%d, jgexplic='%s', jgdtct=%s WHERE id=%d;",
                       date.c_str(), type.c_str(), num, explic.c_str(), total.c_str(), id);
            save_.QueueEntry(id, {shownNumber_, num}, update, insert, 'U',
                             totalOnly_ ? TChangeOrigin::Derived : TChangeOrigin::Typed);
        }
    });
}

void TdmJougen::gDsetJgBeforeScroll(TDataSet&) {
    if (bLoading) return;
    const bool deleting = std::exchange(deleting_, false);
    Guarded("ERROR(TdmJougen.gDsetJgBeforeScroll):", [&] {
        TWorkScope work(work_);
        gTotalDtCt();
        commitChangesJgli();
    });
    // A save the file refused keeps the user on the entry: its lines are
    // queued, not in the file, and another entry's lines would replace them
    // on screen. A delete goes on: what it queued is what the window shows.
    if (!deleting && UnstoredChanges() > 0) {
        SayWhyTheEntryStays();
        throw EAbort("The entry is not saved yet");
    }
}

void TdmJougen::gDsetJgAfterScroll(TDataSet&) {
    Guarded("ERROR(TdmJougen.gDsetJgAfterScroll):", [&] {
        if (bLoading) return;
        numberTyped_ = false;
        ForgetRefusal();
        ClearStatus(kEntryNotStoredText);
        ClearStatus(kChangeNotStoredText);
        dataRefreshJgli();
    });
}

void TdmJougen::gDsetJgBeforeDelete(TDataSet& ds) {
    try {
        if (bLoading) return;
        TWorkScope work(work_);
        deleting_ = true;
        if (EditingOrInserting(ds)) ds.Post();
        TDataSet& lines = *gDsetJgli;
        lines.First();
        while (lines.RecordCount() > 0) {
            const int before = lines.RecordCount();
            lines.Delete();
            if (lines.RecordCount() >= before) break; // a line that would not go
        }
        const int id = ds.FieldByName("id").AsInteger();
        save_.QueueEntry(id, {shownNumber_}, StrFmt("DELETE FROM jougen WHERE id=%d;", id), std::string(), 'D',
                         TChangeOrigin::Typed);
    } catch (const EAbort&) {
        // Already shown.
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
        // An entry still being inserted is cancelled, also in an empty journal.
        if (gDsetJg->State() == dsInsert) {
            gDsetJg->Cancel();
            return;
        }
        // A refused number would stop the delete's post: the typed change
        // goes with the entry.
        if (entryRefused_ && gDsetJg->State() == dsEdit) gDsetJg->Cancel();
        if (gDsetJg->RecordCount() > 0) gDsetJg->Delete();
    });
}

void TdmJougen::commitChangesJg() {
    Guarded("ERROR(TdmJougen.commitChangesJg):", [&] {
        TWorkScope work(work_);
        if (!PostEntry()) return; // a refused number: nothing is written while it stands
        StoreJournal();
    });
}

void TdmJougen::StoreJournal() {
    TJougenSave::TResult stored = save_.Store();
    if (stored.refused) return; // said; everything stays queued, and on screen
    heldLines_.ForgetEntries(stored.goneEntries);
    for (const auto& [from, to] : stored.movedEntries) heldLines_.MoveEntry(from, to);
    for (const auto& [id, line] : stored.withoutAccount) heldLines_.Hold(id, line);
    heldLines_.ForgetEntries(stored.lostEntries);
    if (!stored.withoutAccount.empty()) SetStatus(HeldLinesStatus());
    if (!stored.Reload()) return;
    // The window must show what the file holds, on a connection that is free
    // for the next transaction, and stay on the entry it showed.
    CloseOpenTransaction("ERROR(TdmJougen.commitChangesJgli):");
    FollowMovedEntries(stored.movedEntries);
    if (stored.entriesFailed || !stored.goneEntries.empty() || !stored.lostEntries.empty() ||
        !stored.movedEntries.empty()) {
        // The entry shown, under the id the save gave it; one taken off the
        // screen left its id to another program's, which the window must not
        // stand on in its place.
        const TUserRow shown = UserRow(*gDsetJg, save_.ExecuteSqlJg);
        dataRefreshJg();
        ShowEntry(shown);
    }
    dataRefreshJgli();
    Guarded("ERROR(TdmJougen.commitChangesJgli):", [&] { ShowStoredTotal(); });
}

void TdmJougen::FollowMovedEntries(const std::unordered_map<int32_t, int32_t>& moved) {
    if (moved.empty()) return;
    Guarded("ERROR(TdmJougen.commitChangesJgli):", [&] {
        // Lines still waiting on screen go with their entry's new id.
        TDataSet& lines = *gDsetJgli;
        TFlagScope loading(bLoading);
        TControlsOff quiet(lines);
        for (lines.First(); !lines.Eof(); lines.Next()) {
            const auto it = moved.find(lines.FieldByName("jgid").AsInteger());
            if (it == moved.end()) continue;
            lines.Edit();
            lines.FieldByName("jgid").SetAsInteger(it->second);
            lines.Post();
        }
    });
}

void TdmJougen::ShowEntry(const TUserRow& entry) {
    Guarded("ERROR(TdmJougen.commitChangesJgli):", [&] {
        TFlagScope loading(bLoading);
        ShowUserRow(*gDsetJg, entry);
    });
}

void TdmJougen::ShowStoredTotal() {
    TDataSet& entries = *gDsetJg;
    if (entries.State() != dsBrowse || entries.RecordCount() == 0) return;
    const int32_t id = entries.FieldByName("id").AsInteger();
    auto t = FDb->GetUniTable(StrFmt("SELECT jgdtct FROM jougen WHERE id=%d;", id));
    if (t->Eof() || t->FieldAsDouble(0) == entries.FieldByName("jgdtct").AsFloat()) return;
    // Nothing to queue: the file holds it already.
    TFlagScope quiet(bLoading);
    entries.Edit();
    entries.FieldByName("jgdtct").SetAsFloat(t->FieldAsDouble(0));
    entries.Post();
}

void TdmJougen::SaveAtLimit() {
    SaveWhenDue(work_ > 0 || bLoading != 0, {&save_.Entries(), &save_.Lines()}, [this] {
        if (entryRefused_ && EditingOrInserting(*gDsetJg)) return; // waits for a number that can be stored
        // A save stores the entry's total with its lines: after a delete the
        // total must be made again first, and a held line looked up again.
        if (totalStale_ || !heldLines_.Empty()) gTotalDtCt();
        commitChangesJgli();
    });
}

std::string TdmJougen::ClosingRefusal() {
    std::string why = std::exchange(closingRefusal_, std::string());
    for (TStatementProc* proc : {&save_.ExecuteSqlJg, &save_.ExecuteSqlJgli}) {
        const std::string refusal = proc->TakeRefusalAtClose();
        if (!refusal.empty()) why += (why.empty() ? "" : "\r\n\r\n") + refusal;
    }
    return why;
}

int32_t TdmJougen::UnstoredChanges() const {
    int32_t changes = save_.TypedChanges() + heldLines_.Count();
    if (entryRefused_ && EditingOrInserting(*gDsetJg)) ++changes;
    return changes;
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
        ds.AfterDelete = [this](TDataSet& d) { gDsetJgliAfterDelete(d); };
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
        const int entry = gDsetJg->FieldByName("id").AsInteger();
        shownNumber_ = gDsetJg->FieldByName("jgnum").AsInteger();
        // New lines of the entry the file did not take stay on screen as typed.
        TRowsOnScreen waiting;
        if (ds.Active()) {
            const int jgidField = ds.FieldByName("jgid").Index();
            waiting.Take(
                ds,
                [&](int32_t id, int row) {
                    return ds.RowValue(row, jgidField).Integer() == entry && save_.HoldsLine(id);
                },
                save_.ExecuteSqlJgli.Moved());
        }
        ds.Close();
        ds.Open();
        waiting.PutBackAfter(ds, [&] {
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
                           [&](TDataSet& d) {
                               if (const auto* held = heldLines_.Find(d.FieldByName("id").AsInteger())) {
                                   TWaitingLines::Show(d, *held);
                                   return;
                               }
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
        // Lines kept out of the file are still the user's: they come back.
        for (const auto& [id, held] : heldLines_.All()) {
            if (!held.isNew || held.jgid != entry) continue;
            ds.Append();
            ds.FieldByName("id").SetAsInteger(id);
            TWaitingLines::Show(ds, held);
            ds.Post();
        }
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
        TWorkScope work(work_);
        TDataSet& entries = *gDsetJg;
        if (entries.FieldByName("id").AsInteger() == 0) {
            ShowMessage("Enter date, transaction number...before debits and credits.");
            ds.Cancel();
            return;
        }
        // A line needs its entry queued first; a refused number was shown.
        if (entries.State() == dsInsert && !PostEntry()) {
            ds.Cancel();
            return;
        }
        OldMontant = 0.0;
        OldJgDtCt = entries.FieldByName("jgdtct").AsFloat();
        OldCode.clear();
        try {
            TShownIds shown(ds); // the entry's lines: none of their ids either
            ds.FieldByName("id").SetAsInteger(NextId(*FDb, TCounter::idjougenli, [&](int32_t line) {
                return save_.HoldsLine(line) || heldLines_.Holds(line) || shown.Holds(line);
            }));
        } catch (const std::exception& e) {
            // No id was given out: the line would be stored as id 0, or take
            // the id of the next one. What the user types next goes into the
            // line the window goes back to.
            ds.Cancel();
            const std::string entry = "entry " + entries.FieldByName("jgnum").AsString();
            std::string shown = "no line of " + entry;
            if (ds.RecordCount() > 0) {
                const std::string code = ds.FieldByName("code").AsString();
                shown = (code.empty() ? std::string("a line without an account") : "the line of account " + code) +
                        " in " + entry;
            }
            ShowMessage(FailureText("ERROR(TdmJougen.gDsetJgliAfterInsert):", e) + NoNewRowText("line", shown));
            return;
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
            [&] { sender.SetAsString(TypedAmount(text)); });
}

void TdmJougen::gDsetJgliCREDITSetText(TField& sender, const std::string& text) {
    Guarded("ERROR(TdmJougen.gDsetJgliCREDITSetText):",
            [&] { sender.SetAsString(TypedAmount(text)); });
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
        lastSearchFailed_ = false;
        const std::string code = ds.FieldByName("code").AsString();
        // A line without its account (its lookup failed) is looked up again.
        if (!code.empty() && !OldCode.empty() && OldCode == code && ds.FieldByName("glid").AsInteger() != 0) return;
        if (!code.empty() && SearchGlCode()) return;
        // A chart that could not be read says nothing about the code: keep it
        // as typed (the failure was shown) rather than blank it, but without
        // an account, so that the line is not saved under another one.
        if (lastSearchFailed_) {
            if (ds.FieldByName("glid").AsInteger() != 0) {
                EnsureEditing(ds);
                ds.FieldByName("glid").SetAsInteger(0);
            }
            return;
        }
        EnsureEditing(ds);
        ds.FieldByName("nom").SetAsString("*ERROR*");
        ds.FieldByName("glid").SetAsInteger(0);
        gGetGl();
    });
}

bool TdmJougen::SearchGlCode() {
    bool found = false;
    lastSearchFailed_ = false;
    TDataSet& ds = *gDsetJgli;
    const std::string code = ds.FieldByName("code").AsString();
    std::unique_ptr<TSQLiteUniTable> t;
    try {
        t = FDb->GetUniTable(StrFmt("SELECT id, code, nom FROM comptegl WHERE code='%s';", wzmSqlQuote(code).c_str()));
    } catch (const std::exception& e) {
        lastSearchFailed_ = true;
        // Said once for a line, not at each of its posts and saves.
        const int32_t id = ds.FieldByName("id").AsInteger();
        if (id != lookupShownFor_) {
            lookupShownFor_ = id;
            ShowMessage(FailureText("ERROR(TdmJougen.SearchGlCode):", e) + "\r\n\r\n" + HeldLineText(code));
        }
        return false;
    }
    Guarded("ERROR(TdmJougen.SearchGlCode):", [&] {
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
        // The picker must not delete an account that lines typed here use
        // before they reach the file.
        chart->SetUsedByUnsavedLines([this](int32_t glid) { return AccountUsedByUnsavedLines(glid); });
        chart->setVisible(false);
        ShowModal(chart.get());
        // The chart window has no cancel: it gives the account it stands on.
        EnsureEditing(ds);
        Txbufdataset* accounts = chart->getDsetGlAccount();
        if (accounts->RecordCount() == 0) {
            // An empty picker is either an empty chart or one that could not
            // be read (said by the chart window): only the first is an answer.
            try {
                FirstInteger(*FDb, "SELECT COUNT(*) FROM comptegl;");
            } catch (const std::exception&) {
                lastSearchFailed_ = true;
                lookupShownFor_ = ds.FieldByName("id").AsInteger();
                chart.reset();
                return;
            }
            ds.FieldByName("code").SetAsString(std::string());
            ds.FieldByName("nom").SetAsString(std::string());
            ds.FieldByName("glid").SetAsInteger(0);
            chart.reset();
            SelectLineColumn(6);
            return;
        }
        const bool givenUp = chart->ChoiceGivenUp();
        const int32_t glid = accounts->FieldByName("id").AsInteger();
        chart.reset();
        TakeChosenAccount(givenUp ? 0 : glid);
        SelectLineColumn(6);
    });
}

void TdmJougen::TakeChosenAccount(int32_t glid) {
    TDataSet& ds = *gDsetJgli;
    // Only an account the file holds, as it holds it: the picker may stand
    // on a new account the file refused, or on a change of one it did not
    // store, and the line would be saved on no account or on another one.
    std::optional<std::pair<std::string, std::string>> stored;
    if (glid > 0) {
        try {
            auto t = FDb->GetUniTable(StrFmt("SELECT code, nom FROM comptegl WHERE id=%d;", glid));
            if (!t->Eof()) stored.emplace(t->FieldAsString(0), t->FieldAsString(1));
        } catch (const std::exception& e) {
            // As a lookup that failed: the line waits until it can be looked up.
            lastSearchFailed_ = true;
            const int32_t line = ds.FieldByName("id").AsInteger();
            if (line != lookupShownFor_) {
                lookupShownFor_ = line;
                ShowMessage(FailureText("ERROR(TdmJougen.gGetGl):", e) + "\r\n\r\n" +
                            HeldLineText(ds.FieldByName("code").AsString()));
            }
            ds.FieldByName("glid").SetAsInteger(0);
            return;
        }
    }
    if (!stored) {
        // No account chosen: the line keeps its code, marked as an unknown
        // code is, and the code is looked up again when it is posted.
        ds.FieldByName("nom").SetAsString("*ERROR*");
        ds.FieldByName("glid").SetAsInteger(0);
        return;
    }
    ds.FieldByName("code").SetAsString(stored->first);
    ds.FieldByName("nom").SetAsString(stored->second);
    ds.FieldByName("glid").SetAsInteger(glid);
}

void TdmJougen::HoldLine(TDataSet& ds) {
    heldLines_.Hold(ds, OldMontant);
    SetStatus(HeldLinesStatus());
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
        // No line is written without its account: one whose account could not
        // be looked up stays on screen, out of the queue, until it can be.
        if (glid == 0 && lastSearchFailed_) {
            HoldLine(ds);
            return;
        }
        bool isNew = ds.State() == dsInsert;
        if (const auto* held = heldLines_.Find(id)) {
            // Queued at last: the total moves from what the file held of it.
            isNew = held->isNew;
            OldMontant = held->stored;
            OldJgDtCt = gDsetJg->FieldByName("jgdtct").AsFloat();
            ClearHeldStatus();
            heldLines_.Forget(id);
        }
        const std::string amount = SqlAmount(montant);
        const std::string insert = LineInsertSql(id, glid, amount, jgid);
        const TJougenSave::TLineChange line{id, jgid, shownNumber_, glid, ds.FieldByName("code").AsString(), montant};
        if (isNew) {
            save_.QueueLine(line, insert, std::string(), 'I');
        } else {
            const std::string update = StrFmt("UPDATE jougenli SET glid=%d, montant=%s, jgid=%d WHERE id=%d;", glid,
                                              amount.c_str(), jgid, id);
            save_.QueueLine(line, update, insert, 'U');
        }
    });
}

void TdmJougen::gDsetJgliAfterPost(TDataSet& ds) {
    if (bLoading) return;
    Guarded("ERROR(TdmJougen.gDsetJgliAfterPost):", [&] {
        TWorkScope work(work_);
        // A held line is not in the file: the total follows what is.
        if (heldLines_.Holds(ds.FieldByName("id").AsInteger())) return;
        if (ds.FieldByName("montant").AsFloat() != OldMontant) grecalculateDtct();
    });
    SaveAtLimit();
}

void TdmJougen::grecalculateDtct() {
    Guarded("ERROR(TdmJougen.grecalculateDtct):", [&] {
        TCentsTotal sum;
        sum.Add(OldJgDtCt);
        sum.Add(-OldMontant);
        sum.Add(gDsetJgli->FieldByName("montant").AsFloat());
        PostTotal(sum.Value());
    });
}

void TdmJougen::gDsetJgliBeforeDelete(TDataSet& ds) {
    Guarded("ERROR(TdmJougen.gDsetJgliBeforeDelete):", [&] {
        if (bLoading) return;
        TWorkScope work(work_);
        if (EditingOrInserting(ds)) ds.Post();
        const int id = ds.FieldByName("id").AsInteger();
        if (const auto* held = heldLines_.Find(id)) {
            const bool isNew = held->isNew;
            ClearHeldStatus();
            heldLines_.Forget(id);
            if (isNew) return; // neither in the file nor queued
        }
        totalStale_ = true; // the total follows at the next recomputation
        save_.QueueLine({id, ds.FieldByName("jgid").AsInteger(), shownNumber_},
                        StrFmt("DELETE FROM jougenli WHERE id=%d;", id),
                        std::string(), 'D');
    });
}

void TdmJougen::gDsetJgliAfterDelete(TDataSet&) {
    if (!bLoading) SaveAtLimit();
}

void TdmJougen::gTotalDtCt() {
    Guarded("ERROR(TdmJougen.recalculateDtCt):", [&] {
        TWorkScope work(work_);
        totalStale_ = false;
        TDataSet& lines = *gDsetJgli;
        if (EditingOrInserting(lines)) lines.Post();
        TCentsTotal sum;
        {
            TControlsOff quiet(lines);
            lines.First();
            while (!lines.Eof()) {
                const double m = lines.FieldByName("debit").AsFloat() - lines.FieldByName("credit").AsFloat();
                const int32_t id = lines.FieldByName("id").AsInteger();
                // A held line's post looks its account up again.
                if (m != lines.FieldByName("montant").AsFloat() || heldLines_.Holds(id)) {
                    lines.Edit();
                    lines.FieldByName("montant").SetAsFloat(m);
                    lines.Post();
                }
                // The total is that of the lines the file will hold.
                const auto* held = heldLines_.Find(id);
                sum.Add(held ? held->stored : lines.FieldByName("montant").AsFloat());
                lines.Next();
            }
        }
        PostTotal(sum.Value());
    });
}

void TdmJougen::PostTotal(double total) {
    TDataSet& entries = *gDsetJg;
    if (total == entries.FieldByName("jgdtct").AsFloat()) return;
    // An edit of the user's goes with it; otherwise the update is the
    // module's own, which does not hurry a save after a refused one.
    totalOnly_ = !EditingOrInserting(entries);
    try {
        EnsureEditing(entries);
        entries.FieldByName("jgdtct").SetAsFloat(total);
        entries.Post();
    } catch (...) {
        totalOnly_ = false;
        throw;
    }
    totalOnly_ = false;
}

void TdmJougen::commitChangesJgli() {
    Guarded("ERROR(TdmJougen.commitChangesJgli):", [&] {
        TWorkScope work(work_);
        // Entries before lines, in one transaction; nothing while the entry's
        // number stands refused, so that no line is stored without it.
        if (!PostEntry()) return;
        if (EditingOrInserting(*gDsetJgli)) gDsetJgli->Post();
        if (!PostEntry()) return; // the line moved the entry's total
        StoreJournal();
    });
}

} // namespace tavrel
