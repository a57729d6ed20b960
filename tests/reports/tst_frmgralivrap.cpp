// The general ledger and worksheets window driven like a user: opened from
// Reports > General ledger/Worksheets, both reports generated, the grid
// against the rows the core builds, the four exports read back, the caption
// that names the report built last and titles its exports, a period without
// transactions that keeps the report shown, the layout in normal and debug
// mode, the error summary, and a Generate while another program holds the
// file.
#include "booksfixture.h"
#include "datasource.h"
#include "dbctrls.h"
#include "dbgrid.h"
#include "frmcsv.h"
#include "frmgralivrap.h"
#include "frmmenu.h"
#include "gralivrapdm.h"
#include "ledgerentries.h"
#include "reportrows.h"
#include "reportwindows.h"
#include "scripteddialogs.h"
#include "stdctrls.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

using namespace tavrel;
using test::Child;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The error summary's text as the ScriptedDialogs record it; a Generate that leaves an entry or
// account marked *ERROR* shows it once, with the caption *ERROR* and MB_ICONSTOP, as checked in
// errorSummary.
const char* const kSummary =
    "Correct the *ERROR*.\nOtherwise transactions and reports will not be correct.";
// The window's caption when it opens and after the ledger is built, and the second heading line of
// the exports made from the ledger.
const char* const kLedger = "General Ledger Report(GL)";
// The caption after Worksheets is pressed, which is also the export title until the ledger is
// generated again.
const char* const kWorksheets = "Worksheets";

// Default IFRS books, period 2026: an opening entry of the year before, sixty
// sales and purchases in the period (a ledger of a few hundred rows), two
// adjusting entries, an entry after the period.
struct GlBooks {
    // Records every message box the code under test shows; messages() gives their texts in order,
    // shown gives caption and flags, and clear() empties both between the steps of a test.
    test::ScriptedDialogs dialogs;
    // Stands in for opening exported files; WaitFor(n) and WaitForAll(n) return the files opened
    // so far, and the tests compare the size with n, so a missing export shows as a short list
    // rather than a hang.
    test::FakeOpener opener;
    test::Books books;
    // Export locations of these books, handed to Initialize so the exports land where
    // ExportFileNames and the opener look.
    TwzmPaths paths;

    GlBooks() {
        // The entity name given here comes back as the first heading line of every export.
        SetUpDefaultBooks(*books.db, "Entity name", true);
        // A period of the whole of 2026 leaves the opening entry of 2025-12-31 and the late entry
        // of 2027-01-05 outside it.
        exec("UPDATE control SET datrapdeb='2026-01-01', datrapfin='2026-12-31' WHERE id=1;");
        test::AddEntry(*books.db, "2025-12-31", "1", {{"20800", 5000}, {"30200", -5000}},
                       "Opening");
        for (int i = 0; i < 60; ++i) {
            // Months cycle through 1..12 and days through 1..28, so every date exists; for example
            // i = 13 gives 2026-02-14.
            const std::string date = StrFmt("2026-%02d-%02d", 1 + i % 12, 1 + i % 28);
            // Even i are sales of 100 + i with a two-line explanation full of HTML-special
            // characters; odd i are purchases of 40.25, thirty of each.
            if (i % 2 == 0)
                test::AddEntry(*books.db, date, "2", {{"20600", 100.0 + i}, {"60200", -100.0 - i}},
                               "Sale " + std::to_string(i) + "\nto a <regular> & \"good\" client");
            else
                test::AddEntry(*books.db, date, "2", {{"70200", 40.25}, {"20800", -40.25}},
                               "Purchase " + std::to_string(i));
        }
        // Two adjusting entries (type 3), on accounts 70500, 50600, 20200 and 20800, the only
        // entries the worksheets report builds blocks for.
        test::AddEntry(*books.db, "2026-12-31", "3", {{"70500", 200}, {"50600", -200}}, "Accrual");
        test::AddEntry(*books.db, "2026-06-30", "3", {{"20200", 50}, {"20800", -50}}, "Prepaid");
        test::AddEntry(*books.db, "2027-01-05", "2", {{"20800", 99}, {"60200", -99}}, "Late");
        paths = books.ExportPaths();
    }
    void exec(const std::string& sql) { books.db->ExecSQL(sql); }

