// The date picker worked like a user: the month grid, the navigation buttons
// and their limits, cell selection and painting, and what closing writes into
// the bound record set.
#include "frmcalendar.h"
#include "scripteddialogs.h"
#include "testutil.h"
#include "unibufdataset.h"
#include "uniwzmiscui.h"

#include <QDate>
#include <QPushButton>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace tavrel;
using test::Child;

namespace {

// Shorthand for EncodeDate, so the test rows read as year, month, day.
TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// Days 1..7 of one grid row, e.g. " , , ,1,2,3,4".
QString RowText(TStringGrid* g, int row) {
    QStringList cells;
    // Starts at column 1 because column 0 is the narrow fixed first column.
    for (int c = 1; c <= 7; ++c) cells << QString::fromStdString(g->Cells(c, row));
    return cells.join(',');
}

QStringList Rows(TStringGrid* g) {
    QStringList rows;
    // Row 0 holds the day titles. Rows 1 to 6 are enough for any month: a month starting on Sunday
    // has offset 6, and 6 plus 31 days is 37 cells, within 42.
    for (int r = 1; r <= 6; ++r) rows << RowText(g, r);
    return rows;
}

// The grid a month should give, built with Qt's own calendar.
QStringList ExpectedRows(int year, int month) {
    // Weeks start on Monday, so the offset is dayOfWeek minus 1. For March 2012 the 1st is a
    // Thursday (dayOfWeek 4), giving offset 3, so the first row reads ",,,1,2,3,4". Cells after
    // the last day stay empty.
    QStringList cells(42, QString());
    const QDate first(year, month, 1);
    const int offset = first.dayOfWeek() - 1;
    for (int k = 1; k <= first.daysInMonth(); ++k) cells[offset + k - 1] = QString::number(k);
    QStringList rows;
    for (int r = 0; r < 6; ++r) rows << cells.mid(r * 7, 7).join(',');
    return rows;
}

// A shown picker bound to a one-row record set with a date field.
struct Picker {
    // A record set with one posted row that the picker is bound to.
    Txbufdataset ds;
    TFormCalendar cal{nullptr};
    // Counts the calls to the record set's BeforeEdit hook since the last setStored, so a test can
    // tell whether closing the picker started an edit.
    int edits = 0;
    // The hook is attached only after the first Post, so building the row counts no edit. The
    // record set is left in browse state.
    Picker() {
        ds.FieldDefs.Add("id", ftInteger);
        ds.FieldDefs.Add("jgdate", ftDate);
        ds.CreateDataset();
        ds.Open();
        ds.Append();
        ds.FieldByName("id").SetAsInteger(1);
        ds.Post();
        ds.BeforeEdit = [this](TDataSet&) { ++edits; };
        cal.Initialize(&ds);
    }
    // Puts the record set back in browse state and zeroes the count, so only edits the picker
    // makes afterwards are counted.
    void setStored(TDateTime date, bool null = false) {
        ds.Edit();
        if (null)
            ds.FieldByName("jgdate").Clear();
        else
            ds.FieldByName("jgdate").SetAsDateTime(date);
        ds.Post();
        edits = 0;
    }
    // A left of -1 keeps the window where it is (see position). Waiting for the window to be
    // exposed makes sure clicks and grabs land on a laid-out grid.
    void open(TDateTime date, int left = -1, int top = 0) {
        cal.FillWDates(left, top, "jgdate", date);
        cal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cal));
    }
    TStringGrid* grid() const { return Child<TStringGrid>(cal, "strGrdCalendar"); }
    QString caption() const { return Child<QLineEdit>(cal, "edtDate")->text(); }
    // The model index takes row before column, the reverse of this helper's arguments. The centre
    // is in viewport coordinates, which is what the mouse clicks need.
    QPoint cell(int col, int row) const {
        return grid()->visualRect(grid()->model()->index(row, col)).center();
    }
    void click(int col, int row) {
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell(col, row));
    }
    // Scans every cell, titles included, for the cyan brush at the plain drawing state. It returns
    // (-1,-1) when no cell is cyan and (-2,-2) when more than one is, so a stale highlight left
    // from an earlier month fails the comparison.
    QPoint highlighted() const {
        QPoint found(-1, -1);
        for (int r = 0; r <= 6; ++r)
            for (int c = 0; c <= 7; ++c)
                if (grid()->CellCanvas(c, r, 0).BrushColor == wzmHexToTColor("00FFFF")) {
                    if (found.x() >= 0) return QPoint(-2, -2); // more than one
                    found = QPoint(c, r);
                }
        return found;
    }
    // Reads the bound field back: "null" when it is empty, otherwise DateToStr, which the rows
    // below expect in the form yyyy-MM-dd.
    QString stored() const {
        const TField& f = ds.FieldByName("jgdate");
        return f.IsNull() ? QString("null") : QString::fromStdString(DateToStr(f.AsDateTime()));
    }
};

} // namespace

