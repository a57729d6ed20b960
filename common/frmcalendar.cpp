/*
 * Runs the month-grid date picker. The constructor lays out the grid with a title row and a narrow
 * fixed column, then wires the grid hooks and the buttons. FillWDates writes the day numbers of
 * CurDate's month into rows 1 to 6 and selects that day's cell. A selected cell sets the day of
 * CurDate and the date edit. The navigation buttons build a new date and refill the grid through
 * GoTo. Initialize must bind the record set before the window closes, because FormClose writes
 * CurDate into the named field.
 */
#include "frmcalendar.h"

#include "dataset.h"
#include "dialogs.h"
#include "ui_frmcalendar.h"
#include "uniwzmiscui.h"

#include <QPushButton>

namespace tavrel {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The picker guards nothing of its own: what fails is shown as a failure no
// handler caught, and the picker stays as it was.
template <class F> void Unguarded(F&& body) {
    // Only std::exception is caught and reported; anything else thrown in the body goes on up to
    // the caller.
    try {
        body();
    } catch (const std::exception& e) {
        ShowUnhandled(e);
    }
}

// FillWDates puts day 1 in column DayOfTheWeek(first of month), so these titles assume that value
// runs from 1 for Monday to 7 for Sunday.
const char* const kDayTitles[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};

} // namespace

TFormCalendar::TFormCalendar(QWidget* owner)
    : TForm(owner), ui_(std::make_unique<Ui::TFormCalendar>()) {
    ui_->setupUi(this);
    move(321, 190);
    TStringGrid* grid = ui_->strGrdCalendar;
    // Column 0 is a fixed margin and columns 1 to 7 are the weekdays. Row 0 holds the titles and
    // rows 1 to 6 the weeks; six rows cover any month, such as 31 days whose 1st falls on a
    // Saturday.
    grid->SetColCount(8);
    grid->SetRowCount(7);
    grid->SetFixedCols(1);
    grid->SetFixedRows(1);
    grid->SetDefaultColWidth(26);
    grid->SetDefaultRowHeight(25);
    grid->SetScrollBars(TScrollStyle::ssNone);
    for (int c = 1; c <= 7; ++c) {
        grid->SetColAlignment(c, Qt::AlignCenter);
        grid->SetCells(c, 0, kDayTitles[c - 1]);
    }
    grid->OnDblClick = [this] { strGrdCalendarDblClick(); };
    grid->OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift) { strGrdCalendarKeyDown(key, shift); };
    grid->OnPrepareCanvas = [this](int col, int row, TGridDrawState state, TGridCanvas& canvas) {
        strGrdCalendarPrepareCanvas(col, row, state, canvas);
    };
    grid->OnSelectCell = [this](int col, int row) { strGrdCalendarSelectCell(col, row); };
    connect(ui_->btnPrevYear, &QPushButton::clicked, this, &TFormCalendar::btnPrevYearClick);
    connect(ui_->btnPrevMonth, &QPushButton::clicked, this, &TFormCalendar::btnPrevMonthClick);
    connect(ui_->btnNextMonth, &QPushButton::clicked, this, &TFormCalendar::btnNextMonthClick);
    connect(ui_->btnNextYear, &QPushButton::clicked, this, &TFormCalendar::btnNextYearClick);
    connect(ui_->btnMin, &QPushButton::clicked, this, &TFormCalendar::btnMinClick);
    connect(ui_->btnNow, &QPushButton::clicked, this, &TFormCalendar::btnNowClick);
    connect(ui_->btnMax, &QPushButton::clicked, this, &TFormCalendar::btnMaxClick);
    // Runs after the hooks are set; the colours it caches are what strGrdCalendarPrepareCanvas
    // paints with.
    FormCreate();
}

TFormCalendar::~TFormCalendar() {
    // The grid's hooks point back here; the grid may outlive this body briefly.
    ui_->strGrdCalendar->OnSelectCell = nullptr;
    ui_->strGrdCalendar->OnPrepareCanvas = nullptr;
}

void TFormCalendar::FormCreate() {
    Unguarded([&] {
        ui_->strGrdCalendar->SetColWidths(0, 14);
        QPalette p = ui_->edtDate->palette();
        p.setColor(QPalette::Base, ToQColor(wzmHexToTColor(wzmReadOnlyColor)));
        p.setColor(QPalette::Text, Qt::black);
        ui_->edtDate->setPalette(p);
        // Both colours are read once here, and every later repaint of an unselected cell uses
        // them.
        CellColor = wzmColorsStrGrid(ui_->strGrdCalendar);
        FixedCellColor = ui_->strGrdCalendar->FixedColor();
    });
}

void TFormCalendar::Initialize(TDataSet* dataset) { DateDataset = dataset; }

void TFormCalendar::FormShow() {
    Unguarded([&] { ui_->strGrdCalendar->setFocus(); });
}

