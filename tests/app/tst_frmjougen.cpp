// The journal window worked like a user on real books: an entry with its
// date from the picker, its explanation and two lines typed into the grid,
// one code chosen in the chart window; the window's own messages, the cell
// rules of the lines grid, its painting, debug mode and closing.
#include "dbctrls.h"
#include "dbgrid.h"
#include "faults.h"
#include "frmcalendar.h"
#include "frmglaccount.h"
#include "frmjougen.h"
#include "jougenfixture.h"
#include "keyboard.h"
#include "scripteddialogs.h"
#include "stdctrls.h"
#include "uniwzmisc.h"

#include <QApplication>
#include <QDate>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <QAbstractButton>
#include <QtTest>

#include <deque>
#include <functional>
#include <optional>

using namespace tavrel;
using test::Child;

namespace {

using Script = std::function<void(QDialog*)>;

// A journal window on the books, shown modally as the main window shows it.
// `run` works the window; the windows it opens in turn (the date picker, the
// chart) are worked by the scripts queued in `nested`, in order.
struct Journal {
    test::IfrsBooks books;
    TFormJougen window{nullptr};
    std::deque<Script> nested;
    int unexpected = 0;

    Journal() { window.Initialize(100, 80, *books.db); }
    ~Journal() { SetModalDriver(nullptr); }

    void run(const std::function<void()>& script) {
        SetModalDriver([this, script](QDialog* w) {
            if (w == &window) {
                window.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&window));
                script();
                return;
            }
            if (nested.empty()) {
                ++unexpected;
                return;
            }
            Script next = std::move(nested.front());
            nested.pop_front();
            next(w);
        });
        window.setVisible(false);
        ShowModal(&window);
    }

    TDataSet& jg() { return *Child<TDBGrid>(window, "DbGridJg")->DataSource()->DataSet(); }
    TDataSet& jgli() { return *Child<TDBGrid>(window, "DBGridJgli")->DataSource()->DataSet(); }
    std::string line(const char* field) { return jgli().FieldByName(field).AsString(); }
    TDBGrid* grid() { return Child<TDBGrid>(window, "DBGridJgli"); }
    QRect cell(int row, int col) { return grid()->visualRect(grid()->model()->index(row, col)); }
    void click(int row, int col) { QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell(row, col).center()); }
    void dblClick(int row, int col) {
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cell(row, col).center());
    }
    // Back from a window it opened: the window system gives the activation
    // back on its own time.
    void reactivate() {
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    // Keys go where the focus is, as a user's do.
    static void keys(const QString& text) { QTest::keyClicks(static_cast<QWidget*>(nullptr), text); }
    static void key(Qt::Key k) {
        QTest::keyClick(static_cast<QWidget*>(nullptr), k);
        QCoreApplication::processEvents();
    }
    // A new entry of two lines typed with the keys (70500 debit 5, 10200
    // credit 5), the second one posted by a click on the first.
    void typeEntry() {
        Child<QToolButton>(window, "spdbtnAppendJg")->click();
        for (const auto& [code, credit] : {std::pair{"70500", false}, {"10200", true}}) {
            Child<QToolButton>(window, "spdbtnAppendJgli")->click();
            keys(code);
            key(Qt::Key_Tab);
            key(Qt::Key_Tab); // Debit
            if (credit) key(Qt::Key_Tab);
            keys("5");
            key(Qt::Key_Tab);
        }
        click(0, 6);
    }
    // A balanced entry of two lines (20800 debit 10, 60200 credit 10), made
    // with the buttons, totalled, not yet written.
    void enterEntry() {
        Child<QToolButton>(window, "spdbtnAppendJg")->click();
        Child<QToolButton>(window, "spdbtnAppendJgli")->click();
        jgli().FieldByName("code").SetAsString("20800");
        jgli().FieldByName("debit").SetText("10");
        Child<QToolButton>(window, "spdbtnAppendJgli")->click();
        jgli().FieldByName("code").SetAsString("60200");
        jgli().FieldByName("credit").SetText("10");
        Child<QPushButton>(window, "btnTotal")->click();
    }
};

// The chart window as a picker: checks where it opened, moves to `code`.
Script ChooseAccount(Journal& j, const std::string& code, QString* nameWhenOpened = nullptr) {
    return [&j, code, nameWhenOpened](QDialog* w) {
        auto* chart = qobject_cast<TFormGlAccount*>(w);
        QVERIFY(chart);
        QCOMPARE(chart->pos(), j.window.pos() + QPoint(30, 30));
        if (nameWhenOpened) *nameWhenOpened = QString::fromStdString(j.line("nom"));
        TDataSet& accounts = *chart->getDsetGlAccount();
        accounts.First();
        while (!accounts.Eof() && accounts.FieldByName("code").AsString() != code) accounts.Next();
    };
}

} // namespace

