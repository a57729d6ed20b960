// The trial balance window driven like a user: opened from Reports > Trial
// Balance, both Generate buttons, the grid against the rows the core builds,
// the four exports read back (also after another copy of the program took
// their folder away), the layout in normal and debug mode, the error summary,
// and a Generate on a file another program has locked.
#include "balverdm.h"
#include "booksfixture.h"
#include "datasource.h"
#include "dbctrls.h"
#include "dbgrid.h"
#include "frmbalverrap.h"
#include "frmcalendar.h"
#include "frmcsv.h"
#include "frmmenu.h"
#include "ledgerentries.h"
#include "reportrows.h"
#include "reportwindows.h"
#include "scripteddialogs.h"
#include "stdctrls.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QtTest>

using namespace tavrel;
using test::Child;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Text of the error summary message box. errorSummary expects it as the only message when a row
// carries the *ERROR* mark, and expects no message at all on clean books.
const char* const kSummary =
    "Correct the *ERROR*.\nOtherwise transactions and reports will not be correct.";

// Default IFRS books ending 2026-12-31: an opening entry of an earlier year,
// a sale, an adjusting entry, an entry after the end date, and an account
// whose name the exports must escape.
struct BvBooks {
    // Records the message boxes the code under test raises; tests read them back through
    // messages() and shown, and expect an empty list whenever nothing should have gone wrong.
    test::ScriptedDialogs dialogs;
    // Collects the files the exports hand over to be opened; WaitForAll(4) waits for the four
    // exports of one run.
    test::FakeOpener opener;
    test::Books books;
    TwzmPaths paths;

    // Worked totals at the end date 2026-12-31. Debits are 20800 Cash 5000 - 10 = 4990, 20600
    // 1234.50, 80000 10 and 70500 200, so 6434.50. Credits are 30200 5000, 60200 1234.50 and 50600
    // 200, also 6434.50.
    BvBooks() {
        SetUpDefaultBooks(*books.db, "Entity & Co", true);
        // Fixes the report period to 2026, so the 2025 entry counts as an earlier year and the
        // 2027 entry falls after the end date.
        exec("UPDATE control SET datrapdeb='2026-01-01', datrapfin='2026-12-31' WHERE id=1;");
        exec("INSERT INTO comptegl (code, nom) VALUES ('80000', 'R&D <new> \"lab\"');");
        test::AddEntry(*books.db, "2025-01-02", "1", {{"20800", 5000}, {"30200", -5000}});
        test::AddEntry(*books.db, "2026-03-15", "2",
                       {{"20600", 1234.5}, {"60200", -1234.5}, {"80000", 10}, {"20800", -10}});
        test::AddEntry(*books.db, "2026-12-31", "3", {{"70500", 200}, {"50600", -200}});
        // Lies after the end date and must be left out; if it counted, Cash would show 4990 + 99 =
        // 5089 instead of 4990.
        test::AddEntry(*books.db, "2027-01-05", "2", {{"20800", 99}, {"60200", -99}});
        // Taken after the books are set up; the layout, errorSummary and locked-file tests pass
        // these paths to Initialize.
        paths = books.ExportPaths();
    }
    void exec(const std::string& sql) { books.db->ExecSQL(sql); }

    // The report the core builds from the control row as it stands.
    std::unique_ptr<Txbufdataset> Expected(bool nonAdjusted) {
        auto control = CreateRapControl(false);
        LoadRapControl(*books.db, *control, false);
        auto rap = createBvRapDefs();
        FillBvRap(*books.db, *control, *rap, nonAdjusted);
        return rap;
    }
};

// Reads the rows of the grid's dataset as text with five columns. Each row has a leading and
// trailing pipe, e.g. "|20800|Cash|4990.00|||" holds code, name, debit, an empty credit and an
// empty amount.
QStringList GridRows(const QObject& window) { return test::BoundRows(window, "dsouGlRap", 5); }

// Returns the index of the first row with the given prefix, or -1. QStringList::value(-1) yields
// an empty string, so a missing row fails the comparison instead of crashing.
int RowOf(const QStringList& rows, const QString& start) {
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].startsWith(start)) return i;
    return -1;
}

} // namespace

