// The chart-of-accounts window worked like a user on books set up by the
// Control window: the grid and its columns, adding, typing and cancelling
// accounts, refused codes, the queue limit, the guarded delete, the searches,
// the picker's use and debug mode.
#include "booksfixture.h"
#include "dbctrls.h"
#include "dbgrid.h"
#include "frmcontrol.h"
#include "frmglaccount.h"
#include "scripteddialogs.h"
#include "stdctrls.h"
#include "uniwzmisc.h"

#include <QHeaderView>
#include <QRadioButton>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <functional>

using namespace tavrel;
using test::Child;

namespace {

using Rows = std::vector<std::string>;

// New books closed at once in the Control window: the IFRS chart, ids 1-21.
struct IfrsBooks : test::Books {
    IfrsBooks() {
        SetModalDriver([](QDialog*) {});
        {
            TFormControl control(nullptr);
            control.Initialize(0, 0, *db);
            ShowModal(&control);
        }
        SetModalDriver(nullptr);
    }
};

QWidget* Focused(QWidget* fallback) {
    QWidget* w = QApplication::focusWidget();
    return w ? w : fallback;
}

// Types like a keyboard, into whatever has the focus.
void Type(QWidget* window, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(Focused(window), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(Focused(window), &release);
    }
}
void Key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Focused(window), key, modifiers);
}

std::string Current(TFormGlAccount& w) {
    Txbufdataset* ds = w.getDsetGlAccount();
    if (!ds || ds->CurrentRow() < 0) return std::string();
    return ds->FieldByName("id").AsString() + "|" + ds->FieldByName("code").AsString() + "|" +
           ds->FieldByName("nom").AsString();
}
std::string CurrentCode(TFormGlAccount& w) { return w.getDsetGlAccount()->FieldByName("code").AsString(); }

// The cells of the grid as the user sees them once it has caught up, row by
// row, the columns joined by "|".
Rows GridRows(TFormGlAccount& w) {
    QCoreApplication::processEvents();
    QAbstractItemModel* m = Child<TDBGrid>(w, "DBGridGl")->model();
    Rows out;
    for (int r = 0; r < m->rowCount(); ++r) {
        std::string row;
        for (int c = 0; c < m->columnCount(); ++c)
            row += (c ? "|" : "") + m->index(r, c).data().toString().toStdString();
        out.push_back(row);
    }
    return out;
}

void ClickTitle(TDBGrid* grid, int column) {
    QHeaderView* header = grid->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

std::string Status(TFormGlAccount& w) { return Child<TStatusBar>(w, "StatusBar1")->PanelText(0); }

Rows Accounts(TSQLiteDatabase& db) { return test::QueryRows(db, "SELECT id, code, nom FROM comptegl ORDER BY id"); }

// Creates, initialises and shows the window as its callers do, lets `user`
// work it, closes it and reads the current account as the journal's picker
// does, before the window is freed.
std::string RunChart(TSQLiteDatabase& db, const std::string& code,
                     const std::function<void(TFormGlAccount&)>& user) {
    std::string picked;
    {
        TFormGlAccount w(nullptr);
        w.Initialize(60, 70, db, code);
        SetModalDriver([&](QDialog* shown) {
            QCOMPARE(shown, static_cast<QDialog*>(&w));
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            user(w);
        });
        w.setVisible(false);
        ShowModal(&w);
        SetModalDriver(nullptr);
        picked = Current(w);
    }
    return picked;
}

} // namespace

