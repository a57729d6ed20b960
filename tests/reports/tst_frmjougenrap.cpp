// The general journal report window driven like a user: opened from Reports >
// General Journal, Generate, the grid against the rows the core builds, the
// four exports read back, the layout in normal and debug mode, the error
// summary, an empty period, and a Generate while another program holds the
// file.
#include "booksfixture.h"
#include "datasource.h"
#include "dbctrls.h"
#include "dbgrid.h"
#include "frmcsv.h"
#include "frmjougenrap.h"
#include "frmmenu.h"
#include "jougenrapdm.h"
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
#include <QtTest>

using namespace tavrel;
using test::Child;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

const char* const kSummary =
    "Correct the *ERROR*.\nOtherwise transactions and reports will not be correct.";
// The legend row that ends every journal report, empty period included.
const QString kLegendRow = "||||Type: 1=Ope;2=gen.j;3=adjus;4=clos.||||||";

// Default IFRS books, period 2026: an entry before the period, two entries on
// one day (numbers 9 and 10 would sort wrongly as text), an entry with an
// explanation that wraps, an adjusting entry, an entry after the period.
struct JgBooks {
    // Records each message box shown, for messages() and shown.
    test::ScriptedDialogs dialogs;
    test::FakeOpener opener;
    test::Books books;
    TwzmPaths paths;

    JgBooks() {
        SetUpDefaultBooks(*books.db, "Entity name", true);
        exec("UPDATE control SET datrapdeb='2026-01-01', datrapfin='2026-12-31' WHERE id=1;");
        // An opening entry the day before the period begins, so it must not appear.
        test::AddEntry(*books.db, "2025-12-31", "1", {{"20800", 5000}, {"30200", -5000}});
        // A sale with a long, wrapping, two-line explanation full of HTML-special characters, on
        // the same day as the Ads entry below.
        test::AddEntry(*books.db, "2026-03-15", "2", {{"20600", 1234.5}, {"60200", -1234.5}},
                       "Sale to the <big> & \"best\" customer, invoice 4711, paid later\nsecond "
                       "line");
        test::AddEntry(*books.db, "2026-03-15", "2", {{"70500", 300}, {"20800", -300}}, "Ads");
        // An adjusting entry (type 3) on the last day of the period.
        test::AddEntry(*books.db, "2026-12-31", "3", {{"70500", 200}, {"50600", -200}});
        test::AddEntry(*books.db, "2027-01-05", "2", {{"20800", 99}, {"60200", -99}});
        paths = books.ExportPaths();
    }
    void exec(const std::string& sql) { books.db->ExecSQL(sql); }

    // Reloads the period and fills the journal through the core alone, so it reflects any SQL run
    // earlier in the test.
    std::unique_ptr<Txbufdataset> Expected() {
        auto control = CreateRapControl(false);
        LoadRapControl(*books.db, *control, false);
        auto rap = createJgRapDefs("rap");
        FillJgRap(*books.db, *control, *rap);
        return rap;
    }
};

// Nine fields per row, the grid's column count.
QStringList GridRows(const QObject& window) { return test::BoundRows(window, "dsouJgRap", 9); }


} // namespace