// Drives TFormCalendar through its child widgets, found by object name. ScriptedDialogs records
// any message box it shows.
class TestFrmCalendar : public QObject {
    Q_OBJECT

private slots:
    // The default form: 8 columns (the fixed one plus seven days, Monday first) and 7 rows (titles
    // plus six weeks), and a read-only date caption.
    void layout() {
        test::ScriptedDialogs dialogs;
        TFormCalendar cal(nullptr);
        QCOMPARE(cal.windowTitle(), QString("Calendar"));
        QCOMPARE(cal.size(), QSize(235, 245));
        QCOMPARE(cal.pos(), QPoint(321, 190));
        TStringGrid* g = Child<TStringGrid>(cal, "strGrdCalendar");
        QCOMPARE(g->ColCount(), 8);
        QCOMPARE(g->RowCount(), 7);
        QCOMPARE(g->ColWidths(0), 14);
        QCOMPARE(g->ColWidths(1), 26);
        QCOMPARE(RowText(g, 0), QString("Mo,Tu,We,Th,Fr,Sa,Su"));
        QVERIFY(Child<QLineEdit>(cal, "edtDate")->isReadOnly());
        QCOMPARE(Child<QPushButton>(cal, "btnPrevYear")->text(), QString("<<"));
        QCOMPARE(Child<QPushButton>(cal, "btnNow")->text(), QString("Today"));
        QVERIFY(dialogs.shown.empty());
    }

    // selected is (column, row) of the day. Worked for 2010-02-10: offset 0, cell index 9, grid
    // row 9/7+1 = 2, column 9%7+1 = 3. For 2010-08-31: offset 6, index 36, so row 6, column 2.
    void monthGrid_data() {
        QTest::addColumn<TDateTime>("date");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QPoint>("selected");
        QTest::addColumn<QString>("caption");
        QTest::newRow("February 2010 starts on a Monday, four full rows")
            << D(2010, 2, 10)
            << QStringList{"1,2,3,4,5,6,7", "8,9,10,11,12,13,14", "15,16,17,18,19,20,21",
                           "22,23,24,25,26,27,28", ",,,,,,", ",,,,,,"}
            << QPoint(3, 2) << "Feb 2010";
        QTest::newRow("August 2010 starts on a Sunday, six rows")
            << D(2010, 8, 31)
            << QStringList{",,,,,,1", "2,3,4,5,6,7,8", "9,10,11,12,13,14,15", "16,17,18,19,20,21,22",
                           "23,24,25,26,27,28,29", "30,31,,,,,"}
            << QPoint(2, 6) << "Aug 2010";
        QTest::newRow("March 2012 starts on a Thursday")
            << D(2012, 3, 5)
            << QStringList{",,,1,2,3,4", "5,6,7,8,9,10,11", "12,13,14,15,16,17,18",
                           "19,20,21,22,23,24,25", "26,27,28,29,30,31,", ",,,,,,"}
            << QPoint(1, 2) << "Mar 2012";
    }
    void monthGrid() {
        QFETCH(TDateTime, date);
        QFETCH(QStringList, rows);
        QFETCH(QPoint, selected);
        QFETCH(QString, caption);
        test::ScriptedDialogs dialogs;
        Picker p;
        // A six-row month first: whatever it left must be cleared.
        p.open(D(2010, 8, 1));
        // Refilling a picker that is already shown must replace the six-row month completely,
        // highlight included.
        p.cal.FillWDates(-1, 0, "jgdate", date);
        QCOMPARE(Rows(p.grid()), rows);
        QCOMPARE(p.highlighted(), selected);
        QCOMPARE(p.caption(), caption);
        // The grid's own current cell follows the chosen day as well as the painted highlight.
        QCOMPARE(QPoint(p.grid()->Col(), p.grid()->Row()), selected);
        QVERIFY(dialogs.shown.empty());
    }

