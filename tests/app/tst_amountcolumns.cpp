// The amount columns of every grid that shows amounts, opened from the menu
// like a user: at the widths the windows are laid out with while every amount
// fits them whole; widened just enough, and only then, for amounts in the
// billions (a report's grand total in its last row included); back to their
// widths once the amounts shown are ordinary again. The reports are generated
// for ordinary books, then up to an end date that takes in the largest
// amounts, then back; in the journal window the largest amounts are typed and
// posted, corrected, and loaded from the file.
#include "booksfixture.h"
#include "cellwidth.h"
#include "dbgrid.h"
#include "frmmenu.h"
#include "ledgerentries.h"
#include "reportwindows.h"
#include "scripteddialogs.h"
#include "uniwzmisc.h"

#include <QAbstractButton>
#include <QAction>
#include <QHeaderView>
#include <QtTest>

#include <algorithm>
#include <functional>

using namespace tavrel;
using test::Child;

namespace {

// Default IFRS books, period 2026: eleven entries of 1.00 and 100.00, the
// last one adjusting.
struct OrdinaryBooks {
    test::ScriptedDialogs dialogs;
    test::Books books;

    OrdinaryBooks() {
        SetUpDefaultBooks(*books.db, "Entity name", true);
        books.db->ExecSQL(
            "UPDATE control SET datrapdeb='2026-01-01', datrapfin='2026-12-31' WHERE id=1;");
        for (int i = 0; i < 11; ++i) {
            const std::string date = StrFmt("2026-01-%02d", 10 + i);
            if (i == 10)
                test::AddEntry(*books.db, date, "3", {{"70500", 1}, {"50600", -1}});
            else if (i % 2 == 0)
                test::AddEntry(*books.db, date, "2", {{"20800", 100}, {"60200", -100}});
            else
                test::AddEntry(*books.db, date, "2", {{"70500", 1}, {"20800", -1}});
        }
        // A new entry typed takes a number the entries added later never reach.
        books.db->ExecSQL(
            "UPDATE control SET jgnum=(SELECT MAX(jgnum) FROM jougen)+1000 WHERE id=1;");
    }
    // In 2027: a loan of the largest amount, machines of 750 000 000, and an
    // adjusting entry of two debits of the largest amount, its total stored.
    void AddLargest() {
        test::AddEntry(*books.db, "2027-06-30", "2",
                       {{"20800", 999999999.99}, {"40200", -999999999.99}});
        test::AddEntry(*books.db, "2027-07-31", "2", {{"10200", 750000000}, {"20800", -750000000}});
        test::AddEntry(*books.db, "2027-12-31", "3",
                       {{"70500", 999999999.99}, {"20200", 999999999.99}});
        books.db->ExecSQL(
            "UPDATE jougen SET jgdtct=1999999999.98 WHERE id=(SELECT MAX(id) FROM jougen);");
    }
};

// The amount columns of a grid as the user sees them: each shown one's width,
// the columns that had to widen, and every column whose width is not what it
// should be: its designed width while each amount it shows (in any row, the
// last included) fits that whole, else the narrowest that shows the widest
// whole.
struct AmountColumns {
    QStringList widths;
    int widened = 0;
    QStringList wrong;
};

AmountColumns Measure(TDBGrid& grid) {
    QCoreApplication::processEvents(); // the grid follows its rows once per turn
    AmountColumns out;
    const QAbstractItemModel& model = *grid.model();
    for (int c = 0; c < grid.Columns().Count(); ++c) {
        const TColumn& column = grid.Columns()[c];
        const TField* field = column.Field();
        if (column.Width() == 0 || column.DisplayFormat().empty() || !field ||
            field->DataType() != ftFloat)
            continue;
        int needed = 0;
        QString widest;
        for (int r = 0; r < model.rowCount(); ++r) {
            const QString text = model.index(r, c).data().toString();
            const int narrowest = text.isEmpty() ? 0 : test::NarrowestWhole(grid, text);
            if (narrowest > needed) {
                needed = narrowest;
                widest = text;
            }
        }
        const int expected = std::max(column.Width(), needed);
        out.widths << QString::number(grid.columnWidth(c));
        if (expected > column.Width()) ++out.widened;
        if (grid.columnWidth(c) != expected)
            out.wrong << QString("%1: %2 wide, %3 for \"%4\"")
                             .arg(QString::fromStdString(column.Title().Caption()))
                             .arg(grid.columnWidth(c))
                             .arg(expected)
                             .arg(widest);
    }
    return out;
}

bool FitsItsGrid(const TDBGrid& grid) {
    return grid.horizontalHeader()->length() <= grid.viewport()->width();
}

void Click(QWidget& window, const char* name) {
    Child<QAbstractButton>(window, name)->click();
    QCoreApplication::processEvents();
}

// Keys go where the focus is; then the event loop runs.
void Keys(const QString& text) {
    QTest::keyClicks(static_cast<QWidget*>(nullptr), text);
    QCoreApplication::processEvents();
}
void Key(Qt::Key key) {
    QTest::keyClick(static_cast<QWidget*>(nullptr), key);
    QCoreApplication::processEvents();
}
void ClickCell(TDBGrid& grid, int row, int col) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.visualRect(grid.model()->index(row, col)).center());
    QCoreApplication::processEvents();
}

