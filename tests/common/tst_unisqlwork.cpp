// The shared plumbing on a real file: the id counter step, and the statement
// procedure when SQLite ends the batch's transaction by itself.
#include "booksetup.h"
#include "booksfixture.h"
#include "scripteddialogs.h"
#include "sqlitetable3wz.h"
#include "testutil.h"
#include "unilistrowact2.h"
#include "unisqlwork.h"

#include <QtTest>

using namespace tavrel;

namespace {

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
    // A counter gives the next id only when it can write it back and no row
    // of its table holds it already; otherwise it raises and writes nothing.
    void counterStep_data() {
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("setUp"); // run on new books before the step
        QTest::addColumn<int>("id");        // 0: the step raises
        QTest::addColumn<QString>("after"); // the counter afterwards
        QTest::newRow("empty counter: the first id") << "idjougen" << "" << 1 << "1";
        QTest::newRow("counter ahead of its table") << "idgl" << "UPDATE gl_sequence SET idgl=40" << 41 << "41";
        QTest::newRow("entry counter emptied on books with entries")
            << "idjougen"
            << "INSERT INTO jougen (id,jgdate,jgtype,jgnum,jgexplic,jgdtct) VALUES (1,'2012-01-10','2',101,'',0)"
            << 0 << "";
        QTest::newRow("account counter behind its table") << "idgl" << "UPDATE gl_sequence SET idgl=20" << 0 << "20";
        QTest::newRow("line counter emptied on books with lines")
            << "idjougenli" << "INSERT INTO jougenli (id,glid,montant,jgid) VALUES (1,1,1,1)" << 0 << "";
        QTest::newRow("layout counter behind its table") << "idetafin" << "UPDATE gl_sequence SET idetafin=5" << 0
                                                         << "5";
        QTest::newRow("no counter row") << "idgl" << "DELETE FROM gl_sequence" << 0 << "";
    }
    void counterStep() {
        QFETCH(QString, counter);
        QFETCH(QString, setUp);
        QFETCH(int, id);
        QFETCH(QString, after);
        test::ScriptedDialogs dialogs;
        test::Books books;
        SetUpDefaultBooks(*books.db, "Entity name", true);
        if (!setUp.isEmpty()) books.db->ExecSQL(setUp.toStdString());
        const std::string name = counter.toStdString();
        const std::string read = "SELECT " + name + " FROM gl_sequence WHERE id=1";
        if (id) {
            QCOMPARE(NextId(*books.db, CounterOf(counter)), id);
        } else {
            QVERIFY_THROWS_EXCEPTION(ESQLiteException, NextId(*books.db, CounterOf(counter)));
        }
        QCOMPARE(QString::fromStdString(test::QueryValue(*books.db, read)), after);
        QVERIFY(!books.db->IsTransactionOpen());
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
};

QTEST_GUILESS_MAIN(TestUniSqlWork)
#include "tst_unisqlwork.moc"