    // Years 1 and 9999 are the ends of the range; 1900 is not a leap year and 2000 is. Each month
    // is checked against QDate's proleptic Gregorian calendar.
    void everyMonthOfSomeYears() {
        Picker p;
        p.open(D(2000, 1, 1));
        for (int y : {1, 1000, 1900, 2000, 2024, 9999})
            for (int m = 1; m <= 12; ++m) {
                p.cal.FillWDates(-1, 0, "jgdate", D(y, m, 15));
                QCOMPARE(Rows(p.grid()), ExpectedRows(y, m));
            }
    }

    // Every month and year step lands on the 1st of the target month; Max is the exception and
    // lands on 9999-12-31. A 1st sits in row 1 at column offset+1, so Feb 2012, whose 1st is a
    // Wednesday, gives (3,1). Min is no floor: stepping back from January 1000 reaches December
    // 999.
    void buttons_data() {
        QTest::addColumn<TDateTime>("start");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QPoint>("selected");
        QTest::addColumn<QString>("written");
        QTest::newRow("< to the 1st of the previous month") << D(2012, 3, 5) << "btnPrevMonth" << "Feb 2012"
                                                           << QPoint(3, 1) << "2012-02-01";
        QTest::newRow("< from January") << D(2012, 1, 20) << "btnPrevMonth" << "Dec 2011" << QPoint(4, 1)
                                        << "2011-12-01";
        QTest::newRow("> from December") << D(2012, 12, 15) << "btnNextMonth" << "Jan 2013" << QPoint(2, 1)
                                         << "2013-01-01";
        QTest::newRow("> does not keep the day") << D(2012, 1, 31) << "btnNextMonth" << "Feb 2012"
                                                 << QPoint(3, 1) << "2012-02-01";
        QTest::newRow("<< one year earlier") << D(2012, 3, 5) << "btnPrevYear" << "Mar 2011" << QPoint(2, 1)
                                             << "2011-03-01";
        QTest::newRow(">> from 29 February") << D(2012, 2, 29) << "btnNextYear" << "Feb 2013" << QPoint(5, 1)
                                             << "2013-02-01";
        QTest::newRow("Min") << D(2012, 3, 5) << "btnMin" << "Jan 1000" << QPoint(3, 1) << "1000-01-01";
        QTest::newRow("Max") << D(2012, 3, 5) << "btnMax" << "Dec 9999" << QPoint(5, 5) << "9999-12-31";
        QTest::newRow("< below Min stays reachable") << D(1000, 1, 1) << "btnPrevMonth" << "Dec 999"
                                                     << QPoint(7, 1) << "0999-12-01";
    }
    void buttons() {
        QFETCH(TDateTime, start);
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(QPoint, selected);
        QFETCH(QString, written);
        test::ScriptedDialogs dialogs;
        Picker p;
        // The stored date differs from every target, so a write on close can be seen.
        p.setStored(D(2000, 6, 6));
        p.open(start);
        p.cal.findChild<QPushButton*>(button)->click();
        QCOMPARE(p.caption(), caption);
        QCOMPARE(p.highlighted(), selected);
        p.cal.close();
        // Closing writes the date that is shown and leaves the record in edit state; nothing posts
        // it.
        QCOMPARE(p.stored(), written);
        QCOMPARE(p.ds.State(), dsEdit);
        QVERIFY(dialogs.shown.empty());
    }

    // Today selects the current date. The caption uses the C locale's short month name, as in "Mar
    // 2012".
    void today() {
        Picker p;
        p.setStored(D(2000, 6, 6));
        p.open(D(2000, 6, 6));
        Child<QPushButton>(p.cal, "btnNow")->click();
        p.cal.close();
        const QDate now = QDate::currentDate();
        QCOMPARE(p.stored(), now.toString("yyyy-MM-dd"));
        QCOMPARE(p.caption(), QLocale::c().toString(now, "MMM yyyy"));
    }