// The row of the first cell of column `col` that holds `part`, or -1.
int RowHolding(TDBGrid& grid, int col, const QString& part) {
    for (int r = 0; r < grid.model()->rowCount(); ++r)
        if (grid.model()->index(r, col).data().toString().contains(part)) return r;
    return -1;
}

} // namespace

class TestAmountColumns : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        SetModalDriver(nullptr);
        wzmDebug = false;
    }

    // `generate` names a report's Generate button; none for the journal
    // window, whose amounts are typed. `designed`: the widths its shown
    // amount columns are laid out with.
    void amountColumnsFitTheirAmounts_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("generate");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<bool>("debug");
        QTest::addColumn<QString>("designed");
        QTest::newRow("general journal report")
            << "MenuJougenRap" << "btbtnRapJougen" << "DBGridJg" << false << "88|88";
        QTest::newRow("general journal report, debug")
            << "MenuJougenRap" << "btbtnRapJougen" << "DBGridJg" << true << "88|88|88";
        QTest::newRow("general ledger")
            << "MenuGralivRap" << "btbtnRapGraliv" << "DBGridGl" << false << "98|98|110";
        QTest::newRow("general ledger, debug")
            << "MenuGralivRap" << "btbtnRapGraliv" << "DBGridGl" << true << "98|98|110|76";
        QTest::newRow("worksheets")
            << "MenuGralivRap" << "btbtnFeuillesTravail" << "DBGridGl" << false << "98|98|110";
        QTest::newRow("trial balance")
            << "MenuBalverRap" << "btbtnRapBvNonReg" << "DBGridGl" << false << "98|98";
        QTest::newRow("trial balance, adjusted")
            << "MenuBalverRap" << "btbtnRapBvReg" << "DBGridGl" << false << "98|98";
        QTest::newRow("trial balance, debug")
            << "MenuBalverRap" << "btbtnRapBvReg" << "DBGridGl" << true << "98|98|88";
        QTest::newRow("statements")
            << "MenuEtafinRap" << "btbtnRapEfNonReg" << "DBGridGl" << false << "100";
        QTest::newRow("statements, adjusted")
            << "MenuEtafinRap" << "btbtnRapEfReg" << "DBGridGl" << false << "100";
        QTest::newRow("journal entries list")
            << "MenuJougen" << "" << "DbGridJg" << false << "96";
        QTest::newRow("journal lines")
            << "MenuJougen" << "" << "DBGridJgli" << false << "96|96";
        QTest::newRow("journal lines, debug")
            << "MenuJougen" << "" << "DBGridJgli" << true << "86|96|96";
    }
    void amountColumnsFitTheirAmounts() {
        QFETCH(QString, menu);
        QFETCH(QString, generate);
        QFETCH(QString, grid);
        QFETCH(bool, debug);
        QFETCH(QString, designed);
        OrdinaryBooks b;
        const bool report = !generate.isEmpty();
        if (report) b.AddLargest(); // after the period the reports start with
        wzmDebug = debug;
        TFormMenu mainWindow;
        QVERIFY(mainWindow.openDB(b.books.file));

        // One look at the grid: `widened` says whether its amounts pass the
        // designed widths.
        const auto check = [&](QWidget& window, const char* when, bool widened) {
            TDBGrid& g = *Child<TDBGrid>(window, grid.toLatin1().constData());
            const AmountColumns columns = Measure(g);
            QVERIFY2(columns.wrong.isEmpty(), qPrintable(when + (": " + columns.wrong.join("; "))));
            if (widened) {
                QVERIFY2(columns.widened > 0, when);
            } else {
                QVERIFY2(columns.widths.join('|') == designed,
                         qPrintable(when + (": " + columns.widths.join('|'))));
                QVERIFY2(FitsItsGrid(g), when); // no scroll bar for the columns
            }
        };
        const auto open = [&](const std::function<void(QWidget&)>& work) {
            SetModalDriver([&](QDialog* w) {
                if (w->inherits("tavrel::TFormCalendar")) return; // worked by the caller's driver
                w->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(w)); // the keys go where its focus is
                work(*w);
                w->close();
            });
            Child<QAction>(mainWindow, menu.toLatin1().constData())->trigger();
            SetModalDriver(nullptr);
        };

        if (report) {
            open([&](QWidget& window) {
                const auto pickEnd = [&](int months) {
                    SetModalDriver(test::PickDay{months, 31});
                    Click(window, "btbtnDatRapFin");
                    SetModalDriver(nullptr);
                };
                Click(window, generate.toLatin1().constData());
                check(window, "2026", false);
                pickEnd(12);
                Click(window, generate.toLatin1().constData());
                check(window, "up to 2027-12-31", true);
                pickEnd(-12);
                Click(window, generate.toLatin1().constData());
                check(window, "2026 again", false);
            });
            return;
        }

        // The journal window: a new entry of two debits of the largest
        // amount, typed and posted, then corrected to 1.00 each.
        open([&](QWidget& window) {
            TDBGrid& lines = *Child<TDBGrid>(window, "DBGridJgli");
            check(window, "opened", false);
            Click(window, "spdbtnAppendJg");
            for (const char* code : {"10200", "20200"}) {
                Click(window, "spdbtnAppendJgli");
                Keys(code);
                Key(Qt::Key_Tab);
                ClickCell(lines, lines.DataSource()->DataSet()->CurrentRow(), 6); // Debit
                Keys("999999999.99");
                Key(Qt::Key_Tab);
                // The entry's total follows a line once it is posted: the
                // first, as the second is appended.
                check(window, "typed", grid == "DBGridJgli" || code == std::string("20200"));
            }
            ClickCell(lines, 0, 6); // the second line posted
            check(window, "posted", true);
            for (const int row : {0, 1}) {
                ClickCell(lines, row, 6);
                Keys("1");
                Key(Qt::Key_Tab);
            }
            ClickCell(lines, 0, 6);
            check(window, "corrected", false);
        });
        QCOMPARE(b.dialogs.messages(), std::vector<std::string>());

        // Loaded from the file: the entries list as it opens, the lines of
        // the entry of two debits once the user stands on it.
        b.AddLargest();
        open([&](QWidget& window) {
            TDBGrid& entries = *Child<TDBGrid>(window, "DbGridJg");
            if (grid == "DbGridJg") check(window, "loaded", true);
            const int unbalanced = RowHolding(entries, 5, "999.98");
            QVERIFY(unbalanced >= 0);
            ClickCell(entries, unbalanced, 1);
            check(window, "on the entry of two debits", true);
        });
    }
};

QTEST_MAIN(TestAmountColumns)
#include "tst_amountcolumns.moc"
