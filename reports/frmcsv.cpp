#include "frmcsv.h"

#include "datasource.h"
#include "dbctrls.h"
#include "dialogs.h"
#include "ui_frmcsv.h"

namespace tavrel {

TFormCsv::TFormCsv(QWidget* owner) : TForm(owner), ui_(std::make_unique<Ui::TFormCsv>()) {
    ui_->setupUi(this);
    dsouCsvDbControl = new TDataSource(this);
    dsouCsvDbControl->setObjectName("dsouCsvDbControl");

    TDBComboBox& separator = *ui_->DBComBoxSeparator;
    separator.SetStyle(csDropDownList);
    separator.SetItems({",", ";", "Tab"});
    separator.SetDataField("SEPARATOR");
    separator.SetDataSource(dsouCsvDbControl);

    // Typed text is taken too: the write-back quotes it, and the export reads
    // anything but "," as ".".
    TDBComboBox& decimal = *ui_->DBComBoxDecimal;
    decimal.SetStyle(csDropDown);
    decimal.SetItems({".", ","});
    decimal.SetDataField("DECIMAL");
    decimal.SetDataSource(dsouCsvDbControl);
}

TFormCsv::~TFormCsv() {
    // The record set belongs to the report window and outlives the dialog.
    dsouCsvDbControl->SetDataSet(nullptr);
}

void TFormCsv::Initialize(int left, int top, TDataSet& control) {
    Guarded("ERROR(TFormCsv.Initialize):", [&] {
        move(left, top);
        dsouCsvDbControl->SetDataSet(&control);
    });
}

} // namespace tavrel
