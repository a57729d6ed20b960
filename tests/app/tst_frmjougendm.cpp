// The journal's data module on real books, driven as its window drives it:
// numbering at append, the statements it queues and when they run, the code
// check with the chart window as picker, the amount hooks, the totals, and
// what a refused statement or a busy file leaves behind.
#include "frmglaccount.h"
#include "faults.h"
#include "frmjougendm.h"
#include "journalmodule.h"
#include "scripteddialogs.h"
#include "stdctrls.h"

#include <QLabel>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using namespace tavrel;

using test::Journal;

namespace {

// The chart window worked as a picker: it records where it opened and on
// which code, then moves to `pick` and is closed.
struct ChartPicker {
    std::string pick;
    int opened = 0;
    QPoint where;
    std::string startCode;
    ModalDriver previous;
    explicit ChartPicker(std::string code) : pick(std::move(code)) {
        previous = SetModalDriver([this](QDialog* w) {
            auto* chart = dynamic_cast<TFormGlAccount*>(w);
            QVERIFY(chart);
            ++opened;
            where = chart->pos();
            TDataSet& accounts = *chart->getDsetGlAccount();
            startCode = accounts.FieldByName("code").AsString();
            accounts.First();
            while (!accounts.Eof() && accounts.FieldByName("code").AsString() != pick) accounts.Next();
        });
    }
    ~ChartPicker() { SetModalDriver(previous); }
};

QString TodayText() { return QString::fromStdString(DateToStr(tavrel::Today())); }

} // namespace

class TestFrmJougenDm : public QObject {
    Q_OBJECT

private slots:
    // A window nobody expected would wait for a user forever.
    void init() {
        SetModalDriver([](QDialog* w) { QFAIL(qPrintable("unexpected window " + w->windowTitle())); });
    }
    void cleanup() { SetModalDriver(nullptr); }

    void numbering() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        QCOMPARE(j.jg().RecordCount(), 0);
        j.dm.JgInsert();
        QCOMPARE(j.label.text(), QString("Add"));
        QCOMPARE(j.e("id").AsInteger(), 1);
        QCOMPARE(j.e("jgnum").AsInteger(), 101);
        QCOMPARE(j.e("jgtype").AsString(), std::string("2"));
        QCOMPARE(QString::fromStdString(DateToStr(j.e("jgdate").AsDateTime())), TodayText());
        // Both counters are written and committed at once.
        QCOMPARE(books.rows("SELECT idjougen, idjougenli FROM gl_sequence"), QStringList{"1|"});
        QCOMPARE(books.value("SELECT jgnum FROM control"), QString("101"));
        QVERIFY(!books.db->IsTransactionOpen());

        // The next append posts this one; cancelling the second keeps its id
        // and number used.
        j.dm.JgInsert();
        QCOMPARE(j.label.text(), QString("Add"));
        QCOMPARE(j.e("id").AsInteger(), 2);
        QCOMPARE(j.e("jgnum").AsInteger(), 102);
        j.jg().Cancel();
        QCOMPARE(j.label.text(), QString("Correct"));
        j.dm.JgInsert();
        QCOMPARE(j.e("id").AsInteger(), 3);
        QCOMPARE(j.e("jgnum").AsInteger(), 103);