class TestFormGlAccount : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        SetModalDriver(nullptr);
        wzmDebug = false;
    }

    void opensOnTheWholeChart_data() {
        QTest::addColumn<bool>("debug");
        QTest::newRow("normal") << false;
        QTest::newRow("debug mode") << true;
    }
    void opensOnTheWholeChart() {
        QFETCH(bool, debug);
        test::ScriptedDialogs dialogs;
        IfrsBooks books;
        wzmDebug = debug;
        const std::string picked = RunChart(*books.db, "", [&](TFormGlAccount& w) {
            QCOMPARE(w.windowTitle(), QString("Gl Accounts"));
            QCOMPARE(w.pos(), QPoint(60, 70));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Child<QLineEdit>(w, "edtNom")));
            const Rows rows = GridRows(w);
            QCOMPARE(rows.size(), size_t(21));
            QCOMPARE(rows.front(), std::string("1|10200|Machinery|"));
            QCOMPARE(rows[12], std::string("13|50400| Government Debt|"));
            QCOMPARE(rows.back(), std::string("21|79000|Tax Provisions|"));
            QCOMPARE(CurrentCode(w), std::string("79000")); // the last one loaded
            TDBGrid* grid = Child<TDBGrid>(w, "DBGridGl");
            QAbstractItemModel* m = grid->model();
            QStringList titles;
            for (int c = 0; c < m->columnCount(); ++c) titles << m->headerData(c, Qt::Horizontal).toString();
            QCOMPARE(titles, (QStringList{"", "Code", "Name", "D"}));
            QCOMPARE(grid->isColumnHidden(0), !debug);
            QCOMPARE(grid->Columns()[0].ReadOnly(), !debug);
            QCOMPARE(grid->columnWidth(0), debug ? 40 : 0);
            QCOMPARE(grid->columnWidth(1), 100);
            QCOMPARE(grid->columnWidth(2), 250);
            QCOMPARE(grid->columnWidth(3), 15);
            QCOMPARE(w.width(), debug ? 495 : 450);
            QCOMPARE(grid->size(), debug ? QSize(445, 180) : QSize(405, 220));
            QCOMPARE(Child<TStatusBar>(w, "StatusBar1")->geometry().bottom(), w.height() - 1);
            QCOMPARE(Child<TStatusBar>(w, "StatusBar1")->width(), w.width());
            // An editable grid, every cell written in the program's font colour,
            // the current one too.
            QCOMPARE(grid->Color(), wzmHexToTColor("FFFFFF"));
            QCOMPARE(grid->AlternateColor(), wzmHexToTColor("7FFFD4"));
            QCOMPARE(grid->CellCanvas(1, 20, gdSelected | gdFocused).FontColor, wzmClFontColor);
            QCOMPARE(Child<TDBNavigator>(w, "DBNavigator1")->Hint(nbCancel), std::string("Cancel changes"));
        });
        QCOMPARE(picked, std::string("21|79000|Tax Provisions"));
        QVERIFY(dialogs.shown.empty());
    }

    // Two accounts added with the button, the first cancelled: both used up an
    // id. The code is typed in lower case, the name with an apostrophe; the new
    // account stays at the end until the Code title is clicked.
    void accountsAddedThroughTheGrid() {
        test::ScriptedDialogs dialogs;
        IfrsBooks books;
        TSQLiteDatabase& db = *books.db;
        RunChart(db, "", [&](TFormGlAccount& w) {
            TDBGrid* grid = Child<TDBGrid>(w, "DBGridGl");
            Child<QToolButton>(w, "spdbtnAppend")->click();
            QCOMPARE(w.getDsetGlAccount()->FieldByName("id").AsString(), std::string("22"));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid));
            QCOMPARE(grid->SelectedIndex(), 1);
            Type(&w, "x");
            Key(&w, Qt::Key_Escape);
            QCOMPARE(GridRows(w).size(), size_t(21));

            Child<QToolButton>(w, "spdbtnAppend")->click();
            Type(&w, "25a00b");
            Key(&w, Qt::Key_Tab);
            Type(&w, "Owner's \"loan\" <&>");
            Key(&w, Qt::Key_Up); // leaving the row posts it
            QCOMPARE(GridRows(w).back(), std::string("23|25A00B|Owner's \"loan\" <&>|"));
            QCOMPARE(Accounts(db).size(), size_t(21)); // queued, not written

            ClickTitle(grid, 2); // another title does nothing
            QCOMPARE(Accounts(db).size(), size_t(21));
            ClickTitle(grid, 1);
            QCOMPARE(Accounts(db).size(), size_t(22));
            QCOMPARE(GridRows(w)[6], std::string("23|25A00B|Owner's \"loan\" <&>|")); // in code order now
        });
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(Accounts(db).back(), std::string("23|25A00B|Owner's \"loan\" <&>"));
        QCOMPARE(test::QueryValue(db, "SELECT idgl FROM gl_sequence"), std::string("23"));
    }

    // A code the file already holds: the refusal names the account and says
    // it is kept; the chart shows the file and the new account as typed, and
    // the code corrected, the account is stored under its own id.
    void duplicateCodeRefused() {
        test::ScriptedDialogs dialogs;
        IfrsBooks books;
        TSQLiteDatabase& db = *books.db;
        RunChart(db, "", [&](TFormGlAccount& w) {
            Child<QToolButton>(w, "spdbtnAppend")->click();
            Type(&w, "60200");
            Key(&w, Qt::Key_Tab);
            Type(&w, "Other sales");
            TDBGrid* grid = Child<TDBGrid>(w, "DBGridGl");
            ClickTitle(grid, 1);
            QCOMPARE(dialogs.messages().size(), size_t(1));
            const std::string m = dialogs.messages()[0];
            QVERIFY2(StartsWith(m, "ERROR(TdmGlAccount.ExecuteSqlGl):\r\n"
                                   "INSERT INTO comptegl (id,code,nom) VALUES (22, '60200', 'Other sales');\r\n"
                                   "ESQLiteException\r\n") &&
                         m.find("UNIQUE constraint failed") != std::string::npos &&
                         EndsWith(m, "\r\n\r\nThe new account 60200 is not stored: it stays on screen as typed, "
                                     "and is saved again at the next save."),
                     m.c_str());
            const Rows rows = GridRows(w);
            QCOMPARE(rows.size(), size_t(22)); // the chart as the file holds it, and the new account
            QCOMPARE(rows.back(), std::string("22|60200|Other sales|"));
            QCOMPARE(CurrentCode(w), std::string("60200"));
            grid->SetFocus();
            grid->SetSelectedIndex(1);
            Type(&w, "60300");
            Key(&w, Qt::Key_Up);
        });
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(Accounts(db).back(), std::string("22|60300|Other sales"));
    }

    // Names typed row after row: nine changes wait, the tenth writes them all.
    void tenthChangeWritesTheQueue() {
        test::ScriptedDialogs dialogs;
        IfrsBooks books;
        TSQLiteDatabase& db = *books.db;
        RunChart(db, "", [&](TFormGlAccount& w) {
            Child<TDBGrid>(w, "DBGridGl")->SetFocus();
            Key(&w, Qt::Key_Home, Qt::ControlModifier);
            QCOMPARE(Child<TDBGrid>(w, "DBGridGl")->SelectedIndex(), 1); // the hidden id column is passed over
            Key(&w, Qt::Key_Right);
            QCOMPARE(Child<TDBGrid>(w, "DBGridGl")->SelectedIndex(), 2);
            for (int i = 1; i <= 10; ++i) {
                Type(&w, QString("Name %1").arg(i));
                Key(&w, Qt::Key_Down);
                const std::string first = test::QueryValue(db, "SELECT nom FROM comptegl WHERE id=1");
                QCOMPARE(first, std::string(i < 10 ? "Machinery" : "Name 1"));
            }
            QCOMPARE(test::QueryValue(db, "SELECT nom FROM comptegl WHERE id=10"), std::string("Name 10"));
        });
        QVERIFY(dialogs.shown.empty());
    }

    void guardedDelete_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("left");
        QTest::newRow("account with journal lines")
            << "40200" << "The Gl account 40200 has transactions and cannot be deleted." << 21;
        QTest::newRow("account without lines") << "50400" << "" << 20;
    }
    void guardedDelete() {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(int, left);
        test::ScriptedDialogs dialogs;
        IfrsBooks books;
        TSQLiteDatabase& db = *books.db;
        db.ExecSQL("INSERT INTO jougen (jgdate,jgtype,jgnum,jgexplic,jgdtct) VALUES ('2012-01-05', '2', 101, 'x', 0)");
        db.ExecSQL("INSERT INTO jougenli (glid,montant,jgid) VALUES (11, 100.00, 1)");
        RunChart(db, "", [&](TFormGlAccount& w) {
            Child<QLineEdit>(w, "edtCode")->setText(code);
            Child<QPushButton>(w, "btbtnLocCode")->click();
            QCOMPARE(QString::fromStdString(CurrentCode(w)), code);
            Child<QToolButton>(w, "spdbtnDeleteGl")->click();
            QCOMPARE(int(GridRows(w).size()), left);
        });
        QCOMPARE(dialogs.messages(),
                 message.isEmpty() ? Rows{} : Rows{message.toStdString()});
        QCOMPARE(int(Accounts(db).size()), left);
    }

    // Find moves from the first account, Continue from the one after the
    // current; a search that reaches the end says so in the status bar and
    // leaves the last account current.
    // Find (F) and Continue (C) by code, compared as bytes, and by name,
    // upper-cased a to z and found anywhere in the name.
    void find_data() {
        QTest::addColumn<bool>("byName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("codes"); // current after each click
        QTest::addColumn<QString>("status");
        QTest::newRow("code: first from 5 on") << false << "5" << QStringList{"F", "C", "C"}
                                               << QStringList{"50200", "50400", "50600"} << "";
        QTest::newRow("code: a prefix stops on its code") << false << "602" << QStringList{"F"}
                                                          << QStringList{"60200"} << "";
        QTest::newRow("code: above every code") << false << "8" << QStringList{"F"} << QStringList{"79000"}
                                                << "8 not found";
        QTest::newRow("code: lower-case letters are above digits")
            << false << "a" << QStringList{"F"} << QStringList{"79000"} << "a not found";
        QTest::newRow("code: empty text stops at once") << false << "" << QStringList{"F", "C"}
                                                        << QStringList{"10200", "10201"} << "";
        QTest::newRow("code: continue past the last") << false << "79" << QStringList{"F", "C"}
                                                      << QStringList{"79000", "79000"} << "79 not found";
        QTest::newRow("name: loan, then continue") << true << "loan" << QStringList{"F", "C", "C", "C"}
                                                   << QStringList{"40200", "50200", "50800", "79000"}
                                                   << "loan not found";
        QTest::newRow("name: any case") << true << "LoAn" << QStringList{"F"} << QStringList{"40200"} << "";
        QTest::newRow("name: inside a name") << true << "ment D" << QStringList{"F"} << QStringList{"50400"} << "";
        QTest::newRow("name: empty text never matches") << true << "" << QStringList{"F"} << QStringList{"79000"}
                                                        << " not found";
    }
    void find() {
        QFETCH(bool, byName);
        QFETCH(QString, text);
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, codes);
        QFETCH(QString, status);
        test::ScriptedDialogs dialogs;
        IfrsBooks books;
        RunChart(*books.db, "", [&](TFormGlAccount& w) {
            (byName ? Child<QLineEdit>(w, "edtNom") : Child<QLineEdit>(w, "edtCode"))->setText(text);
            QPushButton* findButton = byName ? Child<QPushButton>(w, "btbtnLocNom") : Child<QPushButton>(w, "btbtnLocCode");
            QPushButton* continueButton = byName ? Child<QPushButton>(w, "btbtnContNom") : Child<QPushButton>(w, "btbtnContCode");
            for (int i = 0; i < clicks.size(); ++i) {
                (clicks[i] == "F" ? findButton : continueButton)->click();
                QCOMPARE(QString::fromStdString(CurrentCode(w)), codes[i]);
            }
            QCOMPARE(QString::fromStdString(Status(w)), status);
        });
        QVERIFY(dialogs.shown.empty());
    }

    // The journal's use: opened on the code typed so far; the caller reads the
    // current account once the window has closed.
    void picker_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("moves"); // Down keys in the grid
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("status");
        QTest::newRow("code 60") << "60" << 0 << "16|60200|Sales" << "";
        QTest::newRow("moved on by the user") << "60" << 2 << "18|70500|Publicity" << "";
        QTest::newRow("above every code") << "99999" << 0 << "21|79000|Tax Provisions" << "99999 not found";
    }
    void picker() {
        QFETCH(QString, code);
        QFETCH(int, moves);
        QFETCH(QString, picked);
        QFETCH(QString, status);
        test::ScriptedDialogs dialogs;
        IfrsBooks books;
        const std::string result = RunChart(*books.db, code.toStdString(), [&](TFormGlAccount& w) {
            QCOMPARE(Child<QLineEdit>(w, "edtCode")->text(), code);
            QCOMPARE(QString::fromStdString(Status(w)), status);
            Child<TDBGrid>(w, "DBGridGl")->SetFocus();
            for (int i = 0; i < moves; ++i) Key(&w, Qt::Key_Down);
        });
        QCOMPARE(QString::fromStdString(result), picked);
        QVERIFY(dialogs.shown.empty());
    }

    // A change refused as the window closes reloads the chart; the caller
    // still reads the account the user chose.
    void pickerKeepsTheChoiceAcrossAReload() {
        test::ScriptedDialogs dialogs;
        IfrsBooks books;
        const std::string result = RunChart(*books.db, "70", [&](TFormGlAccount& w) {
            Child<QToolButton>(w, "spdbtnAppend")->click();
            Type(&w, "10200");
            Key(&w, Qt::Key_Up); // posted, queued; the current account is now 79000
            Child<QPushButton>(w, "btbtnLocCode")->click();
            QCOMPARE(CurrentCode(w), std::string("70200"));
        });
        // The refused account, then what closing the window loses with it.
        QCOMPARE(dialogs.messages().size(), size_t(2));
        QVERIFY(StartsWith(dialogs.messages()[0], "ERROR(TdmGlAccount.ExecuteSqlGl):\r\nINSERT INTO comptegl"));
        QCOMPARE(dialogs.messages()[1], std::string("1 change could not be written to the file: it is not stored."));
        QCOMPARE(result, std::string("17|70200|Cost of sales"));
    }
};

QTEST_MAIN(TestFormGlAccount)
#include "tst_frmglaccount.moc"
