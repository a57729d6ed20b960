// The Control window on real files, worked like a user: the set-up of new
// books with either norm, accounts removed from the list, an existing file
// changed or left alone, bad input, a locked file and files that are no
// database at all.
#include "booksfixture.h"
#include "dbctrls.h"
#include "faults.h"
#include "frmcontrol.h"
#include "keyboard.h"
#include "scripteddialogs.h"
#include "uniwzmisc.h"

#include <QImage>
#include <QListWidget>
#include <QRadioButton>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <optional>

using namespace tavrel;
using test::Retype;
using test::Child;

namespace {

using Rows = std::vector<std::string>;

// The accounts that new books get under the first norm, as "id|code|name" rows the way Accounts()
// returns them. The tests compare them whole against the comptegl table and, through ChartRows,
// against the window's list. Row 9, "Accumulated Profits", is the id that the control row's last
// field expects.
const Rows kIfrsChart = {
    "1|10200|Machinery", "2|10201|Cumulated depreciation, Machinery", "3|20200|Prepaid Insurance",
    "4|20400|Inventory", "5|20600|Debitors", "6|20800|Cash", "7|30200|Capital-Shares, Voting",
    "8|30400|Capital-Shares, Non Voting", "9|30600|Accumulated Profits", "10|39000|Dividends",
    "11|40200|Machinery Loan", "12|50200|Machinery Loan, Current Portion", "13|50400| Government Debt",
    "14|50600|Creditors", "15|50800|Bank Loan", "16|60200|Sales", "17|70200|Cost of sales", "18|70500|Publicity",
    "19|70600|Salaries", "20|78000|Taxes and Permits", "21|79000|Tax Provisions"};

// The chart for the second norm, picked with ClickNorm(w, 1). Codes from 60200 up are the same as
// in the first chart, while the balance-sheet classes change places. Its "Accumulated profits" is
// id 14, the value the control row then carries.
const Rows kNonIfrsChart = {
    "1|10200|Cash", "2|10400|Debitors", "3|10600|Inventory", "4|10800|Prepaid Insurance", "5|20200|Machinery",
    "6|20201|Cumulated depreciation, Machinery", "7|30200|Bank Loan", "8|30400|Creditors",
    "9|30600|Government Debt", "10|30800|Machinery Loan, Current Portion", "11|40200|Machinery Loan",
    "12|50200|Share-Capital, Voting", "13|50400|Share-Capital, Non Voting", "14|50600|Accumulated profits",
    "15|59000|Dividends", "16|60200|Sales", "17|70200|Cost of sales", "18|70500|Publicity", "19|70600|Salaries",
    "20|78000|Taxes and Permits", "21|79000|Tax Provisions"};

// id, section, title, then the range and side as SQL literals (NULL when the
// column was not written).
Rows Layout(bool ifrs) {
    // The title holds a no-break space before its colon, and the stored title must match that byte
    // for byte. Both norms use it, at layout row 17 for IFRS and row 16 otherwise.
    const std::string currentAssets = "Current Assets\u00A0:";
    return {"1|1|Statement of Comprehensive Income|NULL|NULL|NULL",
            "2|2|Income:|'60000'|'69999'|'Ct'",
            "3|2|Cost of sales|'70000'|'70499'|'Dt'",
            "4|91|Gross Margin|NULL|NULL|NULL",
            "5|2|Operating expenses|'70500'|'78999'|'Dt'",
            "6|92|Profits before taxes|NULL|NULL|NULL",
            "7|3|Tax Provisions|'79000'|'79999'|'Dt'",
            "8|93|Profits for the period|NULL|NULL|NULL",
            "9|1|Statement of Changes in Equity|NULL|NULL|NULL",
            // Each chart's equity and dividends: 30000 and 39000 in the IFRS
            // chart, 50000 and 59000 in the NON IFRS one.
            "10|2|Equity, Beginning:|" + std::string(ifrs ? "'30000'|'38999'" : "'50000'|'58999'") + "|'Ct'",
            "11|93|Profits for the period|NULL|NULL|NULL",
            "12|2|Deductions from profits:|" + std::string(ifrs ? "'39000'|'39999'" : "'59000'|'59999'") + "|'Dt'",
            "13|2|Equity, ending:|" + std::string(ifrs ? "'30000'|'38999'" : "'50000'|'58999'") + "|'Ct'",
            "14|1|Statement of Financial Position|NULL|NULL|NULL",
            "15|81|ASSETS|NULL|NULL|NULL",
            "16|2|" + (ifrs ? std::string("Non Current Assets:") : currentAssets) + "|'10000'|'19999'|'Dt'",
            "17|2|" + (ifrs ? currentAssets : std::string("Non Current Assets:")) + "|'20000'|'29999'|'Dt'",
            "18|81|EQUITY AND LIABILITIES|NULL|NULL|NULL",
            "19|2|" + std::string(ifrs ? "Equity:" : "Current Liabilities") + "|'30000'|'39999'|'Ct'",
            "20|2|Non Current Liabilities:|'40000'|'49999'|'Ct'",
            "21|2|" + std::string(ifrs ? "Current Liabilities" : "Equity:") + "|'50000'|'59999'|'Ct'"};
}

// Rows are ordered by id, so a comparison also checks the order the accounts were written in. An
// empty table gives an empty list.
Rows Accounts(TSQLiteDatabase& db) { return test::QueryRows(db, "SELECT id, code, nom FROM comptegl ORDER BY id"); }
// The only control row as "id|cienom|jgnum|ifrs|idbnr", or an empty string when there is none. The
// tests read an empty string as books not set up. Example: "1|Entity name|100|I|9".
std::string ControlRow(TSQLiteDatabase& db) {
    const Rows rows = test::QueryRows(db, "SELECT id, cienom, jgnum, ifrs, idbnr FROM control");
    return rows.empty() ? std::string() : rows[0];
}
// The gl_sequence row, with NULL counters shown empty. "1|21|21||" means 21 layout rows, 21
// accounts and no journal counters yet.
std::string Counters(TSQLiteDatabase& db) {
    const Rows rows = test::QueryRows(db, "SELECT id, idetafin, idgl, idjougen, idjougenli FROM gl_sequence");
    return rows.empty() ? std::string() : rows[0];
}
// quote() tells a NULL range apart from text, so a column written as an empty string would not
// pass for an unwritten one.
Rows LayoutRows(TSQLiteDatabase& db) {
    return test::QueryRows(
        db, "SELECT id, section, titre, quote(codemin), quote(codemax), quote(dtct) FROM etafin ORDER BY id");
}
// The list's texts in the order shown, which for set-up books is by code.
QStringList ListRows(TFormControl& w) {
    QStringList out;
    for (int i = 0; i < Child<QListWidget>(w, "lstBxGlAccounts")->count(); ++i) out << Child<QListWidget>(w, "lstBxGlAccounts")->item(i)->text();
    return out;
}
// "code:name" rows of a chart as the list shows them.
QStringList ChartRows(const Rows& chart) {
    // Splits on '|' and keeps fields 1 and 2. For example, "6|20800|Cash" becomes "20800:Cash",
    // the way the list shows it.
    QStringList out;
    for (const std::string& row : chart) {
        const QStringList parts = QString::fromStdString(row).split('|');
        out << parts[1] + ":" + parts[2];
    }
    return out;
}

// Index 0 is the IFRS norm and 1 is the NON IFRS one, as the tests use them. A failed QVERIFY here
// returns only from this helper, but the test still counts as failed.
void ClickNorm(TFormControl& w, int index) {
    auto buttons = Child<TDBRadioGroup>(w, "DBRadioGroupNorms")->findChildren<QRadioButton*>();
    QVERIFY(index < buttons.size());
    buttons[index]->click();
}


// Shows the window on the file as the main window does, lets `user` work it,
// closes and frees it. Returns what getName gave after the close, before the
// window was freed, and records every statement the window ran.
struct ControlRun {
    // What getName() returned after ShowModal came back, read while the window still existed.
    std::string name;
    // Every SQL text the database reported through OnQuery, SELECTs included, in the order it ran.
    Rows statements;
};
ControlRun RunControl(TSQLiteDatabase& db, const std::function<void(TFormControl&)>& user = {}) {
    ControlRun run;
    // The hook is set before the window is built, so the queries it runs while loading are
    // recorded too.
    db.OnQuery = [&](TSQLiteDatabase&, const std::string& sql) { run.statements.push_back(sql); };
    {
        // The window lives in this block, so anything run while it is destroyed is still recorded.
        // OnQuery is cleared only after the block ends.
        TFormControl w(nullptr);
        w.Initialize(80, 90, db);
        // ShowModal hands the shown dialog to this driver. The check makes sure it is this window
        // and not some other dialog. The keys that `user` sends need the window active.
        SetModalDriver([&](QDialog* shown) {
            QCOMPARE(shown, static_cast<QDialog*>(&w));
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            if (user) user(w);
        });
        w.setVisible(false);
        ShowModal(&w);
        // Cleared at once so that a later modal dialog is not driven by this lambda, whose
        // captures die with this call.
        SetModalDriver(nullptr);
        run.name = w.getName();
    }
    // Unhooked because the lambda writes to `run`, a local that goes away on return.
    db.OnQuery = nullptr;
    return run;
}

// Drops only statements that begin with "SELECT", matched case-sensitively. BEGIN, INSERT, UPDATE
// and COMMIT stay in their order.
Rows Writes(const Rows& statements) {
    Rows out;
    for (const auto& s : statements)
        if (!StartsWith(s, "SELECT")) out.push_back(s);
    return out;
}

// A failure message must start with the routine and exception prefix and contain SQLite's result
// code as "Error [code]". The tests pass 5 for a busy file and 26 for a file that is not a
// database.
bool IsFailure(const std::string& message, const std::string& prefix, const std::string& code) {
    return StartsWith(message, prefix) && message.find("Error [" + code + "]") != std::string::npos;
}

} // namespace