    // Builds the rows through the core fill functions alone, reloading the period from the
    // database on each call, so it follows any SQL a test ran before and serves as the reference
    // the grid must match.
    std::unique_ptr<Txbufdataset> Expected(bool worksheets) {
        auto control = CreateRapControl(false);
        LoadRapControl(*books.db, *control, false);
        auto rap = createGlRapDefs("rap");
        if (worksheets)
            FillFeuillesTravailRap(*books.db, *control, *rap);
        else
            FillGlRap(*books.db, *control, *rap);
        return rap;
    }
};

// The rows of the dataset behind dsouGlRap as strings of eleven fields joined by '|', the form the
// filters and RowContaining searches below expect.
QStringList GridRows(const QObject& window) { return test::BoundRows(window, "dsouGlRap", 11); }


} // namespace

class TestFormGralivRap : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function: a driver left set would call a lambda whose captured locals
    // are gone, and layout turns debug mode on for its second row.
    void cleanup() {
        SetModalDriver(nullptr);
        wzmDebug = false;
    }

    // Each row names the Generate button to press, which report core fill to compare against, and
    // the caption the window must take after the press.
    void generateAndExportFromTheMenu_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("worksheets");
        QTest::addColumn<QString>("caption");
        QTest::newRow("general ledger") << "btbtnRapGraliv" << false << kLedger;
        QTest::newRow("worksheets") << "btbtnFeuillesTravail" << true << kWorksheets;
    }
    void generateAndExportFromTheMenu() {
        QFETCH(QString, button);
        QFETCH(bool, worksheets);
        QFETCH(QString, caption);
        GlBooks b;
        TFormMenu menu;
        QVERIFY(menu.openDB(b.books.file));
        // The window is modal, so everything about it is read inside the driver and checked only
        // after trigger returns.
        QPoint at, menuAt;
        bool startButtonFocused = false, openAfterEscape = false;
        QStringList shown, shownAgain, captions;
        QString status, lastShownCell;
        // Called for each modal dialog; a TFormCsv is closed at once so the export buttons can go
        // on, and any other dialog must be the ledger window.
        SetModalDriver([&](QDialog* w) {
            if (qobject_cast<TFormCsv*>(w)) {
                w->close();
                return;
            }
            auto* window = qobject_cast<TFormGralivRap*>(w);
            QVERIFY(window);
            at = window->pos();
            menuAt = menu.pos();
            startButtonFocused = window->focusWidget() == Child<QWidget>(*window, "btbtnDatRapDeb");
            // The caption before any Generate; it must be the ledger's even when the worksheets
            // button is about to be pressed.
            captions << window->windowTitle();
            // Escape must leave the window open, which openAfterEscape records.
            QTest::keyClick(window, Qt::Key_Escape);
            openAfterEscape = window->isVisible();
            auto* generate = Child<QPushButton>(*window, button.toLatin1().constData());
            generate->click();
            shown = GridRows(*window);
            captions << window->windowTitle();
            // A second Generate must give the same rows again, not rows added to the first set.
            generate->click();
            shownAgain = GridRows(*window);
            // Scrolled to the end like a user: the last row is painted from the report.
            auto* grid = Child<TDBGrid>(*window, "DBGridGl");
            // Checks the grid's model for consistency while it lives, which covers the scroll
            // below.
            QAbstractItemModelTester tester(grid->model());
            grid->setFocus();
            // Ctrl+End moves to the last row; processEvents lets the grid fetch and paint it
            // before the last cell is read from column 3.
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            QCoreApplication::processEvents();
            lastShownCell =
                grid->model()->index(grid->model()->rowCount() - 1, 3).data().toString();
            test::PressExportButtons(*window);
            status = Q(Child<TStatusBar>(*window, "StatusBar1")->PanelText(0));
            // Closing ends the modal loop, so trigger below returns only after the whole lambda
            // has run.
            window->close();
        });
        Child<QAction>(menu, "MenuGralivRap")->trigger();

        QCOMPARE(b.dialogs.messages(), std::vector<std::string>());
        // The window opens 30 pixels right of and below the menu.
        QCOMPARE(at, menuAt + QPoint(30, 30));
        QVERIFY(startButtonFocused);
        QVERIFY(openAfterEscape);
        QCOMPARE(captions, (QStringList{kLedger, caption}));
        // Built after the window has gone, from the same database, so the grid's rows must equal
        // them field for field.
        auto expected = b.Expected(worksheets);
        QCOMPARE(shown, test::Rows(*expected, 11));
        QCOMPARE(shownAgain, shown);
        if (worksheets) {
            // The blocks of the accounts adjusting entries touch.
            QCOMPARE(shown.filter("|*np*|").size(), 4);
            QVERIFY(test::RowContaining(shown, "|20200:Prepaid Insurance|") >= 0);
            // 60200 is touched only by sales and the late entry, never by an adjusting entry, so
            // the worksheets leave it out.
            QCOMPARE(test::RowContaining(shown, "|60200:Sales|"), -1);
            QCOMPARE(lastShownCell, QString());
        } else {
            // The period holds 62 entries of two lines each, so the ledger runs well past 200
            // rows.
            QVERIFY(shown.size() > 200);
            QVERIFY(test::RowContaining(shown, "|Sale 0|") >= 0); // the explanation's first line
            // Only the first line of a multi-line explanation reaches the grid.
            QCOMPARE(test::RowContaining(shown, "to a <regular>"), -1);
            QCOMPARE(test::RowContaining(shown, "Late"), -1);
            // The ledger ends with the legend of entry types; the worksheets end with an empty
            // name cell.
            QCOMPARE(lastShownCell, QString("Type: 1=Ope;2=gen.j;3=adjus;4=clos."));
        }
        QCOMPARE(status, QString("Report generated:"));

        // The exports written to the temp path must be exactly the four files handed to the
        // opener.
        const QStringList files = test::ExportFileNames(Q(menu.Paths().TempPath));
        QCOMPARE(b.opener.WaitForAll(4), test::FakeOpener::Sorted(files));
        // The exports carry the first eight fields of the grid, as the eight titles below show.
        const QStringList rows = test::Rows(*expected, 8);
        for (const QString& file : files) {
            const test::TExported exported = test::ReadExport(file);
            QCOMPARE(exported.heading,
                     (QStringList{"Entity name", caption,
                                  "For the period from 2026-01-01 to 2026-12-31"}));
            QCOMPARE(exported.titles, (QStringList{"Date", "Ty", "No", "Name/Explanation", "Debit",
                                                   "Credit", "Balance", "DrCr"}));
            QCOMPARE(test::ExportedLines(exported, *expected), rows);
        }
    }

    // The caption names the report built last and is the export title; a
    // period without transactions changes the caption but keeps the rows.
    void captionAndExportTitleFollowTheReport() {
        GlBooks b;
        TFormGralivRap window(nullptr);
        window.Initialize(40, 40, b.paths, *b.books.db);
        // Presses Csv with a driver that closes the CSV dialog, then waits for the count-th opened
        // file; count is cumulative over the test, and "<no export>" stands in when fewer have
        // been opened, so the comparison fails with a readable value.
        auto exportTitle = [&](int count) {
            SetModalDriver([](QDialog* w) { w->close(); });
            Child<QPushButton>(window, "btbtnCsv")->click();
            SetModalDriver(nullptr);
            const QStringList opened = b.opener.WaitFor(count);
            return opened.size() == count ? test::ReadExport(opened.back()).heading.value(1)
                                          : QString("<no export>");
        };
        QCOMPARE(window.windowTitle(), QString(kLedger));
        // Before any Generate there is nothing to export.
        Child<QPushButton>(window, "btbtnHtml")->click();
        QCOMPARE(b.dialogs.messages(), std::vector<std::string>{"Please, generate the report"});
        QVERIFY(b.opener.NothingOpened());
        b.dialogs.clear();

        Child<QPushButton>(window, "btbtnFeuillesTravail")->click();
        QCOMPARE(window.windowTitle(), QString(kWorksheets));
        QCOMPARE(exportTitle(1), QString(kWorksheets));
        const QStringList worksheets = GridRows(window);
        Child<QPushButton>(window, "btbtnRapGraliv")->click();
        QCOMPARE(window.windowTitle(), QString(kLedger));
        QCOMPARE(exportTitle(2), QString(kLedger));
        QCOMPARE(GridRows(window), test::Rows(*b.Expected(false), 11));
        Child<QPushButton>(window, "btbtnFeuillesTravail")->click();
        // Building the worksheets after the ledger gives the same rows as the first time.
        QCOMPARE(GridRows(window), worksheets);
        QCOMPARE(b.dialogs.messages(), std::vector<std::string>());

        // No account and no entry left: nothing to report.
        for (const char* table : {"jougenli", "jougen", "comptegl"})
            b.exec(std::string("DELETE FROM ") + table + ";");
        Child<QPushButton>(window, "btbtnRapGraliv")->click();
        QCOMPARE(b.dialogs.messages(),
                 std::vector<std::string>{"No transactions in the chosen period."});
        // The failed ledger Generate still sets the ledger caption, while the grid keeps the
        // worksheet rows with the cursor on the first row.
        QCOMPARE(window.windowTitle(), QString(kLedger));
        QCOMPARE(GridRows(window), worksheets);
        QCOMPARE(Child<TDataSource>(window, "dsouGlRap")->DataSet()->CurrentRow(), 0);
        // The kept rows are exported under the caption of the failed Generate.
        QCOMPARE(exportTitle(3), QString(kLedger));
        // The wait cursor set for the Generate must be gone after the failure.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // A Generate that finds no transactions keeps the rows shown, and so the
    // period they were built for: the exports still name it, while the dates
    // picked for it are stored.
    void reportKeptKeepsItsPeriod() {
        GlBooks b;
        TFormGralivRap window(nullptr);
        window.Initialize(40, 40, b.paths, *b.books.db);
        Child<QPushButton>(window, "btbtnRapGraliv")->click();
        const QStringList rows = GridRows(window);
        for (const char* table : {"jougenli", "jougen", "comptegl"})
            b.exec(std::string("DELETE FROM ") + table + ";");
        // The date dialog of the start button moves back one month, from 2026-01-01 to 2025-12-01,
        // and is closed.
        SetModalDriver([](QDialog* w) {
            Child<QPushButton>(*w, "btnPrevMonth")->click(); // 2025-12-01
            w->close();
        });
        Child<QPushButton>(window, "btbtnDatRapDeb")->click();
        SetModalDriver(nullptr);
        Child<QPushButton>(window, "btbtnRapGraliv")->click();
        QCOMPARE(b.dialogs.messages(),
                 std::vector<std::string>{"No transactions in the chosen period."});
        QCOMPARE(GridRows(window), rows);
        // The new start date reaches the control table even though the Generate found nothing.
        QCOMPARE(Q(test::QueryValue(*b.books.db, "SELECT datrapdeb FROM control")),
                 QString("2025-12-01"));

        Child<QPushButton>(window, "btbtnHtml")->click();
        const QStringList opened = b.opener.WaitFor(1);
        QCOMPARE(opened.size(), 1);
        const test::TExported exported = test::ReadExport(opened[0]);
        // The export still names the period the kept rows were built for, not the stored one.
        QCOMPARE(exported.heading.value(2),
                 QString("For the period from 2026-01-01 to 2026-12-31"));
        QCOMPARE(exported.rows.size(), rows.size());
    }

    void layout_data() {
        QTest::addColumn<bool>("debug");
        QTest::newRow("normal") << false;
        QTest::newRow("debug") << true;
    }
    void layout() {
        QFETCH(bool, debug);
        GlBooks b;
        wzmDebug = debug;
        TFormGralivRap window(nullptr);
        window.Initialize(40, 40, b.paths, *b.books.db);
        // 272 is the width of the three debug columns, 76 + 88 + 108, added to both the window and
        // the main grid.
        const int wider = debug ? 272 : 0;
        QCOMPARE(window.size(), QSize(820 + wider, 435));
        // In debug mode the main grid is cut to 140 high so the debug grid fits below it at y 184
        // (40 + 140 + 4).
        test::CheckPlaces(window,
                          {
                              {"lblDatDeb", {8, 15, 95, 18}, "Date, start"},
                              {"dbedtDatRapDeb", {104, 8, 96, 27}, nullptr},
                              {"btbtnDatRapDeb", {200, 8, 25, 25}, ""},
                              {"lbldatrapfin", {230, 11, 33, 18}, "end"},
                              {"dbedtDatRapFin", {264, 8, 96, 27}, nullptr},
                              {"btbtnDatRapFin", {360, 8, 25, 25}, ""},
                              {"DBGridGl", {8, 40, 795 + wider, debug ? 140 : 280}, nullptr},
                              {"lblType",
                               {180, 325, 437, 18},
                               "Type: 1=Opening, 2=general j., 3=adjusting, 4=closing"},
                              {"btbtnRapGraliv", {24, 345, 160, 25}, "Generate the Report"},
                              {"btbtnFeuillesTravail", {24, 376, 160, 30}, "Worksheets"},
                              {"lblExport", {216, 360, 122, 18}, "Export to=>"},
                              {"Panel2", {352, 360, 275, 25}, nullptr},
                              {"btbtnLibreO", {0, 0, 75, 25}, "LibreO"},
                              {"btbtnExcel", {74, 0, 65, 25}, "Excel"},
                              {"btbtnHtml", {140, 0, 65, 25}, "Html"},
                              {"btbtnCsv", {208, 0, 50, 25}, "Csv"},
                              {"dbgridDebug", {8, 184, 795, 140}, nullptr},
                          });
        // The export buttons sit inside Panel2, so their places above are relative to the panel.
        for (const char* button : test::kExportButtons)
            QCOMPARE(Child<QWidget>(window, button)->parentWidget()->objectName(),
                     QString("Panel2"));
        QCOMPARE(Child<TStatusBar>(window, "StatusBar1")->PanelCount(), 2);
        auto* debugGrid = Child<TDBGrid>(window, "dbgridDebug");
        // The debug grid is shown and enabled only in debug mode, and its data source has no
        // dataset.
        QCOMPARE(debugGrid->isVisibleTo(&window), debug);
        QCOMPARE(debugGrid->isEnabled(), debug);
        QCOMPARE(debugGrid->DataSource(), Child<TDataSource>(window, "dsouDebug"));
        QCOMPARE(Child<TDataSource>(window, "dsouDebug")->DataSet(), nullptr);

        TDBGrid& grid = *Child<TDBGrid>(window, "DBGridGl");
        QVERIFY(grid.ReadOnly());
        QCOMPARE(grid.Columns().Count(), 11);
        const char* const titles[] = {"Date",   "Ty",     "No",      "Name/Explanation",
                                      "Debit",  "Credit", "Balance", "DrCr",
                                      "Amount", "Code",   ""};
        const char* const fields[] = {"jgdate",  "jgtype", "jgnum",       "nom",
                                      "debit",   "credit", "solde",       "dtct",
                                      "montant", "code",   "coddattypnum"};
        // A width of 0 marks a column hidden in normal mode; the last three columns only show in
        // debug mode.
        const int widths[] = {
            88, 32, 56, 240, 98, 98, 110, 35, debug ? 76 : 0, debug ? 88 : 0, debug ? 108 : 0};
        for (int c = 0; c < 11; ++c) {
            QCOMPARE(Q(grid.Columns()[c].Title().Caption()), QString(titles[c]));
            QCOMPARE(Q(grid.Columns()[c].FieldName()), QString(fields[c]));
            QCOMPARE(grid.Columns()[c].Width(), widths[c]);
            // Debit, credit, balance and amount (columns 4, 5, 6 and 8) are the formatted amounts.
            const bool amount = (c >= 4 && c <= 6) || c == 8;
            QCOMPARE(Q(grid.Columns()[c].DisplayFormat()), QString(amount ? "###,###,##0.00" : ""));
            QCOMPARE(grid.isColumnHidden(c), widths[c] == 0);
        }
        const QAbstractItemModel* model = grid.model();
        // The Ty title is centred while its cells are right-aligned, as checked after Generate.
        QCOMPARE(model->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt() &
                     Qt::AlignHorizontal_Mask,
                 int(Qt::AlignHCenter));
        QCOMPARE(Child<TDBEdit>(window, "dbedtDatRapDeb")->Color(), wzmClReadOnlyColor);
        QCOMPARE(Child<TDBEdit>(window, "dbedtDatRapFin")->Color(), wzmClReadOnlyColor);

        // Amounts as the grid shows them; the columns debug mode shows stay empty.
        Child<QPushButton>(window, "btbtnRapGraliv")->click();
        const QStringList rows = GridRows(window);
        const int total = test::RowContaining(rows, "|Grand Total|");
        QVERIFY(total > 0);
        // Period debits: sales 3000 + (0 + 2 + … + 58) = 3870, purchases 30 × 40.25 = 1207.50,
        // accrual 200 and prepaid 50, giving 5,327.50; the opening and late entries fall outside.
        QCOMPARE(model->index(total, 4).data().toString().trimmed(), QString("5,327.50"));
        QCOMPARE(model->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
                 int(Qt::AlignRight));
        // In both modes the debug columns carry no text.
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 8; c <= 10; ++c)
                QCOMPARE(model->index(r, c).data().toString(), QString());
        QCOMPARE(debugGrid->model()->rowCount(), 0);
        QCOMPARE(b.dialogs.messages(), std::vector<std::string>());
    }

    void errorSummary_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("mark"); // a row of the ledger
        QTest::addColumn<bool>("summary");
        // An entry with no lines marks both its name and explanation *ERROR*.
        QTest::newRow("entry without lines")
            << "INSERT INTO jougen (jgdate, jgtype, jgnum, jgexplic, jgdtct) VALUES "
               "('2026-06-01', '2', 900, 'Empty', 0);"
            << "||||*ERROR*:*ERROR*|||||||" << true;
        QTest::newRow("account without a name") << "UPDATE comptegl SET nom='' WHERE code='78000';"
                                                << "||||78000:*ERROR*|||||||" << true;
        // The grand total is out of balance: marked, but not counted.
        QTest::newRow("line without its other half") << "DELETE FROM jougenli WHERE montant=-200;"
                                                     << "||||Grand Total*ERROR*|" << false;
    }
    void errorSummary() {
        QFETCH(QString, sql);
        QFETCH(QString, mark);
        QFETCH(bool, summary);
        GlBooks b;
        b.exec(sql.toStdString());
        TFormGralivRap window(nullptr);
        window.Initialize(40, 40, b.paths, *b.books.db);
        Child<QPushButton>(window, "btbtnRapGraliv")->click();
        const QStringList rows = GridRows(window);
        // On failure the mark looked for is printed.
        QVERIFY2(test::RowContaining(rows, mark) >= 0, qPrintable(mark));
        // Marked rows still match the core fill exactly.
        QCOMPARE(rows, test::Rows(*b.Expected(false), 11));
        QCOMPARE(Q(Child<TStatusBar>(window, "StatusBar1")->PanelText(0)),
                 summary ? QString("There are errors.") : QString());
        QCOMPARE(b.dialogs.messages(),
                 summary ? std::vector<std::string>{kSummary} : std::vector<std::string>());
        if (summary) {
            QCOMPARE(b.dialogs.shown[0].caption, std::string("*ERROR*"));
            QCOMPARE(b.dialogs.shown[0].flags, int(MB_ICONSTOP));
        }
    }

    // Another program holds the file exclusively: the first load that fails
    // says so once, and the report shows no rows rather than the rows of
    // before or balances of nothing; once the file is free it is built again.
    void generateWhileAnotherProgramHoldsTheFile() {
        GlBooks b;
        TFormGralivRap window(nullptr);
        window.Initialize(40, 40, b.paths, *b.books.db);
        Child<QPushButton>(window, "btbtnRapGraliv")->click();
        const QStringList before = GridRows(window);
        {
            // Holds an exclusive transaction on the file until letGo, so every read by the window
            // fails inside this block.
            test::OtherConnection other(b.books.file, "BEGIN EXCLUSIVE");
            Child<QPushButton>(window, "btbtnFeuillesTravail")->click();
            const auto messages = b.dialogs.messages();
            QCOMPARE(messages.size(), size_t(1));
            // The message names the window and step that failed, then the exception class, lines
            // separated by CRLF.
            QVERIFY2(StartsWith(messages[0], "ERROR(TFormGralivRap.datarefreshGlDebut):\r\n"
                                             "ESQLiteException\r\n"),
                     messages[0].c_str());
            QCOMPARE(QApplication::overrideCursor(), nullptr);
            QVERIFY(!before.isEmpty());
            // After a failed load the grid is empty, not the ledger rows from before, while the
            // caption has already switched to Worksheets.
            QCOMPARE(GridRows(window), QStringList());
            QCOMPARE(window.windowTitle(), QString(kWorksheets));
            other.letGo();
        }
        b.dialogs.clear();
        Child<QPushButton>(window, "btbtnFeuillesTravail")->click();
        QCOMPARE(b.dialogs.messages(), std::vector<std::string>());
        // With the file free, the same button builds the worksheets normally and shows no message.
        QCOMPARE(GridRows(window), test::Rows(*b.Expected(true), 11));
    }
};

QTEST_MAIN(TestFormGralivRap)
#include "tst_frmgralivrap.moc"
