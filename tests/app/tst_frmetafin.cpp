// The statement-layout editor worked like a user on default IFRS books: the
// grid and its columns, rows added and cancelled, the section and side checks,
// titles that need quoting, a side typed over its cell or kept there by the
// wheel and the page keys, a new row shown where the file keeps it, the
// retained-earnings account and when it is written, the queue limit,
// deleting, and refused changes.
#include "booksfixture.h"
#include "dbctrls.h"
#include "dbgrid.h"
#include "etafinrapdm.h"
#include "frmetafin.h"
#include "frmmenu.h"
#include "ledgerentries.h"
#include "rapcontrol.h"
#include "scripteddialogs.h"
#include "unisqlwork.h"
#include "uniwzmisc.h"

#include <QAbstractItemView>
#include <QRadioButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QAction>
#include <QMenu>
#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtTest>
#include <qtestspontaneevent.h>

#include <functional>

using namespace tavrel;
using test::Child;

namespace {

using Rows = std::vector<std::string>;

const std::string kSectionMessage =
    "*ERROR*: Section must be\n"
    "Financial statement Title Ex: Statement of Financiel Position\n"
    "Financial Statement Subtitle Ex: ASSETS\n"
    "Financial statement section Ex: Current Assets\n"
    "Gross Margin\n"
    "Profits before taxes\n"
    "Tax Provisions\n"
    "Profits for the period\n"
    "See Documentation";
const std::string kSideMessage =
    "*ERROR*: Section different from 1 or 81 plus must be Dt=Debit or Ct=Credit\nSee Documentation";

// Default IFRS books (layout ids 1-21, idetafin 21, idbnr 9 = 30600), with
// every statement the program runs on the connection after set-up recorded.
struct LayoutBooks : test::Books {
    Rows writes;
    LayoutBooks() {
        SetUpDefaultBooks(*db, "Entity name", true);
        db->OnQuery = [this](TSQLiteDatabase&, const std::string& sql) {
            if (!StartsWith(sql, "SELECT")) writes.push_back(sql);
        };
    }
    Rows Layout() {
        return test::QueryRows(*db,
                               "SELECT id, section, titre, codemin, codemax, dtct FROM etafin");
    }
    std::string Value(const std::string& sql) { return test::QueryValue(*db, sql); }
};

QWidget* Focused(QWidget* fallback) {
    QWidget* w = QApplication::focusWidget();
    return w ? w : fallback;
}

void Type(QWidget* window, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(Focused(window), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(Focused(window), &release);
    }
}
// A user's keys come one event-loop turn apart: what a key left for later
// (a closed cell editor, say) is done before the next one.
void Key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Focused(window), key, modifiers);
    QCoreApplication::processEvents();
}

TDBGrid* Grid(TFormEtafin& w) {
    return w.findChild<TDBGrid*>("DBGridEtafin");
}
TDataSet& Rowset(TFormEtafin& w) {
    return *Grid(w)->DataSource()->DataSet();
}
QComboBox* Accounts(TFormEtafin& w) {
    return w.findChild<QComboBox*>("ComBoxGl");
}
void Click(TFormEtafin& w, const char* button) {
    w.findChild<QAbstractButton*>(button)->click();
}

// The grid's cells as the user sees them, row by row, columns joined by "|".
Rows GridRows(TFormEtafin& w) {
    QCoreApplication::processEvents();
    QAbstractItemModel* m = Grid(w)->model();
    Rows out;
    for (int r = 0; r < m->rowCount(); ++r) {
        std::string row;
        for (int c = 0; c < m->columnCount(); ++c)
            row += (c ? "|" : "") + m->index(r, c).data().toString().toStdString();
        out.push_back(row);
    }
    return out;
}

// The current row of the grid, as the grid shows it.
std::string CurrentRow(TFormEtafin& w) {
    const Rows rows = GridRows(w);
    const int at = Rowset(w).CurrentRow();
    return at >= 0 && at < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(at)]
                                                         : std::string();
}

// Puts the grid's current cell on a row (from 0) and a column.
void GoTo(TFormEtafin& w, int row, int column) {
    TDBGrid* grid = Grid(w);
    grid->SetFocus();
    Key(&w, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < row; ++i)
        Key(&w, Qt::Key_Down);
    grid->SetSelectedIndex(column);
}

// The mouse wheel turned over a point of the window, as the window system
// gives it: the widget under the point has it first, and what it ignores
// goes on to the widgets it lies in.
void Wheel(QWidget& window, QPoint at, int delta) {
    QWheelEvent wheel(at, window.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // Not sendEvent: it makes every event one of the program's own, which stays where it is sent.
    QApplication::instance()->notify(window.windowHandle(), &wheel);
    QCoreApplication::processEvents();
}

void ClickRadio(TFormEtafin& w, const QString& caption) {
    for (QRadioButton* b : w.findChild<QWidget*>("dbRadGrpSection")->findChildren<QRadioButton*>())
        if (b->text() == caption) {
            QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, b->height() / 2));
            return;
        }
    QFAIL(qPrintable("no radio button " + caption));
}

// The titles of the grid's rows, top to bottom.
QStringList GridTitles(TFormEtafin& w) {
    QStringList out;
    for (const std::string& row : GridRows(w))
        out << QString::fromStdString(row).section('|', 2, 2);
    return out;
}

// The layout's titles in the order the statements read the rows.
QStringList FileTitles(TSQLiteDatabase& db) {
    QStringList out;
    for (const std::string& row : test::QueryRows(db, "SELECT section, titre, codemin, codemax, dtct FROM etafin"))
        out << QString::fromStdString(row).section('|', 1, 1);
    return out;
}

