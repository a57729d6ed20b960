// The financial statements window driven like a user: opened from Reports >
// Financial Statements, its layout in normal and debug mode, both Generate
// buttons, the four export buttons with the files that reach the desktop's
// opener read back, a second opening that starts empty, and new books of
// either norm set up in the Control window.
#include "booksfixture.h"
#include "datasource.h"
#include "dbctrls.h"
#include "dbgrid.h"
#include "etafinrapdm.h"
#include "fakeopener.h"
#include "frmcalendar.h"
#include "frmcontrol.h"
#include "frmcsv.h"
#include "frmetafinrap.h"
#include "frmmenu.h"
#include "ledgerentries.h"
#include "reportwindows.h"
#include "scripteddialogs.h"
#include "stdctrls.h"
#include "zipfile.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QtTest>

using namespace tavrel;
using test::Child;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Returns the placeholder "<missing>" rather than an empty string when the file cannot be opened,
// so a failed comparison shows why; a file that opens is decoded as UTF-8.
QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<missing>");
}

// Default IFRS books with the period 2026-01-01 to 2026-12-31, the ledger of
// the statements' worked example, and one adjusting entry of 200 publicity.
struct StatementBooks {
    test::ScriptedDialogs dialogs;
    test::FakeOpener opener;
    test::Books books;
    // Filled at the end of the constructor from the books' export paths, for tests that call
    // Initialize directly instead of opening the window from the menu.
    TwzmPaths paths;

    StatementBooks() {
        // The true flag and the entity name are passed as they stand; "Entity name" comes back as
        // the first heading line of every export.
        SetUpDefaultBooks(*books.db, "Entity name", true);
        // Sets the report period in the single control row, id 1, which the window's two date
        // edits then show.
        books.db->ExecSQL(
            "UPDATE control SET datrapdeb='2026-01-01', datrapfin='2026-12-31' WHERE id=1;");
        // A balanced entry: the twelve amounts sum to zero (1000 + 14000 - 10000 - 2000 + 1000 -
        // 700 - 500 - 9000 + 3000 + 500 + 2000 + 700 = 0). The 20400 and 20800 lines, 1000 +
        // 14000, give the 15 000.00 total the tests expect.
        test::AddEntry(*books.db, "2026-06-30", "2",
                       {{"20400", 1000},
                        {"20800", 14000},
                        {"30200", -10000},
                        {"30600", -2000},
                        {"39000", 1000},
                        {"50400", -700},
                        {"50600", -500},
                        {"60200", -9000},
                        {"70200", 3000},
                        {"70500", 500},
                        {"70600", 2000},
                        {"79000", 700}});
        // Dated on the last day of the period, this is the entry the non adjusted report leaves
        // out: the tests expect Publicity at 500.00 non adjusted and at 700.00 adjusted (500 +
        // 200). Its 200 offset keeps Total EQUITY AND LIABILITIES at 15 000.00.
        test::AddEntry(*books.db, "2026-12-31", "3", {{"70500", 200}, {"50600", -200}});
        paths = books.ExportPaths();
    }

    // The report rows as the core builds them, each "name|amount" as the grid
    // shows them (the amount without the mask's leading blanks).
    QStringList Expected(bool nonAdjusted) {
        // Builds the report with the same core calls the window uses, so the expected rows follow
        // the core rather than a second hand-written list.
        auto control = CreateRapControl(true);
        LoadRapControl(*books.db, *control, true);
        auto rap = createEfRapDefs();
        FillEtafinRap(*books.db, *control, *rap, nonAdjusted);
        QStringList rows;
        // A null amount marks a heading or blank row and gives "name|". Any other amount goes
        // through the grid's mask and is trimmed, so 15000 becomes "15 000.00".
        for (rap->First(); !rap->Eof(); rap->Next()) {
            const TField& amount = rap->FieldByName("montant");
            rows << Q(rap->FieldByName("nom").AsString()) + "|" +
                        (amount.IsNull()
                             ? QString()
                             : Q(FormatFloat("### ### ##0.00", amount.AsFloat())).trimmed());
        }
        return rows;
    }
};

