// The shared plumbing on a real file: the id counter step and its wait for a
// lock another program holds a moment, the ids a window shows, the statement
// procedure when SQLite ends the batch's transaction by itself, a save whose
// rows another program took away, and a refusal said once while follow-ups
// carry it.
#include "booksetup.h"
#include "booksfixture.h"
#include "brieflock.h"
#include "memdataset.h"
#include "scripteddialogs.h"
#include "sqlitetable3wz.h"
#include "testutil.h"
#include "unilistrowact2.h"
#include "unisqlwork.h"

#include <QElapsedTimer>
#include <QtTest>

#include <optional>
#include <unordered_set>

using namespace tavrel;

namespace {

// A window's record set showing rows of these ids, in this order.
struct IdsShown {
    explicit IdsShown(const QList<int>& ids) {
        ds.FieldDefs.Add("id", ftInteger);
        ds.FieldDefs.Add("code", ftString, 20);
        ds.CreateDataset();
        ds.Close();
        ds.Open();
        for (const int id : ids) {
            ds.Append();
            ds.FieldByName("id").SetAsInteger(id);
            ds.FieldByName("code").SetAsString("C" + std::to_string(id));
            ds.Post();
        }
        ds.First();
    }
    test::TMemDataset ds;
};

TCounter CounterOf(const QString& name) {
    if (name == "idgl") return TCounter::idgl;
    if (name == "idjougen") return TCounter::idjougen;
    if (name == "idjougenli") return TCounter::idjougenli;
    return TCounter::idetafin;
}

} // namespace

class TestUniSqlWork : public QObject {
    Q_OBJECT

private slots:
    // A counter gives the next id that neither its table nor a row waiting to
    // be written holds, and writes it back; a counter behind its table (plain
    // INSERTs of another program) goes past the table's highest id. It raises
    // and writes nothing when it cannot write back or no id is left.
    void counterStep_data() {
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("setUp"); // run on new books before the step
        QTest::addColumn<int>("id");        // 0: the step raises
        QTest::addColumn<QString>("after"); // the counter afterwards
        QTest::addColumn<int>("waiting");   // a row not yet written holds this id
        const QString plainEntries = "INSERT INTO jougen (jgdate,jgtype,jgnum,jgexplic,jgdtct) VALUES "
                                     "('2012-01-10','2',101,'',0), ('2012-01-11','2',102,'',0)";
        QTest::newRow("empty counter: the first id") << "idjougen" << "" << 1 << "1" << 0;
        QTest::newRow("counter ahead of its table") << "idgl" << "UPDATE gl_sequence SET idgl=40" << 41 << "41" << 0;
        QTest::newRow("plain INSERTs took the next ids: past them") << "idjougen" << plainEntries << 3 << "3" << 0;
        QTest::newRow("past them and a waiting row") << "idjougen" << plainEntries << 4 << "4" << 3;
        QTest::newRow("line counter emptied on books with lines")
            << "idjougenli" << "INSERT INTO jougenli (id,glid,montant,jgid) VALUES (1,1,1,1), (7,1,1,1)" << 8 << "8"
            << 0;
        QTest::newRow("behind, but the next id is free") << "idjougen"
            << "INSERT INTO jougen (id,jgdate,jgtype,jgnum,jgexplic,jgdtct) VALUES (5,'2012-01-10','2',101,'',0)"
            << 1 << "1" << 0;
        QTest::newRow("the table holds the largest id") << "idjougen"
            << "INSERT INTO jougen (id,jgdate,jgtype,jgnum,jgexplic,jgdtct) VALUES (1,'2012-01-10','2',101,'',0), "
               "(2147483647,'2012-01-11','2',102,'',0)"
            << 0 << "" << 0;
        QTest::newRow("no counter row") << "idgl" << "DELETE FROM gl_sequence" << 0 << "" << 0;
        QTest::newRow("moved back onto a row waiting to be written: past it")
            << "idgl" << "UPDATE gl_sequence SET idgl=40" << 42 << "42" << 41;
        QTest::newRow("a row waiting with another id") << "idgl" << "UPDATE gl_sequence SET idgl=40" << 41 << "41"
                                                       << 40;
        QTest::newRow("one below the largest id: the largest")
            << "idjougen" << "UPDATE gl_sequence SET idjougen=2147483646" << 2147483647 << "2147483647" << 0;
        QTest::newRow("at the largest id") << "idjougenli" << "UPDATE gl_sequence SET idjougenli=2147483647" << 0
                                           << "2147483647" << 0;
        QTest::newRow("beyond the largest id") << "idgl" << "UPDATE gl_sequence SET idgl=5000000000" << 0
                                               << "5000000000" << 0;
        QTest::newRow("below 0") << "idetafin" << "UPDATE gl_sequence SET idetafin=-5" << 0 << "-5" << 0;
    }
    void counterStep() {
        QFETCH(QString, counter);
        QFETCH(QString, setUp);
        QFETCH(int, id);
        QFETCH(QString, after);
        QFETCH(int, waiting);
        test::ScriptedDialogs dialogs;
        test::Books books;
        SetUpDefaultBooks(*books.db, "Entity name", true);
        if (!setUp.isEmpty()) books.db->ExecSQL(setUp.toStdString());
        const std::string name = counter.toStdString();
        const std::string read = "SELECT " + name + " FROM gl_sequence WHERE id=1";
        const TIdWaiting held = [&](int32_t taken) { return taken == waiting; };
        if (id) {
            QCOMPARE(NextId(*books.db, CounterOf(counter), held), id);
        } else {
            QVERIFY_THROWS_EXCEPTION(ESQLiteException, NextId(*books.db, CounterOf(counter), held));
        }
        QCOMPARE(QString::fromStdString(test::QueryValue(*books.db, read)), after);
        QVERIFY(!books.db->IsTransactionOpen());
        QVERIFY(dialogs.shown.empty());
    }