// The statements' rows (their names) as at 2026-12-31.
QStringList StatementNames(TSQLiteDatabase& db) {
    db.ExecSQL("UPDATE control SET datrapdeb='2026-01-01', datrapfin='2026-12-31' WHERE id=1;");
    auto control = CreateRapControl(true);
    LoadRapControl(db, *control, true);
    auto rap = createEfRapDefs();
    FillEtafinRap(db, *control, *rap, true);
    QStringList out;
    for (rap->First(); !rap->Eof(); rap->Next())
        out << QString::fromStdString(rap->FieldByName("nom").AsString());
    return out;
}

// Opens the editor as the menu does, lets `user` work it and closes it with
// its close box.
void RunEditor(TSQLiteDatabase& db, const std::function<void(TFormEtafin&)>& user) {
    TFormEtafin w(nullptr);
    w.Initialize(60, 70, db);
    SetModalDriver([&](QDialog* shown) {
        QCOMPARE(shown, static_cast<QDialog*>(&w));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        user(w);
    });
    w.setVisible(false);
    ShowModal(&w);
    SetModalDriver(nullptr);
}

} // namespace

class TestFormEtafin : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        SetModalDriver(nullptr);
        wzmDebug = false;
    }

    // Objects > Financial Statements Parameters opens the editor on the open
    // file, beside the main window, with only Help enabled meanwhile.
    void openedFromTheMenu() {
        test::ScriptedDialogs dialogs;
        LayoutBooks books;
        TFormMenu menu;
        QVERIFY(menu.openDB(books.file));
        QString caption;
        QPoint pos;
        size_t rows = 0;
        bool filesMenuEnabled = true;
        SetModalDriver([&](QDialog* shown) {
            auto* w = qobject_cast<TFormEtafin*>(shown);
            QVERIFY(w);
            caption = w->windowTitle();
            pos = w->pos();
            rows = GridRows(*w).size();
            filesMenuEnabled = Child<QMenu>(menu, "MenuFichier")->menuAction()->isEnabled();
            w->close();
        });
        Child<QAction>(menu, "MenuEtafin")->trigger();
        QCOMPARE(caption, QString("Financial Statements Parameters"));
        QCOMPARE(pos, menu.pos() + QPoint(30, 30));
        QCOMPARE(rows, size_t(21));
        QVERIFY(!filesMenuEnabled);
        QVERIFY(Child<QMenu>(menu, "MenuFichier")->menuAction()->isEnabled());
        QVERIFY(dialogs.shown.empty());
    }

    void opensOnTheLayout_data() {
        QTest::addColumn<bool>("debug");
        QTest::newRow("normal") << false;
        QTest::newRow("debug mode") << true;
    }
    void opensOnTheLayout() {
        QFETCH(bool, debug);
        test::ScriptedDialogs dialogs;
        LayoutBooks books;
        wzmDebug = debug;
        RunEditor(*books.db, [&](TFormEtafin& w) {
            QCOMPARE(w.windowTitle(), QString("Financial Statements Parameters"));
            QCOMPARE(w.pos(), QPoint(60, 70));
            QCOMPARE(w.size(), QSize(debug ? 740 : 640, 500));
            QCOMPARE(QApplication::focusWidget(), w.findChild<QWidget*>("Panel1"));
            const Rows rows = GridRows(w);
            QCOMPARE(rows.size(), size_t(21));
            QCOMPARE(rows[0], std::string("1|1|Statement of Comprehensive Income||||"));
            QCOMPARE(rows[1], std::string("2|2|Income:|60000|69999|Ct|"));
            QCOMPARE(rows[16], std::string("17|2|Current Assets\u00a0:|20000|29999|Dt|"));
            QCOMPARE(rows[20], std::string("21|2|Current Liabilities|50000|59999|Ct|"));
            QCOMPARE(Rowset(w).CurrentRow(), 20); // the last row loaded

            TDBGrid* grid = Grid(w);
            QAbstractItemModel* m = grid->model();
            QStringList titles;
            for (int c = 0; c < m->columnCount(); ++c)
                titles << m->headerData(c, Qt::Horizontal).toString();
            QCOMPARE(titles,
                     (QStringList{"", "Sec", "Title", "Min. Code", "Max. Code", "DrCr", "D"}));
            const QList<int> widths{debug ? 40 : 0, debug ? 60 : 0, 250, 88, 88, 64, 15};
            for (int c = 0; c < widths.size(); ++c)
                QCOMPARE(grid->columnWidth(c), widths[c]);
            QCOMPARE(grid->Columns()[0].ReadOnly(), !debug);
            QCOMPARE(grid->Columns()[1].ReadOnly(), !debug);
            QCOMPARE(grid->Columns()[5].PickList(), (std::vector<std::string>{"Dt", "Ct"}));
            QCOMPARE(grid->size(), QSize(debug ? 650 : 550, 230));
            QCOMPARE(grid->Color(), wzmHexToTColor("FFFFFF"));
            QCOMPARE(grid->AlternateColor(), wzmHexToTColor("7FFFD4"));
            QCOMPARE(grid->CellCanvas(2, 20, gdSelected | gdFocused).FontColor, wzmClFontColor);

            QComboBox* accounts = Accounts(w);
            QCOMPARE(accounts->count(), 21);
            QCOMPARE(accounts->isEditable(), false);
            QCOMPARE(accounts->itemText(12), QString("50400: Government Debt"));
            QCOMPARE(accounts->currentText(), QString("30600:Accumulated Profits"));

            auto* section = w.findChild<TDBRadioGroup*>("dbRadGrpSection");
            QCOMPARE(section->title(), QString("Financial Statements(FS) Structure"));
            QCOMPARE(section->Items(),
                     (std::vector<std::string>{"FS Title Ex: Statement of Financiel Position",
                                               "Sub-title Ex: ASSETS", "Section Ex: Current Assets",
                                               "Gross Margin", "Profits before taxes",
                                               "Tax Provisions", "Profits for the period"}));
            QCOMPARE(section->ItemIndex(), 2); // the current row is a range
            Grid(w)->SetFocus();
            Key(&w, Qt::Key_Home, Qt::ControlModifier);
            QCOMPARE(section->ItemIndex(), 0);

            auto* nav = w.findChild<TDBNavigator*>("dbNavEtafin");
            QCOMPARE(nav->Hint(nbFirst), std::string("First"));
            QCOMPARE(nav->Hint(nbPost), std::string("Save"));
            QCOMPARE(nav->Hint(nbCancel), std::string("Cancel changes"));
            for (const char* label : {"lblResNonDis", "lblOu", "lblBnr"})
                QVERIFY(w.findChild<QLabel*>(label));
            QCOMPARE(w.findChild<QLabel*>("lblBnr")->text(), QString("Retained Earnings:"));
        });
        QVERIFY(dialogs.shown.empty());
        QVERIFY(books.writes.empty()); // closing without a change writes nothing
    }

    // Rows appended from the grid: each takes the next id of the counter at
    // once, also the one cancelled with Escape, whose id is not given again.
    // Titles are stored as typed, apostrophes doubled in the statement only.
    void rowsAddedThroughTheGrid() {
        test::ScriptedDialogs dialogs;
        LayoutBooks books;
        RunEditor(*books.db, [&](TFormEtafin& w) {
            TDBGrid* grid = Grid(w);
            grid->SetFocus();
            Key(&w, Qt::Key_End, Qt::ControlModifier);
            Key(&w, Qt::Key_Down); // appends
            QCOMPARE(CurrentRow(w), std::string("22|1|||||"));
            QCOMPARE(books.Value("SELECT idetafin FROM gl_sequence"), std::string("22"));
            grid->SetSelectedIndex(2);
            Type(&w, "x");
            Key(&w, Qt::Key_Escape);
            QCOMPARE(GridRows(w).size(), size_t(21));

            Key(&w, Qt::Key_Down);
            QCOMPARE(CurrentRow(w), std::string("23|1|||||"));
            Type(&w, "Owner's equity");
            Key(&w, Qt::Key_Up); // leaving the row posts it
            Key(&w, Qt::Key_End, Qt::ControlModifier);
            Key(&w, Qt::Key_Down);
            Type(&w, "<&> R&D \"q\"");
            Key(&w, Qt::Key_Tab);
            Type(&w, "70000"); // a title keeps no codes
            Key(&w, Qt::Key_Up);
            const Rows rows = GridRows(w);
            QCOMPARE(rows.size(), size_t(23));
            QCOMPARE(rows[21], std::string("23|1|Owner's equity||||"));
            QCOMPARE(rows[22], std::string("24|1|<&> R&D \"q\"||||"));
            QCOMPARE(books.Layout().size(), size_t(21)); // queued, not written
            Click(w, "btbtnSave");
            QCOMPARE(books.Layout().size(), size_t(23));
        });
        QVERIFY(dialogs.shown.empty());
        const Rows layout = books.Layout();
        QCOMPARE(layout[21], std::string("23|1|Owner's equity|||"));
        QCOMPARE(layout[22], std::string("24|1|<&> R&D \"q\"|||"));
        QCOMPARE(books.Value("SELECT idetafin FROM gl_sequence"), std::string("24"));
        QCOMPARE(
            books.writes,
            (Rows{"BEGIN IMMEDIATE TRANSACTION", "UPDATE gl_sequence SET idetafin=22 WHERE id=1;", "COMMIT",
                  "BEGIN IMMEDIATE TRANSACTION", "UPDATE gl_sequence SET idetafin=23 WHERE id=1;", "COMMIT",
                  "BEGIN IMMEDIATE TRANSACTION", "UPDATE gl_sequence SET idetafin=24 WHERE id=1;", "COMMIT",
                  "BEGIN IMMEDIATE TRANSACTION",
                  "INSERT INTO etafin (id, section,titre) VALUES (23,'1', 'Owner''s equity');",
                  "INSERT INTO etafin (id, section,titre) VALUES (24,'1', '<&> R&D \"q\"');",
                  "COMMIT"}));
    }

    // Insert in the middle of the grid adds the row at the end, where the
    // file keeps it and the statements use it: the new row is current and
    // in view there at once. Also a new row the file refused at one save and
    // took at a later one, after a row added behind it, is shown where its
    // id puts it. What the grid shows after Save is the file's order, the
    // statements' and the reopened editor's.
    void newRowShownWhereItIsStored_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("title"); // the new row's
        QTest::newRow("Insert in the middle") << "insert" << "Other expenses";
        QTest::newRow("a refused row stored after a later one") << "refused first" << "Cleared";
    }
    void newRowShownWhereItIsStored() {
        QFETCH(QString, how);
        QFETCH(QString, title);
        test::ScriptedDialogs dialogs;
        LayoutBooks books;
        test::AddEntry(*books.db, "2026-06-30", "2", {{"20400", 3000}, {"70500", 500}, {"70600", 2000}, {"60200", -5500}});
        if (how == "refused first")
            books.db->ExecSQL("CREATE TRIGGER t BEFORE INSERT ON etafin WHEN NEW.titre='Clash' "
                              "BEGIN SELECT RAISE(ABORT, 'injected'); END;");
        QStringList shown;
        RunEditor(*books.db, [&](TFormEtafin& w) {
            TDBGrid* grid = Grid(w);
            if (how == "insert") {
                GoTo(w, 4, 4); // "Operating expenses", Max. Code
                Type(&w, "70599");
                Key(&w, Qt::Key_Down); // on "Profits before taxes"
                Key(&w, Qt::Key_Insert);
                QCOMPARE(CurrentRow(w), std::string("22|1|||||"));
                QCOMPARE(Rowset(w).CurrentRow(), 21);
                QCOMPARE(GridRows(w).size(), size_t(22));
                const QRect cell = grid->visualRect(grid->model()->index(21, 2));
                QVERIFY(grid->viewport()->rect().contains(cell));
                ClickRadio(w, "Section Ex: Current Assets");
                grid->SetFocus();
                grid->SetSelectedIndex(2);
                for (const QString& text : {QString("Other expenses"), QString("70600"), QString("78999")}) {
                    Type(&w, text);
                    Key(&w, Qt::Key_Tab);
                }
                Type(&w, "Dt");
            } else {
                GoTo(w, 20, 2);
                Key(&w, Qt::Key_Down);
                Type(&w, "Clash");
                Key(&w, Qt::Key_Down);
                Type(&w, "After");
                Click(w, "btbtnSave");
                QCOMPARE(dialogs.messages().size(), size_t(1)); // the refused row, kept
                QCOMPARE(GridTitles(w).mid(20), (QStringList{"Current Liabilities", "After", "Clash"}));
                Key(&w, Qt::Key_End, Qt::ControlModifier);
                grid->SetSelectedIndex(2);
                Type(&w, "Cleared");
            }
            Click(w, "btbtnSave");
            shown = GridTitles(w);
            QCOMPARE(CurrentRow(w).substr(0, 3), std::string("22|")); // still on the new row
        });
        QCOMPARE(dialogs.messages().size(), size_t(how == "insert" ? 0 : 1));
        QCOMPARE(shown.size(), 23 - (how == "insert" ? 1 : 0));
        QVERIFY(shown.contains(title));
        QCOMPARE(shown, FileTitles(*books.db));
        // The statements show the grid's titles in the grid's order (a range
        // without accounts shows none).
        const QStringList names = StatementNames(*books.db);
        QVERIFY(names.contains(title));
        qsizetype from = 0;
        for (const QString& t : shown) {
            if (!names.contains(t)) continue;
            const qsizetype at = names.indexOf(t, from);
            QVERIFY2(at >= 0, qPrintable("\"" + t + "\" comes earlier in the statements: " + names.join(", ")));
            from = at + 1;
        }
        RunEditor(*books.db, [&](TFormEtafin& w) { QCOMPARE(GridTitles(w), shown); });
    }

    // The kind of the "Income:" range changed with the radio group: a kind
    // without accounts clears the codes and the side in the grid, and its
    // statement has no code columns (the file keeps what it had there).
    void sectionChosenInTheRadioGroup_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("stored");
        QTest::newRow("title") << "FS Title Ex: Statement of Financiel Position"
                               << "2|1|Income:||||"
                               << "UPDATE etafin SET section='1',titre='Income:' WHERE id=2;"
                               << "2|1|Income:|60000|69999|Ct";
        QTest::newRow("sub-title") << "Sub-title Ex: ASSETS"
                                   << "2|81|Income:||||"
                                   << "UPDATE etafin SET section='81',titre='Income:' WHERE id=2;"
                                   << "2|81|Income:|60000|69999|Ct";
        QTest::newRow("gross margin")
            << "Gross Margin"
            << "2|91|Income:||||"
            << "UPDATE etafin SET section='91',titre='Income:' WHERE id=2;"
            << "2|91|Income:|60000|69999|Ct";
        QTest::newRow("profits before taxes")
            << "Profits before taxes"
            << "2|92|Income:||||"
            << "UPDATE etafin SET section='92',titre='Income:' WHERE id=2;"
            << "2|92|Income:|60000|69999|Ct";
        QTest::newRow("profits for the period")
            << "Profits for the period"
            << "2|93|Income:||||"
            << "UPDATE etafin SET section='93',titre='Income:' WHERE id=2;"
            << "2|93|Income:|60000|69999|Ct";
        QTest::newRow("tax provisions keep the range")
            << "Tax Provisions"
            << "2|3|Income:|60000|69999|Ct|"
            << "UPDATE etafin SET section='3',titre='Income:', codemin='60000', codemax='69999', "
               "dtct='Ct' WHERE id=2;"
            << "2|3|Income:|60000|69999|Ct";
    }
    void sectionChosenInTheRadioGroup() {
        QFETCH(QString, caption);
        QFETCH(QString, shown);
        QFETCH(QString, statement);
        QFETCH(QString, stored);
        test::ScriptedDialogs dialogs;
        LayoutBooks books;
        RunEditor(*books.db, [&](TFormEtafin& w) {
            GoTo(w, 1, 2);
            ClickRadio(w, caption);
            QCOMPARE(Rowset(w).State(), dsEdit);
            w.findChild<TDBNavigator*>("dbNavEtafin")->Button(nbPost)->click();
            QCOMPARE(QString::fromStdString(CurrentRow(w)), shown);
            Click(w, "btbtnSave");
        });
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(books.writes, (Rows{"BEGIN IMMEDIATE TRANSACTION", statement.toStdString(), "COMMIT"}));
        QCOMPARE(QString::fromStdString(books.Layout()[1]), stored);
    }

    // What the post checks make of the section (typed in debug mode) and of
    // the side of the "Income:" range: typed (the pick list completes what
    // begins one of its items, case included), emptied, or found wrong in the file.
    void postChecks_data() {
        QTest::addColumn<QString>("storedSide"); // written into the file first; "" leaves "Ct"
        QTest::addColumn<QString>("section");    // "" leaves the cell alone
        QTest::addColumn<QString>("side"); // typed over the side; "-" leaves it, "<del>" empties it
        QTest::addColumn<QString>("title"); // "" leaves it
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("statement");
        const QString sec = QString::fromStdString(kSectionMessage);
        const QString side = QString::fromStdString(kSideMessage);
        const QString incomeDt = "UPDATE etafin SET section='2',titre='Income:', codemin='60000', "
                                 "codemax='69999', dtct='Dt' WHERE id=2;";
        const QString asTitle = "UPDATE etafin SET section='1',titre='Income:' WHERE id=2;";
        QTest::newRow("dt stored")
            << "dt"
            << ""
            << "-"
            << "Revenue" << QStringList{side}
            << "UPDATE etafin SET section='2',titre='Revenue', codemin='60000', "
               "codemax='69999', dtct='Dt' WHERE id=2;";
        QTest::newRow("DT stored")
            << "DT"
            << ""
            << "-"
            << "Revenue" << QStringList{side}
            << "UPDATE etafin SET section='2',titre='Revenue', codemin='60000', "
               "codemax='69999', dtct='Dt' WHERE id=2;";
        QTest::newRow("dt typed") << ""
                                  << ""
                                  << "dt"
                                  << "" << QStringList{side} << incomeDt;
        QTest::newRow("D typed, completed by the pick list") << ""
                                                             << ""
                                                             << "D"
                                                             << "" << QStringList{} << incomeDt;
        QTest::newRow("x typed") << ""
                                 << ""
                                 << "x"
                                 << "" << QStringList{side} << incomeDt;
        QTest::newRow("Dt' typed") << ""
                                   << ""
                                   << "Dt'"
                                   << "" << QStringList{side} << incomeDt;
        QTest::newRow("side emptied") << ""
                                      << ""
                                      << "<del>"
                                      << "" << QStringList{side} << incomeDt;
        // Codes and sides are quoted like every text: the apostrophe is stored.
        QTest::newRow("code with an apostrophe")
            << ""
            << ""
            << "-"
            << "<code>6'0" << QStringList{}
            << "UPDATE etafin SET section='2',titre='Income:', codemin='6''0', codemax='69999', "
               "dtct='Ct' WHERE id=2;";
        QTest::newRow("section 3, side Ct")
            << ""
            << "3"
            << "-"
            << "" << QStringList{}
            << "UPDATE etafin SET section='3',titre='Income:', codemin='60000', "
               "codemax='69999', dtct='Ct' WHERE id=2;";
        QTest::newRow("section 4") << ""
                                   << "4"
                                   << "-"
                                   << "" << QStringList{sec} << asTitle;
        QTest::newRow("section 10") << ""
                                    << "10"
                                    << "-"
                                    << "" << QStringList{sec} << asTitle;
        QTest::newRow("section with an apostrophe") << ""
                                                    << "2'"
                                                    << "-"
                                                    << "" << QStringList{sec} << asTitle;
        QTest::newRow("section emptied") << ""
                                         << "<del>"
                                         << "-"
                                         << "" << QStringList{sec} << asTitle;
        QTest::newRow("section 93")
            << ""
            << "93"
            << "-"
            << "" << QStringList{} << "UPDATE etafin SET section='93',titre='Income:' WHERE id=2;";
        QTest::newRow("wrong section and side") << ""
                                                << "7"
                                                << "x"
                                                << "" << QStringList{sec} << asTitle;
    }
    void postChecks() {
        QFETCH(QString, storedSide);
        QFETCH(QString, section);
        QFETCH(QString, side);
        QFETCH(QString, title);
        QFETCH(QStringList, messages);
        QFETCH(QString, statement);
        test::ScriptedDialogs dialogs;
        LayoutBooks books;
        if (!storedSide.isEmpty()) {
            books.db->ExecSQL("UPDATE etafin SET dtct='" + storedSide.toStdString() +
                              "' WHERE id=2;");
            books.writes.clear();
        }
        wzmDebug = true;
        RunEditor(*books.db, [&](TFormEtafin& w) {
            GoTo(w, 1, 2);
            const auto typeOver = [&](int column, const QString& text) {
                Grid(w)->SetSelectedIndex(column);
                Key(&w, Qt::Key_F2);
                Key(&w, Qt::Key_A, Qt::ControlModifier);
                Key(&w, Qt::Key_Delete);
                if (text != "<del>") Type(&w, text);
                Key(&w, Qt::Key_Return);
            };
            if (!section.isEmpty()) typeOver(1, section);
            if (side != "-") typeOver(5, side);
            if (title.startsWith("<code>"))
                typeOver(3, title.mid(6));
            else if (!title.isEmpty())
                typeOver(2, title);
            Key(&w, Qt::Key_Down); // leaves the row: posted
            QStringList shown;
            for (const std::string& m : dialogs.messages())
                shown << QString::fromStdString(m);
            QCOMPARE(shown, messages);
            Click(w, "btbtnSave");
        });
        QCOMPARE(books.writes, (Rows{"BEGIN IMMEDIATE TRANSACTION", statement.toStdString(), "COMMIT"}));
        QCOMPARE(int(dialogs.messages().size()), messages.size());
    }

    // A side typed into the DrCr cell of "Income:" replaces what the cell
    // held, however the cell's editor was opened: by the first key typed
    // (also after a double click) or by F2; and the key that leaves the row
    // does not step through the pick list. A side still refused gets its
    // message and is stored as Dt.
    void sideTypedReplacesTheCell_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("before"); // the side the file holds
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("leave"); // the key that leaves the row
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("refused");
        for (const QString& how : {QString("double click"), QString("F2"), QString("typed")}) {
            for (const QString& side : {QString("Ct"), QString("Dt")})
                for (const QString& before : {QString("Ct"), QString("Dt")})
                    QTest::addRow("%s, %s over %s", qPrintable(how), qPrintable(side), qPrintable(before))
                        << how << before << side << int(Qt::Key_Down) << side << false;
            QTest::addRow("%s, ct over Ct", qPrintable(how)) << how << "Ct" << "ct" << int(Qt::Key_Down) << "Dt" << true;
        }
        QTest::newRow("typed, Ct over Ct, left by Up") << "typed" << "Ct" << "Ct" << int(Qt::Key_Up) << "Ct" << false;
    }
    void sideTypedReplacesTheCell() {
        QFETCH(QString, how);
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(int, leave);
        QFETCH(QString, stored);
        QFETCH(bool, refused);
        test::ScriptedDialogs dialogs;
        LayoutBooks books;
        books.db->ExecSQL("UPDATE etafin SET dtct='" + before.toStdString() + "' WHERE id=2;");
        RunEditor(*books.db, [&](TFormEtafin& w) {
            GoTo(w, 1, 5);
            TDBGrid* grid = Grid(w);
            if (how == "double click") {
                const QRect cell = grid->visualRect(grid->model()->index(1, 5));
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
                QCoreApplication::processEvents();
            } else if (how == "F2") {
                Key(&w, Qt::Key_F2);
            }
            Type(&w, typed);
            Key(&w, Qt::Key(leave)); // leaves the row: posted
            QCOMPARE(Rowset(w).CurrentRow(), leave == Qt::Key_Down ? 2 : 0);
            Click(w, "btbtnSave");
        });
        QCOMPARE(dialogs.messages(), refused ? std::vector<std::string>{kSideMessage} : std::vector<std::string>{});
        QCOMPARE(QString::fromStdString(books.Value("SELECT dtct FROM etafin WHERE id=2")), stored);
    }

    // The mouse wheel over the open DrCr cell of "Income:" (over the box or
    // over its text) scrolls the grid, and Page Up and Page Down leave the
    // row; none of them steps through the pick list: the side stays as it
    // was, shown and stored. Each side is tried in the direction that would
    // step it to the other one.
    void sideKeptByTheWheelAndPageKeys_data() {
        QTest::addColumn<QString>("before"); // the side the file holds
        QTest::addColumn<QString>("how");
        QTest::newRow("wheel up over the box, Ct") << "Ct" << "wheel up, box";
        QTest::newRow("wheel down over the box, Dt") << "Dt" << "wheel down, box";
        QTest::newRow("wheel up over its text, Ct") << "Ct" << "wheel up, text";
        QTest::newRow("wheel down over its text, Dt") << "Dt" << "wheel down, text";
        QTest::newRow("Page Up, Ct") << "Ct" << "Page Up";
        QTest::newRow("Page Down, Dt") << "Dt" << "Page Down";
    }
    void sideKeptByTheWheelAndPageKeys() {
        QFETCH(QString, before);
        QFETCH(QString, how);
        test::ScriptedDialogs dialogs;
        LayoutBooks books;
        books.db->ExecSQL("UPDATE etafin SET dtct='" + before.toStdString() + "' WHERE id=2;");
        QString shown;
        RunEditor(*books.db, [&](TFormEtafin& w) {
            GoTo(w, 1, 5);
            TDBGrid* grid = Grid(w);
            Key(&w, Qt::Key_F2);
            auto* combo = grid->findChild<QComboBox*>(); // the cell's editor
            QVERIFY(combo);
            QCOMPARE(combo->currentText(), before);
            if (how.startsWith("wheel")) {
                // Over the box: its arrow, beside the text.
                QWidget* over = combo->lineEdit();
                QPoint at = over->rect().center();
                if (how.endsWith("box")) {
                    over = combo;
                    at = QPoint(combo->width() - 4, combo->height() / 2);
                }
                QCOMPARE(w.childAt(over->mapTo(&w, at)), over);
                const int scrolled = grid->verticalScrollBar()->value();
                Wheel(w, over->mapTo(&w, at), how.contains("up") ? 120 : -120);
                QCOMPARE(combo->currentText(), before);
                if (how.contains("down")) QVERIFY(grid->verticalScrollBar()->value() > scrolled);
                Key(&w, Qt::Key_Down); // leaves the row: posted
            } else {
                Key(&w, how == "Page Up" ? Qt::Key_PageUp : Qt::Key_PageDown);
                QVERIFY(Rowset(w).CurrentRow() != 1);
            }
            shown = GridRows(w)[1].c_str();
            Click(w, "btbtnSave");
        });
        QCOMPARE(shown.section('|', 5, 5), before);
        QCOMPARE(dialogs.messages(), std::vector<std::string>{});
        QCOMPARE(QString::fromStdString(books.Value("SELECT dtct FROM etafin WHERE id=2")), before);
    }

    // The retained-earnings account: a choice waits in the window and is
    // written once, in its own transaction and before the layout, at Save or
    // on closing; Cancel takes the choice back but still writes at the next
    // commit; choosing the account already stored writes nothing.
    void accountChoice_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QString>("idbnr");
        QTest::newRow("the stored account again")
            << QStringList{"choose 8", "save"} << QStringList{} << "9";
        QTest::newRow("another account, saved twice")
            << QStringList{"choose 9", "save", "save"}
            << QStringList{"BEGIN IMMEDIATE TRANSACTION", "UPDATE control SET idbnr=10 WHERE id=1;", "COMMIT"}
            << "10";
        QTest::newRow("written on closing")
            << QStringList{"choose 0"}
            << QStringList{"BEGIN IMMEDIATE TRANSACTION", "UPDATE control SET idbnr=1 WHERE id=1;", "COMMIT"}
            << "1";
        QTest::newRow("last choice wins")
            << QStringList{"choose 3", "choose 5"}
            << QStringList{"BEGIN IMMEDIATE TRANSACTION", "UPDATE control SET idbnr=6 WHERE id=1;", "COMMIT"}
            << "6";
        QTest::newRow("before the layout changes")
            << QStringList{"edit title", "choose 9", "save"}
            << QStringList{"BEGIN IMMEDIATE TRANSACTION",
                           "UPDATE control SET idbnr=10 WHERE id=1;",
                           "COMMIT",
                           "BEGIN IMMEDIATE TRANSACTION",
                           "UPDATE etafin SET section='1',titre='Income statement' WHERE id=1;",
                           "COMMIT"}
            << "10";
        // Cancel takes the choice out of the window, the earlier queued change
        // stays, and the next commit writes the account the window holds.
        QTest::newRow("cancelled")
            << QStringList{"edit title", "choose 9", "cancel", "save"}
            << QStringList{"BEGIN IMMEDIATE TRANSACTION",
                           "UPDATE control SET idbnr=9 WHERE id=1;",
                           "COMMIT",
                           "BEGIN IMMEDIATE TRANSACTION",
                           "UPDATE etafin SET section='1',titre='Income statement' WHERE id=1;",
                           "COMMIT"}
            << "9";
    }
    void accountChoice() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, writes);
        QFETCH(QString, idbnr);
        test::ScriptedDialogs dialogs;
        LayoutBooks books;
        RunEditor(*books.db, [&](TFormEtafin& w) {
            QComboBox* accounts = Accounts(w);
            for (const QString& step : steps) {
                if (step.startsWith("choose ")) {
                    const int index = step.mid(7).toInt();
                    // Through the list, as the user picks it.
                    accounts->showPopup();
                    QAbstractItemView* view = accounts->view();
                    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
                    const QRect r = view->visualRect(view->model()->index(index, 0));
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
                    QTRY_VERIFY(!view->window()->isVisible());
                    QCOMPARE(accounts->currentIndex(), index);
                } else if (step == "edit title") {
                    GoTo(w, 0, 2);
                    Type(&w, "Income statement");
                    Key(&w, Qt::Key_Down);
                } else if (step == "cancel") {
                    Click(w, "btbtnCancel");
                } else if (step == "save") {
                    Click(w, "btbtnSave");
                }
            }
        });
        QVERIFY(dialogs.shown.empty());
        Rows expected;
        for (const QString& s : writes)
            expected.push_back(s.toStdString());
        QCOMPARE(books.writes, expected);
        QCOMPARE(QString::fromStdString(books.Value("SELECT idbnr FROM control")), idbnr);
    }

    // A stored id that no account has: the list shows its second entry, and
    // nothing changes until the user chooses.
    void storedAccountMissing() {
        test::ScriptedDialogs dialogs;
        LayoutBooks books;
        books.db->ExecSQL("UPDATE control SET idbnr=999 WHERE id=1;");
        books.writes.clear();
        RunEditor(*books.db, [&](TFormEtafin& w) {
            QCOMPARE(Accounts(w)->currentIndex(), 1);
            QCOMPARE(Accounts(w)->currentText(),
                     QString("10201:Cumulated depreciation, Machinery"));
        });
        QVERIFY(books.writes.empty());
        QCOMPARE(books.Value("SELECT idbnr FROM control"), std::string("999"));
    }

    // Titles typed down the grid: nine changes wait, the tenth writes all ten
    // in one transaction.
    void tenthChangeWritesTheQueue() {
        test::ScriptedDialogs dialogs;
        LayoutBooks books;
        RunEditor(*books.db, [&](TFormEtafin& w) {
            GoTo(w, 0, 2);
            for (int i = 1; i <= 10; ++i) {
                Type(&w, QString("Row %1").arg(i));
                Key(&w, Qt::Key_Down);
                QCOMPARE(books.Value("SELECT titre FROM etafin WHERE id=1"),
                         std::string(i < 10 ? "Statement of Comprehensive Income" : "Row 1"));
            }
            QCOMPARE(books.Value("SELECT titre FROM etafin WHERE id=10"), std::string("Row 10"));
            QCOMPARE(books.writes.size(), size_t(12));
        });
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(books.writes.size(), size_t(12)); // closing had nothing left to write
    }

    // Delete: no question; the row's edit is posted first and merged away;
    // an empty layout has nothing to delete.
    void deleteRows() {
        test::ScriptedDialogs dialogs;
        LayoutBooks books;
        RunEditor(*books.db, [&](TFormEtafin& w) {
            GoTo(w, 1, 2);
            Type(&w, "Revenue");
            Click(w, "spdbtnDelete");
            QCOMPARE(GridRows(w).size(), size_t(20));
            QCOMPARE(CurrentRow(w), std::string("3|2|Cost of sales|70000|70499|Dt|"));
            Click(w, "btbtnSave");
        });
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(books.writes,
                 (Rows{"BEGIN IMMEDIATE TRANSACTION", "DELETE FROM etafin WHERE id=2;", "COMMIT"}));
        QCOMPARE(books.Layout().size(), size_t(20));

        books.db->ExecSQL("DELETE FROM etafin;");
        books.writes.clear();
        RunEditor(*books.db, [&](TFormEtafin& w) {
            Click(w, "spdbtnDelete");
            QCOMPARE(GridRows(w).size(), size_t(0));
        });
        QVERIFY(dialogs.shown.empty());
        QVERIFY(books.writes.empty());
    }

    // A statement the file refuses (a step that raises on the new row's
    // title): its message, naming the row and saying it is kept; the rest of
    // the batch written; the grid reloaded from the file with the new row
    // still there as typed; no transaction left open. Corrected, the row is
    // stored under its own id at the next save.
    void refusedRowReloads_data() {
        QTest::addColumn<int>("edits"); // titles changed before the new row
        QTest::newRow("at Save") << 0;
        QTest::newRow("at the tenth change") << 9;
    }
    void refusedRowReloads() {
        QFETCH(int, edits);
        test::ScriptedDialogs dialogs;
        LayoutBooks books;
        books.db->ExecSQL("CREATE TRIGGER t BEFORE INSERT ON etafin WHEN NEW.titre='Clash' "
                          "BEGIN SELECT RAISE(ABORT, 'injected'); END;");
        RunEditor(*books.db, [&](TFormEtafin& w) {
            GoTo(w, 0, 2);
            for (int i = 1; i <= edits; ++i) {
                Type(&w, QString("Row %1").arg(i));
                Key(&w, Qt::Key_Down);
            }
            Key(&w, Qt::Key_End, Qt::ControlModifier);
            Key(&w, Qt::Key_Down);
            QCOMPARE(CurrentRow(w), std::string("22|1|||||"));
            Type(&w, "Clash");
            Key(&w, Qt::Key_Up);
            if (edits == 0) Click(w, "btbtnSave");
            QCOMPARE(dialogs.messages().size(), size_t(1));
            const std::string m = dialogs.messages()[0];
            QVERIFY2(
                StartsWith(m, "ERROR(TFormEtafin.ExecuteDirectKeepGoing):\r\n"
                              "INSERT INTO etafin (id, section,titre) VALUES (22,'1', 'Clash');\r\n"
                              "ESQLiteException\r\n") &&
                    m.find("injected") != std::string::npos &&
                    EndsWith(m, "\r\n\r\nThe new row \"Clash\" is not stored: it stays on screen as typed, and is "
                                "saved again at the next save."),
                m.c_str());
            QVERIFY(!books.db->IsTransactionOpen());
            const Rows rows = GridRows(w);
            QCOMPARE(rows.size(), size_t(22)); // what the file holds, and the new row
            QCOMPARE(rows[20], std::string("21|2|Current Liabilities|50000|59999|Ct|"));
            QCOMPARE(rows[21], std::string("22|1|Clash||||"));
            if (edits) QCOMPARE(rows[8], std::string("9|1|Row 9||||"));

            Key(&w, Qt::Key_End, Qt::ControlModifier);
            QCOMPARE(CurrentRow(w), std::string("22|1|Clash||||"));
            Type(&w, "Cleared");
            Key(&w, Qt::Key_Down);
            QCOMPARE(CurrentRow(w), std::string("23|1|||||"));
            Type(&w, "After");
            Click(w, "btbtnSave");
            QCOMPARE(GridRows(w).size(), size_t(23));
        });
        QCOMPARE(dialogs.messages().size(), size_t(1));
        const Rows layout = books.Layout();
        QCOMPARE(layout.size(), size_t(23));
        QCOMPARE(layout[21], std::string("22|1|Cleared|||"));
        QCOMPARE(layout.back(), std::string("23|1|After|||"));
        if (edits) QCOMPARE(layout[8], std::string("9|1|Row 9|||"));
    }

    // Another program holds the file: the account cannot be written, the
    // transaction is rolled back and the layout waits in the queue; once the
    // file is free, Save writes both.
    void lockedFileKeepsTheChanges() {
        test::ScriptedDialogs dialogs;
        LayoutBooks books;
        RunEditor(*books.db, [&](TFormEtafin& w) {
            GoTo(w, 0, 2);
            Type(&w, "Income statement");
            Key(&w, Qt::Key_Down);
            Accounts(w)->setFocus();
            Key(&w, Qt::Key_Down); // the next account, 39000
            QCOMPARE(Accounts(w)->currentText(), QString("39000:Dividends"));
            {
                test::OtherConnection other(books.file, "BEGIN EXCLUSIVE");
                Click(w, "btbtnSave");
                QCOMPARE(dialogs.messages().size(), size_t(1));
                // Said as every refused save is, with what is kept.
                QVERIFY2(StartsWith(dialogs.messages()[0], "ERROR(TFormEtafin.ExecuteDirectKeepGoing):\r\nBEGIN "
                                                           "TRANSACTION\r\nESQLiteException\r\n"),
                         dialogs.messages()[0].c_str());
                QVERIFY(EndsWith(dialogs.messages()[0], kBatchKeptText));
                QVERIFY(!books.db->IsTransactionOpen());
                other.letGo();
            }
            QCOMPARE(books.Value("SELECT idbnr FROM control"), std::string("9"));
            QCOMPARE(books.Value("SELECT titre FROM etafin WHERE id=1"),
                     std::string("Statement of Comprehensive Income"));
            Click(w, "btbtnSave");
            QCOMPARE(books.Value("SELECT idbnr FROM control"), std::string("10"));
            QCOMPARE(books.Value("SELECT titre FROM etafin WHERE id=1"),
                     std::string("Income statement"));
        });
        QCOMPARE(dialogs.messages().size(), size_t(1));
    }
};

QTEST_MAIN(TestFormEtafin)
#include "tst_frmetafin.moc"
