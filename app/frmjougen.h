// The general-journal window: the list of entries, the current entry's date,
// number, type and explanation, its debit and credit lines and its total. The
// data work is the data module's; the window lays out and wires the controls,
// forwards the buttons, reacts to the user leaving a cell of the lines grid,
// paints the grids and places the date picker.
#pragma once

#include "forms.h"
#include "grids.h"
#include "sqlitetable3wz.h"

#include <memory>

namespace Ui {
class TFormJougen;
}

namespace tavrel {

class TDataSource;
class TFormCalendar;
class TdmJougen;

// While on (from program start to the first Initialize) the lines grid's
// column-exit handler does nothing.
extern bool bSuppressEvents;

class TFormJougen : public TForm {
    Q_OBJECT
public:
    explicit TFormJougen(QWidget* owner);
    ~TFormJougen() override;

    // Places the window and wires it to the open database; once, before it is shown.
    void Initialize(int left, int top, TSQLiteDatabase& db);


protected:
    void FormShow() override;
    void FormClose() override;

private:
    void FormCreate();
    void FormDestroy();
    void spdbtnAppendJgClick();
    void spdbtnDeleteJgClick();
    void spdbtnAppendJgliClick();
    void spdbtnJgliDelClick();
    void btnTotalClick();
    void btbtnJgdateClick();
    void DBGridJgliDblClick();
    void xDBGridJgliColExit();
    void DBGridJgliPrepareCanvas(int dataCol, int row, TGridCanvas& canvas);
    void DbGridJgPrepareCanvas(int dataCol, int row, TGridCanvas& canvas);

    // The id of the current row of a data source's record set; 0 for none.
    int CurrentId(TDataSource* source) const;
    // Gives the focus to the next tab stop after `from`.
    void FocusNextAfter(QWidget* from);

    std::unique_ptr<Ui::TFormJougen> ui_;
    TDataSource* dsoujg = nullptr;
    TDataSource* dsoujgli = nullptr;
    TdmJougen* FDmJougen = nullptr;
    TFormCalendar* FCalendar = nullptr;
};

} // namespace tavrel