class TestFormJougenRap : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        SetModalDriver(nullptr);
        wzmDebug = false;
    }

    void generateAndExportFromTheMenu() {
        JgBooks b;
        TFormMenu menu;
        QVERIFY(menu.openDB(b.books.file));
        QPoint at, menuAt;
        bool startButtonFocused = false, openAfterEscape = false;
        QStringList shown, shownAgain;
        QString status, typeCell;
        int typeAlignment = 0, typeTitleAlignment = 0;
        // Called for each modal dialog: a TFormCsv is closed so the exports continue; anything
        // else must be the journal window.
        SetModalDriver([&](QDialog* w) {
            if (qobject_cast<TFormCsv*>(w)) {
                w->close();
                return;
            }
            auto* window = qobject_cast<TFormJougenRap*>(w);
            QVERIFY(window);
            at = window->pos();
            menuAt = menu.pos();
            startButtonFocused = window->focusWidget() == Child<QWidget>(*window, "btbtnDatRapDeb");
            QTest::keyClick(window, Qt::Key_Escape);
            openAfterEscape = window->isVisible();
            Child<QPushButton>(*window, "btbtnRapJougen")->click();
            shown = GridRows(*window);
            // A second Generate must give the same rows, not rows added to the first set.
            Child<QPushButton>(*window, "btbtnRapJougen")->click();
            shownAgain = GridRows(*window);
            const QAbstractItemModel* model = Child<TDBGrid>(*window, "DBGridJg")->model();
            // The tester takes a non-const model and checks its consistency while it lives.
            QAbstractItemModelTester tester(const_cast<QAbstractItemModel*>(model));
            typeCell = model->index(0, 1).data().toString();
            typeAlignment = model->index(0, 1).data(Qt::TextAlignmentRole).toInt();
            typeTitleAlignment =
                model->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
            test::PressExportButtons(*window);
            status = Q(Child<TStatusBar>(*window, "StatusBar1")->PanelText(0));
            // Closing ends the modal loop so trigger returns after the lambda.
            window->close();
        });
        Child<QAction>(menu, "MenuJougenRap")->trigger();

        QCOMPARE(b.dialogs.messages(), std::vector<std::string>());
        QCOMPARE(at, menuAt + QPoint(30, 30));
        QVERIFY(startButtonFocused);
        QVERIFY(openAfterEscape);
        auto expected = b.Expected();
        QCOMPARE(shown, test::Rows(*expected, 9));
        QCOMPARE(shownAgain, shown);
        // Period entries only, in date, type and number order.
        QVERIFY2(shown.value(0).startsWith("|2026-03-15|2|") &&
                     shown.value(0).endsWith("|Debitors|20600|1234.50||||"),
                 qPrintable(shown.value(0)));
        QVERIFY(test::RowContaining(shown, "|Publicity|70500|300.00|") > 0);
        // The adjusting entry of 2026-12-31 comes after the March entries.
        QVERIFY(test::RowContaining(shown, "|Creditors|50600||200.00|") > test::RowContaining(shown, "|Publicity|70500|300"));
        QCOMPARE(test::RowContaining(shown, "2025-12-31"), -1);
        QCOMPARE(test::RowContaining(shown, "2027-01-05"), -1);
        // Totals 1234.50 + 300 + 200 = 1734.50 on both sides.
        QCOMPARE(shown.value(shown.size() - 2), QString("|||||Total $|1734.50|1734.50|||"));
        QCOMPARE(shown.back(), kLegendRow);
        QCOMPARE(typeCell, QString("2"));
        QCOMPARE(typeAlignment & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
        QCOMPARE(typeTitleAlignment & Qt::AlignHorizontal_Mask, int(Qt::AlignHCenter));
        QCOMPARE(status, QString("Report generated:"));

        const QStringList files = test::ExportFileNames(Q(menu.Paths().TempPath));
        QCOMPARE(b.opener.WaitForAll(4), test::FakeOpener::Sorted(files));
        // Exports carry the first seven fields, matching the seven titles below.
        const QStringList rows = test::Rows(*expected, 7);
        for (const QString& file : files) {
            const test::TExported exported = test::ReadExport(file);
            // The export title is General Journal(GJ), while the window caption is General Journal
            // Report(GJ).
            QCOMPARE(exported.heading,
                     (QStringList{"Entity name", "General Journal(GJ)",
                                  "For the period from 2026-01-01 to 2026-12-31"}));
            QCOMPARE(exported.titles, (QStringList{"Date", "Ty", "No", "Name/Explanation", "Code",
                                                   "Debit", "Credit"}));
            QCOMPARE(test::ExportedLines(exported, *expected), rows);
        }
    }

    void layout_data() {
        QTest::addColumn<bool>("debug");
        QTest::newRow("normal") << false;
        QTest::newRow("debug") << true;
    }
    void layout() {
        QFETCH(bool, debug);
        JgBooks b;
        wzmDebug = debug;
        TFormJougenRap window(nullptr);
        window.Initialize(40, 40, b.paths, *b.books.db);
        // 176 is the width of the two debug columns, 88 + 88, added to both window and grid.
        const int wider = debug ? 176 : 0;
        QCOMPARE(window.size(), QSize(736 + wider, 416));
        QCOMPARE(window.windowTitle(), QString("General Journal Report(GJ)"));
        test::CheckPlaces(window, {
                                      {"lblDatDeb", {8, 15, 95, 18}, "Date, start"},
                                      {"dbedtDatRapDeb", {104, 8, 96, 27}, nullptr},
                                      {"btbtnDatRapDeb", {200, 8, 25, 25}, ""},
                                      {"lbldatrapfin", {230, 11, 33, 18}, "end"},
                                      {"dbedtDatRapFin", {264, 8, 96, 27}, nullptr},
                                      {"btbtnDatRapFin", {360, 8, 25, 25}, ""},
                                      {"DBGridJg", {8, 40, 715 + wider, 280}, nullptr},
                                      {"lblType",
                                       {24, 325, 437, 18},
                                       "Type: 1=Opening, 2=general j., 3=adjusting, 4=closing"},
                                      {"btbtnRapJougen", {8, 352, 160, 25}, "Generate the Report"},
                                      {"lblExport", {192, 352, 122, 18}, "Export to=>"},
                                      {"Panel2", {328, 352, 275, 25}, nullptr},
                                      {"btbtnLibreO", {0, 0, 75, 25}, "LibreO"},
                                      {"btbtnExcel", {75, 0, 65, 25}, "Excel"},
                                      {"btbtnHtml", {140, 0, 65, 25}, "Html"},
                                      {"btbtnCsv", {208, 0, 50, 25}, "Csv"},
                                      {"DBGridOrphans", {616, 325, 200, 70}, nullptr},
                                  });
        for (const char* button : test::kExportButtons)
            QCOMPARE(Child<QWidget>(window, button)->parentWidget()->objectName(),
                     QString("Panel2"));
        QCOMPARE(Child<TStatusBar>(window, "StatusBar1")->PanelCount(), 2);
        auto* orphans = Child<TDBGrid>(window, "DBGridOrphans");
        // The orphans grid is shown and enabled only in debug mode.
        QCOMPARE(orphans->isVisibleTo(&window), debug);
        QCOMPARE(orphans->isEnabled(), debug);
        QCOMPARE(orphans->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

        TDBGrid& grid = *Child<TDBGrid>(window, "DBGridJg");
        QVERIFY(grid.ReadOnly());
        QCOMPARE(grid.Columns().Count(), 9);
        const char* const titles[] = {"Date",   "Ty",     "No", "Name/Explanation", "Code", "Debit",
                                      "Credit", "Amount", ""};
        const char* const fields[] = {"jgdate", "jgtype", "jgnum",   "nom",      "code",
                                      "debit",  "credit", "montant", "dattypnum"};
        // A width of 0 marks a column hidden in normal mode.
        const int widths[] = {88, 32, 56, 240, 76, 88, 88, debug ? 88 : 0, debug ? 88 : 0};
        for (int c = 0; c < 9; ++c) {
            QCOMPARE(Q(grid.Columns()[c].Title().Caption()), QString(titles[c]));
            QCOMPARE(Q(grid.Columns()[c].FieldName()), QString(fields[c]));
            QCOMPARE(grid.Columns()[c].Width(), widths[c]);
            QCOMPARE(Q(grid.Columns()[c].DisplayFormat()),
                     QString(c >= 5 && c <= 7 ? "###,###,##0.00" : ""));
            QCOMPARE(grid.isColumnHidden(c), widths[c] == 0);
        }
        QCOMPARE(Child<TDBEdit>(window, "dbedtDatRapDeb")->Color(), wzmClReadOnlyColor);
        QCOMPARE(Child<TDBEdit>(window, "dbedtDatRapFin")->Color(), wzmClReadOnlyColor);
        QCOMPARE(b.dialogs.messages(), std::vector<std::string>());

        // The columns debug mode shows stay empty.
        Child<QPushButton>(window, "btbtnRapJougen")->click();
        const QAbstractItemModel* model = grid.model();
        QVERIFY(model->rowCount() > 5);
        for (int r = 0; r < model->rowCount(); ++r) {
            QCOMPARE(model->index(r, 7).data().toString(), QString());
            QCOMPARE(model->index(r, 8).data().toString(), QString());
        }
        QCOMPARE(orphans->model()->rowCount(), 0);
    }

    void errorSummary_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("mark"); // a row of the report
        QTest::addColumn<bool>("summary");
        // Ads becomes 300 debit against 99.99 credit, so its row is marked.
        QTest::newRow("unbalanced entry")
            << "UPDATE jougenli SET montant=-99.99 WHERE montant=-300;"
            << "||||Ads|*ERROR*|300.00|99.99|||" << true;
        // An entry with no lines gets *ERROR* for both name and code.
        QTest::newRow("entry without lines")
            << "INSERT INTO jougen (jgdate, jgtype, jgnum, jgexplic, jgdtct) VALUES "
               "('2026-06-01', '2', 200, '', 0);"
            << "|2026-06-01|2|200|*ERROR*|*ERROR*|||||" << true;
        // The grand total does not balance, but only entries count as errors.
        QTest::newRow("one-line entry") << "DELETE FROM jougenli WHERE montant=-300;"
                                        << "|||||*ERROR*|1734.50|1434.50|||" << false;
    }
    void errorSummary() {
        QFETCH(QString, sql);
        QFETCH(QString, mark);
        QFETCH(bool, summary);
        JgBooks b;
        b.exec(sql.toStdString());
        TFormJougenRap window(nullptr);
        window.Initialize(40, 40, b.paths, *b.books.db);
        Child<QPushButton>(window, "btbtnRapJougen")->click();
        const QStringList rows = GridRows(window);
        // On failure all rows are printed.
        QVERIFY2(rows.contains(mark), qPrintable(rows.join('\n')));
        QCOMPARE(rows, test::Rows(*b.Expected(), 9));
        QCOMPARE(Q(Child<TStatusBar>(window, "StatusBar1")->PanelText(0)),
                 summary ? QString("There are errors.") : QString());
        QCOMPARE(b.dialogs.messages(),
                 summary ? std::vector<std::string>{kSummary} : std::vector<std::string>());
        if (summary) {
            QCOMPARE(b.dialogs.shown[0].caption, std::string("*ERROR*"));
            QCOMPARE(b.dialogs.shown[0].flags, int(MB_ICONSTOP));
        }
    }

    void emptyPeriod() {
        JgBooks b;
        // A period with no entries still gives a blank row, zero totals and the legend, with no
        // message.
        b.exec("UPDATE control SET datrapdeb='2030-01-01', datrapfin='2030-12-31' WHERE id=1;");
        TFormJougenRap window(nullptr);
        window.Initialize(40, 40, b.paths, *b.books.db);
        Child<QPushButton>(window, "btbtnRapJougen")->click();
        QCOMPARE(GridRows(window),
                 (QStringList{"||||||||||", "|||||Total $|0.00|0.00|||", kLegendRow}));
        QCOMPARE(b.dialogs.messages(), std::vector<std::string>());
    }

    // Another program holds the file exclusively: the report cannot be read,
    // the failure is shown under the fill's label, no rows are left (not
    // even those of the report built before), the cursor is back; once the
    // file is free Generate works again.
    void generateWhileAnotherProgramHoldsTheFile() {
        JgBooks b;
        TFormJougenRap window(nullptr);
        window.Initialize(40, 40, b.paths, *b.books.db);
        auto* generate = Child<QPushButton>(window, "btbtnRapJougen");
        generate->click();
        const QStringList before = GridRows(window);
        // Made before the lock so the rebuilt report differs from before: Ads becomes 300 debit
        // against 301 credit, which is why the summary appears at the end.
        b.exec("UPDATE jougenli SET montant=-301 WHERE montant=-300;");
        {
            // An exclusive transaction on the file until letGo makes the fill fail.
            test::OtherConnection other(b.books.file, "BEGIN EXCLUSIVE");
            generate->click();
            const auto messages = b.dialogs.messages();
            QCOMPARE(messages.size(), size_t(1));
            QVERIFY2(
                StartsWith(messages[0], "ERROR(TFormJougenRap.FillJgRap):\r\nESQLiteException\r\n"),
                messages[0].c_str());
            QCOMPARE(QApplication::overrideCursor(), nullptr);
            // After the failure no rows remain, not even those built before.
            QCOMPARE(GridRows(window), QStringList());
            other.letGo();
        }
        b.dialogs.clear();
        generate->click();
        QCOMPARE(GridRows(window), test::Rows(*b.Expected(), 9));
        QVERIFY(GridRows(window) != before);
        // Only the error summary for the unbalanced Ads entry is shown.
        QCOMPARE(b.dialogs.messages(), std::vector<std::string>{kSummary});
    }
};

QTEST_MAIN(TestFormJougenRap)
#include "tst_frmjougenrap.moc"
