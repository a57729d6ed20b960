// The journal module's lines: their record set and its events, the amounts
// typed, the lines waiting for their account, and the entry's total.
#include "frmjougendm.h"

#include "dbgrid.h"
#include "dialogs.h"
#include "jougenwork.h"
#include "uniwzmiscui.h"

#include <cmath>
#include <cstdlib>

namespace tavrel {

namespace {

const char* const kAmountFormat = "### ### ##0.00";

// The largest amount, in cents: the nine places a line shows before the
// point. Totals are summed in whole cents, exact far beyond it: an entry of
// 10,000 lines at the limit still adds up to the cent.
constexpr int64_t kAmountLimitCents = 99'999'999'999;

std::string AmountLimitText() {
    return Trim(FormatFloat(kAmountFormat, static_cast<double>(kAmountLimitCents) / 100.0));
}

} // namespace


void TdmJougen::SayAmountRefused(const std::string& text) {
    // An amount accepted ends the refusal it replaces.
    if (text.empty())
        ClearStatus(amountRefusal_);
    else
        SetStatus(text);
    amountRefusal_ = text;
}

// What a typed amount stores: rounded to the cent, so that every total is the
// total of what is stored. A text that is no amount, or an amount above the
// largest, gives the amount message and 0.00. As the window
// closes nobody reads the status bar, and 0.00 would replace the amount the
// line has without a word: the text is refused instead (its cell drops it,
// and the closing message names it).
std::string TdmJougen::TypedAmount(const std::string& text) {
    std::string refusal;
    std::string cents;
    double value = 0;
    if (!TryStrToFloat(text, value)) {
        // A number beyond a double is still a number: too large, as 1e20 is.
        if (!FloatTextOverflows(text)) refusal = wzmNotDecimalReason(text);
    } else if (std::isfinite(value) && std::fabs(value) < 1e15) { // 1e300 has no cents to round to
        cents = FloatToFixed(value, 2);
        double rounded = 0;
        if (!TryStrToFloat(cents, rounded) || std::llabs(std::llround(rounded * 100)) > kAmountLimitCents)
            cents.clear();
    }
    if (refusal.empty() && cents.empty())
        refusal = "\"" + text + "\" is too large: the largest amount is " + AmountLimitText() + ".";
    if (refusal.empty()) {
        SayAmountRefused(std::string());
        return cents;
    }
    if (closing_) throw EConvertError(refusal);
    SayAmountRefused(refusal);
    return "0.00";
}

bool TdmJougen::NewLineUntouched() const {
    const TDataSet& lines = *gDsetJgli;
    return lines.State() == dsInsert && lines.FieldByName("code").AsString().empty() &&
           lines.FieldByName("debit").IsNull() && lines.FieldByName("credit").IsNull();
}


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
        linesOf_ = entry;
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

// A refusal at the close passes to the cell that wrote the text, unsaid.
void TdmJougen::gDsetJgliDEBITSetText(TField& sender, const std::string& text) {
    const std::string amount = TypedAmount(text);
    Guarded("ERROR(TdmJougen.gDsetJgliDEBITSetText):", [&] { sender.SetAsString(amount); });
}

void TdmJougen::gDsetJgliCREDITSetText(TField& sender, const std::string& text) {
    const std::string amount = TypedAmount(text);
    Guarded("ERROR(TdmJougen.gDsetJgliCREDITSetText):", [&] { sender.SetAsString(amount); });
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

void TdmJougen::HoldLine(TDataSet& ds) {
    heldLines_.Hold(ds, OldMontant);
    SetStatus(HeldLinesStatus());
}

void TdmJougen::gDsetJgliBeforePost(TDataSet& ds) {
    Guarded("ERROR(TdmJougen.gDsetJgliBeforePost):", [&] {
        if (bLoading) return;
        // A new line left with nothing typed is dropped, as a grid drops an
        // untouched row: no account to check, nothing to store. Its id stays
        // used.
        if (NewLineUntouched()) {
            ds.Cancel();
            return;
        }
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
        save_.QueueLine({id, ds.FieldByName("jgid").AsInteger(), shownNumber_, 0, std::string(), 0},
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

} // namespace tavrel