// What the grid shows, each row "name|amount" (the amount trimmed).
QStringList GridRows(const TFormEtafinRap& window) {
    // Only columns 0 and 1 are read; the Code column, hidden outside debug mode, is left out so
    // rows compare the same in both modes.
    const QAbstractItemModel* model = Child<TDBGrid>(window, "DBGridGl")->model();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r)
        rows << model->index(r, 0).data().toString() + "|" +
                    model->index(r, 1).data().toString().trimmed();
    return rows;
}

// Returns the first row whose part before "|" matches, or -1. Callers pass the result to
// QStringList::value, which gives an empty string for -1, so a missing row fails the comparison
// instead of indexing out of range.
int Row(const QStringList& rows, const QString& name) {
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].section('|', 0, 0) == name) return i;
    return -1;
}

// The text of a file the opener received; an OpenDocument file's content.xml.
QString ExportedText(const QString& file) {
    // An OpenDocument spreadsheet is a zip archive, so it is unpacked into a temporary directory
    // and its content.xml is read before that directory is removed at the end of the function. Any
    // other export is read as it is.
    if (!file.endsWith(".ods")) return ReadText(file);
    QTemporaryDir unpacked;
    ZipExtractAll(file.toStdString(), unpacked.path().toStdString());
    return ReadText(unpacked.filePath("content.xml"));
}

} // namespace

// QtTest runs each private slot as a test function and calls cleanup after each one.
class TestFormEtafinRap : public QObject {
    Q_OBJECT
private slots:
    // Resets the global modal driver and debug flag so that a test which fails part way through
    // does not leave them set for the next test.
    void cleanup() {
        SetModalDriver(nullptr);
        wzmDebug = false;
    }

