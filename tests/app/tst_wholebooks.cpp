// Books under the faults users meet: the program killed while it saves,
// another program holding the file, a full disk, a step the file refuses, a
// number already used, amounts a ledger cannot keep. After every case the
// file is whole (SQLite finds it sound, no line without its entry, no row
// without an id, every entry's total the total of its stored lines), what was
// refused was said once, and what the user typed is stored, or still on
// screen and queued, or said to be lost.
#include "booksfixture.h"
#include "faults.h"
#include "frmetafin.h"
#include "frmglaccount.h"
#include "frmglaccountdm.h"
#include "dbgrid.h"
#include "frmjougen.h"
#include "journalmodule.h"
#include "scripteddialogs.h"
#include "unisqlwork.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QProcess>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace tavrel;
using test::Journal;

namespace {

const char* const kChildVariable = "TAVREL_SAVE_AND_DIE";
constexpr int kLongEntryLines = 1200;

// A line of the long entry: debits and credits of growing amounts, so that
// the entry is unbalanced at most points where it may be cut.
void TypeLongEntryLine(Journal& j, int i) {
    const std::string amount = FloatToFixed(i * 0.01, 2);
    if (i % 2)
        j.line("20800", amount);
    else
        j.line("60200", "", amount);
}

// The child program: a new entry of many lines typed and saved on books of
// its own, killed the moment the file is asked to take line insert number
// `killAt`. It prints the books' file name first.
int SaveLongEntryAndDie(int killAt) {
    test::IfrsBooks books;
    books.dir.setAutoRemove(false); // the parent reads it after the kill
    std::printf("%s\n", books.file.c_str());
    std::fflush(stdout);
    // A killed program leaves its writes to the system; no sync is needed.
    test::QueryRows(*books.db, "PRAGMA synchronous=OFF;");
    int inserts = 0;
    books.db->OnQuery = [&](TSQLiteDatabase&, const std::string& sql) {
        if (StartsWith(sql, "INSERT INTO jougenli") && ++inserts == killAt) std::raise(SIGKILL);
    };
    test::ScriptedDialogs dialogs;
    Journal j(books);
    j.entry("2012-01-10", "long");
    for (int i = 1; i <= kLongEntryLines; ++i) TypeLongEntryLine(j, i);
    j.dm.gTotalDtCt();
    j.dm.commitChangesJgli();
    return dialogs.shown.empty() ? 0 : 1;
}

QString Problems(const std::string& file) { return test::BooksProblems(file).join("\n"); }

} // namespace