    // No id left: the refusal says whose ids reach the largest one, the
    // table's, or those of the rows the window shows or has not written.
    void counterStepSaysWhyNoIdIsLeft_data() {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<int>("waitingFrom"); // the window's rows hold every id from this one on; 0: none
        QTest::addColumn<QString>("said");
        QTest::newRow("the table") << "INSERT INTO jougen (id,jgdate,jgtype,jgnum,jgexplic,jgdtct) VALUES "
                                      "(1,'2012-01-10','2',101,'',0), (2147483647,'2012-01-11','2',102,'',0)"
                                   << 0
                                   << "Table jougen holds ids up to 2147483647, the largest id: no new id can be "
                                      "given.";
        QTest::newRow("the window's rows")
            << "UPDATE gl_sequence SET idjougen=2147483640" << 2147483641
            << "Rows of table jougen that the window shows or has not written yet hold the ids up to 2147483647, the "
               "largest id: no new id can be given.";
    }
    void counterStepSaysWhyNoIdIsLeft() {
        QFETCH(QString, setUp);
        QFETCH(int, waitingFrom);
        QFETCH(QString, said);
        test::Books books;
        SetUpDefaultBooks(*books.db, "Entity name", true);
        books.db->ExecSQL(setUp.toStdString());
        QString refusal;
        try {
            NextId(*books.db, TCounter::idjougen, [&](int32_t id) { return waitingFrom > 0 && id >= waitingFrom; });
        } catch (const ESQLiteException& e) {
            refusal = QString::fromStdString(ExceptionMessage(e));
        }
        QCOMPARE(refusal, said);
    }