    // A step beyond years 1 to 9999 is reported and changes nothing.
    void outsideTheCalendar_data() {
        // The message quotes the year-month-1 the step would reach. For example, from 9999-12 one
        // month on gives 10000-1-1, and the year button from 9999-05 gives 10000-5-1.
        QTest::addColumn<TDateTime>("start");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("written");
        QTest::newRow("Max then >") << D(2012, 3, 5) << "btnMax" << "btnNextMonth"
                                    << "10000-1-1 is not a valid date specification" << "9999-12-31";
        QTest::newRow(">> in 9999") << D(9999, 5, 17) << "" << "btnNextYear"
                                    << "10000-5-1 is not a valid date specification" << "9999-05-17";
        QTest::newRow("< from January of year 1") << D(1, 1, 9) << "" << "btnPrevMonth"
                                                  << "0-12-1 is not a valid date specification" << "0001-01-09";
        QTest::newRow("<< in year 1") << D(1, 7, 2) << "" << "btnPrevYear"
                                      << "0-7-1 is not a valid date specification" << "0001-07-02";
    }
    // The grid, caption and highlight are taken just before the refused step. All must be
    // unchanged after it, with exactly one message shown and the picker still open.
    void outsideTheCalendar() {
        QFETCH(TDateTime, start);
        QFETCH(QString, first);
        QFETCH(QString, button);
        QFETCH(QString, message);
        QFETCH(QString, written);
        test::ScriptedDialogs dialogs;
        Picker p;
        p.open(start);
        if (!first.isEmpty()) p.cal.findChild<QPushButton*>(first)->click();
        const QStringList rows = Rows(p.grid());
        const QString caption = p.caption();
        const QPoint selected = p.highlighted();
        p.cal.findChild<QPushButton*>(button)->click();
        QCOMPARE(dialogs.messages(), std::vector<std::string>{message.toStdString()});
        QVERIFY(p.cal.isVisible());
        QCOMPARE(Rows(p.grid()), rows);
        QCOMPARE(p.caption(), caption);
        QCOMPARE(p.highlighted(), selected);
        p.cal.close();
        QCOMPARE(p.stored(), written);
    }

    void clickingCells() {
        test::ScriptedDialogs dialogs;
        Picker p;
        p.setStored(D(2012, 3, 5));
        p.open(D(2012, 3, 5));
        // A day: the highlight and the date follow.
        p.click(4, 3);
        QCOMPARE(p.highlighted(), QPoint(4, 3));
        // An empty cell: the highlight moves, the date stays.
        p.click(7, 6);
        QCOMPARE(p.highlighted(), QPoint(7, 6));
        QCOMPARE(p.caption(), QString("Mar 2012"));
        // A title or the first column cannot be chosen.
        p.click(3, 0);
        p.click(0, 2);
        QCOMPARE(p.highlighted(), QPoint(7, 6));
        p.cal.close();
        QCOMPARE(p.stored(), QString("2012-03-15"));
        QVERIFY(dialogs.shown.empty());
    }

    void painting() {
        Picker p;
        p.open(D(2012, 3, 5));
        const TColor white = wzmHexToTColor("FFFFFF"), silver = wzmHexToTColor("C0C0C0"),
                     cyan = wzmHexToTColor("00FFFF"), black = 0;
        TStringGrid* g = p.grid();
        // Whatever colour the grid chose (selected, alternate row) is replaced.
        for (int state : {0, int(gdSelected)}) {
            QCOMPARE(g->CellCanvas(1, 2, state).BrushColor, cyan);
            QCOMPARE(g->CellCanvas(2, 2, state).BrushColor, white);
            QCOMPARE(g->CellCanvas(2, 3, state).BrushColor, white);
            QCOMPARE(g->CellCanvas(2, 6, state).BrushColor, white); // empty day cell
            QCOMPARE(g->CellCanvas(3, 0, state | gdFixed).BrushColor, silver);
            QCOMPARE(g->CellCanvas(0, 4, state | gdFixed).BrushColor, silver);
            QCOMPARE(g->CellCanvas(2, 3, state).FontColor, black);
        }
        // What is painted is that colour (the focus frame aside).
        Child<QPushButton>(p.cal, "btnMin")->setFocus();
        const QImage shot = g->viewport()->grab().toImage();
        const auto pixel = [&](int c, int r) {
            // Clear of the centred text and of the focus frame at the edges.
            return shot.pixelColor(g->visualRect(g->model()->index(r, c)).topLeft() + QPoint(5, 5));
        };
        QCOMPARE(pixel(1, 2), QColor(0, 255, 255));
        QCOMPARE(pixel(4, 4), QColor(255, 255, 255));
        QCOMPARE(pixel(4, 0), QColor(192, 192, 192));
    }