class TestWholeBooks : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { SetModalDriver(nullptr); }

    // The program killed while it saves a long new entry: the file holds the
    // entry with the lines of every save that ended before, and their total,
    // or nothing of it; never lines without their entry.
    void killedWhileSaving_data() {
        QTest::addColumn<int>("killAt"); // the line insert the kill comes at
        QTest::addColumn<int>("lines");  // lines in the file afterwards
        QTest::newRow("first save, half-way") << 50 << 0;
        QTest::newRow("first save, its last line") << 100 << 0;
        QTest::newRow("second save, its first line") << 101 << 100;
        // Once the entry is stored, each line posts its total: the tenth entry
        // change saves both queues, every ten lines.
        QTest::newRow("a later save, its last line") << 650 << 640;
        QTest::newRow("the save at the end") << kLongEntryLines << 1190;
    }
    void killedWhileSaving() {
        QFETCH(int, killAt);
        QFETCH(int, lines);
        test::SqliteLoaded sqlite;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildVariable, QString::number(killAt));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(300000));
        const QStringList out = QString::fromLocal8Bit(child.readAllStandardOutput()).split('\n');
        const std::string file = out.value(0).toStdString();
        QVERIFY2(!file.empty(), child.readAllStandardError().constData());
        const auto removeBooks = qScopeGuard([&] { QDir(QFileInfo(QString::fromStdString(file)).path()).removeRecursively(); });
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        QCOMPARE(Problems(file), QString());
        QCOMPARE(test::QueryRows(file, "SELECT COUNT(*) FROM jougenli")[0], std::to_string(lines));
        QCOMPARE(test::QueryRows(file, "SELECT COUNT(*) FROM jougen")[0], std::string(lines ? "1" : "0"));
    }

    // A number the file cannot take is refused when the entry is posted, with
    // one plain message naming it; the entry stays as typed and nothing of it
    // (no line either) reaches the file until the number is corrected.
    void entryNumberRefused_data() {
        QTest::addColumn<QString>("lastNumber"); // control.jgnum before the entry
        QTest::addColumn<QString>("typed");      // the number typed over the given one, if any
        QTest::addColumn<QString>("message");
        const QString notAbove0 = "The entry number %1 is refused: a number must be above 0.";
        QTest::newRow("given, already used") << "100" << "" << "The entry number 101 is already used by another entry.";
        QTest::newRow("given after a last number of -5") << "-5" << "" << notAbove0.arg(-4);
        QTest::newRow("another entry's typed") << "200" << "101"
                                               << "The entry number 101 is already used by another entry.";
        QTest::newRow("zero typed") << "200" << "0" << notAbove0.arg(0);
        QTest::newRow("negative typed") << "200" << "-7" << notAbove0.arg(-7);
    }
    void entryNumberRefused() {
        QFETCH(QString, lastNumber);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10", "first");
        j.line("20800", "5");
        j.line("60200", "", "5");
        j.dm.gTotalDtCt();
        j.dm.commitChangesJgli();
        books.db->ExecSQL("UPDATE control SET jgnum=" + lastNumber.toStdString() + " WHERE id=1;");
        const QStringList before = books.rows("SELECT * FROM jougen");

        j.dm.JgInsert();
        j.e("jgdate").SetAsDateTime(StrToDate("2012-02-01"));
        if (!typed.isEmpty()) j.e("jgnum").SetAsInteger(typed.toInt());
        const int number = j.e("jgnum").AsInteger();
        j.dm.JgliInsert(); // posts the entry first: refused, and so is the line
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(QString::fromStdString(dialogs.messages()[0]),
                 message + "\nCorrect the number: the entry is not saved until then.");
        QCOMPARE(j.jg().State(), dsInsert);
        QCOMPARE(j.e("jgnum").AsInteger(), number);
        QCOMPARE(j.jgli().RecordCount(), 0);
        QCOMPARE(QString::fromStdString(j.status.PanelText(0)), message);
        // The same refusal again is in the status bar, not in one more box.
        j.dm.commitChangesJgli();
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(books.rows("SELECT * FROM jougen"), before);

        j.e("jgnum").SetAsInteger(150);
        j.line("20800", "7");
        j.line("60200", "", "7");
        j.dm.gTotalDtCt();
        j.dm.commitChangesJgli();
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(j.status.PanelText(0), std::string()); // the refusal is over
        QCOMPARE(books.rows("SELECT jgnum, jgdtct FROM jougen ORDER BY id"), (QStringList{"101|0", "150|0"}));
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("4"));
        QCOMPARE(Problems(books.file), QString());
    }

    // A stored entry renumbered to a number in use and the window closed: the
    // refusal is said once, then that the change is lost; the file keeps the
    // entry as it was, whole.
    void refusedNumberAtClose() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        TFormJougen window(nullptr);
        window.Initialize(100, 80, *books.db);
        SetModalDriver([&](QDialog*) {
            TDataSet& entries = *test::Child<TDBGrid>(window, "DbGridJg")->DataSource()->DataSet();
            TDataSet& lines = *test::Child<TDBGrid>(window, "DBGridJgli")->DataSource()->DataSet();
            const auto line = [&](const char* code, const char* side, const std::string& amount) {
                test::Child<QToolButton>(window, "spdbtnAppendJgli")->click();
                lines.FieldByName("code").SetAsString(code);
                lines.FieldByName(side).SetText(amount);
            };
            for (int n : {1, 2}) {
                test::Child<QToolButton>(window, "spdbtnAppendJg")->click();
                line("20800", "debit", std::to_string(n));
                line("60200", "credit", std::to_string(n));
            }
            entries.First(); // stores the second entry
            entries.Edit();
            entries.FieldByName("jgnum").SetText("102"); // typed: the second entry's number
            line("20800", "debit", "1");
        });
        window.setVisible(false);
        ShowModal(&window);
        const auto shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(2));
        QCOMPARE(shown[0], std::string("The entry number 102 is already used by another entry.\n"
                                       "Correct the number: the entry is not saved until then."));
        QCOMPARE(shown[1], std::string("2 changes could not be written to the file: they are not stored."));
        QCOMPARE(books.rows("SELECT jgnum, jgdtct FROM jougen ORDER BY id"), (QStringList{"101|0", "102|0"}));
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("4"));
        QCOMPARE(Problems(books.file), QString());
    }

    // Another program holds the file while the journal saves: a brief hold is
    // waited for; a long one refuses the save, said once, the entry stored
    // whole or not at all, everything still on screen and queued, and the
    // next save stores it once the file is free.
    void fileHeldByAnotherProgram_data() {
        QTest::addColumn<QString>("lock");
        QTest::newRow("everyone kept out") << "BEGIN EXCLUSIVE";
        QTest::newRow("writes kept out") << "BEGIN IMMEDIATE";
        QTest::newRow("commit kept out by a reader") << "BEGIN";
    }
    void fileHeldByAnotherProgram() {
        QFETCH(QString, lock);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10", "held");
        for (int i = 1; i <= 40; ++i) TypeLongEntryLine(j, i);
        j.jgli().Post(); // a line posted under the lock would also fail its chart lookup
        {
            test::OtherProgram other(books.file, lock.toStdString());
            j.dm.JgInsert(); // leaves the entry: both queues are saved
            QCOMPARE(dialogs.messages().size(), size_t(1));
            QVERIFY(QString::fromStdString(dialogs.messages()[0]).contains("database is locked"));
            QVERIFY(EndsWith(dialogs.messages()[0], kBatchKeptText));
            QVERIFY(!books.db->IsTransactionOpen());
        }
        QCOMPARE(Problems(books.file), QString());
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougen"), QString("0"));
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("0"));
        // Still there: the entry, its forty lines, and the new entry begun.
        QCOMPARE(j.e("jgexplic").AsString(), std::string("held"));
        QCOMPARE(j.jgli().RecordCount(), 40);
        QCOMPARE(j.dm.UnstoredChanges(), 41);
        dialogs.clear();
        j.dm.commitChangesJgli();
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("40"));
        QCOMPARE(books.value("SELECT jgdtct FROM jougen"), QString("-0.2"));
        QCOMPARE(Problems(books.file), QString());
    }

    // The journal window closed while another program holds the file: the
    // refusal is said once, then what could not be stored; the file is as
    // before and whole.
    void closedWhileTheFileIsHeld() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        TFormJougen window(nullptr);
        window.Initialize(100, 80, *books.db);
        std::unique_ptr<test::OtherProgram> other;
        SetModalDriver([&](QDialog*) {
            Txbufdataset& lines = *static_cast<Txbufdataset*>(
                test::Child<TDBGrid>(window, "DBGridJgli")->DataSource()->DataSet());
            test::Child<QToolButton>(window, "spdbtnAppendJg")->click();
            test::Child<QToolButton>(window, "spdbtnAppendJgli")->click();
            lines.FieldByName("code").SetAsString("20800");
            lines.FieldByName("debit").SetText("10");
            test::Child<QToolButton>(window, "spdbtnAppendJgli")->click();
            lines.FieldByName("code").SetAsString("60200");
            lines.FieldByName("credit").SetText("10");
            lines.Post();
            other = std::make_unique<test::OtherProgram>(books.file, "BEGIN EXCLUSIVE");
        });
        window.setVisible(false);
        ShowModal(&window);
        const auto shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(2));
        QVERIFY(QString::fromStdString(shown[0]).contains("database is locked"));
        QCOMPARE(shown[1], std::string("3 changes could not be written to the file: they are not stored."));
        other.reset();
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougen"), QString("0"));
        QCOMPARE(Problems(books.file), QString());
    }

    // One statement the file refuses (a constraint, a failing step): it is
    // said with its statement, the rest is stored, an entry that is refused
    // takes its lines with it, and each entry's stored total is the total of
    // the lines the file holds.
    void oneStatementRefused_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("refused"); // the beginning of the refused statement
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("a line") << "CREATE TRIGGER t BEFORE INSERT ON jougenli WHEN NEW.montant=-0.3 "
                                   "BEGIN SELECT RAISE(ABORT, 'injected'); END;"
                                << "INSERT INTO jougenli (id,glid,montant,jgid) VALUES (4,"
                                << QStringList{"1|0", "2|0.3"} << QStringList{"1|1|0.1", "2|1|-0.1", "3|2|0.3"};
        QTest::newRow("an entry") << "CREATE TRIGGER t BEFORE INSERT ON jougen WHEN NEW.id=2 "
                                     "BEGIN SELECT RAISE(ABORT, 'injected'); END;"
                                  << "INSERT INTO jougen (id, jgdate" << QStringList{"1|0"}
                                  << QStringList{"1|1|0.1", "2|1|-0.1"};
        QTest::newRow("an entry's delete") << "CREATE TRIGGER t BEFORE DELETE ON jougen "
                                              "BEGIN SELECT RAISE(ABORT, 'injected'); END;"
                                           << "DELETE FROM jougen WHERE id=1;" << QStringList{"1|0"}
                                           << QStringList{"1|1|0.1", "2|1|-0.1"};
    }
    void oneStatementRefused() {
        QFETCH(QString, trigger);
        QFETCH(QString, refused);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, lines);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10", "first");
        j.line("20800", "0.1");
        j.line("60200", "", "0.1");
        j.dm.gTotalDtCt();
        j.dm.commitChangesJgli();
        books.db->ExecSQL(trigger.toStdString());
        if (refused.startsWith("DELETE")) {
            j.jg().First();
            j.dm.jgDelete();
        } else {
            j.entry("2012-02-01", "second");
            j.line("20800", "0.3");
            j.line("60200", "", "0.3");
            j.dm.gTotalDtCt();
            j.dm.commitChangesJgli();
        }
        const auto shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY2(QString::fromStdString(shown[0]).contains(refused), shown[0].c_str());
        QVERIFY(!books.db->IsTransactionOpen());
        QCOMPARE(books.rows("SELECT id, jgdtct FROM jougen ORDER BY id"), entries);
        QCOMPARE(books.rows("SELECT id, jgid, montant FROM jougenli ORDER BY id"), lines);
        QCOMPARE(Problems(books.file), QString());
        // The window shows what the file holds.
        QCOMPARE(j.jgli().RecordCount(), books.value("SELECT COUNT(*) FROM jougenli WHERE jgid=" +
                                                     std::to_string(j.e("id").AsInteger()))
                                             .toInt());
        QCOMPARE(j.e("jgdtct").AsString(),
                 books.value("SELECT jgdtct FROM jougen WHERE id=" + std::to_string(j.e("id").AsInteger()))
                     .toStdString());
    }

    // The chart could not be read when a line was posted, so the line kept
    // no account; the save at the lines' limit refuses it, reloads the lines
    // and stores the entry's total of the lines the file holds.
    void lineWithoutItsAccountAtTheLimit() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10", "new");
        j.dm.JgliInsert();
        j.l("code").SetAsString("20800");
        j.l("debit").SetText("0.5");
        {
            test::OtherProgram other(books.file, "BEGIN EXCLUSIVE");
            j.jgli().Post(); // cannot read the chart: the code stays, with no account
        }
        for (int i = 2; i <= 100; ++i) TypeLongEntryLine(j, i);
        j.jgli().Post(); // the hundredth line change
        const auto shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(2));
        QVERIFY(StartsWith(shown[0], "ERROR(TdmJougen.SearchGlCode):"));
        QVERIFY(StartsWith(shown[1], "ERROR(TdmJougen.ExecuteSqlJgli):\r\nINSERT INTO jougenli (id,glid,montant,jgid) "
                                     "VALUES (1, 0, 0.50, 1);"));
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("99"));
        QCOMPARE(j.jgli().RecordCount(), 99);
        QCOMPARE(Problems(books.file), QString());
        QCOMPARE(j.e("jgdtct").AsString(), books.value("SELECT jgdtct FROM jougen").toStdString());
    }

    // Amounts with a part of a cent are rounded when typed: the entry shows
    // the total of what is stored, here one cent out.
    void centsTypedAddUp() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10");
        j.line("20800", "100.005");
        j.line("20800", "100.005");
        j.line("60200", "", "200.01");
        j.dm.gTotalDtCt();
        QCOMPARE(j.e("jgdtct").AsFloat(), 0.01);
        j.dm.commitChangesJgli();
        QCOMPARE(books.rows("SELECT montant FROM jougenli ORDER BY id"), (QStringList{"100.01", "100.01", "-200.01"}));
        QCOMPARE(books.value("SELECT jgdtct FROM jougen"), QString("0.01"));
        QCOMPARE(Problems(books.file), QString());
        QVERIFY(dialogs.shown.empty());
    }

    // A full disk refuses the save, said once; the connection is not left in
    // a transaction it no longer has, and once there is space the same
    // changes are stored whole.
    void fullDiskThenSpace() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10", std::string(100000, 'x')); // more than the file's free pages hold
        for (int i = 1; i <= 80; ++i) TypeLongEntryLine(j, i);
        test::FillDisk(*books.db);
        j.dm.gTotalDtCt();
        j.dm.commitChangesJgli();
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QVERIFY(QString::fromStdString(dialogs.messages()[0]).contains("database or disk is full"));
        QVERIFY(!books.db->IsTransactionOpen());
        QCOMPARE(j.dm.UnstoredChanges(), 81);
        QCOMPARE(Problems(books.file), QString());
        test::FreeDisk(*books.db);
        dialogs.clear();
        j.dm.commitChangesJgli();
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("80"));
        QCOMPARE(Problems(books.file), QString());
    }

    // The counter step of a new row fails: the row goes with its message and
    // is never queued, nothing is ever stored under id 0, and the next row
    // takes the next id once the step works again.
    void counterStepFails_data() {
        QTest::addColumn<QString>("row");
        QTest::newRow("account") << "account";
        QTest::newRow("entry") << "entry";
        QTest::newRow("line") << "line";
    }
    void counterStepFails() {
        QFETCH(QString, row);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        if (row == "account") {
            TdmGlaccount chart;
            chart.InitializeGlAccount(*books.db);
            TDataSet& accounts = *chart.gDsetGl();
            test::FailUpdatesOf(*books.db, "gl_sequence");
            accounts.Append();
            QCOMPARE(accounts.State(), dsBrowse);
            test::DropFailingSteps(*books.db, "gl_sequence");
            accounts.Append();
            accounts.FieldByName("code").SetAsString("90000");
            accounts.Post();
            chart.commitChangesGl();
            QCOMPARE(books.value("SELECT id FROM comptegl WHERE code='90000'"), QString("22"));
        } else {
            Journal j(books);
            if (row == "line") j.entry("2012-01-10");
            test::FailUpdatesOf(*books.db, "gl_sequence");
            if (row == "line") {
                j.dm.JgliInsert();
                QCOMPARE(j.jgli().RecordCount(), 0);
                QCOMPARE(j.jgli().State(), dsBrowse);
            } else {
                j.dm.JgInsert();
                QCOMPARE(j.jg().RecordCount(), 0);
                QCOMPARE(j.jg().State(), dsBrowse);
            }
            test::DropFailingSteps(*books.db, "gl_sequence");
            if (row == "entry") j.entry("2012-01-10");
            j.line("20800", "1");
            j.line("60200", "", "1");
            j.dm.gTotalDtCt();
            j.dm.commitChangesJgli();
            QCOMPARE(books.rows("SELECT id, jgid FROM jougenli ORDER BY id"), (QStringList{"1|1", "2|1"}));
        }
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QVERIFY(QString::fromStdString(dialogs.messages()[0]).contains("injected failure"));
        QCOMPARE(Problems(books.file), QString());
    }

    // The chart and the layout editor closed while another program holds the
    // file: the refusal is said once, then how many changes are lost; the
    // file is as before.
    void editorClosedWhileTheFileIsHeld_data() {
        QTest::addColumn<bool>("chart");
        QTest::newRow("chart of accounts") << true;
        QTest::newRow("statement layout") << false;
    }
    void editorClosedWhileTheFileIsHeld() {
        QFETCH(bool, chart);
        test::ScriptedDialogs dialogs;
        test::Books books;
        SetUpDefaultBooks(*books.db, "Entity name", true);
        const std::vector<std::string> before = test::QueryRows(*books.db, "SELECT * FROM comptegl UNION ALL "
                                                                           "SELECT id, titre, dtct FROM etafin");
        std::unique_ptr<TForm> window;
        if (chart) {
            auto w = std::make_unique<TFormGlAccount>(nullptr);
            w->Initialize(60, 70, *books.db, std::string());
            window = std::move(w);
        } else {
            auto w = std::make_unique<TFormEtafin>(nullptr);
            w->Initialize(60, 70, *books.db);
            window = std::move(w);
        }
        std::unique_ptr<test::OtherConnection> other;
        SetModalDriver([&](QDialog*) {
            const char* grid = chart ? "DBGridGl" : "DBGridEtafin";
            TDataSet& rows = *test::Child<TDBGrid>(*window, grid)->DataSource()->DataSet();
            for (int i = 1; i <= 3; ++i) {
                rows.Append();
                rows.FieldByName(chart ? "code" : "titre").SetAsString("9900" + std::to_string(i));
                rows.Post();
            }
            other = std::make_unique<test::OtherConnection>(books.file, "BEGIN EXCLUSIVE");
        });
        window->setVisible(false);
        ShowModal(window.get());
        const auto shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(2));
        QVERIFY(QString::fromStdString(shown[0]).contains("database is locked"));
        QCOMPARE(shown[1], std::string("3 changes could not be written to the file: they are not stored."));
        other->letGo();
        QCOMPARE(test::QueryRows(*books.db, "SELECT * FROM comptegl UNION ALL SELECT id, titre, dtct FROM etafin"),
                 before);
        QCOMPARE(Problems(books.file), QString());
    }

    // The layout editor: the retained-earnings account chosen, then a row the
    // file refuses in the queue run of the tenth change. The reload that
    // follows keeps the choice, and Save writes it.
    void layoutChoiceSurvivesAReload() {
        test::ScriptedDialogs dialogs;
        test::Books books;
        SetUpDefaultBooks(*books.db, "Entity name", true);
        test::FailUpdatesOf(*books.db, "etafin"); // every row change is refused
        TFormEtafin w(nullptr);
        w.Initialize(60, 70, *books.db);
        SetModalDriver([&](QDialog*) {
            QComboBox* accounts = w.findChild<QComboBox*>("ComBoxGl");
            const int dividends = accounts->findText("39000:Dividends");
            accounts->setCurrentIndex(dividends);
            emit accounts->activated(dividends);
            TDataSet& rows = *test::Child<TDBGrid>(w, "DBGridEtafin")->DataSource()->DataSet();
            rows.First();
            for (int i = 1; i <= 10; ++i) {
                rows.Edit();
                rows.FieldByName("titre").SetAsString("Row " + std::to_string(i));
                rows.Next();
            }
            QCOMPARE(accounts->currentText(), QString("39000:Dividends"));
            w.findChild<QAbstractButton*>("btbtnSave")->click();
        });
        w.setVisible(false);
        ShowModal(&w);
        QCOMPARE(test::QueryValue(*books.db, "SELECT code FROM comptegl WHERE id=(SELECT idbnr FROM control)"),
                 std::string("39000"));
        QCOMPARE(test::QueryValue(*books.db, "SELECT titre FROM etafin WHERE id=1"),
                 std::string("Statement of Comprehensive Income"));
        QCOMPARE(dialogs.messages().size(), size_t(10)); // each refused row, once
        QCOMPARE(Problems(books.file), QString());
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (const char* killAt = std::getenv(kChildVariable)) {
        test::SqliteLoaded sqlite;
        return SaveLongEntryAndDie(std::atoi(killAt));
    }
    TestWholeBooks test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wholebooks.moc"