class TestFormControl : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function and every data row. It resets the driver and debug flag so
    // that a test stopped early does not pass them on to the next one.
    void cleanup() {
        SetModalDriver(nullptr);
        wzmDebug = false;
    }

    void newBooksClosedAtOnce_data() {
        QTest::addColumn<bool>("ifrs");
        QTest::newRow("IFRS") << true;
        QTest::newRow("NON IFRS") << false;
    }
    // Fresh books closed with no typing, only the norm chosen. The whole set-up must be written at
    // close.
    void newBooksClosedAtOnce() {
        QFETCH(bool, ifrs);
        test::ScriptedDialogs dialogs;
        test::Books books;
        TSQLiteDatabase& db = *books.db;
        const ControlRun run = RunControl(db, [&](TFormControl& w) {
            // The place given to Initialize.
            QCOMPARE(w.pos(), QPoint(80, 90));
            QVERIFY(Child<TDBRadioGroup>(w, "DBRadioGroupNorms")->isEnabled());
            QVERIFY(Child<QPushButton>(w, "btbtnGlDelete")->isEnabled());
            QCOMPARE(Child<TDBEdit>(w, "dbedtCieNom")->text(), QString("Entity name"));
            // The default journal number for new books, which the control row keeps as 100.
            QCOMPARE(Child<TDBEdit>(w, "dbedtjgnum")->text(), QString("100"));
            // The norm starts on IFRS, so the IFRS chart is listed before any click.
            QCOMPARE(ListRows(w), ChartRows(kIfrsChart));
            QCOMPARE(Child<QLabel>(w, "lblIfrs")->text(), QString("*IFRS*"));
            if (!ifrs) {
                // Switching norms reloads the list from the other chart before anything is
                // written.
                ClickNorm(w, 1);
                QCOMPARE(ListRows(w), ChartRows(kNonIfrsChart));
                QCOMPARE(Child<QLabel>(w, "lblIfrs")->text(), QString("*NON IFRS*"));
                QCOMPARE(Child<QLabel>(w, "lblNorme1")->text(), QString("10000: Current assets, 20000: Non-current assets"));
                QCOMPARE(Child<QLabel>(w, "lblNorme2")->text(),
                         QString("30000: Current Liabilities, 40000: Non Current Liabilities"));
                QCOMPARE(Child<QLabel>(w, "lblNorme3")->text(), QString("50000: Equity, 60000:Income, 70000:Expenses"));
            } else {
                QCOMPARE(Child<QLabel>(w, "lblNorme1")->text(), QString("10000: Non-current assets, 20000: Current assets"));
                QCOMPARE(Child<QLabel>(w, "lblNorme2")->text(), QString("30000: Equity, 40000: Non Current Liabilities"));
                QCOMPARE(Child<QLabel>(w, "lblNorme3")->text(),
                         QString("50000: Current Liabilities, 60000: Income, 70000: Expenses"));
            }
        });
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(run.name, std::string("Entity name"));
        // The last field follows the Accumulated Profits id: 9 in the IFRS chart, 14 in the NON
        // IFRS one.
        QCOMPARE(ControlRow(db), std::string(ifrs ? "1|Entity name|100|I|9" : "1|Entity name|100|N|14"));
        QCOMPARE(Accounts(db), ifrs ? kIfrsChart : kNonIfrsChart);
        QCOMPARE(Counters(db), std::string("1|21|21||"));
        QCOMPARE(LayoutRows(db), Layout(ifrs));
        // Setting up writes no journal entry.
        QCOMPARE(test::QueryValue(db, "SELECT COUNT(*) FROM jougen"), std::string("0"));
        // One transaction for the whole set-up.
        const Rows writes = Writes(run.statements);
        // The first write must be the BEGIN and the last the COMMIT. With exactly one BEGIN, no
        // statement of the set-up runs outside that transaction.
        QCOMPARE(writes.front(), std::string("BEGIN IMMEDIATE TRANSACTION"));
        QCOMPARE(writes.back(), std::string("COMMIT"));
        QCOMPARE(std::count(writes.begin(), writes.end(), std::string("BEGIN IMMEDIATE TRANSACTION")), 1L);
        QVERIFY(!db.IsTransactionOpen());
    }

    void accountsRemovedFromTheList_data() {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<bool>("normAgain");
        // Indexes into kIfrsChart. Accounts written are renumbered from 1 in this order.
        QTest::addColumn<QList<int>>("kept"); // rows of the IFRS chart written
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("counters");
        QList<int> all, allButRetained, scattered;
        for (int i = 0; i < 21; ++i) {
            all << i;
            if (i != 8) allButRetained << i;
            // Removing rows 0, 2 and 20 takes out two rows ahead of Accumulated Profits.
            if (i != 0 && i != 2 && i != 20) scattered << i;
        }
        // Row 8 is Accumulated Profits (id 9). Without it the control row's last field is 0, and
        // 20 accounts are counted.
        QTest::newRow("retained earnings removed") << QList<int>{8} << false << allButRetained
                                                   << "1|Entity name|100|I|0" << "1|21|20||";
        // Two removed rows come before it, so Accumulated Profits is written as id 7 and 18
        // accounts remain.
        QTest::newRow("scattered rows removed") << QList<int>{20, 0, 2} << false << scattered
                                                << "1|Entity name|100|I|7" << "1|21|18||";
        QTest::newRow("every row removed") << all << false << QList<int>{} << "1|Entity name|100|I|0" << "1|21|0||";
        // Clicking the other norm and then back reloads the full chart, so the removals are
        // undone.
        QTest::newRow("norm clicked again brings them back") << QList<int>{3, 8, 9} << true << all
                                                              << "1|Entity name|100|I|9" << "1|21|21||";
    }
    void accountsRemovedFromTheList() {
        QFETCH(QList<int>, selected);
        QFETCH(bool, normAgain);
        QFETCH(QList<int>, kept);
        QFETCH(QString, control);
        QFETCH(QString, counters);
        test::ScriptedDialogs dialogs;
        test::Books books;
        TSQLiteDatabase& db = *books.db;
        RunControl(db, [&](TFormControl& w) {
            // All rows are selected first, and one click then removes every selected row.
            for (int row : selected) Child<QListWidget>(w, "lstBxGlAccounts")->item(row)->setSelected(true);
            QTest::mouseClick(Child<QPushButton>(w, "btbtnGlDelete"), Qt::LeftButton);
            QCOMPARE(Child<QListWidget>(w, "lstBxGlAccounts")->count(), 21 - int(selected.size()));
            if (normAgain) {
                ClickNorm(w, 1);
                ClickNorm(w, 0);
            }
        });
        QVERIFY(dialogs.shown.empty());
        Rows expected;
        for (int row : kept) {
            const std::string& account = kIfrsChart[size_t(row)];
            // The new id is the position written plus 1, followed by "|code|name" from the first
            // '|'. For example, when rows 0 and 2 are removed, chart row 1 "2|10201|…" becomes
            // "1|10201|…".
            expected.push_back(std::to_string(expected.size() + 1) + account.substr(account.find('|')));
        }
        QCOMPARE(Accounts(db), expected);
        QCOMPARE(ControlRow(db), control.toStdString());
        QCOMPARE(Counters(db), counters.toStdString());
        // Removing accounts does not change the layout; it is always the IFRS one here.
        QCOMPARE(LayoutRows(db), Layout(true));
    }

    // A set-up file: the norm and the chart are fixed; only a posted change is
    // written, as one UPDATE of the control row.
    void existingBooks_data() {
        // A null QString means the field is left alone. "" is empty but not null, and means the
        // field is emptied.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QString>("control");
        QTest::newRow("no change") << QString() << QString() << QStringList{} << "1|Entity name|100|N|14";
        // The apostrophe is doubled inside the SQL literal. The UPDATE writes the name, number and
        // norm together even when only one of them changed.
        QTest::newRow("name changed") << "Cie O'Hara" << QString()
                                      << QStringList{"BEGIN IMMEDIATE TRANSACTION",
                                                     "UPDATE control SET cienom='Cie O''Hara',jgnum=100,ifrs='N' WHERE id=1;",
                                                     "COMMIT"}
                                      << "1|Cie O'Hara|100|N|14";
        QTest::newRow("number changed") << QString() << "250"
                                        << QStringList{"BEGIN IMMEDIATE TRANSACTION",
                                                       "UPDATE control SET cienom='Entity name',jgnum=250,ifrs='N' WHERE id=1;",
                                                       "COMMIT"}
                                        << "1|Entity name|250|N|14";
        // An emptied number is stored as 0.
        QTest::newRow("number emptied") << QString() << ""
                                        << QStringList{"BEGIN IMMEDIATE TRANSACTION",
                                                       "UPDATE control SET cienom='Entity name',jgnum=0,ifrs='N' WHERE id=1;",
                                                       "COMMIT"}
                                        << "1|Entity name|0|N|14";
    }
    void existingBooks() {
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(QStringList, writes);
        QFETCH(QString, control);
        test::ScriptedDialogs dialogs;
        test::Books books;
        TSQLiteDatabase& db = *books.db;
        // The first run sets up NON IFRS books. From then on the file counts as set up.
        RunControl(db, [&](TFormControl& w) { ClickNorm(w, 1); });
        // Added outside the window as id 22. The list sorts it by code between 10800 and 20200, so
        // it lands at positions 4 and 5.
        db.ExecSQL("INSERT INTO comptegl (code,nom) VALUES ('11000', 'Added later')");
        const ControlRun run = RunControl(db, [&](TFormControl& w) {
            // On set-up books the norm and the chart are fixed.
            QVERIFY(!Child<TDBRadioGroup>(w, "DBRadioGroupNorms")->isEnabled());
            QVERIFY(!Child<QPushButton>(w, "btbtnGlDelete")->isEnabled());
            QCOMPARE(Child<QLabel>(w, "lblIfrs")->text(), QString("*NON IFRS*"));
            QCOMPARE(Child<QLabel>(w, "lblNorme3")->text(), QString("50000: Equity, 60000:Income, 70000:Expenses"));
            const QStringList list = ListRows(w);
            QCOMPARE(list.size(), 22);
            QCOMPARE(list.mid(4, 2), (QStringList{"11000:Added later", "20200:Machinery"})); // by code
            if (!name.isNull()) Retype(Child<TDBEdit>(w, "dbedtCieNom"), name);
            if (!number.isNull()) Retype(Child<TDBEdit>(w, "dbedtjgnum"), number);
        });
        QVERIFY(dialogs.shown.empty());
        QStringList written;
        for (const auto& s : Writes(run.statements)) written << QString::fromStdString(s);
        QCOMPARE(written, writes);
        QCOMPARE(QString::fromStdString(ControlRow(db)), control);
        // The name returned is the one that was stored, the second field of the control row.
        QCOMPARE(QString::fromStdString(run.name), control.split('|')[1]);
        // The account added outside the window stays untouched.
        QCOMPARE(Accounts(db).size(), size_t(22));
        QCOMPARE(LayoutRows(db), Layout(false));
    }

    // Names are written as typed, cut at 60 characters whatever their script.
    void entityNames_data() {
        // The length is counted in QChars. The non-Latin letter fills one QChar, just like 'x'.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("200 Latin letters") << QString(200, 'x') << QString(60, 'x');
        QTest::newRow("200 non-Latin letters") << QString(200, QChar(0x0416)) << QString(60, QChar(0x0416));
        QTest::newRow("quotes, apostrophes, markup")
            << "\"Smith\" & O'Neil's <b>Co</b>" << "\"Smith\" & O'Neil's <b>Co</b>";
        QTest::newRow("other scripts") << "Société Ελληνική Русская 日本" << "Société Ελληνική Русская 日本";
    }
    void entityNames() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        test::ScriptedDialogs dialogs;
        test::Books books;
        const ControlRun run = RunControl(*books.db, [&](TFormControl& w) { Retype(Child<TDBEdit>(w, "dbedtCieNom"), typed); });
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(QString::fromStdString(run.name), stored);
        QCOMPARE(QString::fromStdString(test::QueryValue(*books.db, "SELECT cienom FROM control")), stored);
        // The chart is still written along with the typed name.
        QCOMPARE(Accounts(*books.db), kIfrsChart);
    }

    // A journal number that is no integer is refused where it is typed; the
    // close writes the rest with the number the file holds (new books are set
    // up) and its one message says that the number typed is not stored.
    void refusedJournalNumber_data() {
        QTest::addColumn<bool>("newBooks");
        QTest::newRow("new books") << true;
        QTest::newRow("set-up books") << false;
    }
    void refusedJournalNumber() {
        QFETCH(bool, newBooks);
        test::ScriptedDialogs dialogs;
        test::Books books;
        TSQLiteDatabase& db = *books.db;
        // For set-up books, a first run with no typing does the set-up.
        if (!newBooks) RunControl(db);
        const Rows before = test::QueryRows(db, "SELECT * FROM control");
        RunControl(db, [&](TFormControl& w) {
            Retype(Child<TDBEdit>(w, "dbedtjgnum"), "12a");
            // No dialog while typing; the one message comes at close.
            QVERIFY(dialogs.shown.empty());
        });
        QCOMPARE(dialogs.messages(), Rows{"The journal number typed, \"12a\", is not stored: \"12a\" is not a valid "
                                          "integer for field \"jgnum\"."});
        QVERIFY(!db.IsTransactionOpen());
        if (!newBooks) {
            // On set-up books the refused number changes nothing in the control row.
            QCOMPARE(test::QueryRows(db, "SELECT * FROM control"), before);
            return;
        }
        // New books are still set up, with the 100 the file holds.
        QCOMPARE(ControlRow(db), std::string("1|Entity name|100|I|9"));
        QCOMPARE(Accounts(db), kIfrsChart);
        QCOMPARE(LayoutRows(db).size(), size_t(21));
    }

    // A journal number refused as the window closes, with nothing else
    // changed, is no change: no UPDATE of the control row, nothing said of a
    // change not stored, also when another program holds the file; the one
    // message names the text.
    void refusedNumberAloneIsNoChange_data() {
        QTest::addColumn<bool>("held");
        QTest::newRow("file free") << false;
        QTest::newRow("file held") << true;
    }
    void refusedNumberAloneIsNoChange() {
        QFETCH(bool, held);
        test::ScriptedDialogs dialogs;
        test::Books books;
        TSQLiteDatabase& db = *books.db;
        RunControl(db);
        const Rows before = test::QueryRows(db, "SELECT * FROM control");
        // The other connection exists only in the "file held" row, and is opened only after the
        // number is typed.
        std::optional<test::OtherConnection> other;
        const ControlRun run = RunControl(db, [&](TFormControl& w) {
            Retype(Child<TDBEdit>(w, "dbedtjgnum"), "1o3");
            if (held) other.emplace(books.file, "BEGIN EXCLUSIVE");
        });
        if (other) other->letGo();
        QCOMPARE(dialogs.messages(), Rows{"The journal number typed, \"1o3\", is not stored: \"1o3\" is not a valid "
                                          "integer for field \"jgnum\"."});
        // Not even a BEGIN is written, so the held lock is never met and both rows end with the
        // same single message.
        QCOMPARE(Writes(run.statements), Rows{});
        QCOMPARE(test::QueryRows(db, "SELECT * FROM control"), before);
        QCOMPARE(run.name, std::string("Entity name"));
        QVERIFY(!db.IsTransactionOpen());
        QCOMPARE(test::BooksProblems(books.file), QStringList());
    }

    // Another program takes the file while the window is shown (or holds it
    // already when it opens): the failure is shown once with SQLite's busy error,
    // nothing is written, no transaction stays open, and the set-up runs once
    // the file is free.
    void lockedFile_data() {
        QTest::addColumn<QString>("lock");
        QTest::addColumn<bool>("beforeShow");
        QTest::addColumn<QStringList>("messages");
        // The failure comes from reading at open. In the other rows it comes from commitChanges,
        // when the transaction begins.
        const QString reload = "ERROR(TFormControl.dataRefresh):\r\nESQLiteException\r\n";
        // The write lock is taken as the transaction begins.
        const QString begin = "ERROR(TFormControl.commitChanges):\r\nESQLiteException\r\n";
        QTest::newRow("locked for writing") << "BEGIN EXCLUSIVE" << false << QStringList{begin};
        QTest::newRow("another writer") << "BEGIN IMMEDIATE" << false << QStringList{begin};
        QTest::newRow("commit refused by a reader")
            << "BEGIN" << false << QStringList{"ERROR(TFormControl.commitChanges):\r\nESQLiteException\r\n"};
        // With the lock held before the window opens, the read at open fails.
        QTest::newRow("locked before the window opens") << "BEGIN EXCLUSIVE" << true << QStringList{reload};
    }
    void lockedFile() {
        QFETCH(QString, lock);
        QFETCH(bool, beforeShow);
        QFETCH(QStringList, messages);
        test::ScriptedDialogs dialogs;
        test::Books books;
        TSQLiteDatabase& db = *books.db;
        std::optional<test::OtherConnection> other;
        // Taken before RunControl here. Otherwise it is taken inside the driver, once the window
        // is active.
        if (beforeShow) other.emplace(books.file, lock.toStdString());
        RunControl(db, [&](TFormControl&) {
            if (!other) other.emplace(books.file, lock.toStdString());
        });
        // The number of messages must match, and each must carry the busy code 5.
        QCOMPARE(int(dialogs.messages().size()), messages.size());
        for (int i = 0; i < messages.size(); ++i)
            QVERIFY2(IsFailure(dialogs.messages()[size_t(i)], messages[i].toStdString(), "5"),
                     dialogs.messages()[size_t(i)].c_str());
        QVERIFY(!db.IsTransactionOpen());
        // The lock is released before reading back, which an exclusive lock would block.
        other->letGo();
        // Neither control row, accounts nor layout is left behind.
        QCOMPARE(ControlRow(db), std::string());
        QCOMPARE(Accounts(db), Rows{});
        QCOMPARE(LayoutRows(db), Rows{});
        // The recorded messages are cleared so the retry is judged on its own dialogs only.
        dialogs.clear();
        // The file is free now, so the same new books get set up normally.
        RunControl(db);
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(ControlRow(db), std::string("1|Entity name|100|I|9"));
        QCOMPARE(Accounts(db), kIfrsChart);
    }

    // A file that is no database: the read failure is shown and closing the
    // window leaves the file's bytes as they were.
    void notADatabase_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text file") << "text";
        QTest::newRow("image") << "image";
    }
    void notADatabase() {
        QFETCH(QString, kind);
        test::ScriptedDialogs dialogs;
        test::SqliteLoaded loaded;
        QTemporaryDir dir;
        const QString path = dir.filePath("notbooks");
        if (kind == "text") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Text repeated 300 times, long enough that the file is not mistaken for an empty
            // database.
            f.write(QByteArray("Entity name;100;I\n").repeated(300));
        } else {
            QImage image(64, 64, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            QVERIFY(image.save(path, "PNG"));
        }
        // The bytes before the run, compared again at the end.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        f.close();
        // Starts non-empty, so the empty result proves the run set the name.
        std::string name = "unset";
        {
            // The database is in its own block, so its handle is closed before the file is read
            // back.
            TSQLiteDatabase db(path.toStdString());
            name = RunControl(db, [&](TFormControl& w) { Retype(Child<TDBEdit>(w, "dbedtCieNom"), "typed"); }).name;
        }
        // Exactly one message: the read failure with code 26 and SQLite's "not a database" text.
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QVERIFY2(IsFailure(dialogs.messages()[0], "ERROR(TFormControl.dataRefresh):\r\nESQLiteException\r\n", "26"),
                 dialogs.messages()[0].c_str());
        QVERIFY(dialogs.messages()[0].find("File opened that is not a database file") != std::string::npos);
        QCOMPARE(name, std::string());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The typed name did not lead to any write into the file.
        QCOMPARE(f.readAll(), bytes);
    }

    // A refused account insert is shown once and ends the set-up: nothing of
    // it is kept (no control row, no account, no layout), so that the set-up
    // is offered again.
    void refusedAccountSetsNothingUp() {
        test::ScriptedDialogs dialogs;
        test::Books books;
        TSQLiteDatabase& db = *books.db;
        // This code is also in the IFRS chart (row 4), so inserting the chart fails on the UNIQUE
        // constraint.
        db.ExecSQL("INSERT INTO comptegl (code,nom) VALUES ('20400', 'Stock')");
        RunControl(db);
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QVERIFY2(StartsWith(dialogs.messages()[0], "ERROR(TFormControl.addGlAccounts):\r\nESQLiteException\r\n") &&
                     dialogs.messages()[0].find("UNIQUE constraint failed") != std::string::npos,
                 dialogs.messages()[0].c_str());
        QVERIFY(!db.IsTransactionOpen());
        // Only the row added beforehand remains. Everything else in the set-up is undone with it.
        QCOMPARE(Accounts(db), Rows{"1|20400|Stock"});
        QCOMPARE(ControlRow(db), std::string());
        QCOMPARE(Counters(db), std::string());
        QCOMPARE(LayoutRows(db), Rows{});
    }

    // A load that fails after the control row was read still counts the
    // user's changes, which are written at close.
    void halfLoadedWindowStillWrites() {
        test::ScriptedDialogs dialogs;
        test::Books books;
        TSQLiteDatabase& db = *books.db;
        // Sets up the books first, so the control row exists.
        RunControl(db);
        // The accounts table is hidden, so loading fails after the control row was read.
        db.ExecSQL("ALTER TABLE comptegl RENAME TO hidden");
        const ControlRun run = RunControl(db, [&](TFormControl& w) {
            // The load failure is already shown while the window is up, and the name field still
            // holds the control row's value.
            QCOMPARE(dialogs.messages().size(), size_t(1));
            QCOMPARE(Child<TDBEdit>(w, "dbedtCieNom")->text(), QString("Entity name"));
            Retype(Child<TDBEdit>(w, "dbedtCieNom"), "Renamed");
        });
        QVERIFY(StartsWith(dialogs.messages()[0], "ERROR(TFormControl.dataRefresh):\r\nESQLiteException\r\n"));
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(run.name, std::string("Renamed"));
        // Closing writes the new name even though the load failed. The other fields keep their
        // set-up values.
        QCOMPARE(ControlRow(db), std::string("1|Renamed|100|I|9"));
    }

    void debugModeShowsTheId() {
        test::ScriptedDialogs dialogs;
        test::Books books;
        // Set up first, so the id shown is the control row's 1.
        RunControl(*books.db);
        wzmDebug = true;
        RunControl(*books.db, [&](TFormControl& w) {
            QVERIFY(Child<TDBEdit>(w, "dbEdtId")->isVisible());
            QVERIFY(Child<TDBEdit>(w, "dbEdtId")->isEnabled());
            QVERIFY(!Child<TDBEdit>(w, "dbEdtId")->ReadOnly());
            QCOMPARE(Child<TDBEdit>(w, "dbEdtId")->text(), QString("1"));
        });
        // Reset before the last run so the field is hidden again. cleanup would reset it only
        // after the test.
        wzmDebug = false;
        RunControl(*books.db, [&](TFormControl& w) { QVERIFY(!Child<TDBEdit>(w, "dbEdtId")->isVisible()); });
        QVERIFY(dialogs.shown.empty());
    }
};

// QTEST_MAIN builds the application object the widgets need, then runs every private slot above as
// a test.
QTEST_MAIN(TestFormControl)
#include "tst_frmcontrol.moc"