class TestFrmJougen : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        SetModalDriver(nullptr);
        wzmDebug = false;
    }

    void layout() {
        test::ScriptedDialogs dialogs;
        Journal j;
        QCOMPARE(j.window.windowTitle(), QString("General Journal"));
        QCOMPARE(j.window.size(), QSize(720, 490));
        QCOMPARE(j.window.pos(), QPoint(100, 80));
        QCOMPARE(Child<QLabel>(j.window, "lblEditIns")->text(), QString("Correct"));
        QCOMPARE(Child<QLabel>(j.window, "lblJgDate")->text(), QString("Date               "));
        QCOMPARE(Child<QPushButton>(j.window, "btnTotal")->text(), QString("Total=>"));
        QStringList titles, widths;
        for (int c = 0; c < Child<TDBGrid>(j.window, "DBGridJgli")->Columns().Count(); ++c) {
            titles << QString::fromStdString(Child<TDBGrid>(j.window, "DBGridJgli")->Columns()[c].Title().Caption());
            widths << QString::number(Child<TDBGrid>(j.window, "DBGridJgli")->Columns()[c].Width());
        }
        QCOMPARE(titles.join('|'), QString("id|glid|Code**|Name|montant|jgid|Debit|Credit|D"));
        QCOMPARE(widths.join('|'), QString("0|0|96|200|0|0|96|96|15"));
        QVERIFY(Child<TDBGrid>(j.window, "DBGridJgli")->isColumnHidden(4));
        QCOMPARE(Child<TDBGrid>(j.window, "DbGridJg")->Columns()[5].Title().Caption(), std::string("Dr(+)/Cr(-)"));
        QCOMPARE(Child<TDBRadioGroup>(j.window, "DBRadgrpJgType")->Items(), (std::vector<std::string>{"Open.", "Gen.j.", "Adju.", "close"}));
        // Both navigators carry the hints; only the entries' show them.
        for (TDBNavigator* nav : {Child<TDBNavigator>(j.window, "DBNavigator1"), Child<TDBNavigator>(j.window, "DBNavJgli")}) {
            QCOMPARE(nav->Hint(nbPrior), std::string("Previous"));
            QCOMPARE(nav->Hint(nbPost), std::string("Save"));
        }
        QVERIFY(Child<TDBNavigator>(j.window, "DBNavigator1")->ShowHint());
        QVERIFY(!Child<TDBNavigator>(j.window, "DBNavJgli")->ShowHint());
        QVERIFY(!bSuppressEvents);
        QVERIFY(dialogs.shown.empty());
    }

    // The road of an entry on new books, as a user makes it.
    void road() {
        test::ScriptedDialogs dialogs;
        Journal j;
        const QDate today = QDate::currentDate();
        const QString chosen = QDate(today.year() - 1, today.month(), 1).toString("yyyy-MM-dd");
        QString nameWhenOpened;
        j.run([&] {
            QCOMPARE(QApplication::focusWidget(), Child<QWidget>(j.window, "Panel1"));
            QCOMPARE(j.jg().RecordCount(), 0);

            Child<QToolButton>(j.window, "spdbtnAppendJg")->click();
            QCOMPARE(Child<QLabel>(j.window, "lblEditIns")->text(), QString("Add"));
            QCOMPARE(Child<TDBEdit>(j.window, "dbedtNum")->text(), QString("101"));
            QCOMPARE(Child<TDBRadioGroup>(j.window, "DBRadgrpJgType")->ItemIndex(), 1);
            QCOMPARE(Child<TDBEdit>(j.window, "dbedtJgDate")->text(), today.toString("yyyy-MM-dd"));
            QCOMPARE(j.jg().FieldByName("id").AsInteger(), 1);

            // The date: a year back with the picker, closed with Enter.
            j.nested.push_back([&](QDialog* w) {
                auto* cal = qobject_cast<TFormCalendar*>(w);
                QVERIFY(cal);
                QCOMPARE(cal->pos(), j.window.pos() + QPoint(124, 85));
                QCOMPARE(Child<QLineEdit>(*cal, "edtDate")->text(), QLocale::c().toString(today, "MMM yyyy"));
                cal->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(cal));
                Child<QPushButton>(*cal, "btnPrevYear")->click();
                QTest::keyClick(Child<TStringGrid>(*cal, "strGrdCalendar"), Qt::Key_Return);
            });
            Child<QPushButton>(j.window, "btbtnJgdate")->click();
            QVERIFY(j.nested.empty());
            QCOMPARE(j.jg().State(), dsInsert);
            QCOMPARE(Child<TDBEdit>(j.window, "dbedtJgDate")->text(), chosen);
            QCOMPARE(j.window.focusWidget(), Child<TDBEdit>(j.window, "dbedtNum"));
            j.reactivate();

            Child<TDBMemo>(j.window, "dbMemoExplic")->setFocus();
            Journal::keys("Owner's capital");

            // First line: the code typed and checked on leaving the cell.
            Child<QToolButton>(j.window, "spdbtnAppendJgli")->click();
            QCOMPARE(Child<QLabel>(j.window, "lblEditIns")->text(), QString("Correct"));
            QCOMPARE(QApplication::focusWidget(), j.grid());
            QCOMPARE(j.grid()->SelectedIndex(), 2);
            Journal::keys("20800");
            Journal::key(Qt::Key_Tab);
            QCOMPARE(j.line("nom"), std::string("Cash"));
            QCOMPARE(j.grid()->SelectedIndex(), 3);
            Journal::key(Qt::Key_Tab);
            QCOMPARE(j.grid()->SelectedIndex(), 6);
            Journal::keys("100");
            Journal::key(Qt::Key_Tab);
            QCOMPARE(j.line("debit"), std::string("100"));

            // Second line: an unknown code, then the account chosen in the chart.
            Child<QToolButton>(j.window, "spdbtnAppendJgli")->click();
            QCOMPARE(Child<TDBEdit>(j.window, "dbedtDtCt")->text().trimmed(), QString("100.00"));
            j.nested.push_back(ChooseAccount(j, "30200", &nameWhenOpened));
            Journal::keys("99999");
            Journal::key(Qt::Key_Tab);
            QVERIFY(j.nested.empty());
            // Back in the journal, on the line's Debit cell: the keys go there.
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&j.window));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(j.grid()));
            QCOMPARE(nameWhenOpened, QString("*ERROR*"));
            QCOMPARE(j.line("code"), std::string("30200"));
            QCOMPARE(j.line("nom"), std::string("Capital-Shares, Voting"));
            QCOMPARE(j.grid()->SelectedIndex(), 6);
            Journal::key(Qt::Key_Tab);
            Journal::keys("100");
            Journal::key(Qt::Key_Tab);

            // Moving on to a new entry writes this one.
            j.books.writes.clear();
            Child<QToolButton>(j.window, "spdbtnAppendJg")->click();
            QCOMPARE(j.books.rows("SELECT id, jgdate, jgtype, jgnum, jgexplic, jgdtct FROM jougen"),
                     QStringList{"1|" + chosen + "|2|101|Owner's capital|0"});
            QCOMPARE(j.books.rows("SELECT id, glid, montant, jgid FROM jougenli ORDER BY id"),
                     (QStringList{"1|6|100|1", "2|7|-100|1"}));
            const QStringList written = j.books.writes.filter(QRegularExpression("^(BEGIN|COMMIT|INSERT)"));
            // The entry and its lines, in one transaction.
            QCOMPARE(written.mid(0, 5),
                     (QStringList{"BEGIN IMMEDIATE TRANSACTION",
                                  "INSERT INTO jougen (id, jgdate, jgtype, jgnum, jgexplic, jgdtct) VALUES (1, '" +
                                      chosen + "', '2', 101, 'Owner''s capital', 0.00);",
                                  "INSERT INTO jougenli (id,glid,montant,jgid) VALUES (1, 6, 100.00, 1);",
                                  "INSERT INTO jougenli (id,glid,montant,jgid) VALUES (2, 7, -100.00, 1);", "COMMIT"}));
            QCOMPARE(Child<QLabel>(j.window, "lblEditIns")->text(), QString("Add"));
            QCOMPARE(j.jgli().RecordCount(), 0);
        });
        QCOMPARE(j.unexpected, 0);
        QVERIFY(dialogs.shown.empty());
    }

    // The window opens on the latest entry, with its lines, in sight.
    void opensOnTheLatestEntry() {
        test::ScriptedDialogs dialogs;
        Journal j;
        for (int i = 1; i <= 40; ++i)
            j.books.db->ExecSQL(StrFmt("INSERT INTO jougen VALUES (%d, '2012-%02d-%02d', '2', %d, 'e%d', 0);", i,
                                       i % 2 ? 5 : 3, i % 28 + 1, 100 + i, i));
        for (int i = 1; i <= 30; ++i)
            j.books.db->ExecSQL(StrFmt("INSERT INTO jougenli VALUES (%d, 6, %d, 27);", i, i));
        j.run([&] {
            QCOMPARE(j.jg().FieldByName("jgexplic").AsString(), std::string("e27")); // 2012-05-28
            QCOMPARE(Child<TDBMemo>(j.window, "dbMemoExplic")->Text(), std::string("e27"));
            QCOMPARE(j.jg().CurrentRow(), 39);
            for (TDBGrid* grid : {Child<TDBGrid>(j.window, "DbGridJg"), j.grid()}) {
                QCoreApplication::processEvents();
                const QModelIndex current = grid->currentIndex();
                QCOMPARE(current.row(), grid->DataSource()->DataSet()->CurrentRow());
                QVERIFY(!grid->isColumnHidden(current.column()));
                QVERIFY(grid->viewport()->rect().contains(grid->visualRect(current)));
            }
        });
        QVERIFY(dialogs.shown.empty());
    }

    // Values at the edges show as they were stored.
    void extremeValuesShown() {
        test::ScriptedDialogs dialogs;
        Journal j;
        std::string explic;
        for (int i = 0; i < 1000; ++i) explic += "l'é\"\n";
        j.books.db->ExecSQL("INSERT INTO jougen VALUES (1, '2012-01-10', '3', 101, '" + wzmSqlQuote(explic) +
                            "', 0);");
        j.books.db->ExecSQL("INSERT INTO jougenli VALUES (1, 6, 1e308, 1);");
        j.books.db->ExecSQL("INSERT INTO jougenli VALUES (2, 7, -1e308, 1);");
        j.books.db->ExecSQL("INSERT INTO jougenli VALUES (3, 16, -0.0, 1);");
        j.run([&] {
            QCOMPARE(Child<TDBMemo>(j.window, "dbMemoExplic")->Text(), explic);
            QCOMPARE(Child<TDBMemo>(j.window, "dbMemoExplic")->toPlainText().size(), 5000);
            QCOMPARE(Child<TDBRadioGroup>(j.window, "DBRadgrpJgType")->ItemIndex(), 2);
            const auto shown = [&](int row, int col) { return j.grid()->model()->index(row, col).data().toString(); };
            QVERIFY(shown(0, 6).startsWith("1000000000"));
            QVERIFY(shown(0, 6).endsWith("000 000 000.00"));
            QCOMPARE(shown(0, 7), QString("  0.00"));
            QCOMPARE(shown(1, 6), QString("  0.00"));
            QCOMPARE(shown(1, 7), shown(0, 6));
            QCOMPARE(shown(2, 6), QString("  0.00"));
            QCOMPARE(shown(2, 7), QString("  0.00"));
        });
        QVERIFY(dialogs.shown.empty());
    }

    // The total box shows the entry's total as the entries list does; a
    // total wider than the box shows its beginning (sign, leading digits).
    void totalBoxShowsTheListsTotal_data() {
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("shown"); // without the mask's leading blanks
        QTest::newRow("thousands") << "50000" << "50 000.00";
        QTest::newRow("large and negative") << "-1234567890110.65" << "-1234567 890 110.65";
        QTest::newRow("cents") << "-0.05" << "-0.05";
    }
    void totalBoxShowsTheListsTotal() {
        QFETCH(QString, total);
        QFETCH(QString, shown);
        test::ScriptedDialogs dialogs;
        Journal j;
        j.books.db->ExecSQL("INSERT INTO jougen VALUES (1, '2012-01-10', '2', 101, '', " + total.toStdString() + ");");
        auto* box = Child<TDBEdit>(j.window, "dbedtDtCt");
        const int width = box->width();
        // Narrowed before the total arrives and is first painted, so that
        // the text is wider than the box from the start.
        box->resize(box->fontMetrics().horizontalAdvance(shown) * 3 / 4, box->height());
        j.run([&] {
            auto* list = Child<TDBGrid>(j.window, "DbGridJg");
            QCOMPARE(box->text(), list->model()->index(0, 5).data().toString());
            QCOMPARE(box->text().trimmed(), shown);
            QVERIFY(box->fontMetrics().horizontalAdvance(box->text()) > box->width());
            box->grab(); // a line edit scrolls its text when it paints
            // The beginning is in view: the cursor, at the first character,
            // stands within a character of the box's left edge.
            const QRect cursor = box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            QVERIFY2(cursor.center().x() < box->fontMetrics().averageCharWidth(),
                     qPrintable(QString("cursor at x=%1 in a box %2 wide").arg(cursor.center().x()).arg(box->width())));
            QCOMPARE(box->cursorPosition(), 0);
            // Thirteen digits and a sign fit whole.
            QVERIFY(box->fontMetrics().horizontalAdvance(shown) + 12 <= width);
        });
        QVERIFY(dialogs.shown.empty());
    }

    // The window's messages on books without entries.
    // Escape undoes what was typed and closes nothing: in the number field,
    // in a cell of the lines grid, in the chart opened as a picker. Closing
    // the journal afterwards stores nothing of it.
    void escapeUndoesAndClosesNothing_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("number field") << "number";
        QTest::newRow("explanation") << "explanation";
        QTest::newRow("debit cell") << "cell";
        QTest::newRow("new line") << "new line";
        QTest::newRow("chart picker") << "picker";
    }
    void escapeUndoesAndClosesNothing() {
        QFETCH(QString, where);
        test::ScriptedDialogs dialogs;
        Journal j;
        j.books.db->ExecSQL("INSERT INTO jougen VALUES (1, '2012-01-10', '2', 101, 'first', 0);");
        j.books.db->ExecSQL("INSERT INTO jougenli VALUES (1, 6, 10, 1);");
        j.books.db->ExecSQL("INSERT INTO jougenli VALUES (2, 16, -10, 1);");
        j.books.db->ExecSQL("UPDATE gl_sequence SET idjougen=1, idjougenli=2 WHERE id=1;");
        const QStringList entries = j.books.rows("SELECT * FROM jougen");
        const QStringList lines = j.books.rows("SELECT * FROM jougenli ORDER BY id");
        bool pickerStayed = false;
        j.run([&] {
            if (where == "number" || where == "explanation") {
                QWidget* field = where == "number" ? static_cast<QWidget*>(Child<TDBEdit>(j.window, "dbedtNum"))
                                                   : Child<TDBMemo>(j.window, "dbMemoExplic");
                QTest::mouseClick(field, Qt::LeftButton);
                Journal::keys("5");
                Journal::key(Qt::Key_Escape);
                QCOMPARE(Child<TDBEdit>(j.window, "dbedtNum")->text(), QString("101"));
                QCOMPARE(Child<TDBMemo>(j.window, "dbMemoExplic")->Text(), std::string("first"));
            } else if (where == "cell") {
                j.click(0, 6);
                Journal::keys("99");
                Journal::key(Qt::Key_Escape);
                QCOMPARE(j.line("debit"), std::string("10"));
            } else if (where == "new line") {
                Child<QAbstractButton>(j.window, "spdbtnAppendJgli")->click();
                Journal::keys("20800");
                Journal::key(Qt::Key_Escape);
                QCOMPARE(j.jgli().State(), dsBrowse);
                QCOMPARE(j.jgli().RecordCount(), 2);
            } else {
                j.nested.push_back([&](QDialog* w) {
                    w->activateWindow();
                    QVERIFY(QTest::qWaitForWindowActive(w));
                    QTest::keyClick(w, Qt::Key_Escape);
                    pickerStayed = w->isVisible();
                    ChooseAccount(j, "70500")(w);
                });
                j.dblClick(0, 2);
                QVERIFY(pickerStayed);
                QCOMPARE(j.line("code"), std::string("70500")); // closed by its close box
                j.jgli().Cancel();
            }
            QVERIFY(j.window.isVisible());
        });
        QCOMPARE(j.unexpected, 0);
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(j.books.rows("SELECT * FROM jougen"), entries);
        QCOMPARE(j.books.rows("SELECT * FROM jougenli ORDER BY id"), lines);
    }

    // A number that is not one, then clicks on other entries: one message a
    // click, and the entry stays where the user can correct it.
    void wrongNumberOneMessage() {
        test::ScriptedDialogs dialogs;
        Journal j;
        j.books.db->ExecSQL("INSERT INTO jougen VALUES (1, '2012-01-10', '2', 101, 'first', 0);");
        j.books.db->ExecSQL("INSERT INTO jougen VALUES (2, '2012-01-11', '2', 102, 'second', 0);");
        j.run([&] {
            QTest::mouseClick(Child<TDBEdit>(j.window, "dbedtNum"), Qt::LeftButton);
            Child<TDBEdit>(j.window, "dbedtNum")->selectAll();
            Journal::keys("abc");
            TDBGrid* entries = Child<TDBGrid>(j.window, "DbGridJg");
            const auto clickRow = [&](int row) {
                const QRect cell = entries->visualRect(entries->model()->index(row, 1));
                QTest::mouseClick(entries->viewport(), Qt::LeftButton, {}, cell.center());
                QCoreApplication::processEvents();
            };
            clickRow(0);
            QCOMPARE(dialogs.messages(), std::vector<std::string>{"\"abc\" is not a valid integer for field \"jgnum\""});
            QCOMPARE(j.jg().FieldByName("jgexplic").AsString(), std::string("second"));
            QCOMPARE(Child<TDBEdit>(j.window, "dbedtNum")->text(), QString("abc"));
            clickRow(0);
            QCOMPARE(dialogs.messages().size(), size_t(2));
            // Corrected, the move goes through.
            Child<TDBEdit>(j.window, "dbedtNum")->setFocus();
            Child<TDBEdit>(j.window, "dbedtNum")->selectAll();
            Journal::keys("107");
            clickRow(0);
            QCOMPARE(dialogs.messages().size(), size_t(2));
            QCOMPARE(j.jg().FieldByName("jgexplic").AsString(), std::string("first"));
        });
        QCOMPARE(dialogs.messages().size(), size_t(2));
        QCOMPARE(j.books.rows("SELECT jgnum FROM jougen ORDER BY id"), (QStringList{"101", "107"}));
    }

    void withoutEntries() {
        test::ScriptedDialogs dialogs;
        Journal j;
        j.run([&] {
            Child<QPushButton>(j.window, "btbtnJgdate")->click();
            Child<QToolButton>(j.window, "spdbtnAppendJgli")->click();
            QTest::mouseDClick(j.grid()->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
            Child<QToolButton>(j.window, "spdbtnDeleteJg")->click();
            Child<QToolButton>(j.window, "spdbtnJgliDel")->click();
        });
        QCOMPARE(dialogs.messages(),
                 (std::vector<std::string>{"Add a row before clicking",
                                           "Enter date, transaction number...before debits and credits.",
                                           "Add a row before double clicking"}));
        QCOMPARE(j.unexpected, 0);
        QCOMPARE(j.books.value("SELECT COUNT(*) FROM jougen"), QString("0"));
    }

    // Double clicks and leaving cells of a stored line: only a code cell
    // opens the chart; the narrow last column does nothing at all.
    void cellRules_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("pickers");
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("debit");
        QTest::addColumn<double>("credit");
        QTest::newRow("double click on Code") << "dbl 2" << 1 << "70500" << 10.0 << 0.0;
        QTest::newRow("double click on Debit") << "dbl 6" << 0 << "20800" << 10.0 << 0.0;
        QTest::newRow("double click on D") << "dbl 8" << 0 << "20800" << 10.0 << 0.0;
        QTest::newRow("into D and out") << "click 8;click 6" << 0 << "20800" << 10.0 << 0.0;
        QTest::newRow("leaving a known code") << "click 2;click 6" << 0 << "20800" << 10.0 << 0.0;
        QTest::newRow("Credit of 40 clears Debit on leaving") << "click 7;type 40;click 2" << 0 << "20800" << 0.0
                                                              << 40.0;
        QTest::newRow("then Debit of 5 clears Credit") << "click 7;type 40;click 6;type 5;click 2" << 0 << "20800"
                                                       << 5.0 << 0.0;
        QTest::newRow("Credit left at 0 keeps Debit") << "click 7;type 0;click 2" << 0 << "20800" << 10.0 << 0.0;
        QTest::newRow("unknown code opens the chart") << "click 2;type 1;click 6" << 1 << "70500" << 10.0 << 0.0;
    }
    void cellRules() {
        QFETCH(QString, action);
        QFETCH(int, pickers);
        QFETCH(QString, code);
        QFETCH(double, debit);
        QFETCH(double, credit);
        test::ScriptedDialogs dialogs;
        Journal j;
        j.run([&] {
            j.enterEntry();
            j.click(0, 6); // the first line, Debit
            for (int i = 0; i < pickers; ++i) j.nested.push_back(ChooseAccount(j, "70500"));
            for (const QString& step : action.split(';')) {
                const QStringList w = step.split(' ');
                if (w[0] == "dbl") j.dblClick(0, w[1].toInt());
                if (w[0] == "click") j.click(0, w[1].toInt());
                if (w[0] == "type") Journal::keys(w[1]);
                QCoreApplication::processEvents();
            }
            QVERIFY(j.nested.empty());
            QCOMPARE(QString::fromStdString(j.line("code")), code);
            QCOMPARE(j.jgli().FieldByName("debit").AsFloat(), debit);
            QCOMPARE(j.jgli().FieldByName("credit").AsFloat(), credit);
        });
        QCOMPARE(j.unexpected, 0);
        QVERIFY(dialogs.shown.empty());
    }

    // What the status bar says while the user works is read whole at the
    // window's size; an amount accepted ends the refusal it replaces.
    void statusTextsFitTheStatusBar_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("said");
        QTest::newRow("amount too large") << "too large" << "\"1000000000\" is too large: the largest amount is 999 999 999.99.";
        QTest::newRow("not an amount") << "not a number" << "\"12,50\" is not a decimal number. Ex: 123.45";
        QTest::newRow("entry not in the file yet") << "held" << "Not in the file yet: the entry stays until it is saved.";
        QTest::newRow("line waiting for its account") << "lookup" << "Account not looked up: the line is not saved until "
                                                                   "it can be.";
    }
    void statusTextsFitTheStatusBar() {
        QFETCH(QString, situation);
        QFETCH(QString, said);
        test::ScriptedDialogs dialogs;
        Journal j;
        bool chartAway = false;
        j.books.db->OnQuery = [&](TSQLiteDatabase&, const std::string& sql) {
            if (chartAway && StartsWith(sql, "SELECT id, code, nom FROM comptegl WHERE code="))
                throw ESQLiteException("database is locked", 5);
        };
        j.run([&] {
            j.enterEntry();
            auto* panel = Child<QLabel>(j.window, "panel0");
            std::optional<test::OtherProgram> other;
            if (situation == "too large") j.jgli().FieldByName("debit").SetText("1000000000");
            if (situation == "not a number") j.jgli().FieldByName("debit").SetText("12,50");
            if (situation == "held") {
                other.emplace(j.books.file, "BEGIN EXCLUSIVE");
                Child<QToolButton>(j.window, "spdbtnAppendJg")->click();
            }
            if (situation == "lookup") {
                chartAway = true;
                Child<QToolButton>(j.window, "spdbtnAppendJgli")->click();
                j.jgli().FieldByName("code").SetAsString("70500");
                j.jgli().FieldByName("debit").SetText("3");
                j.jgli().Post();
            }
            QCoreApplication::processEvents();
            QCOMPARE(panel->text(), said);
            QVERIFY2(panel->fontMetrics().horizontalAdvance(panel->text()) <= panel->contentsRect().width(),
                     qPrintable(QString("%1 px in a panel of %2").arg(panel->fontMetrics().horizontalAdvance(said))
                                    .arg(panel->contentsRect().width())));
            if (situation == "too large" || situation == "not a number") {
                j.jgli().FieldByName("debit").SetText("12.50");
                QCOMPARE(panel->text(), QString());
            }
            other.reset();
            chartAway = false;
        });
    }

    // Code, Debit and Credit take the editable colours, the rest of the lines
    // grid keeps the read-only ones; the entries list only sets the font.
    void painting_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("colour");
        QTest::newRow("Code, ordinary row") << 2 << 0 << 0 << "FFFFFF";
        QTest::newRow("Debit, alternate row") << 6 << 1 << 0 << "7FFFD4";
        QTest::newRow("Credit, selected") << 7 << 0 << int(gdSelected) << "7FFFD4";
        QTest::newRow("Name, ordinary row") << 3 << 0 << 0 << "FFA07A";
        QTest::newRow("Name, alternate row") << 3 << 1 << 0 << "CD5C5C";
        QTest::newRow("D, ordinary row") << 8 << 0 << 0 << "FFA07A";
    }
    void painting() {
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(int, state);
        QFETCH(QString, colour);
        test::ScriptedDialogs dialogs;
        Journal j;
        j.run([&] {
            j.enterEntry();
            const TGridCanvas canvas = j.grid()->CellCanvas(col, row, state);
            QCOMPARE(canvas.BrushColor, wzmHexToTColor(colour.toStdString()));
            QCOMPARE(canvas.FontColor, TColor(0));
            QCOMPARE(Child<TDBGrid>(j.window, "DbGridJg")->CellCanvas(1, 0, 0).BrushColor, wzmHexToTColor("FFA07A"));
        });
        QVERIFY(dialogs.shown.empty());
    }

    void debugMode() {
        test::ScriptedDialogs dialogs;
        wzmDebug = true;
        Journal j;
        QCOMPARE(j.window.width(), 800);
        QCOMPARE(Child<TDBGrid>(j.window, "DBGridJgli")->width(), 750);
        QCOMPARE(Child<TDBGrid>(j.window, "DbGridJg")->width(), 440);
        QStringList widths, editable;
        for (int c = 0; c < Child<TDBGrid>(j.window, "DBGridJgli")->Columns().Count(); ++c) {
            const TColumn& column = Child<TDBGrid>(j.window, "DBGridJgli")->Columns()[c];
            widths << QString::number(column.Width());
            if (!column.ReadOnly()) editable << QString::number(c);
        }
        QCOMPARE(widths.join('|'), QString("40|40|96|200|86|40|96|96|15"));
        QCOMPARE(editable.join('|'), QString("0|1|2|3|4|5|6|7|8"));
        QVERIFY(!Child<TDBGrid>(j.window, "DBGridJgli")->isColumnHidden(4));
        QVERIFY(Child<TDBGrid>(j.window, "DbGridJg")->ReadOnly());
        QCOMPARE(Child<TDBGrid>(j.window, "DbGridJg")->Columns()[4].Width(), 50);
        QVERIFY(dialogs.shown.empty());
    }

    // Closing while a line is being typed stores it, with the total, entries
    // before lines.
    void closingStoresTheLineBeingTyped() {
        test::ScriptedDialogs dialogs;
        Journal j;
        j.run([&] {
            j.enterEntry();
            Child<QToolButton>(j.window, "spdbtnAppendJgli")->click();
            Journal::keys("70500");
            Journal::key(Qt::Key_Tab);
            Journal::key(Qt::Key_Tab);
            Journal::keys("2.5"); // still in the cell editor when the window closes
        });
        QVERIFY(!j.window.isVisible());
        QCOMPARE(j.books.rows("SELECT glid, montant FROM jougenli ORDER BY id"),
                 (QStringList{"6|10", "16|-10", "18|2.5"}));
        QCOMPARE(j.books.rows("SELECT jgdtct FROM jougen"), QStringList{"2.5"});
        const QStringList written = j.books.writes.filter(QRegularExpression("^(INSERT|UPDATE)"));
        QCOMPARE(written.size(), 9); // five counter updates, the entry, its three lines
        QVERIFY(written[5].startsWith("INSERT INTO jougen (id, jgdate, jgtype, jgnum, jgexplic, jgdtct) VALUES (1, "));
        QVERIFY(written[5].endsWith(", 2.50);"));
        for (int i = 6; i < 9; ++i) QVERIFY(written[i].startsWith("INSERT INTO jougenli "));
        QCOMPARE(j.unexpected, 0);
        QVERIFY(dialogs.shown.empty());
    }

    // An amount still in its cell as the window closes is taken as the window
    // would take it when the cell is left, or left out and named: a text the
    // window would not take as typed (no amount, too large) leaves the line
    // with the amount it had, stored or posted, and the entry with its total,
    // and the closing message names the text and its line. Left before the
    // close, the same text gives 0.00 and the status text, as ever.
    void amountInACellAtClose_data() {
        QTest::addColumn<bool>("newEntry"); // its two lines posted; else the stored entry 102
        QTest::addColumn<int>("row");       // the line typed into
        QTest::addColumn<int>("column");    // 6 Debit, 7 Credit
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("left");     // the cell left before the close
        QTest::addColumn<QString>("why");   // the window's refusal; empty: taken
        QTest::addColumn<QStringList>("lines");  // id|glid|montant
        QTest::addColumn<QStringList>("totals"); // by entry id
        const QString tooLarge = "\"%1\" is too large: the largest amount is 999 999 999.99.";
        const QString letters = "\"12a\" is not a decimal number. Ex: 123.45";
        const QStringList stored{"1|1|1", "2|6|-1"};
        QTest::newRow("stored line, too large")
            << false << 0 << 6 << "1000000000" << false << tooLarge.arg("1000000000") << stored << QStringList{"0"};
        QTest::newRow("stored line, letters") << false << 0 << 6 << "12a" << false << letters << stored
                                              << QStringList{"0"};
        QTest::newRow("stored line, beyond a double")
            << false << 0 << 6 << "1e400" << false << tooLarge.arg("1e400") << stored << QStringList{"0"};
        QTest::newRow("stored line, taken")
            << false << 0 << 6 << "7" << false << "" << QStringList{"1|1|7", "2|6|-1"} << QStringList{"6"};
        QTest::newRow("stored line, letters left before the close")
            << false << 0 << 6 << "12a" << true << letters << QStringList{"1|1|0", "2|6|-1"} << QStringList{"-1"};
        const QStringList posted = stored + QStringList{"3|18|5", "4|1|-5"};
        QTest::newRow("posted line, letters") << true << 1 << 7 << "12a" << false << letters << posted
                                              << QStringList{"0", "0"};
        QTest::newRow("posted line, too large") << true << 1 << 7 << "1000000000.00" << false << tooLarge.arg("1000000000.00")
                                                << posted << QStringList{"0", "0"};
        QTest::newRow("posted line, taken") << true << 1 << 7 << "7" << false << ""
                                            << stored + QStringList{"3|18|5", "4|1|-7"} << QStringList{"0", "-2"};
    }
    void amountInACellAtClose() {
        QFETCH(bool, newEntry);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(bool, left);
        QFETCH(QString, why);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, totals);
        test::ScriptedDialogs dialogs;
        Journal j;
        j.books.db->ExecSQL("INSERT INTO jougen VALUES (1, '2012-01-10', '2', 102, 'first', 0);");
        j.books.db->ExecSQL("INSERT INTO jougenli VALUES (1, 1, 1, 1), (2, 6, -1, 1);"); // 10200, 20800
        j.books.db->ExecSQL("UPDATE gl_sequence SET idjougen=1, idjougenli=2 WHERE id=1;");
        j.books.db->ExecSQL("UPDATE control SET jgnum=102 WHERE id=1;");
        j.run([&] {
            if (newEntry) {
                j.typeEntry();
                QCOMPARE(j.jgli().State(), dsBrowse);
            }
            j.dblClick(row, column);
            Journal::keys(typed);
            if (left) {
                Journal::key(Qt::Key_Tab);
                QCOMPARE(Child<QLabel>(j.window, "panel0")->text(), why);
                QCOMPARE(j.grid()->model()->index(row, column).data().toString(), QString("  0.00"));
            }
            QVERIFY(dialogs.shown.empty());
        });
        QCOMPARE(j.unexpected, 0);
        if (why.isEmpty() || left) {
            QVERIFY(dialogs.shown.empty());
        } else {
            const QString said = "The amount typed for the line of account \"10200\" in entry %1, \"%2\", is not "
                                 "stored: %3";
            QCOMPARE(dialogs.messages(),
                     std::vector<std::string>{said.arg(newEntry ? "103" : "102", typed, why).toStdString() +
                                              (why.endsWith('.') ? "" : ".")});
        }
        QCOMPARE(j.books.rows("SELECT id, glid, montant FROM jougenli ORDER BY id"), lines);
        QCOMPARE(j.books.rows("SELECT jgdtct FROM jougen ORDER BY id"), totals);
        QCOMPARE(test::BooksProblems(j.books.file), QStringList());
    }

    // The entry's number typed anew, then an amount the window would not
    // take still in its cell as the window closes: the closing message names
    // the amount's entry by the number the file holds once the close has
    // saved, the new one when it is stored; when another entry has it, the
    // number the file keeps, or for a new entry the file holds none of, the
    // number the window gave it. The amount is left out either way.
    void amountAtCloseAfterANewNumber_data() {
        QTest::addColumn<bool>("newEntry"); // added, given 105; else the stored entry 102
        QTest::addColumn<QString>("number"); // typed into its box
        QTest::addColumn<QString>("named");  // the entry in the message
        QTest::addColumn<QStringList>("entries"); // id|jgnum
        QTest::addColumn<QStringList>("lines");   // id|glid|montant
        const QStringList stored{"1|1|1", "2|6|-1"};
        QTest::newRow("stored entry, the number stored")
            << false << "107" << "107" << QStringList{"1|107", "2|104"} << stored;
        QTest::newRow("stored entry, another entry's number")
            << false << "104" << "102" << QStringList{"1|102", "2|104"} << stored;
        QTest::newRow("new entry, the number stored") << true << "107" << "107"
                                                      << QStringList{"1|102", "2|104", "3|107"}
                                                      << stored + QStringList{"3|18|5", "4|1|-5"};
        QTest::newRow("new entry, another entry's number")
            << true << "104" << "105" << QStringList{"1|102", "2|104"} << stored;
    }
    void amountAtCloseAfterANewNumber() {
        QFETCH(bool, newEntry);
        QFETCH(QString, number);
        QFETCH(QString, named);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, lines);
        test::ScriptedDialogs dialogs;
        Journal j;
        // The window opens on the latest entry: 102, its lines on 10200 and 20800.
        j.books.db->ExecSQL("INSERT INTO jougen VALUES (1, '2012-01-10', '2', 102, 'first', 0), "
                            "(2, '2012-01-05', '2', 104, 'other', 0);");
        j.books.db->ExecSQL("INSERT INTO jougenli VALUES (1, 1, 1, 1), (2, 6, -1, 1);");
        j.books.db->ExecSQL("UPDATE gl_sequence SET idjougen=2, idjougenli=2 WHERE id=1;");
        j.books.db->ExecSQL("UPDATE control SET jgnum=104 WHERE id=1;");
        j.run([&] {
            if (newEntry) {
                j.typeEntry();
            }
            QCOMPARE(j.jg().FieldByName("jgnum").AsString(), std::string(newEntry ? "105" : "102"));
            test::Retype(Child<TDBEdit>(j.window, "dbedtNum"), number);
            // The box is left for the amount of the line of 10200.
            if (newEntry)
                j.dblClick(1, 7);
            else
                j.dblClick(0, 6);
            Journal::keys("12a");
            QVERIFY(dialogs.shown.empty());
        });
        QCOMPARE(j.unexpected, 0);
        QString said = "The amount typed for the line of account \"10200\" in entry %1, \"12a\", "
                       "is not stored: \"12a\" is not a decimal number. Ex: 123.45.";
        said = said.arg(named);
        if (named != number)
            said += "\r\n\r\nThe entry number " + number + " is already used by another entry.";
        const std::vector<std::string> messages = dialogs.messages();
        QCOMPARE(messages.size(), size_t(1));
        // A refused number is followed by the count of what is not stored.
        if (named == number)
            QCOMPARE(QString::fromStdString(messages[0]), said);
        else
            QVERIFY2(StartsWith(messages[0], said.toStdString()), messages[0].c_str());
        QCOMPARE(j.books.rows("SELECT id, jgnum FROM jougen ORDER BY id"), entries);
        QCOMPARE(j.books.rows("SELECT id, glid, montant FROM jougenli ORDER BY id"), lines);
        QCOMPARE(test::BooksProblems(j.books.file), QStringList());
    }

    // A number the box refuses, typed and left in it with nothing else
    // changed, is no change: the close updates no entry and counts nothing,
    // also when the file is held by another program; its one message names
    // the text. A line changed before it is stored all the same.
    void refusedNumberAloneAtClose_data() {
        QTest::addColumn<bool>("held");    // another program holds the file as the window closes
        QTest::addColumn<QString>("debit"); // typed into the first line before, if any
        QTest::newRow("file free") << false << "";
        QTest::newRow("file held") << true << "";
        QTest::newRow("a line changed before") << false << "7";
    }
    void refusedNumberAloneAtClose() {
        QFETCH(bool, held);
        QFETCH(QString, debit);
        test::ScriptedDialogs dialogs;
        Journal j;
        j.books.db->ExecSQL("INSERT INTO jougen VALUES (1, '2012-01-10', '2', 101, 'first', 0);");
        j.books.db->ExecSQL("INSERT INTO jougenli VALUES (1, 6, 5, 1), (2, 16, -5, 1);");
        j.books.db->ExecSQL("UPDATE gl_sequence SET idjougen=1, idjougenli=2 WHERE id=1;");
        const QStringList entries = j.books.rows("SELECT * FROM jougen");
        const QStringList lines = j.books.rows("SELECT * FROM jougenli ORDER BY id");
        std::optional<test::OtherProgram> other;
        j.books.writes.clear();
        j.run([&] {
            if (!debit.isEmpty()) {
                j.click(0, 6);
                Journal::keys(debit); // written as the focus leaves the cell
            }
            auto* number = Child<TDBEdit>(j.window, "dbedtNum");
            QTest::mouseClick(number, Qt::LeftButton);
            number->selectAll();
            Journal::keys("1o3");
            if (held) other.emplace(j.books.file, "BEGIN EXCLUSIVE");
        });
        other.reset();
        QCOMPARE(dialogs.messages(), std::vector<std::string>{"The number typed for entry 101, \"1o3\", is not stored: "
                                                              "\"1o3\" is not a valid integer for field \"jgnum\"."});
        if (debit.isEmpty()) {
            QCOMPARE(j.books.writes, QStringList());
            QCOMPARE(j.books.rows("SELECT * FROM jougen"), entries);
            QCOMPARE(j.books.rows("SELECT * FROM jougenli ORDER BY id"), lines);
        } else {
            QCOMPARE(j.books.rows("SELECT jgnum, jgdtct FROM jougen"), QStringList{"101|2"});
            QCOMPARE(j.books.rows("SELECT * FROM jougenli ORDER BY id"), (QStringList{"1|6|7|1", "2|16|-5|1"}));
        }
        QCOMPARE(test::BooksProblems(j.books.file), QStringList());
    }

    // A new line the user typed nothing into (Down on the last line) is
    // dropped when it is left, as any grid drops an untouched row: no chart
    // opens, nothing is stored, its id stays used. A line with a code or an
    // amount typed is checked and posted as ever.
    void untouchedNewLineLeft_data() {
        QTest::addColumn<QString>("typing"); // into the new line
        QTest::addColumn<QString>("leave");  // up, click (on another line), entry (another one), close
        QTest::addColumn<int>("pickers");
        QTest::addColumn<QStringList>("lines"); // id|glid|montant
        const QStringList stored{"1|6|5", "2|16|-5"};
        QTest::newRow("nothing, Up") << "" << "up" << 0 << stored;
        QTest::newRow("nothing, another entry") << "" << "entry" << 0 << stored;
        QTest::newRow("nothing, the window closed") << "" << "close" << 0 << stored;
        QTest::newRow("nothing, a click on another line's Debit") << "" << "click" << 0 << stored;
        QTest::newRow("a code, Up") << "code" << "up" << 0 << stored + QStringList{"3|18|0"};
        QTest::newRow("an amount, Up") << "amount" << "up" << 1 << stored + QStringList{"3|18|4"};
    }
    void untouchedNewLineLeft() {
        QFETCH(QString, typing);
        QFETCH(QString, leave);
        QFETCH(int, pickers);
        QFETCH(QStringList, lines);
        test::ScriptedDialogs dialogs;
        Journal j;
        j.books.db->ExecSQL("INSERT INTO jougen VALUES (1, '2012-01-10', '2', 101, 'first', 0), "
                            "(2, '2012-01-05', '2', 102, 'second', 0);");
        j.books.db->ExecSQL("INSERT INTO jougenli VALUES (1, 6, 5, 1), (2, 16, -5, 1);");
        j.books.db->ExecSQL("UPDATE gl_sequence SET idjougen=2, idjougenli=2 WHERE id=1;");
        for (int i = 0; i < pickers; ++i) j.nested.push_back(ChooseAccount(j, "70500"));
        j.run([&] {
            j.click(1, 6);
            Journal::key(Qt::Key_Down);
            QCOMPARE(j.jgli().State(), dsInsert);
            QCOMPARE(j.grid()->SelectedIndex(), 2);
            if (typing == "code") Journal::keys("70500");
            if (typing == "amount") j.jgli().FieldByName("debit").SetText("4");
            if (leave == "up") Journal::key(Qt::Key_Up);
            if (leave == "click") j.click(0, 6);
            if (leave == "entry") {
                TDBGrid* list = Child<TDBGrid>(j.window, "DbGridJg");
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualRect(list->model()->index(0, 1)).center());
                QCoreApplication::processEvents();
                QCOMPARE(j.jg().FieldByName("jgnum").AsInteger(), 102);
            }
            if (leave != "close") {
                QCOMPARE(j.jgli().State(), dsBrowse);
                QVERIFY(j.nested.empty());
            }
        });
        QCOMPARE(j.unexpected, 0);
        QVERIFY(j.nested.empty());
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(j.books.rows("SELECT id, glid, montant FROM jougenli ORDER BY id"), lines);
        QCOMPARE(j.books.value("SELECT idjougenli FROM gl_sequence"), QString("3"));
        QCOMPARE(test::BooksProblems(j.books.file), QStringList());
    }

    // A credit typed on a new line, then Down from the Credit column (a new
    // line after it) and Up: the line with the credit is kept and checked,
    // not dropped as a line with nothing typed is; only the line Down made
    // is. Its code is checked as the code cell is left (the chart opens as
    // the picker on the empty code); when the picker hands back no account
    // there, the line is marked and the chart opens again as Down posts it,
    // and the line is stored on the account chosen then.
    void creditOnANewLineThenDownAndUp_data() {
        QTest::addColumn<bool>("noAccountFirst"); // the first picker hands back none
        QTest::newRow("the account chosen as the code is left") << false;
        QTest::newRow("no account then, one chosen as Down posts the line") << true;
    }
    void creditOnANewLineThenDownAndUp() {
        QFETCH(bool, noAccountFirst);
        test::ScriptedDialogs dialogs;
        Journal j;
        j.books.db->ExecSQL("INSERT INTO jougen VALUES (1, '2012-01-10', '2', 101, 'first', 0);");
        j.books.db->ExecSQL("INSERT INTO jougenli VALUES (1, 6, 5, 1), (2, 16, -5, 1);");
        j.books.db->ExecSQL("UPDATE gl_sequence SET idjougen=1, idjougenli=2 WHERE id=1;");
        if (noAccountFirst)
            j.nested.push_back([](QDialog* w) {
                // A new account on a code in use: refused, so the picker
                // hands back none.
                Child<QToolButton>(*w, "spdbtnAppend")->click();
                TDataSet& accounts = *Child<TDBGrid>(*w, "DBGridGl")->DataSource()->DataSet();
                accounts.FieldByName("code").SetAsString("20800");
                accounts.FieldByName("nom").SetAsString("Bank X");
            });
        j.nested.push_back(ChooseAccount(j, "70500"));
        j.run([&] {
            j.click(1, 7);
            Journal::key(Qt::Key_Down); // a new line, in its Code column
            QCOMPARE(j.jgli().CurrentRow(), 2);
            Journal::key(Qt::Key_Tab); // the empty code left: the picker
            QCOMPARE(QString::fromStdString(j.line("code") + "|" + j.line("nom")),
                     QString(noAccountFirst ? "|*ERROR*" : "70500|Publicity"));
            QCOMPARE(j.nested.size(), size_t(noAccountFirst ? 1 : 0));
            Journal::key(Qt::Key_Tab);
            QCOMPARE(j.grid()->SelectedIndex(), 7);
            Journal::keys("7");
            Journal::key(Qt::Key_Down);
            QVERIFY(j.nested.empty());
            QCOMPARE(j.jgli().State(), dsInsert);
            QCOMPARE(j.jgli().CurrentRow(), 3);
            Journal::key(Qt::Key_Up);
            QCOMPARE(j.jgli().State(), dsBrowse);
            QCOMPARE(j.jgli().ShownRowCount(), 3);
            QCOMPARE(j.jgli().CurrentRow(), 2);
            const std::string shown = j.line("code") + "|" + j.line("nom") + "|" + j.line("credit");
            QCOMPARE(shown, std::string("70500|Publicity|7"));
        });
        QCOMPARE(j.unexpected, 0);
        const std::vector<std::string> said = dialogs.messages();
        // Only the picker's refusal of the new account is said.
        QCOMPARE(said.size(), size_t(noAccountFirst ? 2 : 0));
        if (noAccountFirst) {
            QVERIFY(StartsWith(said[0], "ERROR(TdmGlAccount.ExecuteSqlGl):"));
            QCOMPARE(said[1], std::string("1 change could not be written to the file: it is not "
                                          "stored."));
        }
        QCOMPARE(j.books.rows("SELECT id, glid, montant FROM jougenli ORDER BY id"),
                 (QStringList{"1|6|5", "2|16|-5", "3|18|-7"}));
        QCOMPARE(j.books.rows("SELECT jgdtct FROM jougen"), QStringList{"-7"});
        QCOMPARE(test::BooksProblems(j.books.file), QStringList());
    }
};

QTEST_MAIN(TestFrmJougen)
#include "tst_frmjougen.moc"