    // Another program writes for a moment (BEGIN IMMEDIATE). A transaction
    // takes the write lock at its start, so it waits for it as long as the
    // connection waits for a lock, also when it reads first (SQLite would
    // answer busy at once when a read must become a write); past the wait it
    // is refused, and nothing is given out.
    void counterStepWaitsForALock_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("holdMs"); // 0: held past the wait
        QTest::addColumn<int>("id");     // 0: the step raises
        QTest::newRow("a moment's lock: waited for") << "NextId" << 1200 << 22;
        QTest::newRow("a lock past the wait") << "NextId" << 0 << 0;
        QTest::newRow("entry id and number in one transaction, read first") << "transaction" << 1200 << 1;
        QTest::newRow("read first, a lock past the wait") << "transaction" << 0 << 0;
    }
    void counterStepWaitsForALock() {
        QFETCH(QString, step);
        QFETCH(int, holdMs);
        QFETCH(int, id);
        test::ScriptedDialogs dialogs;
        test::Books books;
        SetUpDefaultBooks(*books.db, "Entity name", true);
        test::ProgramBusyWait wait;
        TSQLiteDatabase db(books.file);
        std::optional<test::BriefLock> brief;
        std::optional<test::OtherConnection> held;
        if (holdMs)
            brief.emplace(books.file, holdMs);
        else
            held.emplace(books.file, "BEGIN IMMEDIATE");
        QElapsedTimer timer;
        timer.start();
        const auto run = [&] {
            if (step == "NextId") return NextId(db, TCounter::idgl);
            int32_t given = 0;
            InTransaction(db, [&] {
                const std::string number = test::QueryValue(db, "SELECT jgnum FROM control WHERE id=1");
                given = StepCounter(db, TCounter::idjougen);
                db.ExecSQL("UPDATE control SET jgnum=" + number + "+1 WHERE id=1;");
            });
            return given;
        };
        int32_t given = 0;
        int code = 0;
        try {
            given = run();
        } catch (const ESQLiteException& e) {
            code = e.ErrorCode() & 0xff;
        }
        const qint64 elapsed = timer.elapsed();
        brief.reset();
        held.reset();
        QCOMPARE(given, id);
        QVERIFY(!db.IsTransactionOpen());
        const std::string counters = "SELECT idgl || '|' || COALESCE(idjougen, '') FROM gl_sequence";
        const std::string number = "SELECT jgnum FROM control";
        if (id) {
            QCOMPARE(code, 0);
            QVERIFY2(elapsed >= holdMs - 100, qPrintable(QString::number(elapsed)));
            QCOMPARE(test::QueryValue(db, counters), step == "NextId" ? std::string("22|") : std::string("21|1"));
            QCOMPARE(test::QueryValue(db, number), std::string(step == "NextId" ? "100" : "101"));
        } else {
            QCOMPARE(code, int(SQLITE_BUSY));
            QVERIFY2(elapsed >= TSQLiteDatabase::kDefaultBusyTimeoutMs - 100, qPrintable(QString::number(elapsed)));
            QCOMPARE(test::QueryValue(db, counters), std::string("21|"));
            QCOMPARE(test::QueryValue(db, number), std::string("100"));
        }
        QVERIFY(dialogs.shown.empty());
    }

    // SQLite ends the transaction by itself (a trigger's RAISE(ROLLBACK)):
    // the run stops there, nothing of the batch is stored, the refusal is
    // said once and the batch stays queued whole. A statement refused
    // without ending the transaction (RAISE(ABORT)) lets the batch go on.
    void transactionEndedBySqlite_data() {
        QTest::addColumn<QString>("raise");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("stored");
        QTest::newRow("RAISE(ROLLBACK)") << "ROLLBACK" << true << "1";
        QTest::newRow("RAISE(FAIL)") << "FAIL" << false << "1,2,4";
        QTest::newRow("RAISE(ABORT)") << "ABORT" << false << "1,2,4";
    }
    void transactionEndedBySqlite() {
        QFETCH(QString, raise);
        QFETCH(bool, refused);
        QFETCH(QString, stored);
        test::SqliteLoaded sqlite;
        test::ScriptedDialogs dialogs;
        QTemporaryDir dir;
        TSQLiteDatabase db((dir.path() + "/books.db").toStdString());
        db.ExecSQL("CREATE TABLE comptegl (id INTEGER PRIMARY KEY, code TEXT UNIQUE, nom TEXT)");
        db.ExecSQL("INSERT INTO comptegl VALUES (1, '10200', 'Cash')");
        db.ExecSQL("CREATE TRIGGER t BEFORE INSERT ON comptegl WHEN NEW.code='66600' BEGIN SELECT RAISE(" +
                   raise.toStdString() + ", 'injected'); END;");
        TStatementProc proc("DB ERROR(test):", "ERROR(test):");
        proc.SetDatabase(&db);
        T2ListInsUpdDel q;
        for (const auto& [id, code] : {std::pair{2, "20200"}, {3, "66600"}, {4, "40200"}})
            q.Add(id, StrFmt("INSERT INTO comptegl (id,code,nom) VALUES (%d, '%s', 'x');", id, code), "", 'I',
                  proc.Proc());
        q.ExecAllSql(proc.Proc());
        QCOMPARE(QString::fromStdString(test::QueryValue(db, "SELECT group_concat(id) FROM (SELECT id FROM comptegl ORDER BY id)")), stored);
        QVERIFY(!db.IsTransactionOpen());
        QCOMPARE(proc.Refused(), refused);
        QCOMPARE(proc.Failed(), !refused);
        const auto shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY2(StartsWith(shown[0], "ERROR(test):\r\nINSERT INTO comptegl (id,code,nom) VALUES (3,"),
                 shown[0].c_str());
        QCOMPARE(EndsWith(shown[0], kBatchKeptText), refused);
        QCOMPARE(q.GetNuChanges(), refused ? 3 : 0);
        if (!refused) return;
        // Once the step works, the kept batch is stored once, whole.
        dialogs.clear();
        proc.ClearFailed();
        db.ExecSQL("DROP TRIGGER t");
        q.ExecAllSql(proc.Proc());
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(QString::fromStdString(test::QueryValue(db, "SELECT group_concat(id) FROM (SELECT id FROM comptegl ORDER BY id)")), QString("1,2,3,4"));
    }

    // A queued UPDATE that changes no row (another program deleted the row)
    // is not stored: the save says so once, and the owner is told to show
    // what the file holds. A new row whose INSERT changes none (another
    // program's trigger ignores it) is said at once, with what is kept, and
    // stays queued. A delete of a row already gone, or an update of a row the
    // same batch deletes, is what the user wanted: nothing is said.
    void changeWhoseRowIsGone_data() {
        QTest::addColumn<QString>("other"); // what another program does first, statements split by " | "
        QTest::addColumn<QString>("steps"); // action and row id of each queued change
        QTest::addColumn<int>("gone");
        QTest::addColumn<int>("kept");
        const QString ignore = "CREATE TRIGGER t BEFORE INSERT ON comptegl BEGIN SELECT RAISE(IGNORE); END";
        QTest::newRow("update of a row another program deleted")
            << "DELETE FROM comptegl WHERE id=1" << "U1;I5" << 1 << 0;
        QTest::newRow("insert another program's trigger ignores") << ignore << "I5;U1" << 0 << 1;
        QTest::newRow("both, in one save") << "DELETE FROM comptegl WHERE id=1 | " + ignore << "U1;I5" << 1 << 1;
        QTest::newRow("update of a row the batch deletes") << "" << "U1;U1;D1" << 0 << 0;
        QTest::newRow("delete of a row already gone") << "DELETE FROM comptegl WHERE id=1" << "D1" << 0 << 0;
    }
    void changeWhoseRowIsGone() {
        QFETCH(QString, other);
        QFETCH(QString, steps);
        QFETCH(int, gone);
        QFETCH(int, kept);
        test::ScriptedDialogs dialogs;
        test::Books books;
        TSQLiteDatabase& db = *books.db;
        db.ExecSQL("INSERT INTO comptegl (id, code, nom) VALUES (1, '10200', 'Cash')");
        {
            TSQLiteDatabase otherProgram(books.file);
            for (const QString& sql : other.split(" | ", Qt::SkipEmptyParts)) otherProgram.ExecSQL(sql.toStdString());
        }
        TStatementProc proc("DB ERROR(test):", "ERROR(test):");
        proc.SetDatabase(&db);
        T2ListInsUpdDel q;
        for (const QString& step : steps.split(';')) {
            const int id = step.mid(1).toInt();
            const std::string sql = step[0] == 'I'   ? StrFmt("INSERT INTO comptegl (id, code, nom) VALUES (%d, '50200', 'Loan');", id)
                                    : step[0] == 'U' ? StrFmt("UPDATE comptegl SET nom='New' WHERE id=%d;", id)
                                                     : StrFmt("DELETE FROM comptegl WHERE id=%d;", id);
            q.Add(id, sql, "", step[0].toLatin1(), proc.Proc());
        }
        proc.ClearFailed();
        QCOMPARE(proc.Save(q), gone + kept > 0);
        QCOMPARE(proc.RowsGone().size(), size_t(gone));
        std::vector<std::string> said;
        if (kept)
            said.push_back("The file did not store a new row: a rule another program gave the file ignored it.\r\n\r\n"
                           "The new row is not stored: it stays on screen as typed, and is saved again at the next save.");
        if (gone) said.push_back(RowsGoneText(gone));
        QCOMPARE(dialogs.messages(), said);
        QVERIFY(!db.IsTransactionOpen());
        QCOMPARE(q.GetNuChanges(), kept);
        QCOMPARE(q.KeptChanges(), kept);
        QCOMPARE(q.HoldsNewRow(5), kept > 0);
    }

    // A new row whose id another program took before the save (its INSERT of
    // that id): the row is stored whole under a new id from the counter, which
    // no row of the batch or of the window holds, shown or waiting, even a
    // shown one the file no longer holds; nothing is said, and the owner is
    // told to show the file. When the counter cannot give one, the row is
    // kept, with the counter's refusal.
    void newRowWhoseIdAnotherProgramTook_data() {
        QTest::addColumn<int>("counter");   // idgl as the save finds it
        QTest::addColumn<int>("waiting");   // an id a row of the window holds, 0 for none
        QTest::addColumn<QList<int>>("onScreen"); // ids of rows the window shows that the file does not hold
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("said");
        QTest::newRow("the next id is free")
            << 6 << 0 << QList<int>() << QStringList({"1|10200", "5|90000", "6|50400", "7|50200"}) << "";
        QTest::newRow("the next id is a waiting row's: past it")
            << 6 << 7 << QList<int>() << QStringList({"1|10200", "5|90000", "6|50400", "8|50200"}) << "";
        QTest::newRow("the next id is a shown row's: past it")
            << 6 << 0 << QList<int>({7}) << QStringList({"1|10200", "5|90000", "6|50400", "8|50200"}) << "";
        QTest::newRow("the next ids are two shown rows': past both")
            << 6 << 0 << QList<int>({8, 7}) << QStringList({"1|10200", "5|90000", "6|50400", "9|50200"}) << "";
        QTest::newRow("a shown row, then a waiting one, then a shown one")
            << 6 << 8 << QList<int>({9, 7}) << QStringList({"1|10200", "5|90000", "6|50400", "10|50200"}) << "";
        QTest::newRow("the counter holds the largest id")
            << 2147483647 << 0 << QList<int>() << QStringList({"1|10200", "5|90000", "6|50400"})
            << "no new id can be given";
    }
    void newRowWhoseIdAnotherProgramTook() {
        QFETCH(int, counter);
        QFETCH(int, waiting);
        QFETCH(QList<int>, onScreen);
        QFETCH(QStringList, stored);
        QFETCH(QString, said);
        test::ScriptedDialogs dialogs;
        test::Books books;
        TSQLiteDatabase& db = *books.db;
        db.ExecSQL("INSERT INTO comptegl (id, code, nom) VALUES (1, '10200', 'Cash')");
        db.ExecSQL(StrFmt("INSERT INTO gl_sequence (id, idgl) VALUES (1, %d);", counter));
        IdsShown window(onScreen);
        TStatementProc proc("DB ERROR(test):", "ERROR(test):");
        proc.SetDatabase(&db);
        proc.SetCounter(TCounter::idgl);
        proc.SetWaiting([&](int32_t id) { return id == waiting; });
        proc.SetShown(&window.ds);
        T2ListInsUpdDel q;
        q.RunAtLimit = false;
        q.Add(5, "INSERT INTO comptegl (id,code,nom) VALUES (5, '50200', 'Loan');", "", 'I', proc.Proc());
        q.Add(6, "INSERT INTO comptegl (id,code,nom) VALUES (6, '50400', 'Debt');", "", 'I', proc.Proc());
        {
            TSQLiteDatabase otherProgram(books.file);
            otherProgram.ExecSQL("INSERT INTO comptegl (id, code, nom) VALUES (5, '90000', 'Other');");
        }
        proc.ClearFailed();
        QVERIFY(proc.Save(q));
        QStringList rows;
        for (const std::string& row : test::QueryRows(db, "SELECT id, code FROM comptegl ORDER BY id"))
            rows << QString::fromStdString(row);
        QCOMPARE(rows, stored);
        const auto shown = dialogs.messages();
        if (said.isEmpty()) {
            QCOMPARE(shown, std::vector<std::string>{});
            QCOMPARE(proc.IdOf(5), stored.last().section('|', 0, 0).toInt());
            QCOMPARE(test::QueryValue(db, "SELECT idgl FROM gl_sequence"), stored.last().section('|', 0, 0).toStdString());
            QCOMPARE(q.GetNuChanges(), 0);
        } else {
            // Kept under its id, it would stand for the other program's row.
            QCOMPARE(shown.size(), size_t(1));
            QVERIFY2(QString::fromStdString(shown[0]).contains(said), shown[0].c_str());
            QVERIFY(EndsWith(shown[0], KeptRowText(TKept::Lost, "row")));
            QVERIFY(proc.Lost() == std::unordered_set<int32_t>{5});
            QCOMPARE(q.GetNuChanges(), 0);
        }
        QVERIFY(!db.IsTransactionOpen());
    }

    // The program's INSERT texts take another id, whatever their values hold;
    // a text of another shape is refused rather than sent changed.
    void insertUnderAnotherId_data() {
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("moved"); // empty: refused
        QTest::newRow("account") << "INSERT INTO comptegl (id,code,nom) VALUES (22, 'VALUES (22,', 'x');"
                                 << "INSERT INTO comptegl (id,code,nom) VALUES (905, 'VALUES (22,', 'x');";
        QTest::newRow("layout row") << "INSERT INTO etafin (id, section,titre) VALUES (22,'1', 'T');"
                                    << "INSERT INTO etafin (id, section,titre) VALUES (905,'1', 'T');";
        QTest::newRow("entry") << "INSERT INTO jougen (id, jgdate, jgtype, jgnum, jgexplic, jgdtct) VALUES (7, "
                                  "'2012-01-10', '2', 121, '', 0.00);"
                               << "INSERT INTO jougen (id, jgdate, jgtype, jgnum, jgexplic, jgdtct) VALUES (905, "
                                  "'2012-01-10', '2', 121, '', 0.00);";
        QTest::newRow("line") << "INSERT INTO jougenli (id,glid,montant,jgid) VALUES (3, 16, -100.00, 1);"
                              << "INSERT INTO jougenli (id,glid,montant,jgid) VALUES (905, 16, -100.00, 1);";
        QTest::newRow("an update") << "UPDATE comptegl SET nom='VALUES (3, x' WHERE id=3;" << "";
        QTest::newRow("no id first") << "INSERT INTO comptegl (code) VALUES ('22', 'x');" << "";
        QTest::newRow("the id not the first column") << "INSERT INTO comptegl (code,id) VALUES (22, 7);" << "";
    }
    void insertUnderAnotherId() {
        QFETCH(QString, insert);
        QFETCH(QString, moved);
        if (moved.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(Exception, InsertUnderId(insert.toStdString(), 905));
            return;
        }
        QCOMPARE(QString::fromStdString(InsertUnderId(insert.toStdString(), 905)), moved);
    }

    // A read inside a save that fails refuses the save: rolled back, said
    // once with what is kept.
    void readInsideASaveRefused() {
        test::ScriptedDialogs dialogs;
        test::Books books;
        TSQLiteDatabase& db = *books.db;
        TStatementProc proc("DB ERROR(test):", "ERROR(test):");
        proc.SetDatabase(&db);
        proc.Run("BEGIN TRANSACTION");
        QVERIFY_THROWS_EXCEPTION(EBatchRefused, proc.Query("SELECT id FROM missing WHERE id=5;"));
        QVERIFY(proc.Refused());
        QVERIFY(!db.IsTransactionOpen());
        const auto shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY2(StartsWith(shown[0], "ERROR(test):\r\nSELECT id FROM missing WHERE id=5;\r\nESQLiteException\r\n"),
                 shown[0].c_str());
        QVERIFY(EndsWith(shown[0], kBatchKeptText));
    }

    // The ids a window shows, as a counter step asks them one after another:
    // the first answer comes from a walk of the rows, the later ones from the
    // ids gathered at the second question; every answer is the rows' own.
    void shownIdsAnswerEveryQuestion_data() {
        QTest::addColumn<QList<int>>("onScreen");
        QTest::addColumn<QList<int>>("asked");
        QTest::addColumn<QList<int>>("held"); // the ids among them a row shows
        QTest::newRow("one question, shown") << QList<int>({3, 7, 9}) << QList<int>({7}) << QList<int>({7});
        QTest::newRow("one question, not shown") << QList<int>({3, 7, 9}) << QList<int>({8}) << QList<int>();
        QTest::newRow("a step past three shown rows") << QList<int>({9, 3, 4, 5}) << QList<int>({3, 4, 5, 6})
                                                      << QList<int>({3, 4, 5});
        QTest::newRow("shown and not, in turn") << QList<int>({3, 7, 9}) << QList<int>({8, 7, 4, 9, 3, 10})
                                                << QList<int>({7, 9, 3});
        QTest::newRow("the same id twice") << QList<int>({3, 7, 9}) << QList<int>({7, 7}) << QList<int>({7, 7});
        QTest::newRow("no row shown") << QList<int>() << QList<int>({1, 2}) << QList<int>();
    }
    void shownIdsAnswerEveryQuestion() {
        QFETCH(QList<int>, onScreen);
        QFETCH(QList<int>, asked);
        QFETCH(QList<int>, held);
        IdsShown window(onScreen);
        TShownIds shown(window.ds);
        QList<int> answered;
        for (const int id : asked)
            if (shown.Holds(id)) answered << id;
        QCOMPARE(answered, held);
    }

    // A row the file refused is said once. A follow-up of the owner's (an
    // entry's total after its lines) that writes the row again, the refused
    // change in it, carries that refusal: it is not said again at the next
    // saves, however many follow-ups come between two saves, and the row
    // still waits as the user's change. A change the user makes is a change
    // of its own: refused, it is said. Corrected, the row is stored and
    // nothing more is said.
    void refusalCarriedByFollowUps_data() {
        QTest::addColumn<bool>("newRow"); // the refused change is a new row's INSERT, else an UPDATE
        QTest::addColumn<QString>("steps"); // after the refused save: F a follow-up, T the user's change, S a save
        QTest::addColumn<int>("said");      // refusals said in all
        for (const bool newRow : {false, true}) {
            const QString row = newRow ? "a new row" : "a change";
            QTest::newRow(qPrintable(row + ", a follow-up between saves")) << newRow << "F;S;F;S" << 1;
            QTest::newRow(qPrintable(row + ", two follow-ups before the next save")) << newRow << "F;F;S" << 1;
            QTest::newRow(qPrintable(row + ", follow-ups over several saves")) << newRow << "F;F;S;F;F;F;S;F;F;S" << 1;
            QTest::newRow(qPrintable(row + ", then the user's change")) << newRow << "F;F;S;T;S;F;F;S" << 2;
        }
    }
    void refusalCarriedByFollowUps() {
        QFETCH(bool, newRow);
        QFETCH(QString, steps);
        QFETCH(int, said);
        test::ScriptedDialogs dialogs;
        test::Books books;
        TSQLiteDatabase& db = *books.db;
        db.ExecSQL("INSERT INTO comptegl (id, code, nom) VALUES (1, '10200', 'Cash'), (2, '20200', 'Bank')");
        TStatementProc proc("DB ERROR(test):", "ERROR(test):");
        proc.SetDatabase(&db);
        proc.SetCounter(TCounter::idgl);
        T2ListInsUpdDel q;
        q.RunAtLimit = false;
        const int id = newRow ? 5 : 2;
        // The row written whole, with Cash's code: the file refuses it.
        const auto change = [&](const std::string& code, const std::string& nom, TChangeOrigin origin) {
            q.Add(id, StrFmt("UPDATE comptegl SET code='%s', nom='%s' WHERE id=%d;", code.c_str(), nom.c_str(), id),
                  StrFmt("INSERT INTO comptegl (id,code,nom) VALUES (%d, '%s', '%s');", id, code.c_str(), nom.c_str()),
                  'U', proc.Proc(), origin);
        };
        const auto save = [&] {
            proc.ClearFailed();
            QVERIFY(proc.Save(q));
            QVERIFY(!db.IsTransactionOpen());
        };
        if (newRow)
            q.Add(id, "INSERT INTO comptegl (id,code,nom) VALUES (5, '10200', 'typed');", "", 'I', proc.Proc());
        else
            change("10200", "typed", TChangeOrigin::Typed);
        save();
        int k = 0;
        for (const QString& step : steps.split(';')) {
            ++k;
            if (step == "S")
                save();
            else
                change("10200", "step " + std::to_string(k), step == "F" ? TChangeOrigin::Derived : TChangeOrigin::Typed);
        }
        const auto shown = dialogs.messages();
        QCOMPARE(int(shown.size()), said);
        for (const std::string& m : shown)
            QVERIFY2(EndsWith(m, KeptRowText(newRow ? TKept::NewRow : TKept::Change, "row")), m.c_str());
        // Still the user's change, waiting as typed.
        QCOMPARE(q.GetNuChanges(), 1);
        QCOMPARE(q.TypedChanges(), 1);
        QCOMPARE(q.KeptChanges(), 1);
        QCOMPARE(test::QueryRows(db, "SELECT id, code, nom FROM comptegl ORDER BY id"),
                 std::vector<std::string>({"1|10200|Cash", "2|20200|Bank"}));

        change("50200", "corrected", TChangeOrigin::Typed);
        proc.ClearFailed();
        QVERIFY(!proc.Save(q));
        QCOMPARE(int(dialogs.messages().size()), said);
        QCOMPARE(q.GetNuChanges(), 0);
        QCOMPARE(test::QueryValue(db, StrFmt("SELECT code || '|' || nom FROM comptegl WHERE id=%d;", id)),
                 std::string("50200|corrected"));
    }
};

QTEST_GUILESS_MAIN(TestUniSqlWork)
#include "tst_unisqlwork.moc"
