// The journal module's account of a line: the code looked up in the chart,
// and the chart window as the picker, whose choice the line takes only as
// the file holds it.
#include "frmjougendm.h"

#include "dbgrid.h"
#include "dialogs.h"
#include "forms.h"
#include "frmglaccount.h"
#include "uniwzmisc.h"

#include <optional>
#include <utility>

namespace tavrel {

namespace {

// The message of a failed lookup names the code.
std::string HeldLineText(const std::string& code) {
    return "The account of code \"" + code + "\" could not be looked up: the line is not saved until it can be.";
}

} // namespace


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

} // namespace tavrel
