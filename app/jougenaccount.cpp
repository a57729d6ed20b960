// The journal module's account of a line: the code looked up in the chart,
// and the chart window as the picker, whose choice the line takes only as
// the file holds it.
#include "frmjougendm.h"

#include "dbgrid.h"
#include "dialogs.h"
#include "forms.h"
#include "frmglaccount.h"
#include "uniwzmisc.h"

#include <map>
#include <optional>
#include <unordered_map>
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
        FollowChangedAccounts(chart->ChangedAccounts());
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
        const bool stored = chart->ChoiceStored();
        const int32_t glid = accounts->FieldByName("id").AsInteger();
        chart.reset();
        TakeChosenAccount(stored ? glid : 0);
        SelectLineColumn(6);
    });
}

void TdmJougen::FollowChangedAccounts(const std::map<int32_t, std::string>& changedFrom) {
    if (changedFrom.empty()) return;
    // What the file holds of them now. A file that cannot say leaves the
    // lines as they are: the save then holds back those whose account's
    // code changed, as it does after any change it cannot tell apart.
    std::string ids;
    for (const auto& [id, before] : changedFrom) ids += (ids.empty() ? "" : ",") + std::to_string(id);
    std::unordered_map<int32_t, std::pair<std::string, std::string>> now; // code, name
    try {
        auto t = FDb->GetUniTable("SELECT id, code, nom FROM comptegl WHERE id IN (" + ids + ");");
        for (; !t->Eof(); t->Next())
            now.emplace(static_cast<int32_t>(t->FieldAsInteger(0)), std::pair(t->FieldAsString(1), t->FieldAsString(2)));
    } catch (const std::exception&) {
        return;
    }
    // A line follows when it shows the code its account had before this
    // program changed it; one showing another code was left behind by
    // another program's change, which the save still guards against. A line
    // waiting for its account to be looked up has none: the code it was
    // typed with names it.
    std::unordered_map<std::string, int32_t> byCode;
    for (const auto& [id, before] : changedFrom)
        if (now.count(id)) byCode.emplace(before, id);
    const auto follows = [&](int32_t glid, const std::string& code) -> const std::pair<std::string, std::string>* {
        const int32_t account = glid != 0 ? glid : byCode.count(code) ? byCode.at(code) : 0;
        const auto before = changedFrom.find(account);
        if (before == changedFrom.end() || before->second != code) return nullptr;
        const auto it = now.find(account);
        return it == now.end() ? nullptr : &it->second;
    };
    // A line without its account follows only while it waits for its lookup.
    const auto followsLine = [&](int32_t id, int32_t glid,
                                 const std::string& code) -> const std::pair<std::string, std::string>* {
        if (glid == 0) {
            const auto* held = heldLines_.Find(id);
            if (!held || held->accountGone) return nullptr;
        }
        return follows(glid, code);
    };
    TDataSet& lines = *gDsetJgli;
    if (lines.Active()) {
        const int idField = lines.FieldByName("id").Index();
        const int glidField = lines.FieldByName("glid").Index();
        const int codeField = lines.FieldByName("code").Index();
        const int nomField = lines.FieldByName("nom").Index();
        // The line being typed is written through its fields. It follows too:
        // the account chosen in the picker then replaces it, and when the
        // picker hands back none, its post looks up the code the file holds.
        const int typing = EditingOrInserting(lines) ? lines.CurrentRow() : -1;
        for (int row = 0, rows = lines.ShownRowCount(); row < rows; ++row) {
            if (row == typing) continue;
            const auto* account = followsLine(static_cast<int32_t>(lines.RowValue(row, idField).Integer()),
                                              static_cast<int32_t>(lines.RowValue(row, glidField).Integer()),
                                              lines.RowValue(row, codeField).String());
            if (!account) continue;
            lines.SetRowValue(row, codeField, account->first);
            lines.SetRowValue(row, nomField, account->second);
        }
        if (typing >= 0)
            if (const auto* account = followsLine(lines.FieldByName("id").AsInteger(),
                                                  lines.FieldByName("glid").AsInteger(),
                                                  lines.FieldByName("code").AsString())) {
                lines.FieldByName("code").SetAsString(account->first);
                lines.FieldByName("nom").SetAsString(account->second);
            }
        // A stored line being edited comes back as stored when its edit is
        // cancelled: that row follows as the others do, and so does the code
        // its edit began with, so that the line is not shown, nor saved, under
        // a code the file no longer holds.
        if (lines.State() == dsEdit) {
            const std::string storedCode = lines.ValueBeforeEdit(codeField).String();
            if (const auto* account =
                    followsLine(static_cast<int32_t>(lines.ValueBeforeEdit(idField).Integer()),
                                static_cast<int32_t>(lines.ValueBeforeEdit(glidField).Integer()), storedCode)) {
                lines.SetValueBeforeEdit(codeField, account->first);
                lines.SetValueBeforeEdit(nomField, account->second);
                if (OldCode == storedCode) OldCode = account->first;
            }
        }
    }
    save_.FollowAccounts([&](int32_t glid, const std::string& code) {
        const auto* account = follows(glid, code);
        return account ? std::optional(account->first) : std::nullopt;
    });
    heldLines_.FollowCodes([&](const std::string& code) {
        const auto* account = follows(0, code);
        return account ? std::optional(*account) : std::nullopt;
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
