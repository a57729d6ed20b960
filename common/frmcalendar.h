// The month-grid date picker: the user moves between months and years, jumps
// to today, the smallest or the largest date, and picks a day in a grid of
// weeks that begin on Monday. Whenever it closes it writes the date it shows
// into the named field of the bound record set, when that field holds another
// value, leaving the record in edit (or insert) state without posting it.
#pragma once

#include "forms.h"
#include "grids.h"
#include "sysutils.h"

#include <memory>
#include <string>

namespace Ui {
class TFormCalendar;
}

namespace tavrel {

class TDataSet;

class TFormCalendar : public TForm {
    Q_OBJECT
public:
    explicit TFormCalendar(QWidget* owner);
    ~TFormCalendar() override;

    // Binds the record set whose field receives the date; once, after creation.
    void Initialize(TDataSet* dataset);
    // Places the window when left > 0, then shows the month of `date` with its
    // day highlighted. Called before each showing and by the navigation buttons.
    void FillWDates(int left, int top, const std::string& fieldName, TDateTime date);


protected:
    void FormShow() override;
    void FormClose() override;

private:
    void FormCreate();
    void strGrdCalendarDblClick();
    void strGrdCalendarKeyDown(int& key, Qt::KeyboardModifiers shift);
    void strGrdCalendarPrepareCanvas(int col, int row, TGridDrawState state, TGridCanvas& canvas);
    void strGrdCalendarSelectCell(int col, int row);
    void btnPrevYearClick();
    void btnPrevMonthClick();
    void btnNextMonthClick();
    void btnNextYearClick();
    void btnMinClick();
    void btnNowClick();
    void btnMaxClick();
    // The buttons: a new shown date, then the grid filled again.
    void GoTo(TDateTime date);

    std::unique_ptr<Ui::TFormCalendar> ui_;
    TColor CellColor = 0;
    TColor FixedCellColor = 0;
    int32_t SelCol = 1;
    int32_t SelRow = 1;
    TDateTime CurDate = 0;
    TDataSet* DateDataset = nullptr; // not owned
    std::string DateFieldName;
};

} // namespace tavrel
