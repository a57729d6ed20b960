// The whole road through the real windows, on a new file: the books set up,
// an account added, five entries typed (one adjusting, amounts in the
// millions up to the largest a line takes), each of the four reports built
// in each variant, its every figure checked against the hand sums, and
// exported in the four formats, every export read back (LibreOffice for the
// spreadsheets), then the file closed, opened again and found as it was.
#include "dbgrid.h"
#include "fakeopener.h"
#include "frmcontrol.h"
#include "frmglaccount.h"
#include "frmjougen.h"
#include "frmmenu.h"
#include "frmpasswd.h"
#include "frmsavedlg.h"
#include "libreoffice.h"
#include "scripteddialogs.h"
#include "stdctrls.h"
#include "testutil.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QtTest>

#include <deque>
#include <functional>
#include <map>

using namespace tavrel;
using test::Child;

namespace {

using Script = std::function<void(QDialog*)>;

QString Q(const std::string& s) { return QString::fromStdString(s); }

void Activate(QWidget* w) {
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// Keys go where the focus is, as a user's do; the event loop runs after each
// so that a cell editor closed by a key is gone before the next.
void Keys(const QString& text) {
    for (const QChar c : text) {
        QWidget* to = QApplication::focusWidget();
        QVERIFY(to);
        // Any character, as a keyboard layout would give it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(to, &release);
        QCoreApplication::processEvents();
    }
}
void Key(Qt::Key key) {
    QTest::keyClick(static_cast<QWidget*>(nullptr), key);
    QCoreApplication::processEvents();
}

// A cell as a user reads it, amounts without their grouping: "1,250.50"
// and "1 250.50" are the number 1250.50.
QString Normal(QString cell) {
    cell = cell.trimmed();
    QString bare = cell;
    bare.remove(',').remove(' ').remove(QChar(0xA0));
    bool number = false;
    const double v = bare.toDouble(&number);
    if (number && bare.contains('.')) return QString::number(v, 'f', 2);
    return cell;
}

QStringList NormalRow(const QStringList& cells) {
    QStringList out;
    for (const QString& c : cells) out << Normal(c);
    while (!out.isEmpty() && out.back().isEmpty()) out.removeLast();
    return out;
}

// The exported columns of every row of a report grid.
QList<QStringList> GridRows(TDBGrid& grid, int columns) {
    QCoreApplication::processEvents();
    const QAbstractItemModel* m = grid.model();
    QList<QStringList> rows;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < columns; ++c) row << m->index(r, c).data().toString();
        rows << NormalRow(row);
    }
    return rows;
}

// The cells of an HTML page's table rows, the title row first.
QList<QStringList> HtmlRows(const QString& page) {
    QList<QStringList> rows;
    static const QRegularExpression rowRe("<tr[^>]*>(.*?)</tr>",
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cellRe("<t[dh][^>]*>(.*?)</t[dh]>",
                                           QRegularExpression::DotMatchesEverythingOption);
    for (auto r = rowRe.globalMatch(page); r.hasNext();) {
        QStringList cells;
        const QString row = r.next().captured(1);
        for (auto c = cellRe.globalMatch(row); c.hasNext();) {
            QString text = c.next().captured(1);
            text.remove("<i>").remove("</i>").replace("&nbsp;", " ");
            text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
            cells << text;
        }
        rows << NormalRow(cells);
    }
    return rows;
}

// The rows that hold an amount other than 0.00: every figure of a report
// on books whose other accounts have no lines.
QList<QStringList> Figures(const QList<QStringList>& rows) {
    static const QRegularExpression amount("^-?[0-9]+\\.[0-9][0-9]$");
    QList<QStringList> figures;
    for (const QStringList& row : rows)
        for (const QString& cell : row)
            if (amount.match(cell).hasMatch() && cell != "0.00") {
                figures << row;
                break;
            }
    return figures;
}

QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Every row of every table of the file, read by a connection of its own.
QStringList Dump(const std::string& file) {
    QStringList out;
    for (const char* table : {"control", "comptegl", "jougen", "jougenli", "gl_sequence", "etafin"})
        for (const std::string& row :
             test::QueryRows(file, std::string("SELECT * FROM ") + table + " ORDER BY id"))
            out << QString(table) + ":" + Q(row);
    return out;
}

// One report window's road: its menu item, its Generate buttons, its grid.
struct Report {
    const char* menuItem;
    std::vector<const char*> generate; // pressed in turn; the last one is exported
    const char* grid;
    int columns;
    const char* title; // the export title after the last Generate
    bool period;
};

const Report kReports[] = {
    {"MenuJougenRap", {"btbtnRapJougen"}, "DBGridJg", 7, "General Journal(GJ)", true},
    {"MenuGralivRap", {"btbtnFeuillesTravail", "btbtnRapGraliv"}, "DBGridGl", 8, "General Ledger Report(GL)",
     true},
    {"MenuBalverRap", {"btbtnRapBvNonReg", "btbtnRapBvReg"}, "DBGridGl", 4, "Trial Balance, adjusted(TB)", false},
    {"MenuEtafinRap", {"btbtnRapEfNonReg", "btbtnRapEfReg"}, "DBGridGl", 2, "Financial Statements(FS)", false},
};

} // namespace