    void openFromMenuGenerateAndExport() {
        StatementBooks s;
        TFormMenu menu;
        QVERIFY(menu.openDB(s.books.file));
        // The export buttons write into this temporary path, where ExportFileNames finds them
        // after the window closes.
        const QString tempPath = Q(menu.Paths().TempPath);
        QStringList shownRows, afterSecondGenerate;
        QPoint at, menuAt;
        bool stillOpenAfterEscape = false, startButtonFocused = false, endButtonFocused = false;
        QString status;
        int csvDialogs = 0;
        // Runs for each modal dialog the window opens, inside that dialog's modal loop. The
        // statements window is closed at the end, which ends the loop so the trigger below
        // returns.
        SetModalDriver([&](QDialog* w) {
            // The calendar opened by the start date button is left to close on its own; the end
            // button is then expected to have the focus.
            if (qobject_cast<TFormCalendar*>(w)) return; // closed on the date it showed
            // Only the Csv button opens this options dialog; closing it keeps the default options,
            // and the count checks it appeared exactly once for the four exports.
            if (qobject_cast<TFormCsv*>(w)) {
                ++csvDialogs; // closed without a choice
                w->close();
                return;
            }
            auto* window = qobject_cast<TFormEtafinRap*>(w);
            QVERIFY(window);
            // Positions are taken while both windows are shown, to check the window opens 30
            // pixels right of and below the menu.
            at = window->pos();
            menuAt = menu.pos();
            startButtonFocused = window->focusWidget() == Child<QWidget>(*window, "btbtnDatRapDeb");
            Child<QPushButton>(*window, "btbtnDatRapDeb")->click();
            endButtonFocused = window->focusWidget() == Child<QWidget>(*window, "btbtnDatRapFin");
            // Escape is sent to show that it does not close the window; the close below is the
            // only thing that ends the modal run.
            QTest::keyClick(window, Qt::Key_Escape);
            stillOpenAfterEscape = window->isVisible();
            // Generate is pressed twice so the second grid can be compared with the first, which
            // catches rows being appended instead of rebuilt.
            Child<QPushButton>(*window, "btbtnRapEfReg")->click();
            shownRows = GridRows(*window);
            Child<QPushButton>(*window, "btbtnRapEfReg")->click();
            afterSecondGenerate = GridRows(*window);
            // Pressed in this order so the Csv file is the fourth reserved file name, which the
            // test reads back as files[3].
            for (const char* button : {"btbtnLibreO", "btbtnExcel", "btbtnHtml", "btbtnCsv"})
                Child<QPushButton>(*window, button)->click();
            // Read before the close, while the status bar still holds the last message.
            status = Q(Child<TStatusBar>(*window, "StatusBar1")->PanelText(0));
            window->close();
        });
        Child<QAction>(menu, "MenuEtafinRap")->trigger();

        // An empty list means no message box was shown at any point in the run.
        QCOMPARE(s.dialogs.messages(), std::vector<std::string>());
        QCOMPARE(at, menuAt + QPoint(30, 30));
        QVERIFY(startButtonFocused);
        QVERIFY(endButtonFocused); // the control after the date button
        QVERIFY(stillOpenAfterEscape);
        QCOMPARE(shownRows, s.Expected(false));
        QCOMPARE(afterSecondGenerate, shownRows); // rebuilt, not appended to
        QCOMPARE(shownRows.value(Row(shownRows, "Publicity")), QString("Publicity|700.00"));
        QCOMPARE(shownRows.value(Row(shownRows, "Total EQUITY AND LIABILITIES")),
                 QString("Total EQUITY AND LIABILITIES|15 000.00"));
        QCOMPARE(csvDialogs, 1);
        QCOMPARE(status, QString("Report generated:"));

        // The buttons' files by the numbers they reserved in turn, whatever
        // order their openers finished in; each read back as its format.
        const QStringList files = test::ExportFileNames(tempPath);
        // Waits until the opener has received four files, then compares them sorted with the files
        // in the temporary path, since the openers may finish in any order.
        QCOMPARE(s.opener.WaitForAll(4), test::FakeOpener::Sorted(files));
        for (const QString& file : files) {
            const test::TExported exported = test::ReadExport(file);
            QCOMPARE(exported.heading, (QStringList{"Entity name", "Financial Statements(FS)",
                                                    "As at 2026-12-31"}));
            QCOMPARE(exported.titles, (QStringList{"Name", "Amount"})); // two columns exported
            const QString text = ExportedText(file);
            for (const QString& expected :
                 {QString("Statement of Financial Position"),
                  QString("Total EQUITY AND LIABILITIES"), QString("Accumulated Profits")})
                QVERIFY2(text.contains(expected), qPrintable(file + ": " + expected));
            // One of the two forms must be present: an unformatted number or the masked text with
            // its thousands blank.
            QVERIFY2(text.contains("15000") || text.contains("15 000.00"), qPrintable(file));
        }
        // The CSV has three quoted heading lines, then the unquoted column titles. The rows keep
        // no thousands blank, and the test expects names containing blanks to be quoted: 15000.00
        // under "Total EQUITY AND LIABILITIES".
        const QStringList csv = ReadText(files[3]).split('\n');
        QCOMPARE(csv.mid(0, 4), (QStringList{"\"Entity name\"", "\"Financial Statements(FS)\"",
                                             "\"As at 2026-12-31\"", "Name,Amount"}));
        QVERIFY(csv.contains("Publicity,700.00"));
        QVERIFY(csv.contains("\"Total EQUITY AND LIABILITIES\",15000.00"));
    }

