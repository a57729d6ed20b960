// The CSV options dialog: the separator and the decimal sign of the CSV
// export, bound to the control record set of the report window that opens it.
// It has no buttons; the window's close box closes it, and the report window
// writes a choice back once it has closed.
#pragma once

#include "forms.h"

#include <memory>

namespace Ui {
class TFormCsv;
}

namespace tavrel {

class TDataSet;
class TDataSource;

class TFormCsv : public TForm {
    Q_OBJECT
public:
    explicit TFormCsv(QWidget* owner);
    ~TFormCsv() override;

    // Places the dialog and binds the two boxes to the control record set,
    // which must outlive the dialog.
    void Initialize(int left, int top, TDataSet& control);

private:
    std::unique_ptr<Ui::TFormCsv> ui_;
    TDataSource* dsouCsvDbControl = nullptr;
};

} // namespace tavrel