class TestFormBalverRap : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function and data row, so a modal driver or debug mode set by one test
    // never leaks into the next.
    void cleanup() {
        SetModalDriver(nullptr);
        wzmDebug = false;
    }

    void generateAndExportFromTheMenu_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("nonAdjusted");
        // Adjusted runs show Publicity at 200.00 from the 2026-12-31 entry; non adjusted runs
        // leave that entry out and show 0.00.
        QTest::addColumn<QString>("publicity"); // the adjusted account's row
        QTest::newRow("adjusted") << "btbtnRapBvReg" << false << "|70500|Publicity|200.00|||";
        QTest::newRow("non adjusted") << "btbtnRapBvNonReg" << true << "|70500|Publicity|0.00|||";
    }
    void generateAndExportFromTheMenu() {
        QFETCH(QString, button);
        QFETCH(bool, nonAdjusted);
        QFETCH(QString, publicity);
        BvBooks b;
        TFormMenu menu;
        QVERIFY(menu.openDB(b.books.file));
        QPoint at, menuAt;
        bool endButtonFocused = false, openAfterEscape = false;
        QStringList shown, shownAgain, captions;
        QString debitCell, status;
        int csvDialogs = 0;
        // Called for each dialog shown modally. The CSV options dialog is just counted and closed;
        // the report window is checked and driven before it is closed.
        SetModalDriver([&](QDialog* w) {
            if (qobject_cast<TFormCsv*>(w)) {
                ++csvDialogs;
                w->close();
                return;
            }
            auto* window = qobject_cast<TFormBalverRap*>(w);
            QVERIFY(window);
            at = window->pos();
            menuAt = menu.pos();
            endButtonFocused = window->focusWidget() == Child<QWidget>(*window, "btbtnDatRapFin");
            // Escape must not close the report window; openAfterEscape records whether it is still
            // visible afterwards.
            QTest::keyClick(window, Qt::Key_Escape);
            openAfterEscape = window->isVisible();
            auto* generate = Child<QPushButton>(*window, button.toLatin1().constData());
            generate->click();
            shown = GridRows(*window);
            captions << window->windowTitle();
            // A second Generate must rebuild the report; shownAgain equal to shown proves rows
            // were not appended.
            generate->click();
            shownAgain = GridRows(*window);
            captions << window->windowTitle();
            const QAbstractItemModel* model = Child<TDBGrid>(*window, "DBGridGl")->model();
            // Reads the cell through the grid model rather than the bound row. The model applies
            // the display format, so 1234.5 shows as "1,234.50" while GridRows gives "1234.50".
            debitCell = model->index(RowOf(shown, "|20600|"), 2).data().toString().trimmed();
            test::PressExportButtons(*window);
            status = Q(Child<TStatusBar>(*window, "StatusBar1")->PanelText(0));
            window->close();
        });
        Child<QAction>(menu, "MenuBalverRap")->trigger();

        QCOMPARE(b.dialogs.messages(), std::vector<std::string>());
        // The window opens 30 pixels right of and below the menu window.
        QCOMPARE(at, menuAt + QPoint(30, 30));
        QVERIFY(endButtonFocused);
        QVERIFY(openAfterEscape);
        auto expected = b.Expected(nonAdjusted);
        QCOMPARE(shown, test::Rows(*expected, 5));
        QCOMPARE(shownAgain, shown); // rebuilt, not added to
        QCOMPARE(shown.size(), 22 + 3);
        QCOMPARE(shown.value(RowOf(shown, "|70500|")), publicity);
        QCOMPARE(shown.value(RowOf(shown, "|20800|")), QString("|20800|Cash|4990.00|||"));
        QCOMPARE(shown.value(RowOf(shown, "||Grand Total")).section('|', 2, 2),
                 QString("Grand Total"));
        QCOMPARE(debitCell, QString("1,234.50"));
        QCOMPARE(captions, QStringList(2, "Trial Balance(TB)"));
        QCOMPARE(csvDialogs, 1);
        QCOMPARE(status, QString("Report generated:"));

        // Each of the four exports must be opened exactly once; the sorted lists compare names
        // without depending on the order the exports finish in.
        const QStringList files = test::ExportFileNames(Q(menu.Paths().TempPath));
        QCOMPARE(b.opener.WaitForAll(4), test::FakeOpener::Sorted(files));
        const QStringList rows = test::Rows(*expected, 4);
        // Exports have only four columns; the Amount column never reaches them.
        for (const QString& file : files) {
            const test::TExported exported = test::ReadExport(file);
            QCOMPARE(exported.heading,
                     (QStringList{"Entity & Co", BvRapTitle(nonAdjusted), "As at 2026-12-31"}));
            QCOMPARE(exported.titles, (QStringList{"Code", "Name", "Debit", "Credit"}));
            QCOMPARE(test::ExportedLines(exported, *expected), rows);
        }
    }

    // Two copies of the program on two books of one folder: the second quits
    // and takes the emptied export folder with it; the first's exports make it
    // again, and are written and opened as before.
    void exportsAfterAnotherCopyQuit() {
        BvBooks b;
        const QString other = QFileInfo(Q(b.books.file)).path() + "/other books";
        QVERIFY(QFile::copy(Q(b.books.file), other));
        TFormMenu menu;
        QVERIFY(menu.openDB(b.books.file));
        const QString folder = Q(menu.Paths().TempPath);
        {
            TFormMenu second;
            QVERIFY(second.openDB(other.toStdString()));
            QCOMPARE(Q(second.Paths().TempPath), folder);
            second.show();
            // Quitting the second copy removes the shared export folder, leaving the first copy
            // with a path that no longer exists.
            second.MenuQuitterClick();
        }
        QVERIFY(!QFileInfo::exists(folder));
        SetModalDriver([&](QDialog* w) {
            if (qobject_cast<TFormCsv*>(w)) {
                w->close();
                return;
            }
            // The exports must recreate the removed folder; the checks below read the files from
            // that same path.
            Child<QPushButton>(*w, "btbtnRapBvReg")->click();
            test::PressExportButtons(*w);
            w->close();
        });
        Child<QAction>(menu, "MenuBalverRap")->trigger();

        QCOMPARE(b.dialogs.messages(), std::vector<std::string>());
        const QStringList files = test::ExportFileNames(folder);
        QCOMPARE(b.opener.WaitForAll(4), test::FakeOpener::Sorted(files));
        auto expected = b.Expected(false);
        for (const QString& file : files)
            QCOMPARE(test::ExportedLines(test::ReadExport(file), *expected),
                     test::Rows(*expected, 4));
    }

    void layout_data() {
        QTest::addColumn<bool>("debug");
        QTest::newRow("normal") << false;
        QTest::newRow("debug") << true;
    }
    // Debug mode widens both the window and the grid by 88, the width the Amount column gets in
    // that mode; in normal mode the column has width 0 and is hidden.
    void layout() {
        QFETCH(bool, debug);
        BvBooks b;
        wzmDebug = debug;
        TFormBalverRap window(nullptr);
        window.Initialize(40, 40, b.paths, *b.books.db);
        const int wider = debug ? 88 : 0;
        QCOMPARE(window.size(), QSize(600 + wider, 416));
        QCOMPARE(window.windowTitle(), QString("Trial Balance(TB)"));
        test::CheckPlaces(window,
                          {
                              {"lblDatFin", {8, 15, 73, 18}, "Date, end"},
                              {"dbedtDatRapFin", {96, 8, 96, 27}, nullptr},
                              {"btbtnDatRapFin", {200, 8, 25, 25}, ""},
                              {"DBGridGl", {8, 40, 555 + wider, 280}, nullptr},
                              {"btbtnRapBvReg", {8, 325, 300, 25}, "Generate Adjusted TB"},
                              {"btbtnRapBvNonReg", {8, 368, 300, 25}, "Generate Non Adjusted TB"},
                              {"lblExport", {176, 350, 122, 18}, "Export to=>"},
                              {"Panel2", {312, 350, 275, 25}, nullptr},
                              {"btbtnLibreO", {0, 0, 75, 25}, "LibreO"},
                              {"btbtnExcel", {75, 0, 65, 25}, "Excel"},
                              {"btbtnHtml", {140, 0, 65, 25}, "Html"},
                              {"btbtnCsv", {208, 0, 50, 25}, "Csv"},
                          });
        // The export buttons sit inside Panel2, which is why their places above are relative to
        // the panel and start at 0,0.
        for (const char* button : test::kExportButtons)
            QCOMPARE(Child<QWidget>(window, button)->parentWidget()->objectName(),
                     QString("Panel2"));
        // The window has no start date.
        QCOMPARE(window.findChild<QWidget*>("dbedtDatRapDeb"), nullptr);
        QCOMPARE(window.findChild<QWidget*>("btbtnDatRapDeb"), nullptr);
        auto* status = Child<TStatusBar>(window, "StatusBar1");
        QCOMPARE(status->PanelCount(), 2);
        // QRect::bottom is inclusive, so height - 1 means the status bar touches the window's
        // lower edge.
        QCOMPARE(status->geometry().bottom(), window.height() - 1);

        TDBGrid& grid = *Child<TDBGrid>(window, "DBGridGl");
        QVERIFY(grid.ReadOnly());
        QCOMPARE(grid.Columns().Count(), 5);
        const char* const titles[] = {"Code", "Name", "Debit", "Credit", "Amount"};
        const char* const fields[] = {"code", "nom", "debit", "credit", "montant"};
        const int widths[] = {76, 240, 98, 98, debug ? 88 : 0};
        for (int c = 0; c < 5; ++c) {
            QCOMPARE(Q(grid.Columns()[c].Title().Caption()), QString(titles[c]));
            QCOMPARE(Q(grid.Columns()[c].FieldName()), QString(fields[c]));
            QCOMPARE(grid.Columns()[c].Width(), widths[c]);
            // Only the three money columns (Debit, Credit, Amount) carry the grouped two-decimal
            // format.
            QCOMPARE(Q(grid.Columns()[c].DisplayFormat()), QString(c >= 2 ? "###,###,##0.00" : ""));
        }
        QCOMPARE(grid.isColumnHidden(4), !debug);
        QCOMPARE(Child<TDBEdit>(window, "dbedtDatRapFin")->text(), QString("2026-12-31"));
        // The end date cannot be typed in; it is changed through the calendar button, as in
        // generateOnALockedFile.
        QCOMPARE(Child<TDBEdit>(window, "dbedtDatRapFin")->Color(), wzmClReadOnlyColor);
        QCOMPARE(b.dialogs.messages(), std::vector<std::string>());

        // Debug mode shows the Amount column, which stays empty.
        Child<QPushButton>(window, "btbtnRapBvReg")->click();
        const QAbstractItemModel* model = grid.model();
        for (int r = 0; r < model->rowCount(); ++r)
            QCOMPARE(model->index(r, 4).data().toString(), QString());
    }

    void errorSummary_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("markedRow"); // the start of the row the mark is in
        QTest::addColumn<QString>("mark");
        QTest::addColumn<bool>("summary");
        QTest::newRow("account without a name")
            << "INSERT INTO comptegl (code, nom) VALUES ('90000', '');"
            << "|90000|"
            << "|90000|*ERROR*|0.00|||" << true;
        // Adds a 0.01 line on Cash to the latest entry on or before the end date, with no
        // counterpart. Debits become 6434.50 + 0.01 = 6434.51 against credits of 6434.50, so the
        // Grand Total row is marked.
        QTest::newRow("totals that disagree")
            << "INSERT INTO jougenli (glid, montant, jgid) SELECT id, 0.01, (SELECT MAX(id) FROM "
               "jougen WHERE jgdate<='2026-12-31') FROM comptegl WHERE code='20800';"
            << "||Grand Total"
            << "||Grand Total *ERROR*|6434.51|6434.50||" << true;
        // An empty sql leaves the books as built; both totals are 6434.50 and no mark or summary
        // appears.
        QTest::newRow("clean books") << ""
                                     << "||Grand Total"
                                     << "||Grand Total|6434.50|6434.50||" << false;
    }
    void errorSummary() {
        QFETCH(QString, sql);
        QFETCH(QString, markedRow);
        QFETCH(QString, mark);
        QFETCH(bool, summary);
        BvBooks b;
        if (!sql.isEmpty()) b.exec(sql.toStdString());
        TFormBalverRap window(nullptr);
        window.Initialize(40, 40, b.paths, *b.books.db);
        Child<QPushButton>(window, "btbtnRapBvReg")->click();
        const QStringList rows = GridRows(window);
        QCOMPARE(rows.value(RowOf(rows, markedRow)), mark);
        QCOMPARE(Q(Child<TStatusBar>(window, "StatusBar1")->PanelText(0)),
                 summary ? QString("There are errors.") : QString());
        QCOMPARE(b.dialogs.messages(),
                 summary ? std::vector<std::string>{kSummary} : std::vector<std::string>());
        if (summary) {
            // The summary box is titled *ERROR* and uses the stop icon.
            QCOMPARE(b.dialogs.shown[0].caption, std::string("*ERROR*"));
            QCOMPARE(b.dialogs.shown[0].flags, int(MB_ICONSTOP));
        }
    }

    // The end date picked, then Generate while another program holds the
    // file: refused under the button's own label, nothing built; once the
    // file is free the next Generate stores the end date and builds with it.
    void generateOnALockedFile_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("nonAdjusted");
        QTest::addColumn<QString>("label");
        QTest::newRow("adjusted") << "btbtnRapBvReg" << false
                                  << "ERROR(TFormBalverRap.btbtnRapBvRegClick):";
        QTest::newRow("non adjusted")
            << "btbtnRapBvNonReg" << true << "ERROR(TFormBalverRap.btbtnRapBalverClick):";
    }
    void generateOnALockedFile() {
        QFETCH(QString, button);
        QFETCH(bool, nonAdjusted);
        QFETCH(QString, label);
        BvBooks b;
        TFormBalverRap window(nullptr);
        window.Initialize(40, 40, b.paths, *b.books.db);
        // Drives the calendar dialog that the date button opens; the previous-year button sets
        // 2025-12-01.
        SetModalDriver([](QDialog* w) {
            Child<QPushButton>(*w, "btnPrevYear")->click(); // 2025-12-01
            w->close();
        });
        Child<QPushButton>(window, "btbtnDatRapFin")->click();
        // Cleared so that later message boxes are recorded by the scripted dialogs rather than
        // passed to this driver.
        SetModalDriver(nullptr);
        QCOMPARE(Child<TDBEdit>(window, "dbedtDatRapFin")->text(), QString("2025-12-01"));
        auto* generate = Child<QPushButton>(window, button.toLatin1().constData());
        {
            // Holds a write lock from another connection while in scope, so the Generate below
            // fails with an SQLite error.
            test::OtherConnection other(b.books.file, "BEGIN IMMEDIATE");
            generate->click();
            const auto messages = b.dialogs.messages();
            QCOMPARE(messages.size(), size_t(1));
            QVERIFY2(StartsWith(messages[0], label.toStdString() + "\r\nESQLiteException\r\n"),
                     messages[0].c_str());
            // A failed Generate must leave no transaction open and must not bind a dataset to the
            // grid.
            QVERIFY(!b.books.db->IsTransactionOpen());
            QCOMPARE(Child<TDataSource>(window, "dsouGlRap")->DataSet(), nullptr);
            // Releases the lock before the retry; leaving the scope ends the other connection.
            other.letGo();
        }
        // Drops the failure message so the retry can be checked for an empty list.
        b.dialogs.clear();
        generate->click();
        QCOMPARE(b.dialogs.messages(), std::vector<std::string>());
        // The picked end date reaches the control row only through the successful Generate, and
        // the start date stays 2026-01-01.
        QCOMPARE(Q(test::QueryValue(*b.books.db, "SELECT datrapfin FROM control")),
                 QString("2025-12-01"));
        QCOMPARE(Q(test::QueryValue(*b.books.db, "SELECT datrapdeb FROM control")),
                 QString("2026-01-01"));
        const QStringList rows = GridRows(window);
        // Expected is built after the save, so it uses 2025-12-01 as well.
        QCOMPARE(rows, test::Rows(*b.Expected(nonAdjusted), 5));
        // Only the opening entry of 2025 counts at that date.
        QCOMPARE(rows.value(RowOf(rows, "|20800|")), QString("|20800|Cash|5000.00|||"));
        // The caption stays the same after a failed and then a successful Generate.
        QCOMPARE(window.windowTitle(), QString("Trial Balance(TB)"));
    }
};

// Creates the application and runs every private slot. The moc include below is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestFormBalverRap)
#include "tst_frmbalverrap.moc"