    void nonAdjustedLeavesTheAdjustingEntryOut() {
        StatementBooks s;
        TFormEtafinRap window(nullptr);
        // The window is built and filled without being shown, so its buttons work synchronously
        // and no modal driver is needed until the Csv options dialog.
        window.Initialize(40, 40, s.paths, *s.books.db);
        Child<QPushButton>(window, "btbtnRapEfNonReg")->click();
        const QStringList rows = GridRows(window);
        QCOMPARE(rows, s.Expected(true));
        // Shows that the two builds differ for these books, so a button that ignored the non
        // adjusted flag would fail the comparison above.
        QVERIFY(rows != s.Expected(false));
        QCOMPARE(rows.value(Row(rows, "Publicity")), QString("Publicity|500.00"));
        QCOMPARE(window.windowTitle(), QString("Financial Statements(FS)"));
        // Closes the Csv options dialog with its defaults so the export goes on to the opener.
        SetModalDriver([](QDialog* w) { w->close(); });
        Child<QPushButton>(window, "btbtnCsv")->click();
        const QStringList opened = s.opener.WaitFor(1);
        QCOMPARE(opened.size(), 1);
        // The window title keeps the plain name (checked above), while the exported heading names
        // the non adjusted report generated last.
        QCOMPARE(ReadText(opened[0]).split('\n').value(1),
                 QString("\"Financial Statements, non adjusted(FS)\""));
        QCOMPARE(s.dialogs.messages(), std::vector<std::string>());
    }

    void layout_data() {
        QTest::addColumn<bool>("debug");
        // Runs layout once with debug off and once with it on.
        QTest::newRow("normal") << false;
        QTest::newRow("debug") << true;
    }
    void layout() {
        QFETCH(bool, debug);
        StatementBooks s;
        // Set before the window is built, because the layout reads it during Initialize.
        wzmDebug = debug;
        TFormEtafinRap window(nullptr);
        window.Initialize(40, 40, s.paths, *s.books.db);
        // Debug mode widens the window and the grid by 88 pixels, the width the Code column then
        // gets: 600 x 416 becomes 688 x 416 and the grid 490 becomes 578.
        const int wider = debug ? 88 : 0;
        QCOMPARE(window.size(), QSize(600 + wider, 416));
        QCOMPARE(window.windowTitle(), QString("Financial Statements(FS)"));
        struct Place {
            const char* name;
            QRect rect;
            const char* caption;
        };
        // Geometries are relative to each widget's parent, so the four export buttons are placed
        // within Panel2 starting at 0,0. A null caption marks a widget that is neither a label nor
        // a button; an empty caption marks a button that must show a picture instead.
        const Place places[] = {
            {"lblDatDeb", {8, 15, 95, 18}, "Date, start"},
            {"dbedtDatRapDeb", {104, 8, 96, 27}, nullptr},
            {"btbtnDatRapDeb", {200, 8, 25, 25}, ""},
            {"lbldatrapfin", {230, 11, 33, 18}, "end"},
            {"dbedtDatRapFin", {272, 8, 96, 27}, nullptr},
            {"btbtnDatRapFin", {376, 8, 25, 25}, ""},
            {"DBGridGl", {48, 40, 490 + wider, 280}, nullptr},
            {"btbtnRapEfReg", {8, 325, 280, 25}, "Generate Adjusted FS"},
            {"btbtnRapEfNonReg", {8, 368, 280, 25}, "Generate Non Adjusted FS"},
            {"lblExport", {176, 350, 122, 18}, "Export to=>"},
            {"Panel2", {312, 350, 275, 25}, nullptr},
            {"btbtnLibreO", {0, 0, 75, 25}, "LibreO"},
            {"btbtnExcel", {75, 0, 65, 25}, "Excel"},
            {"btbtnHtml", {140, 0, 65, 25}, "Html"},
            {"btbtnCsv", {208, 0, 50, 25}, "Csv"},
        };
        for (const Place& p : places) {
            QWidget* w = Child<QWidget>(window, p.name);
            QCOMPARE(w->geometry(), p.rect);
            if (auto* label = qobject_cast<QLabel*>(w)) QCOMPARE(label->text(), QString(p.caption));
            if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                QCOMPARE(button->text(), QString(p.caption));
                if (!*p.caption) QVERIFY(!button->icon().isNull()); // the date buttons' picture
            }
        }
        // Checks that the export buttons belong to Panel2, which their panel-relative coordinates
        // assume.
        QCOMPARE(Child<QWidget>(window, "btbtnCsv")->parentWidget()->objectName(),
                 QString("Panel2"));
        QCOMPARE(Child<TStatusBar>(window, "StatusBar1")->PanelCount(), 2);

