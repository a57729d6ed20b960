#include "frmjougendm.h"

#include "dbctrls.h"
#include "dbgrid.h"
#include "dialogs.h"
#include "forms.h"
#include "jougenwork.h"
#include "stdctrls.h"
#include "uniwzmisc.h"

#include <QLabel>

#include <utility>

namespace tavrel {

namespace {

// Why an entry cannot be left yet, and why a line waits, in texts that fit
// the status bar.
const char* const kEntryNotStoredText = "Not in the file yet: the entry stays until it is saved.";
const char* const kChangeNotStoredText = "Changes not in the file yet: the entry stays until they are saved.";
const char* const kHeldLineStatus = "Account not looked up: the line is not saved until it can be.";
const char* const kGoneAccountStatus = "Account not found: the line is not saved until it is.";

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
        // leave them in the file. A cancelled edit stays on its entry, whose
        // lines are shown, and may be typed into still.
        if (ds.State() == dsBrowse && ds.FieldByName("id").AsInteger() != linesOf_) dataRefreshJgli();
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
        // An entry being deleted has no total to store: its delete is queued,
        // and an update of a new one would meet no row.
        if (!deleting) gTotalDtCt();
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

void TdmJougen::WindowClosing() {
    closing_ = save_.ExecuteSqlJg.Closing = save_.ExecuteSqlJgli.Closing = true;
}

void TdmJougen::TextsRefusedAtClose(const std::vector<TRefusedText>& refused) {
    // Rows are known by their id: the closing save may reload them.
    for (const TRefusedText& text : refused) {
        TRefusedTyping typing{text.dataSet == gDsetJg.get(), 0, shownNumber_, std::string(), text.field, text.typed,
                              text.why};
        const TDataSet* ds = text.dataSet;
        if (ds && text.row >= 0 && text.row < ds->ShownRowCount()) {
            if (typing.entry) {
                typing.id = ds->RowValue(text.row, ds->FieldByName("id").Index()).Integer();
                typing.number = ds->RowValue(text.row, ds->FieldByName("jgnum").Index()).Integer();
            } else {
                typing.id = ds->RowValue(text.row, ds->FieldByName("jgid").Index()).Integer();
                typing.code = ds->RowValue(text.row, ds->FieldByName("code").Index()).String();
            }
        }
        refusedTyping_.push_back(std::move(typing));
    }
}

std::vector<std::string> TdmJougen::TypedNotStored() const {
    std::vector<std::string> sentences;
    for (const TRefusedTyping& typing : refusedTyping_) {
        const std::string& f = typing.field;
        const std::string item = f == "jgnum"                     ? "number"
                                 : f == "jgdate"                  ? "date"
                                 : f == "jgdtct"                  ? "total"
                                 : f == "debit" || f == "credit" ? "amount"
                                                                  : f;
        // The entry by the number the file holds once the closing save has ended.
        const std::string shown = std::to_string(typing.number);
        const int32_t id = save_.ExecuteSqlJg.IdOf(typing.id);
        const std::string entry =
            "entry " + (FDb ? StoredText(*FDb, StrFmt("SELECT jgnum FROM jougen WHERE id=%d;", id), shown) : shown);
        std::string row = entry;
        if (!typing.entry)
            row = (typing.code.empty() ? std::string("a line") : "the line of account \"" + typing.code + "\"") +
                  " in " + entry;
        sentences.push_back(TypedNotStoredText(item, row, typing.typed, typing.why));
    }
    return sentences;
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
