// The journal's data module wired as its window wires it, on IFRS books,
// and driven as a user types: lines cell by cell, entries dated and posted.
#pragma once

#include "forms.h"
#include "frmjougendm.h"
#include "jougenfixture.h"
#include "stdctrls.h"

#include <QLabel>

#include <string>

namespace tavrel::test {

// The module as its window wires it (no grid or memo: the explanation then
// comes from the field).
struct Journal {
    IfrsBooks& books;
    TForm form;
    QLabel label;
    TStatusBar status;
    TdmJougen dm{nullptr};

    explicit Journal(IfrsBooks& b) : books(b) {
        form.move(200, 100);
        status.SetPanels({400, 50});
        dm.InitializeJougen(*b.db, form);
        dm.setLblStatusBar(label, status);
        dm.dataRefreshJg();
        dm.dataRefreshJgli();
    }
    TDataSet& jg() { return *dm.getDsetJg(); }
    TDataSet& jgli() { return *dm.getDsetJgli(); }
    TField& e(const char* name) { return jg().FieldByName(name); }
    TField& l(const char* name) { return jgli().FieldByName(name); }

    // A line as a user types it: the code, leaving the cell, then the amounts,
    // each followed by leaving its cell.
    void line(const std::string& code, const std::string& debit, const std::string& credit = "") {
        dm.JgliInsert();
        l("code").SetAsString(code);
        dm.gvalidateGlCode();
        if (!debit.empty()) {
            l("debit").SetText(debit);
            dm.grecalculateDebit();
        }
        if (!credit.empty()) {
            l("credit").SetText(credit);
            dm.grecalculateCredit();
        }
    }
    // What leaving the entry or closing the window does: every line's amount
    // and the entry's total made again, then both queues saved.
    void save() {
        dm.gTotalDtCt();
        dm.commitChangesJgli();
    }
    // An entry dated and explained, posted.
    void entry(const std::string& date, const std::string& explic = "") {
        dm.JgInsert();
        e("jgdate").SetAsDateTime(StrToDate(date));
        e("jgexplic").SetAsString(explic);
        jg().Post();
    }
};

} // namespace tavrel::test