        TDBGrid& grid = *Child<TDBGrid>(window, "DBGridGl");
        QVERIFY(grid.ReadOnly());
        // The Code column exists in both modes; outside debug mode it is hidden and has width 0.
        QCOMPARE(grid.Columns().Count(), 3);
        const char* const titles[] = {"Name", "Amount", "Code"};
        const char* const fields[] = {"nom", "montant", "code"};
        const int widths[] = {350, 100, debug ? 88 : 0};
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(Q(grid.Columns()[c].Title().Caption()), QString(titles[c]));
            QCOMPARE(Q(grid.Columns()[c].FieldName()), QString(fields[c]));
            QCOMPARE(grid.Columns()[c].Width(), widths[c]);
        }
        QCOMPARE(Q(grid.Columns()[1].DisplayFormat()), QString("### ### ##0.00"));
        QCOMPARE(grid.isColumnHidden(2), !debug);
        QCOMPARE(Child<TDBEdit>(window, "dbedtDatRapDeb")->text(), QString("2026-01-01"));
        QCOMPARE(Child<TDBEdit>(window, "dbedtDatRapFin")->text(), QString("2026-12-31"));
        // The end date edit is painted in the read-only colour.
        QCOMPARE(Child<TDBEdit>(window, "dbedtDatRapFin")->Color(), wzmClReadOnlyColor);
        QCOMPARE(s.dialogs.messages(), std::vector<std::string>());
    }

    // New books set up in the Control window as a user does (a norm, accounts
    // taken off the list), a small year of entries, then both Generate
    // buttons: from the statement of changes in equity on, each norm's own
    // equity, deductions and liabilities, with totals that agree. Without a
    // dividends account the empty deductions range is still the one whose
    // accounts the statement of financial position leaves out.
    void defaultBooksOfEitherNorm_data() {
        // Index of the radio button clicked in the norms group; 0 is the IFRS row and 1 the NON
        // IFRS row.
        QTest::addColumn<int>("norm");
        // List items as shown in the Control window, "code:name", each of which must match exactly
        // one item.
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("entries"); // "code amount" lines, ";" between entries
        QTest::addColumn<QStringList>("expected");
        // A blank row is an empty name with a null amount.
        const QString blank = "|";
        // Cash 20800 gets 10000 of capital and 500 from 60200; the 200 entry on 70500 and 50600
        // cuts profits to 300 (500 - 200) and gives Creditors 200. That makes 10 500.00 assets
        // against 10 300.00 equity plus 200.00 liabilities. With 39000 removed, no deductions
        // section is shown.
        QTest::newRow("IFRS without Dividends")
            << 0 << QStringList{"39000:Dividends"}
            << QStringList{"20800 10000;30200 -10000", "20800 500;60200 -500",
                           "70500 200;50600 -200"}
            << QStringList{"Statement of Changes in Equity|",
                           "For the period from 2026-01-01 to 2026-12-31|",
                           "Equity, Beginning:|",
                           "Capital-Shares, Voting|10 000.00",
                           "Capital-Shares, Non Voting|0.00",
                           "Accumulated Profits|0.00",
                           "Total Equity, Beginning:|10 000.00",
                           blank,
                           "Profits for the period|300.00",
                           blank,
                           "Equity, ending:|",
                           "Capital-Shares, Voting|10 000.00",
                           "Capital-Shares, Non Voting|0.00",
                           "Accumulated Profits|300.00",
                           "Total Equity, ending:|10 300.00",
                           blank,
                           "Entity name|",
                           "Statement of Financial Position|",
                           "For the period ending 2026-12-31|",
                           "ASSETS|",
                           "Non Current Assets:|",
                           "Machinery|0.00",
                           "Cumulated depreciation, Machinery|0.00",
                           "Total Non Current Assets:|0.00",
                           blank,
                           "Current Assets\u00a0:|",
                           "Prepaid Insurance|0.00",
                           "Inventory|0.00",
                           "Debitors|0.00",
                           "Cash|10 500.00",
                           "Total Current Assets\u00a0:|10 500.00",
                           blank,
                           "Total ASSETS|10 500.00",
                           blank,
                           "EQUITY AND LIABILITIES|",
                           "Equity:|",
                           "Capital-Shares, Voting|10 000.00",
                           "Capital-Shares, Non Voting|0.00",
                           "Accumulated Profits|300.00",
                           "Total Equity:|10 300.00",
                           blank,
                           "Non Current Liabilities:|",
                           "Machinery Loan|0.00",
                           blank,
                           "Current Liabilities|",
                           "Machinery Loan, Current Portion|0.00",
                           " Government Debt|0.00",
                           "Creditors|200.00",
                           "Bank Loan|0.00",
                           "Total Current Liabilities|200.00",
                           blank,
                           "Total EQUITY AND LIABILITIES|10 500.00",
                           blank};
        // Cash 10200 gets 10000 + 500 - 100 = 10400. Profits are 300 and the 100 on 59000 shows as
        // Dividends, leaving Accumulated profits at 200 (300 - 100). That gives equity 10 200.00,
        // which with Creditors 200.00 makes 10 400.00 on both sides.
        QTest::newRow("NON IFRS")
            << 1 << QStringList{}
            << QStringList{"10200 10000;50200 -10000", "10200 500;60200 -500",
                           "70500 200;30400 -200", "59000 100;10200 -100"}
            << QStringList{"Statement of Changes in Equity|",
                           "For the period from 2026-01-01 to 2026-12-31|",
                           "Equity, Beginning:|",
                           "Share-Capital, Voting|10 000.00",
                           "Share-Capital, Non Voting|0.00",
                           "Accumulated profits|0.00",
                           "Total Equity, Beginning:|10 000.00",
                           blank,
                           "Profits for the period|300.00",
                           blank,
                           "Deductions from profits:|",
                           "Dividends|100.00",
                           blank,
                           "Equity, ending:|",
                           "Share-Capital, Voting|10 000.00",
                           "Share-Capital, Non Voting|0.00",
                           "Accumulated profits|200.00",
                           "Total Equity, ending:|10 200.00",
                           blank,
                           "Entity name|",
                           "Statement of Financial Position|",
                           "For the period ending 2026-12-31|",
                           "ASSETS|",
                           "Current Assets\u00a0:|",
                           "Cash|10 400.00",
                           "Debitors|0.00",
                           "Inventory|0.00",
                           "Prepaid Insurance|0.00",
                           "Total Current Assets\u00a0:|10 400.00",
                           blank,
                           "Non Current Assets:|",
                           "Machinery|0.00",
                           "Cumulated depreciation, Machinery|0.00",
                           "Total Non Current Assets:|0.00",
                           blank,
                           "Total ASSETS|10 400.00",
                           blank,
                           "EQUITY AND LIABILITIES|",
                           "Current Liabilities|",
                           "Bank Loan|0.00",
                           "Creditors|200.00",
                           "Government Debt|0.00",
                           "Machinery Loan, Current Portion|0.00",
                           "Total Current Liabilities|200.00",
                           blank,
                           "Non Current Liabilities:|",
                           "Machinery Loan|0.00",
                           blank,
                           "Equity:|",
                           "Share-Capital, Voting|10 000.00",
                           "Share-Capital, Non Voting|0.00",
                           "Accumulated profits|200.00",
                           "Total Equity:|10 200.00",
                           blank,
                           "Total EQUITY AND LIABILITIES|10 400.00",
                           blank};
    }
    void defaultBooksOfEitherNorm() {
        QFETCH(int, norm);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, expected);
        test::ScriptedDialogs dialogs;
        test::Books books;
        TFormMenu menu;
        QVERIFY(menu.openDB(books.file));
        // The Control window is driven like a user: choose a norm, select the listed accounts,
        // press delete once for all of them, and check the count left.
        SetModalDriver([&](QDialog* w) {
            auto* window = qobject_cast<TFormControl*>(w);
            QVERIFY(window);
            const auto radios =
                Child<TDBRadioGroup>(*window, "DBRadioGroupNorms")->findChildren<QRadioButton*>();
            QVERIFY(norm < radios.size());
            radios[norm]->click();
            auto* list = Child<QListWidget>(*window, "lstBxGlAccounts");
            for (const QString& row : removed) {
                const auto items = list->findItems(row, Qt::MatchExactly);
                QCOMPARE(items.size(), 1);
                items[0]->setSelected(true);
            }
            // Delete is pressed only when something is selected, so the NON IFRS row keeps the
            // whole list.
            if (!removed.isEmpty())
                QTest::mouseClick(Child<QPushButton>(*window, "btbtnGlDelete"), Qt::LeftButton);
            // The default list holds 21 accounts; each removed row takes one away.
            QCOMPARE(list->count(), 21 - removed.size());
        });
        Child<QAction>(menu, "MenuControl")->trigger();

        // The period is written straight into the control row after the Control window has closed.
        books.db->ExecSQL(
            "UPDATE control SET datrapdeb='2026-01-01', datrapfin='2026-12-31' WHERE id=1;");
        // Each entry is dated on its own day, 2026-03-01, 2026-03-02 and so on, all well inside
        // the period.
        int day = 0;
        for (const QString& entry : entries) {
            std::vector<std::pair<std::string, double>> lines;
            // Each "code amount" line splits on its single blank, so "70500 200" gives account
            // 70500 and 200.0.
            for (const QString& line : entry.split(';'))
                lines.emplace_back(line.section(' ', 0, 0).toStdString(),
                                   line.section(' ', 1, 1).toDouble());
            test::AddEntry(*books.db, StrFmt("2026-03-%02d", ++day), "2", lines);
        }

        QStringList adjusted, nonAdjusted;
        SetModalDriver([&](QDialog* w) {
            auto* window = qobject_cast<TFormEtafinRap*>(w);
            QVERIFY(window);
            Child<QPushButton>(*window, "btbtnRapEfReg")->click();
            adjusted = GridRows(*window);
            Child<QPushButton>(*window, "btbtnRapEfNonReg")->click();
            nonAdjusted = GridRows(*window);
        });
        Child<QAction>(menu, "MenuEtafinRap")->trigger();

        QCOMPARE(dialogs.messages(), std::vector<std::string>());
        // The report has rows before the statement of changes in equity, so from must be above 0,
        // and only the rows from that heading on are compared.
        const int from = Row(adjusted, "Statement of Changes in Equity");
        QVERIFY(from > 0);
        QCOMPARE(adjusted.mid(from), expected);
        // These books were built with none of the entries the non adjusted report leaves out, so
        // both buttons are expected to give the same rows.
        QCOMPARE(nonAdjusted, adjusted); // no adjusting entry
    }

    // Lines that cancel to the cent: in doubles 0.3 - 0.1 - 0.2 is -2.8E-17,
    // which a spreadsheet keeps as a number that shows 0.00 but is not 0.
    // Every amount, on screen and in each export, is a whole number of cents,
    // and a zero is 0 with no minus sign.
    void centsThatCancel() {
        test::ScriptedDialogs dialogs;
        test::FakeOpener opener;
        test::Books books;
        SetUpDefaultBooks(*books.db, "Entity name", true);
        books.db->ExecSQL("UPDATE control SET datrapdeb='2026-01-01', datrapfin='2026-12-31', separator=',', "
                          "decimal='.' WHERE id=1;");
        // 20800 receives 0.3, then loses 0.1 and 0.2, the sum whose double is -2.8E-17; 70500
        // collects 0.1 + 0.2 and shows as Publicity 0.30.
        test::AddEntry(*books.db, "2026-03-01", "2", {{"20800", 0.3}, {"60200", -0.3}});
        test::AddEntry(*books.db, "2026-03-02", "2", {{"70500", 0.1}, {"20800", -0.1}});
        test::AddEntry(*books.db, "2026-03-03", "2", {{"70500", 0.2}, {"20800", -0.2}});
        TwzmPaths paths = books.ExportPaths();
        TFormEtafinRap window(nullptr);
        window.Initialize(40, 40, paths, *books.db);
        Child<QPushButton>(window, "btbtnRapEfReg")->click();
        const QStringList shown = GridRows(window);
        // Each of these rows depends on the near-zero Cash sum, so each must show 0.00 with no
        // minus sign.
        for (const char* zero : {"Cash", "Profits for the period", "Total ASSETS", "Total EQUITY AND LIABILITIES"})
            QCOMPARE(shown.value(Row(shown, zero)), QString(zero) + "|0.00");
        QCOMPARE(shown.value(Row(shown, "Publicity")), QString("Publicity|0.30"));

        SetModalDriver([](QDialog* w) { w->close(); }); // the CSV options, as they are
        test::PressExportButtons(window);
        const QStringList files = test::ExportFileNames(Q(paths.TempPath));
        QCOMPARE(opener.WaitForAll(4), test::FakeOpener::Sorted(files));
        // At most two decimals and no leading zeros, after the blanks of the thousands mask are
        // removed.
        static const QRegularExpression cents("^-?(0|[1-9][0-9]*)(\\.[0-9]{1,2})?$");
        // Matches any zero, signed or not, with or without decimals; the check below allows it
        // only without a leading minus.
        static const QRegularExpression zero("^-?0(\\.0+)?$");
        for (const QString& file : files) {
            const test::TExported exported = test::ReadExport(file);
            // Each export has the grid's row count, so export row i lines up with shown[i].
            QCOMPARE(exported.rows.size(), shown.size());
            for (int i = 0; i < exported.rows.size(); ++i) {
                QString amount = exported.rows[i].value(1).trimmed();
                amount.remove(' ');
                // Heading and blank rows have no amount and are skipped.
                if (amount.isEmpty()) continue;
                const QString where = file + ", " + shown[i] + ": " + amount;
                QVERIFY2(cents.match(amount).hasMatch(), qPrintable(where));
                QVERIFY2(!zero.match(amount).hasMatch() || !amount.startsWith('-'), qPrintable(where));
                // The number the cell holds is the one the grid shows.
                QCOMPARE(Q(FormatFloat("### ### ##0.00", amount.toDouble())).trimmed(), shown[i].section('|', 1));
            }
        }
        QCOMPARE(dialogs.messages(), std::vector<std::string>());
    }

    void openedTwiceStartsEmpty() {
        StatementBooks s;
        TFormMenu menu;
        QVERIFY(menu.openDB(s.books.file));
        QList<int> rowsAtOpen, rowsAtClose;
        SetModalDriver([&](QDialog* w) {
            auto* window = qobject_cast<TFormEtafinRap*>(w);
            QVERIFY(window);
            // Counted before any button is pressed, so each opening must start with an empty grid
            // rather than the report from the previous opening.
            rowsAtOpen << Child<TDBGrid>(*window, "DBGridGl")->model()->rowCount();
            Child<QPushButton>(*window, "btbtnRapEfNonReg")->click();
            rowsAtClose << Child<TDBGrid>(*window, "DBGridGl")->model()->rowCount();
        });
        // Two triggers run the modal driver twice, once for each opening of the window.
        Child<QAction>(menu, "MenuEtafinRap")->trigger();
        Child<QAction>(menu, "MenuEtafinRap")->trigger();
        QCOMPARE(rowsAtOpen, (QList<int>{0, 0}));
        QCOMPARE(rowsAtClose.size(), 2);
        // Both openings build the same report from the same books.
        QVERIFY(rowsAtClose[0] > 0 && rowsAtClose[1] == rowsAtClose[0]);
        QCOMPARE(s.dialogs.messages(), std::vector<std::string>());
    }
};

// Creates the application object and runs every private slot; the moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestFormEtafinRap)
#include "tst_frmetafinrap.moc"