void TFormCalendar::FillWDates(int left, int top, const std::string& fieldName, TDateTime date) {
    // GoTo passes -1, so the navigation buttons refill the grid without moving the window.
    if (left > 0) move(left, top);
    DateFieldName = fieldName;
    CurDate = date;

    TStringGrid* grid = ui_->strGrdCalendar;
    int y = 0, m = 0, d = 0;
    DecodeDate(CurDate, y, m, d);
    // w is the column of day 1, and the cells before it in row 1 are emptied. If the 1st is a
    // Wednesday, w is 3: columns 1 and 2 are cleared and "1" goes to column 3.
    const int w = DayOfTheWeek(EncodeDate(y, m, 1));
    for (int c = 1; c < w; ++c) grid->SetCells(c, 1, std::string());
    int c = w, r = 1;
    const int days = DaysInAMonth(y, m);
    // Days fill row by row and wrap after column 7, and the cell of CurDate's day is remembered as
    // the selection. For a 31-day month starting in column 3, day 31 lands at row 5, column 5, and
    // the loop ends with c = 6, r = 5.
    for (int k = 1; k <= days; ++k) {
        grid->SetCells(c, r, std::to_string(k));
        if (k == d) {
            SelCol = c;
            SelRow = r;
        }
        if (c == 7) {
            c = 1;
            ++r;
        } else {
            ++c;
        }
    }
    // The rest of the last week, and the row below it: together they clear
    // whatever a longer month left, and never go past row 6.
    for (int k = c; k <= 7; ++k) grid->SetCells(k, r, std::string());
    ++r;
    if (r <= 6)
        for (int k = 1; k <= 7; ++k) grid->SetCells(k, r, std::string());

    // Column first, while the old row is still current; each change selects a
    // cell as a click would.
    const int col = SelCol, row = SelRow;
    grid->SetCol(col);
    grid->SetRow(row);
    ui_->edtDate->setText(Q(wzmDateToMY(CurDate)));
}

void TFormCalendar::strGrdCalendarSelectCell(int col, int row) {
    // Called from inside the grid's own event handling: nothing may escape.
    Unguarded([&] {
        // The selection is stored before the empty-cell test, so a blank cell is still highlighted
        // while CurDate keeps its old day.
        SelCol = col;
        SelRow = row;
        // Repainting runs strGrdCalendarPrepareCanvas again for every visible cell, so the
        // highlight follows SelCol and SelRow.
        ui_->strGrdCalendar->viewport()->update();
        const std::string text = ui_->strGrdCalendar->Cells(col, row);
        if (text.empty()) return;
        int y = 0, m = 0, d = 0;
        DecodeDate(CurDate, y, m, d);
        // Year and month stay those of CurDate and only the day changes; a day picked this way
        // carries no time of day.
        CurDate = EncodeDate(y, m, static_cast<int>(StrToInt(text)));
        ui_->edtDate->setText(Q(wzmDateToMY(CurDate)));
    });
}

void TFormCalendar::strGrdCalendarPrepareCanvas(int col, int row, TGridDrawState, TGridCanvas& canvas) {
    canvas.FontColor = wzmClFontColor;
    // The selected cell takes the highlight colour first, even when it is a fixed cell reached by
    // the selection.
    if (col == SelCol && row == SelRow)
        canvas.BrushColor = wzmHexToTColor(wzmCalSelectColor);
    else if (row == 0 || col == 0)
        canvas.BrushColor = FixedCellColor;
    else
        canvas.BrushColor = CellColor;
}

// Double-click and Return both close the window; closing is what stores the date (see FormClose).
void TFormCalendar::strGrdCalendarDblClick() { close(); }

void TFormCalendar::strGrdCalendarKeyDown(int& key, Qt::KeyboardModifiers) {
    if (key == VK_RETURN) close();
}

void TFormCalendar::GoTo(TDateTime date) {
    // Callers make the date first: a step outside the calendar fails before
    // anything changes.
    CurDate = date;
    FillWDates(-1, 0, DateFieldName, CurDate);
}

void TFormCalendar::btnPrevMonthClick() {
    Unguarded([&] {
        int y = 0, m = 0, d = 0;
        DecodeDate(CurDate, y, m, d);
        // Month steps always land on day 1, so stepping back from the 31st never asks for a day
        // the target month lacks. January steps to December of the year before.
        GoTo(m == 1 ? EncodeDate(y - 1, 12, 1) : EncodeDate(y, m - 1, 1));
    });
}

void TFormCalendar::btnNextMonthClick() {
    Unguarded([&] {
        int y = 0, m = 0, d = 0;
        DecodeDate(CurDate, y, m, d);
        GoTo(m == 12 ? EncodeDate(y + 1, 1, 1) : EncodeDate(y, m + 1, 1));
    });
}

void TFormCalendar::btnPrevYearClick() {
    Unguarded([&] {
        int y = 0, m = 0, d = 0;
        DecodeDate(CurDate, y, m, d);
        // Day 1 here too, so a year step from 29 February never needs a 29th in a year that lacks
        // one.
        GoTo(EncodeDate(y - 1, m, 1));
    });
}

void TFormCalendar::btnNextYearClick() {
    Unguarded([&] {
        int y = 0, m = 0, d = 0;
        DecodeDate(CurDate, y, m, d);
        GoTo(EncodeDate(y + 1, m, 1));
    });
}

void TFormCalendar::btnNowClick() {
    Unguarded([&] { GoTo(Now()); });
}

void TFormCalendar::btnMinClick() {
    // These two dates are the picker's ends; the step buttons build their date from CurDate
    // without checking against them.
    Unguarded([&] { GoTo(EncodeDate(1000, 1, 1)); });
}

void TFormCalendar::btnMaxClick() {
    Unguarded([&] { GoTo(EncodeDate(9999, 12, 31)); });
}

void TFormCalendar::FormClose() {
    Unguarded([&] {
        // Reached when the window closes without Initialize; Unguarded reports the throw and no
        // field is written.
        if (!DateDataset) throw EDatabaseError("The date picker has no record set");
        TField& field = DateDataset->FieldByName(DateFieldName);
        // Equal values leave the record set untouched, so a close without a change starts no edit.
        // A stored value that has a time of day differs from a grid-picked day.
        if (field.AsDateTime() == CurDate) return;
        const TDataSetState state = DateDataset->State();
        // Edit is entered only when the record is neither being edited nor inserted; nothing here
        // posts it.
        if (state != dsEdit && state != dsInsert) DateDataset->Edit();
        field.SetAsDateTime(CurDate);
    });
}

} // namespace tavrel