    void position() {
        Picker p;
        // A left of 404 and a top of 283 move the window to exactly that point.
        p.cal.FillWDates(124 + 280, 85 + 198, "jgdate", D(2012, 3, 5));
        QCOMPARE(p.cal.pos(), QPoint(404, 283));
        // A left of -1, and also a left of 0, keeps the window where it is, whatever the top is.
        p.cal.FillWDates(-1, 0, "jgdate", D(2012, 4, 5));
        QCOMPARE(p.cal.pos(), QPoint(404, 283));
        p.cal.FillWDates(0, 500, "jgdate", D(2012, 4, 5));
        QCOMPARE(p.cal.pos(), QPoint(404, 283));
    }

    // How the picker is closed, and what the record set looks like after.
    void closing_data() {
        // state is the record set's state after closing; edits is how many times BeforeEdit ran.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("storedNull");
        QTest::addColumn<bool>("inserting");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("edits");
        // The picker opens on 2012-03-05; "pick" clicks the 15th first.
        QTest::newRow("same date, Enter: nothing written, state kept")
            << "enter" << false << false << "2012-03-05" << int(dsBrowse) << 0;
        QTest::newRow("same date, close box") << "close" << false << false << "2012-03-05" << int(dsBrowse) << 0;
        QTest::newRow("other day, double click") << "pick+dblclick" << false << false << "2012-03-15"
                                                 << int(dsEdit) << 1;
        QTest::newRow("other day, Enter") << "pick+enter" << false << false << "2012-03-15" << int(dsEdit) << 1;
        // Escape is no way out: the picker stays and writes only when it closes.
        QTest::newRow("other day, Escape, then close box")
            << "pick+escape+close" << false << false << "2012-03-15" << int(dsEdit) << 1;
        QTest::newRow("empty field reads as 0: written") << "close" << true << false << "2012-03-05"
                                                         << int(dsEdit) << 1;
        QTest::newRow("inserting stays inserting") << "pick+close" << false << true << "2012-03-15"
                                                   << int(dsInsert) << 0;
    }
    void closing() {
        QFETCH(QString, how);
        QFETCH(bool, storedNull);
        QFETCH(bool, inserting);
        QFETCH(QString, written);
        QFETCH(int, state);
        QFETCH(int, edits);
        test::ScriptedDialogs dialogs;
        Picker p;
        p.setStored(D(2012, 3, 5), storedNull);
        // Starts an unposted second row with the same date, so the picker works on a record in
        // insert state.
        if (inserting) {
            p.ds.Append();
            p.ds.FieldByName("jgdate").SetAsDateTime(D(2012, 3, 5));
        }
        p.open(D(2012, 3, 5));
        if (how.startsWith("pick")) p.click(4, 3);
        // Return on the grid closes the picker, as every row's check that it is hidden shows.
        if (how.endsWith("enter")) QTest::keyClick(p.grid(), Qt::Key_Return);
        if (how.contains("escape")) {
            QTest::keyClick(p.grid(), Qt::Key_Escape);
            QVERIFY(p.cal.isVisible());
            QCOMPARE(p.stored(), QString("2012-03-05"));
        }
        if (how.endsWith("dblclick"))
            QTest::mouseDClick(p.grid()->viewport(), Qt::LeftButton, {}, p.cell(4, 3));
        if (how.endsWith("close")) p.cal.close();
        // Every way out in the rows ends with the picker hidden.
        QVERIFY(!p.cal.isVisible());
        QCOMPARE(p.stored(), written);
        QCOMPARE(int(p.ds.State()), state);
        QCOMPARE(p.edits, edits);
        // Closing adds no record, even in the inserting row.
        QCOMPARE(p.ds.RecordCount(), 1);
        QVERIFY(dialogs.shown.empty());
        // Hidden, not freed: it opens again.
        p.open(D(2012, 5, 1));
        QCOMPARE(p.caption(), QString("May 2012"));
    }

    // A field name the record set does not have gives one message naming it. The stored date and
    // the browse state stay as they were.
    void closingOnAnUnknownField() {
        test::ScriptedDialogs dialogs;
        Picker p;
        p.setStored(D(2012, 3, 5));
        p.cal.FillWDates(-1, 0, "datrapfin", D(2012, 4, 1));
        p.cal.show();
        p.cal.close();
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QVERIFY(QString::fromStdString(dialogs.messages()[0]).contains("datrapfin"));
        QCOMPARE(p.stored(), QString("2012-03-05"));
        QCOMPARE(p.ds.State(), dsBrowse);
    }
};

QTEST_MAIN(TestFrmCalendar)
#include "tst_frmcalendar.moc"