        // A number typed into an entry does not move the counter.
        j.e("jgnum").SetAsInteger(500);
        j.jg().Post();
        j.dm.JgInsert();
        QCOMPARE(j.e("jgnum").AsInteger(), 104);
        QVERIFY(dialogs.shown.empty());
    }

    void nextEntryTakesTheLastPostedDateAndType() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.dm.JgInsert();
        j.e("jgtype").SetAsString("3");
        j.e("jgdate").SetAsDateTime(EncodeDate(2011, 12, 31));
        j.jg().Post();
        QCOMPARE(j.label.text(), QString("Correct"));
        j.dm.JgInsert();
        QCOMPARE(j.e("jgtype").AsString(), std::string("3"));
        QCOMPARE(j.e("jgdate").AsString(), std::string("2011-12-31"));
        QVERIFY(dialogs.shown.empty());
    }

    // The texts written for an entry: quoted explanation, ISO date, total
    // with two decimals and ".", an INSERT first, an UPDATE once stored.
    void entryStatements_data() {
        QTest::addColumn<QString>("explic");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("update");
        QTest::newRow("apostrophe, 1500")
            << "Owner's capital" << 1500.0
            << "INSERT INTO jougen (id, jgdate, jgtype, jgnum, jgexplic, jgdtct) VALUES (1, '2011-12-31', '2', 101, "
               "'Owner''s capital', 1500.00);"
            << "UPDATE jougen SET jgdate='2011-12-31', jgtype='2', jgnum=101, jgexplic='Owner''s capital', "
               "jgdtct=1500.00 WHERE id=1;";
        QTest::newRow("-0.5") << "" << -0.5
                              << "INSERT INTO jougen (id, jgdate, jgtype, jgnum, jgexplic, jgdtct) VALUES (1, "
                                 "'2011-12-31', '2', 101, '', -0.50);"
                              << "UPDATE jougen SET jgdate='2011-12-31', jgtype='2', jgnum=101, jgexplic='', "
                                 "jgdtct=-0.50 WHERE id=1;";
        QTest::newRow("a quote cannot end the text")
            << "x'); DELETE FROM comptegl; --" << 0.0
            << "INSERT INTO jougen (id, jgdate, jgtype, jgnum, jgexplic, jgdtct) VALUES (1, '2011-12-31', '2', 101, "
               "'x''); DELETE FROM comptegl; --', 0.00);"
            << "UPDATE jougen SET jgdate='2011-12-31', jgtype='2', jgnum=101, jgexplic='x''); DELETE FROM "
               "comptegl; --', jgdtct=0.00 WHERE id=1;";
    }
    void entryStatements() {
        QFETCH(QString, explic);
        QFETCH(double, total);
        QFETCH(QString, insert);
        QFETCH(QString, update);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        {
            Journal j(books);
            j.dm.JgInsert();
            j.e("jgdate").SetAsDateTime(EncodeDate(2011, 12, 31));
            j.e("jgexplic").SetAsString(explic.toStdString());
            j.e("jgdtct").SetAsFloat(total);
            books.writes.clear();
            j.dm.commitChangesJg();
            QCOMPARE(books.writes, (QStringList{"BEGIN IMMEDIATE TRANSACTION", insert, "COMMIT"}));
            // Only the explanation changes: moving on writes the UPDATE.
            j.jg().Edit();
            j.e("jgexplic").SetAsString(explic.toStdString());
            books.writes.clear();
            j.dm.commitChangesJgli();
            QCOMPARE(books.writes, (QStringList{"BEGIN IMMEDIATE TRANSACTION", update, "COMMIT"}));
        }
        QCOMPARE(books.rows("SELECT jgexplic FROM jougen"), QStringList{explic});
        QCOMPARE(books.value("SELECT COUNT(*) FROM comptegl"), QString("21"));
        QVERIFY(dialogs.shown.empty());
    }

    // Moving on runs the queue anyway; staying on a stored entry, the tenth
    // change does.
    void tenthEntryChangeRunsTheQueue() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10", "0");
        j.dm.commitChangesJgli();
        for (int i = 1; i <= 10; ++i) {
            QCOMPARE(books.value("SELECT jgexplic FROM jougen"), QString("0"));
            j.jg().Edit();
            j.e("jgexplic").SetAsString(std::to_string(i));
            j.jg().Post();
        }
        QCOMPARE(books.value("SELECT jgexplic FROM jougen"), QString("10"));
        QVERIFY(!books.db->IsTransactionOpen());
        QVERIFY(dialogs.shown.empty());
    }

    // A line on an entry still being inserted: the entry is posted first, its
    // INSERT runs before the line's, in the same transaction, and the total
    // follows the line.
    void lineRoad() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.dm.JgInsert();
        j.e("jgdate").SetAsDateTime(EncodeDate(2012, 3, 5));
        j.line("20800", "100");
        QCOMPARE(j.jg().State(), dsBrowse);
        QCOMPARE(j.label.text(), QString("Correct"));
        QCOMPARE(j.l("id").AsInteger(), 1);
        QCOMPARE(j.l("jgid").AsInteger(), 1);
        QCOMPARE(j.l("glid").AsInteger(), 6);
        QCOMPARE(j.l("nom").AsString(), std::string("Cash"));
        QCOMPARE(books.value("SELECT idjougenli FROM gl_sequence"), QString("1"));
        j.jgli().Post();
        QCOMPARE(j.e("jgdtct").AsFloat(), 100.0);
        j.line("30200", "", "100");
        j.jgli().Post();
        QCOMPARE(j.e("jgdtct").AsFloat(), 0.0);
        books.writes.clear();
        j.save();
        QCOMPARE(books.writes,
                 (QStringList{"BEGIN IMMEDIATE TRANSACTION",
                              "INSERT INTO jougen (id, jgdate, jgtype, jgnum, jgexplic, jgdtct) VALUES (1, "
                              "'2012-03-05', '2', 101, '', 0.00);",
                              "INSERT INTO jougenli (id,glid,montant,jgid) VALUES (1, 6, 100.00, 1);",
                              "INSERT INTO jougenli (id,glid,montant,jgid) VALUES (2, 7, -100.00, 1);", "COMMIT"}));
        QVERIFY(dialogs.shown.empty());
    }

    void lineWithoutEntry() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.dm.JgliInsert();
        QCOMPARE(dialogs.messages(), std::vector<std::string>{"Enter date, transaction number...before debits and credits."});
        QCOMPARE(j.jgli().State(), dsBrowse);
        QCOMPARE(j.jgli().RecordCount(), 0);
        QCOMPARE(books.value("SELECT idjougenli FROM gl_sequence"), QString(""));
        dialogs.clear();
        j.dm.gGetGl();
        QCOMPARE(dialogs.messages(), std::vector<std::string>{"Click on a line before choosing a code"});
    }

    // Leaving a Code cell: a known code fills the line; an empty, unknown or
    // lower-case one marks it and opens the chart at the window + 30.
    void codeCheck_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("picker");
        QTest::newRow("known") << "60200" << false;
        QTest::newRow("unknown") << "99999" << true;
        QTest::newRow("lower case") << "a100" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("apostrophe") << "20'800" << true;
    }
    void codeCheck() {
        QFETCH(QString, typed);
        QFETCH(bool, picker);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-03-05");
        ChartPicker chart("70500");
        j.dm.JgliInsert();
        j.l("code").SetAsString(typed.toStdString());
        j.dm.gvalidateGlCode();
        QCOMPARE(chart.opened, picker ? 1 : 0);
        if (picker) {
            QCOMPARE(chart.where, QPoint(230, 130));
            QCOMPARE(j.l("code").AsString(), std::string("70500"));
            QCOMPARE(j.l("nom").AsString(), std::string("Publicity"));
            QCOMPARE(j.l("glid").AsInteger(), 18);
        } else {
            QCOMPARE(j.l("nom").AsString(), std::string("Sales"));
            QCOMPARE(j.l("glid").AsInteger(), 16);
        }
        QVERIFY(dialogs.shown.empty());
    }

    // Marked "*ERROR*" before the picker opens, and a chart that has nothing
    // to give leaves it so; the line is then refused by the database.
    void unknownCodeWithAnEmptyChart() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        books.db->ExecSQL("DELETE FROM comptegl;");
        Journal j(books);
        j.entry("2012-03-05");
        int opened = 0;
        std::string nameSeen;
        SetModalDriver([&](QDialog*) {
            ++opened;
            nameSeen = j.l("nom").AsString();
        });
        j.line("20800", "5");
        QCOMPARE(opened, 1);
        QCOMPARE(nameSeen, std::string("*ERROR*"));
        QCOMPARE(j.l("glid").AsInteger(), 0);
        j.dm.commitChangesJgli();
        const auto shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY(StartsWith(shown[0], "ERROR(TdmJougen.ExecuteSqlJgli):\r\nINSERT INTO jougenli (id,glid,montant,jgid) "
                                     "VALUES (1, 0, 5.00, 1);\r\nESQLiteException\r\n"));
        QVERIFY(QString::fromStdString(shown[0]).contains("CHECK constraint failed"));
        QVERIFY(EndsWith(shown[0], "\r\n\r\nThe new line is not stored: it stays on screen as typed, and is saved "
                                   "again with its entry."));
        // Nothing in the file; the line stays on screen, queued, as the
        // picker left it.
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("0"));
        QCOMPARE(j.jgli().RecordCount(), 1);
        QCOMPARE(j.l("debit").AsFloat(), 5.0);
        QCOMPARE(j.dm.UnstoredChanges(), 1);
        QVERIFY(!books.db->IsTransactionOpen());
    }

    // What is typed into an amount cell.
    void amountText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("status");
        QTest::newRow("12.5") << "12.5" << 12.5 << "  12.50" << "";
        QTest::newRow("blanks around") << " 7 " << 7.0 << "  7.00" << "";
        QTest::newRow("comma") << "12,5" << 0.0 << "  0.00" << "\"12,5\" is not a decimal number. Ex: 123.45";
        QTest::newRow("emptied") << "" << 0.0 << "  0.00" << "\"\" is not a decimal number. Ex: 123.45";
        QTest::newRow("letters") << "abc" << 0.0 << "  0.00" << "\"abc\" is not a decimal number. Ex: 123.45";
        QTest::newRow("minus zero") << "-0" << 0.0 << "  0.00" << "";
        // Rounded to the cent when typed, so that totals add what is stored.
        QTest::newRow("123456.789") << "123456.789" << 123456.79 << " 123 456.79" << "";
        QTest::newRow("half a cent") << "100.005" << 100.01 << "  100.01" << "";
        QTest::newRow("below half a cent") << "0.004" << 0.0 << "  0.00" << "";
        // Up to the nine places a line shows before the point.
        QTest::newRow("millions") << "1234567.89" << 1234567.89 << "1 234 567.89" << "";
        QTest::newRow("largest") << "999999999.99" << 999999999.99 << "999 999 999.99" << "";
        QTest::newRow("rounded down to the largest") << "999999999.994" << 999999999.99 << "999 999 999.99" << "";
        const QString tooLarge = "\" is too large: the largest amount is 999 999 999.99.";
        QTest::newRow("a cent above") << "1000000000.00" << 0.0 << "  0.00" << "\"1000000000.00" + tooLarge;
        QTest::newRow("rounded up beyond") << "999999999.995" << 0.0 << "  0.00" << "\"999999999.995" + tooLarge;
        QTest::newRow("negative beyond") << "-1000000000" << 0.0 << "  0.00" << "\"-1000000000" + tooLarge;
        QTest::newRow("13 digits") << "9999999999999.99" << 0.0 << "  0.00" << "\"9999999999999.99" + tooLarge;
        QTest::newRow("20 digits") << "12345678901234567890" << 0.0 << "  0.00" << "\"12345678901234567890" + tooLarge;
        QTest::newRow("1e308") << "1e308" << 0.0 << "  0.00" << "\"1e308" + tooLarge;
        QTest::newRow("beyond a double") << "1e309" << 0.0 << "  0.00" << "\"1e309" + tooLarge;
        QTest::newRow("1e400") << "1e400" << 0.0 << "  0.00" << "\"1e400" + tooLarge;
        // A number too near 0 for a double is a number: its cent is 0.
        QTest::newRow("too near 0 for a double") << "1e-400" << 0.0 << "  0.00" << "";
    }
    void amountText() {
        QFETCH(QString, typed);
        QFETCH(double, value);
        QFETCH(QString, shown);
        QFETCH(QString, status);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-03-05");
        for (const char* side : {"debit", "credit"}) {
            j.status.SetPanelText(0, "");
            j.line("20800", "");
            j.l(side).SetText(typed.toStdString());
            QCOMPARE(j.l(side).AsFloat(), value);
            QVERIFY(!std::signbit(j.l(side).AsFloat()));
            QCOMPARE(QString::fromStdString(j.l(side).DisplayText()), shown);
            QCOMPARE(QString::fromStdString(j.status.PanelText(0)), status);
        }
        QVERIFY(dialogs.shown.empty());
    }

    // Leaving an amount cell clears the other side when this one is not 0.
    void debitCreditExclusive_data() {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("debit");
        QTest::addColumn<double>("credit");
        QTest::newRow("100 in Debit clears a credit of 40") << "debit" << "100" << 100.0 << 0.0;
        QTest::newRow("0 in Debit keeps the credit") << "debit" << "0" << 0.0 << 40.0;
        QTest::newRow("a refused Debit keeps the credit") << "debit" << "1,5" << 0.0 << 40.0;
        QTest::newRow("25 in Credit clears the debit") << "credit" << "25" << 0.0 << 25.0;
    }
    void debitCreditExclusive() {
        QFETCH(QString, side);
        QFETCH(QString, typed);
        QFETCH(double, debit);
        QFETCH(double, credit);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-03-05");
        j.line("20800", "", "40");
        j.jgli().Post();
        j.jgli().Edit();
        j.l(side == "debit" ? "debit" : "credit").SetText(typed.toStdString());
        if (side == "debit")
            j.dm.grecalculateDebit();
        else
            j.dm.grecalculateCredit();
        QCOMPARE(j.l("debit").AsFloat(), debit);
        QCOMPARE(j.l("credit").AsFloat(), credit);
        j.jgli().Post();
        QCOMPARE(j.l("montant").AsFloat(), debit - credit);
        QCOMPARE(j.e("jgdtct").AsFloat(), debit - credit);
        QVERIFY(dialogs.shown.empty());
    }

    // Both sides set at the post (no cell was left): the difference is
    // stored, and shows on its side after a reload.
    void bothSidesAtPost() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-03-05");
        j.line("20800", "");
        j.l("debit").SetText("100");
        j.l("credit").SetText("250");
        j.jgli().Post();
        j.dm.commitChangesJgli();
        QCOMPARE(books.rows("SELECT montant FROM jougenli"), QStringList{"-150"});
        j.dm.dataRefreshJgli();
        QCOMPARE(j.l("debit").AsFloat(), 0.0);
        QCOMPARE(j.l("credit").AsFloat(), 150.0);
        QVERIFY(dialogs.shown.empty());
    }

    // The total moves with each posted line, stays after a delete, and is
    // made right again by the recomputation.
    void totals() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-03-05");
        j.line("20800", "100");
        j.jgli().Post();
        QCOMPARE(j.e("jgdtct").AsFloat(), 100.0);
        j.line("30200", "", "99.99");
        j.jgli().Post();
        // Kept in cents, as the database keeps it, without the additions' noise.
        QCOMPARE(j.e("jgdtct").AsString(), std::string("0.01"));
        QCOMPARE(j.e("jgdtct").AsFloat(), 0.01);
        j.dm.JgliDelete();
        QCOMPARE(j.jgli().RecordCount(), 1);
        QCOMPARE(j.e("jgdtct").AsString(), std::string("0.01"));
        j.dm.gTotalDtCt();
        QCOMPARE(j.e("jgdtct").AsFloat(), 100.0);
        j.dm.commitChangesJgli();
        QCOMPARE(books.rows("SELECT jgdtct FROM jougen"), QStringList{"100"});
        QCOMPARE(books.rows("SELECT id, montant FROM jougenli"), QStringList{"1|100"});
        QVERIFY(dialogs.shown.empty());
    }

    // A load that fails (the file is locked) does not leave the module deaf:
    // what the user adds afterwards is numbered and written.
    void failedLoadKeepsLaterChanges() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        {
            test::OtherProgram other(books.file, "BEGIN EXCLUSIVE");
            j.dm.dataRefreshJg();
        }
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QVERIFY(StartsWith(dialogs.messages()[0], "ERROR(TdmJougen.dataRefreshJg):\r\nESQLiteException\r\n"));
        j.entry("2012-03-05", "after the failure");
        QCOMPARE(j.e("id").AsInteger(), 1);
        QCOMPARE(j.e("jgnum").AsInteger(), 101);
        j.dm.commitChangesJgli();
        QCOMPARE(books.rows("SELECT id, jgnum, jgexplic FROM jougen"), QStringList{"1|101|after the failure"});
        QCOMPARE(dialogs.messages().size(), size_t(1));
    }

    void unbalancedByOneCentIsKept() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-03-05");
        j.line("20800", "10.01");
        j.line("30200", "", "10");
        j.save();
        QCOMPARE(books.rows("SELECT jgdtct FROM jougen"), QStringList{"0.01"});
        QVERIFY(dialogs.shown.empty());
    }

    // Deleting a stored entry deletes its lines with it, at once, entries
    // queue first, in one transaction; the lines of the entry that becomes
    // current are shown.
    void deleteEntry() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        {
            Journal j(books);
            j.entry("2012-01-10", "first");
            j.line("20800", "300");
            j.entry("2012-02-10", "second");
            j.line("20800", "50");
            j.line("60200", "", "20");
            j.line("60200", "", "30");
            j.save();
        }
        Journal j(books);
        QCOMPARE(j.e("jgexplic").AsString(), std::string("second"));
        QCOMPARE(j.jgli().RecordCount(), 3);
        books.writes.clear();
        j.dm.jgDelete();
        QCOMPARE(books.writes, (QStringList{"BEGIN IMMEDIATE TRANSACTION", "DELETE FROM jougen WHERE id=2;",
                                            "DELETE FROM jougenli WHERE id=2;", "DELETE FROM jougenli WHERE id=3;",
                                            "DELETE FROM jougenli WHERE id=4;", "COMMIT"}));
        QCOMPARE(books.rows("SELECT id FROM jougen"), QStringList{"1"});
        QCOMPARE(books.rows("SELECT id FROM jougenli"), QStringList{"1"});
        QCOMPARE(j.e("jgexplic").AsString(), std::string("first"));
        QCOMPARE(j.jgli().RecordCount(), 1);
        QCOMPARE(j.l("debit").AsFloat(), 300.0);
        QVERIFY(dialogs.shown.empty());
    }

    // An entry appended and deleted before it was stored costs nothing but
    // its id and number.
    void deleteEntryBeingInserted() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10");
        j.dm.commitChangesJgli();
        j.dm.JgInsert();
        books.writes.clear();
        j.dm.jgDelete();
        QCOMPARE(j.jg().RecordCount(), 1);
        QCOMPARE(j.jg().State(), dsBrowse);
        j.dm.commitChangesJgli();
        QCOMPARE(books.writes, QStringList());
        QCOMPARE(books.rows("SELECT idjougen FROM gl_sequence"), QStringList{"2"});
        j.dm.JgInsert();
        QCOMPARE(j.e("id").AsInteger(), 3);
        QCOMPARE(j.e("jgnum").AsInteger(), 103);
        QVERIFY(dialogs.shown.empty());
    }

    // Lines cancelled keep their ids used.
    void cancelledLineKeepsItsId() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10");
        j.dm.JgliInsert();
        j.jgli().Cancel();
        j.dm.JgliInsert();
        QCOMPARE(j.l("id").AsInteger(), 2);
        QCOMPARE(books.value("SELECT idjougenli FROM gl_sequence"), QString("2"));
        QVERIFY(dialogs.shown.empty());
    }

    // The queues are written together when either reaches its limit: a new
    // entry's INSERT takes every change of its own, so its lines wait for the
    // hundredth; on a stored entry each line posts the entry's total, so the
    // tenth entry change writes them. Either way the file holds the entry with
    // its lines and their total.
    void queuesWrittenTogetherAtTheirLimit_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("lines");
        QTest::newRow("new entry, hundredth line") << false << 100;
        QTest::newRow("stored entry, tenth line") << true << 10;
    }
    void queuesWrittenTogetherAtTheirLimit() {
        QFETCH(bool, stored);
        QFETCH(int, lines);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10");
        if (stored) j.dm.commitChangesJgli();
        for (int i = 1; i <= lines; ++i) j.line("20800", "1"); // each posts the one before
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("0"));
        books.writes.clear();
        j.jgli().Post(); // the last change of the limit
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString::number(lines));
        QCOMPARE(books.rows("SELECT jgdtct FROM jougen"), QStringList{QString::number(lines)});
        QCOMPARE(books.writes.count("BEGIN IMMEDIATE TRANSACTION"), 1);
        QVERIFY(!books.db->IsTransactionOpen());
        QVERIFY(test::BooksProblems(books.file).isEmpty());
        QVERIFY(dialogs.shown.empty());
    }

    // Values at the edges are stored and come back as they went in.
    void extremeValues() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        std::string explic;
        for (int i = 0; i < 1000; ++i) explic += "l'é\"\n"; // 5,000 characters
        {
            Journal j(books);
            j.entry("2012-01-10", explic);
            j.line("20800", "999999999.99");
            j.line("30200", "", "999999999.99");
            j.line("60200", "-0");
            j.save();
        }
        QCOMPARE(books.value("SELECT length(jgexplic) FROM jougen"), QString("5000"));
        QCOMPARE(books.rows("SELECT montant FROM jougenli ORDER BY id"),
                 (QStringList{"999999999.99", "-999999999.99", "0"}));
        Journal j(books);
        QCOMPARE(j.e("jgexplic").AsString(), explic);
        QCOMPARE(j.e("jgdtct").AsFloat(), 0.0);
        j.jgli().First();
        QCOMPARE(QString::fromStdString(j.l("debit").DisplayText()), QString("999 999 999.99"));
        j.jgli().Next();
        QCOMPARE(QString::fromStdString(j.l("credit").DisplayText()), QString("999 999 999.99"));
        j.jgli().Next();
        QCOMPARE(QString::fromStdString(j.l("debit").DisplayText()), QString("  0.00"));
        QCOMPARE(QString::fromStdString(j.l("credit").DisplayText()), QString("  0.00"));
        QVERIFY(dialogs.shown.empty());
    }

    // Another program stored a line under the id this window gave a new one:
    // the new line is stored whole under a new id from the counter, nothing
    // is said, and the window shows it under that id.
    void lineWhoseIdAnotherProgramTook() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10");
        j.line("20800", "100");
        j.line("60200", "", "100");
        j.jgli().Post();
        books.db->ExecSQL("INSERT INTO jougenli (id, glid, montant, jgid) VALUES (2, 1, 1, 99);");
        j.dm.commitChangesJgli();
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(books.rows("SELECT id, glid, montant, jgid FROM jougenli ORDER BY id"),
                 QStringList({"1|6|100|1", "2|1|1|99", "3|16|-100|1"}));
        QCOMPARE(books.value("SELECT idjougenli FROM gl_sequence"), QString("3"));
        QStringList shown;
        for (j.jgli().First(); !j.jgli().Eof(); j.jgli().Next())
            shown << QString::number(j.l("id").AsInteger()) + "|" + QString::fromStdString(j.l("code").AsString());
        QCOMPARE(shown, QStringList({"1|20800", "3|60200"}));
        QVERIFY(!books.db->IsTransactionOpen());
    }

    // A save at the limit on a busy file: reported once, no transaction left
    // open, every change kept for the next save.
    void busyAtTheLimit() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10", "0");
        j.dm.commitChangesJgli();
        {
            test::OtherProgram other(books.file, "BEGIN");
            for (int i = 1; i <= 10; ++i) {
                j.jg().Edit();
                j.e("jgexplic").SetAsString(std::to_string(i));
                j.jg().Post();
            }
            QCOMPARE(dialogs.messages().size(), size_t(1));
            QVERIFY(StartsWith(dialogs.messages()[0], "ERROR(TdmJougen.ExecuteSqlJgli):\r\nCOMMIT\r\n"));
            QVERIFY(EndsWith(dialogs.messages()[0], kBatchKeptText));
            QVERIFY(!books.db->IsTransactionOpen());
            QCOMPARE(j.dm.UnstoredChanges(), 10);
        }
        QCOMPARE(books.value("SELECT jgexplic FROM jougen"), QString("0"));
        dialogs.clear();
        j.jg().Edit();
        j.e("jgexplic").SetAsString("11");
        j.dm.commitChangesJgli();
        QCOMPARE(books.value("SELECT jgexplic FROM jougen"), QString("11"));
        QCOMPARE(j.dm.UnstoredChanges(), 0);
        QVERIFY(dialogs.shown.empty());
    }

    // A new entry cancelled: the entry before it is current again with its
    // lines, so that deleting it deletes them too.
    void cancelledEntryShowsTheLinesOfTheCurrentOne() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10", "kept");
        j.line("20800", "100");
        j.line("60200", "", "100");
        j.dm.commitChangesJgli();
        j.dm.JgInsert();
        QCOMPARE(j.jgli().RecordCount(), 0);
        j.jg().Cancel();
        QCOMPARE(j.e("jgexplic").AsString(), std::string("kept"));
        QCOMPARE(j.jgli().RecordCount(), 2);
        j.dm.jgDelete();
        j.dm.commitChangesJgli();
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougen"), QString("0"));
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("0"));
        QVERIFY(dialogs.shown.empty());
    }

    // Another program holds the file for a moment while the entry is being
    // written: the writes wait for it and nothing is lost.
    void briefLockLosesNothing() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        TSQLiteDatabase::BusyTimeoutMs = TSQLiteDatabase::kDefaultBusyTimeoutMs;
        books.db = std::make_unique<TSQLiteDatabase>(books.file);
        Journal j(books);
        j.entry("2012-01-10", "typed during a backup");
        j.line("20800", "100");
        j.line("60200", "", "100");
        {
            test::OtherProgram other(books.file, "BEGIN EXCLUSIVE");
            std::thread letGo([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
                other.letGo();
            });
            j.dm.JgInsert(); // leaves the entry: both queues run
            letGo.join();
        }
        QVERIFY2(dialogs.shown.empty(), dialogs.shown.empty() ? "" : dialogs.shown[0].text.c_str());
        QCOMPARE(books.rows("SELECT jgnum, jgexplic FROM jougen ORDER BY id"),
                 QStringList{"101|typed during a backup"});
        QCOMPARE(books.value("SELECT jgnum FROM control"), QString("102")); // the new entry's number
        QCOMPARE(books.rows("SELECT glid, montant FROM jougenli ORDER BY id"), (QStringList{"6|100", "16|-100"}));
    }

    // The code check cannot read the chart: the failure is reported and the
    // line keeps the code as typed, but not the account of its former code;
    // no picker opens.
    void lookupThatFailsKeepsTheCode() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10");
        j.line("20800", "100");
        ChartPicker picker("30200");
        test::OtherProgram other(books.file, "BEGIN EXCLUSIVE");
        dialogs.clear();
        j.l("code").SetAsString("60200");
        j.dm.gvalidateGlCode();
        QCOMPARE(picker.opened, 0);
        QCOMPARE(j.l("code").AsString(), std::string("60200"));
        QCOMPARE(j.l("nom").AsString(), std::string("Cash"));
        QCOMPARE(j.l("glid").AsInteger(), 0);
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QVERIFY(StartsWith(dialogs.messages()[0], "ERROR(TdmJougen.SearchGlCode):\r\nESQLiteException\r\n"));
        QVERIFY(EndsWith(dialogs.messages()[0], "\r\n\r\nThe account of code \"60200\" could not be looked up: "
                                                "the line is not saved until it can be."));
    }

    // A line whose account could not be looked up stays on screen and out
    // of the file, the entry's total without it: deleted, it leaves nothing
    // behind; reloaded, it comes back as typed; once the chart can be read,
    // the next save stores it under its account, and the total with it.
    void heldLineUntilTheChartCanBeRead_data() {
        QTest::addColumn<QString>("then");
        QTest::addColumn<QStringList>("stored"); // account code and amount of each stored line
        QTest::newRow("a new line, deleted") << "deleted" << QStringList{"20800|5", "60200|-5"};
        QTest::newRow("a new line, the lines reloaded") << "reloaded"
                                                        << QStringList{"20800|5", "60200|-5", "70500|3"};
        QTest::newRow("a stored line's code changed") << "stored line" << QStringList{"70500|5", "60200|-5"};
    }
    void heldLineUntilTheChartCanBeRead() {
        QFETCH(QString, then);
        QFETCH(QStringList, stored);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10");
        j.line("20800", "5");
        j.line("60200", "", "5");
        j.save();
        if (then == "stored line") {
            j.jgli().First();
            j.jgli().Edit();
        } else {
            j.dm.JgliInsert();
        }
        {
            test::OtherProgram other(books.file, "BEGIN EXCLUSIVE");
            j.l("code").SetAsString("70500");
            j.dm.gvalidateGlCode();
            if (then != "stored line") j.l("debit").SetText("3");
            j.jgli().Post();
        }
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(j.dm.UnstoredChanges(), 1);
        QCOMPARE(j.status.PanelText(0), std::string("Account not looked up: the line is not saved until it can be."));
        QCOMPARE(j.e("jgdtct").AsFloat(), 0.0); // the total of what the file holds
        if (then == "deleted") {
            j.dm.JgliDelete();
            QCOMPARE(j.dm.UnstoredChanges(), 0);
            QCOMPARE(j.status.PanelText(0), std::string());
        }
        if (then == "reloaded") {
            j.dm.dataRefreshJgli();
            QCOMPARE(j.jgli().RecordCount(), 3);
            j.jgli().Last();
            QCOMPARE(j.l("code").AsString(), std::string("70500"));
            QCOMPARE(j.l("debit").AsFloat(), 3.0);
        }
        j.save();
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(j.dm.UnstoredChanges(), 0);
        QStringList lines;
        for (const std::string& r : test::QueryRows(*books.db, "SELECT c.code, l.montant FROM jougenli AS l "
                                                                "JOIN comptegl AS c ON c.id=l.glid ORDER BY l.id"))
            lines << QString::fromStdString(r);
        QCOMPARE(lines, stored);
        QCOMPARE(test::BooksProblems(books.file), QStringList());
    }

    // A busy file while an id or number is given out: the message, no
    // transaction left open, no counter moved, and the new row goes.
    void busyWhileNumbering_data() {
        QTest::addColumn<QString>("lock");
        QTest::addColumn<bool>("line");
        QTest::newRow("entry, file locked") << "BEGIN EXCLUSIVE" << false;
        QTest::newRow("entry, writes refused half-way") << "BEGIN IMMEDIATE" << false;
        QTest::newRow("entry, commit refused") << "BEGIN" << false;
        QTest::newRow("line, file locked") << "BEGIN EXCLUSIVE" << true;
        QTest::newRow("line, writes refused") << "BEGIN IMMEDIATE" << true;
        QTest::newRow("line, commit refused") << "BEGIN" << true;
    }
    void busyWhileNumbering() {
        QFETCH(QString, lock);
        QFETCH(bool, line);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        if (line) j.entry("2012-01-10");
        j.dm.commitChangesJgli();
        const QStringList before = books.rows("SELECT * FROM gl_sequence");
        const QString number = books.value("SELECT jgnum FROM control");
        {
            test::OtherProgram other(books.file, lock.toStdString());
            if (line)
                j.dm.JgliInsert();
            else
                j.dm.JgInsert();
            // A locked file may also refuse the reloads of the lines around
            // the cancel; the step's failure is said once, after the cancel.
            const auto shown = dialogs.messages();
            QVERIFY(!shown.empty());
            for (const auto& m : shown) QVERIFY(QString::fromStdString(m).contains("database is locked"));
            const QString label = line ? "ERROR(TdmJougen.gDsetJgliAfterInsert):\r\nESQLiteException\r\n"
                                       : "ERROR(TdmJougen.gDsetJgAfterInsert):\r\nESQLiteException\r\n";
            QCOMPARE(std::count_if(shown.begin(), shown.end(),
                                   [&](const std::string& m) { return QString::fromStdString(m).startsWith(label); }),
                     1);
            QVERIFY(!books.db->IsTransactionOpen());
            QCOMPARE(line ? j.l("id").AsInteger() : j.e("id").AsInteger(), 0);
        }
        QCOMPARE(books.rows("SELECT * FROM gl_sequence"), before);
        QCOMPARE(books.value("SELECT jgnum FROM control"), number);
        // The connection takes the next transaction.
        dialogs.clear();
        j.dm.dataRefreshJg();
        j.dm.dataRefreshJgli();
        if (line) {
            j.dm.JgliInsert();
            QCOMPARE(j.l("id").AsInteger(), 1);
        } else {
            j.dm.JgInsert();
            QCOMPARE(j.e("id").AsInteger(), 1);
        }
        QVERIFY(dialogs.shown.empty());
    }

    // A save that cannot be committed: reported once, rolled back, nothing
    // half written, and the entry and its line stay on screen and queued
    // until the next save stores them.
    void busyAtCommit() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10", "kept");
        j.line("20800", "100");
        j.jgli().Post();
        {
            test::OtherProgram other(books.file, "BEGIN");
            j.dm.commitChangesJgli();
            QVERIFY(!books.db->IsTransactionOpen());
        }
        const auto shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY(StartsWith(shown[0], "ERROR(TdmJougen.ExecuteSqlJgli):\r\nCOMMIT\r\nESQLiteException\r\n"));
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougen"), QString("0"));
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("0"));
        QCOMPARE(j.jg().RecordCount(), 1);
        QCOMPARE(j.jgli().RecordCount(), 1);
        dialogs.clear();
        j.dm.commitChangesJgli();
        QCOMPARE(books.rows("SELECT jgexplic, jgdtct FROM jougen"), QStringList{"kept|100"});
        QCOMPARE(books.rows("SELECT montant FROM jougenli"), QStringList{"100"});
        QVERIFY(dialogs.shown.empty());
    }
};

QTEST_MAIN(TestFrmJougenDm)
#include "tst_frmjougendm.moc"