class TestWholeRoad : public QObject {
    Q_OBJECT
    QTemporaryDir home_, temp_, config_;

private slots:
    void initTestCase() {
        qputenv("HOME", home_.path().toLocal8Bit());
        qputenv("TMPDIR", temp_.path().toLocal8Bit());
        qunsetenv("TEMP");
        qunsetenv("TMP");
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
        FormPasswd = new TFormPasswd(nullptr);
    }
    void cleanupTestCase() {
        SetModalDriver(nullptr);
        delete FormPasswd;
        FormPasswd = nullptr;
    }

    void road() {
        const QString soffice = test::SofficePath();
        if (soffice.isEmpty())
            QSKIP("LibreOffice (soffice) is not installed: scripts/test.sh installs libreoffice-calc-nogui");
        test::ScriptedDialogs dialogs;
        auto opener = std::make_unique<test::FakeOpener>();
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        const QString entity = "Smith & Sons <Ltd> \"é\"";

        TFormMenu menu;
        menu.show();
        Activate(&menu);
        std::deque<Script> windows;
        SetModalDriver([&](QDialog* w) {
            if (windows.empty()) {
                QFAIL(qPrintable("unexpected window " + w->windowTitle()));
                return;
            }
            Script next = std::move(windows.front());
            windows.pop_front();
            Activate(w);
            next(w);
        });

        // New books: the file named in the save window, the entity typed in
        // the Control window, the IFRS chart kept.
        windows.push_back([](QDialog* w) {
            QVERIFY(qobject_cast<TFormSaveDlg*>(w));
            Child<QLineEdit>(*w, "edtFname")->setText("books");
            Child<QAbstractButton>(*w, "btbtnSave")->click();
        });
        windows.push_back([&](QDialog* w) {
            QVERIFY(qobject_cast<TFormControl*>(w));
            auto* name = Child<QLineEdit>(*w, "dbedtCieNom");
            name->setFocus();
            name->selectAll();
            Keys(entity);
        });
        Child<QAction>(menu, "MenuNouveau")->trigger();
        QVERIFY(windows.empty());
        const std::string file = home_.filePath("books").toStdString();
        QCOMPARE(menu.windowTitle(), "***Menu***" + entity);

        // An account added in the chart window.
        windows.push_back([](QDialog* w) {
            Child<QAbstractButton>(*w, "spdbtnAppend")->click();
            Keys("20900");
            Key(Qt::Key_Tab);
            Keys("Petty cash");
            Key(Qt::Key_Up); // leaving the row posts it
        });
        Child<QAction>(menu, "MenuCompteGl")->trigger();
        QVERIFY(windows.empty());

        // Three entries: capital paid in, a purchase from the petty cash, and
        // an adjusting entry for salaries.
        windows.push_back([&](QDialog* w) {
            struct Line {
                const char* code;
                const char* debit;
                const char* credit;
                const char* shown; // the amount as the lines grid shows it
            };
            auto entry = [&](bool adjusting, const QString& explanation, std::vector<Line> lines) {
                Child<QAbstractButton>(*w, "spdbtnAppendJg")->click();
                if (adjusting) {
                    for (QRadioButton* b : Child<QWidget>(*w, "DBRadgrpJgType")->findChildren<QRadioButton*>())
                        if (b->text() == "Adju.") b->click();
                }
                auto* memo = Child<QWidget>(*w, "dbMemoExplic");
                memo->setFocus();
                Keys(explanation);
                for (const Line& line : lines) {
                    Child<QAbstractButton>(*w, "spdbtnAppendJgli")->click();
                    Keys(line.code);
                    Key(Qt::Key_Tab); // the account is looked up
                    Key(Qt::Key_Tab); // on to Debit
                    if (*line.debit) Keys(line.debit);
                    Key(Qt::Key_Tab); // on to Credit
                    if (*line.credit) Keys(line.credit);
                    Key(Qt::Key_Tab);
                }
                // Each amount taken as typed, without a word, and shown whole.
                QCOMPARE(Child<TStatusBar>(*w, "StatusBar1")->PanelText(0), std::string());
                const QAbstractItemModel* shown = Child<TDBGrid>(*w, "DBGridJgli")->model();
                QCOMPARE(shown->rowCount(), int(lines.size()));
                for (int row = 0; row < shown->rowCount(); ++row) {
                    QString cells;
                    for (int c = 0; c < shown->columnCount(); ++c) cells += shown->index(row, c).data().toString() + "|";
                    QVERIFY2(cells.contains("|" + QString(lines[size_t(row)].shown) + "|"), qPrintable(cells));
                }
            };
            // Amounts in the millions, up to the largest a line takes.
            entry(false, "Owner's capital",
                  {{"20800", "1500000", "", "1 500 000.00"}, {"30200", "", "1500000", "1 500 000.00"}});
            entry(false, "Stamps & envelopes", {{"70500", "250.5", "", "  250.50"}, {"20900", "", "250.5", "  250.50"}});
            entry(false, "Sales on credit",
                  {{"20600", "1234567.89", "", "1 234 567.89"}, {"60200", "", "1234567.89", "1 234 567.89"}});
            entry(false, "Machinery on loan",
                  {{"10200", "999999999.99", "", "999 999 999.99"}, {"40200", "", "999999999.99", "999 999 999.99"}});
            entry(true, "Salaries due", {{"70600", "100", "", "  100.00"}, {"50600", "", "100", "  100.00"}});
            // Total=>: the entries list shows every entry balanced.
            Child<QAbstractButton>(*w, "btnTotal")->click();
            const QAbstractItemModel* entries = Child<TDBGrid>(*w, "DbGridJg")->model();
            int total = 0;
            while (total < entries->columnCount() &&
                   entries->headerData(total, Qt::Horizontal).toString() != "Dr(+)/Cr(-)")
                ++total;
            QCOMPARE(entries->rowCount(), 5);
            for (int row = 0; row < entries->rowCount(); ++row)
                QCOMPARE(entries->index(row, total).data().toString(), QString("  0.00"));
        });
        Child<QAction>(menu, "MenuJougen")->trigger();
        QVERIFY(windows.empty());
        QCOMPARE(dialogs.messages(), std::vector<std::string>());
        QCOMPARE(test::QueryRows(file, "SELECT jgdate, jgtype, jgnum, jgexplic, jgdtct FROM jougen ORDER BY id"),
                 (std::vector<std::string>{(today + "|2|101|Owner's capital|0").toStdString(),
                                           (today + "|2|102|Stamps & envelopes|0").toStdString(),
                                           (today + "|2|103|Sales on credit|0").toStdString(),
                                           (today + "|2|104|Machinery on loan|0").toStdString(),
                                           (today + "|3|105|Salaries due|0").toStdString()}));
        QCOMPARE(test::QueryRows(file, "SELECT g.code, j.montant FROM jougenli AS j JOIN comptegl AS g "
                                       "ON g.id=j.glid ORDER BY j.id"),
                 (std::vector<std::string>{"20800|1500000", "30200|-1500000", "70500|250.5", "20900|-250.5",
                                           "20600|1234567.89", "60200|-1234567.89", "10200|999999999.99",
                                           "40200|-999999999.99", "70600|100", "50600|-100"}));

        // Each report built, shown, and exported in the four formats (the
        // CSV options closed without a choice: "," and ".").
        std::map<QString, QList<QStringList>> shown; // title -> the grid's exported rows
        std::map<QString, const Report*> byTitle;
        std::map<QString, QList<QStringList>> generated; // Generate button -> the rows holding a figure
        // Each export reserves the next number as it is made: the files are
        // known by their names, whatever order their openers finish in.
        QStringList opened;
        for (const Report& report : kReports) {
            windows.push_back([&](QDialog* w) {
                for (const char* button : report.generate) {
                    Child<QAbstractButton>(*w, button)->click();
                    generated[button] = Figures(GridRows(*Child<TDBGrid>(*w, report.grid), report.columns));
                }
                shown[report.title] = GridRows(*Child<TDBGrid>(*w, report.grid), report.columns);
                byTitle[report.title] = &report;
                const std::pair<const char*, const char*> buttons[] = {
                    {"btbtnCsv", ".csv"}, {"btbtnHtml", ".html"}, {"btbtnLibreO", ".ods"}, {"btbtnExcel", ".xls"}};
                for (const auto& [button, extension] : buttons) {
                    if (button == std::string("btbtnCsv"))
                        windows.push_front([](QDialog* csv) { csv->close(); });
                    Child<QAbstractButton>(*w, button)->click();
                    opened << Q(menu.Paths().TempPath) + "/vur7" + QString::number(opened.size() + 1) + extension;
                }
            });
            Child<QAction>(menu, report.menuItem)->trigger();
            QVERIFY(windows.empty());
        }
        QCOMPARE(dialogs.messages(), std::vector<std::string>());
        QCOMPARE(opener->WaitForAll(16), test::FakeOpener::Sorted(opened));
        opener.reset(); // LibreOffice needs the real PATH

        // Every figure of every report, each variant, against the sums made
        // by hand of the lines typed: the amounts of the other accounts are
        // 0.00, and the exports hold exactly the rows shown (below).
        const QString d = today + "|";
        const std::map<QString, QStringList> figures = {
            {"btbtnRapJougen",
             {d + "2|101|Cash|20800|1500000.00", "|||Capital-Shares, Voting|30200||1500000.00",
              "|||Owner's capital|Total $|1500000.00|1500000.00", d + "2|102|Publicity|70500|250.50",
              "|||Petty cash|20900||250.50", "|||Stamps & envelopes|Total $|250.50|250.50",
              d + "2|103|Debitors|20600|1234567.89", "|||Sales|60200||1234567.89",
              "|||Sales on credit|Total $|1234567.89|1234567.89", d + "2|104|Machinery|10200|999999999.99",
              "|||Machinery Loan|40200||999999999.99", "|||Machinery on loan|Total $|999999999.99|999999999.99",
              d + "3|105|Salaries|70600|100.00", "|||Creditors|50600||100.00",
              "|||Salaries due|Total $|100.00|100.00", "||||Total $|1002734918.38|1002734918.38"}},
            // The ledger by account code: 10200, 20600, 20800, 20900, 30200,
            // 40200, 50600, 60200, 70500, 70600.
            {"btbtnRapGraliv",
             {d + "2|104|Machinery on loan|999999999.99||999999999.99|Dr", d + "||Balance, end|||999999999.99|Dr",
              d + "2|103|Sales on credit|1234567.89||1234567.89|Dr", d + "||Balance, end|||1234567.89|Dr",
              d + "2|101|Owner's capital|1500000.00||1500000.00|Dr", d + "||Balance, end|||1500000.00|Dr",
              d + "2|102|Stamps & envelopes||250.50|250.50|Cr", d + "||Balance, end|||250.50|Cr",
              d + "2|101|Owner's capital||1500000.00|1500000.00|Cr", d + "||Balance, end|||1500000.00|Cr",
              d + "2|104|Machinery on loan||999999999.99|999999999.99|Cr", d + "||Balance, end|||999999999.99|Cr",
              d + "3|105|Salaries due||100.00|100.00|Cr", d + "||Balance, end|||100.00|Cr",
              d + "2|103|Sales on credit||1234567.89|1234567.89|Cr", d + "||Balance, end|||1234567.89|Cr",
              d + "2|102|Stamps & envelopes|250.50||250.50|Dr", d + "||Balance, end|||250.50|Dr",
              d + "3|105|Salaries due|100.00||100.00|Dr", d + "||Balance, end|||100.00|Dr",
              "|||Grand Total|1002734918.38|1002734918.38|0.00"}},
            {"btbtnFeuillesTravail",
             {d + "3|105|Salaries due||100.00|100.00|Cr", d + "||Balance, end|||100.00|Cr",
              d + "3|105|Salaries due|100.00||100.00|Dr", d + "||Balance, end|||100.00|Dr",
              "|||Grand Total|100.00|100.00|0.00"}},
            {"btbtnRapBvNonReg",
             {"10200|Machinery|999999999.99", "20600|Debitors|1234567.89", "20800|Cash|1500000.00",
              "20900|Petty cash||250.50", "30200|Capital-Shares, Voting||1500000.00",
              "40200|Machinery Loan||999999999.99", "60200|Sales||1234567.89", "70500|Publicity|250.50",
              "|Grand Total|1002734818.38|1002734818.38"}},
            {"btbtnRapBvReg",
             {"10200|Machinery|999999999.99", "20600|Debitors|1234567.89", "20800|Cash|1500000.00",
              "20900|Petty cash||250.50", "30200|Capital-Shares, Voting||1500000.00",
              "40200|Machinery Loan||999999999.99", "50600|Creditors||100.00", "60200|Sales||1234567.89",
              "70500|Publicity|250.50", "70600|Salaries|100.00", "|Grand Total|1002734918.38|1002734918.38"}},
            {"btbtnRapEfNonReg",
             {"Sales|1234567.89", "Gross Margin|1234567.89", "Publicity|250.50", "Total Operating expenses|250.50",
              "Profits before taxes|1234317.39", "Profits for the period|1234317.39",
              "Capital-Shares, Voting|1500000.00", "Total Equity, Beginning:|1500000.00",
              "Profits for the period|1234317.39", "Capital-Shares, Voting|1500000.00",
              "Accumulated Profits|1234317.39", "Total Equity, ending:|2734317.39", "Machinery|999999999.99",
              "Total Non Current Assets:|999999999.99", "Debitors|1234567.89", "Cash|1500000.00",
              "Petty cash|-250.50", "Total Current Assets\u00A0:|2734317.39", "Total ASSETS|1002734317.38",
              "Capital-Shares, Voting|1500000.00", "Accumulated Profits|1234317.39", "Total Equity:|2734317.39",
              "Machinery Loan|999999999.99", "Total EQUITY AND LIABILITIES|1002734317.38"}},
            {"btbtnRapEfReg",
             {"Sales|1234567.89", "Gross Margin|1234567.89", "Publicity|250.50", "Salaries|100.00",
              "Total Operating expenses|350.50", "Profits before taxes|1234217.39",
              "Profits for the period|1234217.39", "Capital-Shares, Voting|1500000.00",
              "Total Equity, Beginning:|1500000.00", "Profits for the period|1234217.39",
              "Capital-Shares, Voting|1500000.00", "Accumulated Profits|1234217.39",
              "Total Equity, ending:|2734217.39", "Machinery|999999999.99", "Total Non Current Assets:|999999999.99",
              "Debitors|1234567.89", "Cash|1500000.00", "Petty cash|-250.50", "Total Current Assets\u00A0:|2734317.39",
              "Total ASSETS|1002734317.38", "Capital-Shares, Voting|1500000.00", "Accumulated Profits|1234217.39",
              "Total Equity:|2734217.39", "Machinery Loan|999999999.99", "Creditors|100.00",
              "Total Current Liabilities|100.00", "Total EQUITY AND LIABILITIES|1002734317.38"}},
        };
        QCOMPARE(generated.size(), figures.size());
        for (const auto& [button, expected] : figures) {
            QStringList rows;
            for (const QStringList& row : generated[button]) rows << row.join('|');
            QCOMPARE(rows, expected);
        }

        // Every export read back: CSV and HTML as text, the spreadsheets by
        // LibreOffice. Each holds the heading and exactly the rows shown.
        const QString out = temp_.filePath("readback");
        QDir().mkpath(out + "/in");
        QStringList sheets;
        for (int i = 0; i < opened.size(); ++i) {
            const QString& f = opened[i];
            if (f.endsWith(".ods")) sheets << f;
            if (f.endsWith(".xls")) {
                // LibreOffice takes an XML spreadsheet by its content when named so.
                const QString copy = out + "/in/" + QFileInfo(f).completeBaseName() + ".xml";
                QVERIFY(QFile::copy(f, copy));
                sheets << copy;
            }
        }
        test::LibreOffice office(soffice);
        QString log;
        QVERIFY(office.ConvertToCsv(sheets, out, QString(), &log));

        const QString period = "For the period from " + today + " to " + today;
        const QString asAt = "As at " + today;
        for (int i = 0; i < opened.size(); ++i) {
            const Report& report = kReports[i / 4];
            const QString title = report.title;
            const QList<QStringList>& rows = shown[title];
            const QString& f = opened[i];
            QList<QStringList> read;
            if (f.endsWith(".csv")) {
                for (const QStringList& r : test::ParseCsv(ReadText(f))) read << NormalRow(r);
            } else if (f.endsWith(".html")) {
                const QString page = ReadText(f);
                QVERIFY2(page.contains("<p>Smith &amp; Sons &lt;Ltd&gt; &quot;é&quot;<br />"), qPrintable(f));
                QVERIFY2(page.contains("<b><u>" + (report.period ? period : asAt) + "</b></u></p>"), qPrintable(f));
                read = QList<QStringList>{{entity}, {title}, {report.period ? period : asAt}} + HtmlRows(page);
            } else {
                const QString csv = out + "/" + QFileInfo(f).completeBaseName() + ".csv";
                QVERIFY2(QFile::exists(csv), qPrintable("LibreOffice could not read " + f + "\n" + log));
                for (const QStringList& r : test::ParseCsv(ReadText(csv))) read << NormalRow(r);
            }
            // A spreadsheet read back ends at its last row holding something.
            while (read.size() < rows.size() + 4 && rows.value(read.size() - 4).isEmpty()) read << QStringList();
            QVERIFY2(read.size() == rows.size() + 4, qPrintable(f));
            QCOMPARE(read[0].value(0), entity);
            QCOMPARE(read[1].value(0), title);
            QCOMPARE(read[2].value(0), report.period ? period : asAt);
            for (int r = 0; r < rows.size(); ++r)
                QVERIFY2(read[r + 4] == rows[r],
                         qPrintable(f + " row " + QString::number(r) + ": " + read[r + 4].join('|') +
                                    " <> " + rows[r].join('|')));
        }

        // Closed and opened again: the file holds what it held, and the
        // Control window closed unchanged writes nothing.
        const QStringList before = Dump(file);
        Child<QAction>(menu, "MenuCloseDb")->trigger();
        dialogs.fileNames = {file};
        windows.push_back([&](QDialog* w) {
            QVERIFY(qobject_cast<TFormControl*>(w));
            QCOMPARE(Child<QLineEdit>(*w, "dbedtCieNom")->text(), entity);
        });
        Child<QAction>(menu, "MenuOuvrir")->trigger();
        QVERIFY(windows.empty());
        QCOMPARE(Dump(file), before);
        QCOMPARE(menu.windowTitle(), "***Menu***" + entity);
        QCOMPARE(dialogs.messages(), std::vector<std::string>());
    }
};

QTEST_MAIN(TestWholeRoad)
#include "tst_wholeroad.moc"
