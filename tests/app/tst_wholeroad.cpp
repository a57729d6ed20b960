// The whole road through the real windows, on a new file: the books set up,
// an account added, three entries typed (one adjusting), each of the four
// reports built and exported in the four formats, every export read back
// (LibreOffice for the spreadsheets), then the file closed, opened again and
// found as it was.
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
            };
            entry(false, "Owner's capital", {{"20800", "1000", ""}, {"30200", "", "1000"}});
            entry(false, "Stamps & envelopes", {{"70500", "250.5", ""}, {"20900", "", "250.5"}});
            entry(true, "Salaries due", {{"70600", "100", ""}, {"50600", "", "100"}});
        });
        Child<QAction>(menu, "MenuJougen")->trigger();
        QVERIFY(windows.empty());
        QCOMPARE(dialogs.messages(), std::vector<std::string>());
        QCOMPARE(test::QueryRows(file, "SELECT jgdate, jgtype, jgnum, jgexplic, jgdtct FROM jougen ORDER BY id"),
                 (std::vector<std::string>{(today + "|2|101|Owner's capital|0").toStdString(),
                                           (today + "|2|102|Stamps & envelopes|0").toStdString(),
                                           (today + "|3|103|Salaries due|0").toStdString()}));
        QCOMPARE(test::QueryRows(file, "SELECT g.code, j.montant FROM jougenli AS j JOIN comptegl AS g "
                                       "ON g.id=j.glid ORDER BY j.id"),
                 (std::vector<std::string>{"20800|1000", "30200|-1000", "70500|250.5", "20900|-250.5",
                                           "70600|100", "50600|-100"}));

        // Each report built, shown, and exported in the four formats (the
        // CSV options closed without a choice: "," and ".").
        std::map<QString, QList<QStringList>> shown; // title -> the grid's exported rows
        std::map<QString, const Report*> byTitle;
        // Each export reserves the next number as it is made: the files are
        // known by their names, whatever order their openers finish in.
        QStringList opened;
        for (const Report& report : kReports) {
            windows.push_back([&](QDialog* w) {
                for (const char* button : report.generate) Child<QAbstractButton>(*w, button)->click();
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

        // What the reports say about these books.
        const QList<QStringList>& tb = shown["Trial Balance, adjusted(TB)"];
        QVERIFY(tb.contains(QStringList{"20800", "Cash", "1000.00"}));
        QVERIFY(tb.contains(QStringList{"20900", "Petty cash", "", "250.50"}));
        QVERIFY(tb.contains(QStringList{"", "Grand Total", "1350.50", "1350.50"}));
        const QList<QStringList>& fs = shown["Financial Statements(FS)"];
        QVERIFY(fs.contains(QStringList{"Profits for the period", "-350.50"}));
        QVERIFY(fs.contains(QStringList{"Total ASSETS", "749.50"}));
        QVERIFY(fs.contains(QStringList{"Total EQUITY AND LIABILITIES", "749.50"}));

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
