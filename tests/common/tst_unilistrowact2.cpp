// The pending-change queue through a statement procedure that records what it
// is given: merging into pending INSERTs, the run order, the limit, the
// failure path and its message, follow-ups that carry a refused change, and a
// batch written to a real database.
#include "scripteddialogs.h"
#include "sqlitetable3wz.h"
#include "testutil.h"
#include "unilistrowact2.h"
#include "unisqlwork.h"

#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>
#include <unistd.h>

using namespace tavrel;

namespace {

// Records every text; raises on the texts it is told to.
struct Recorder {
    QStringList sent;
    QString failOn, failCommitToo, refuseOn;
    TExecuteSql procedure() {
        return [this](const std::string& sql) {
            const QString text = QString::fromStdString(sql);
            sent << text;
            if (text == refuseOn) throw EBatchRefused("file busy");
            if (text == failOn) throw ESQLiteException("refused: " + sql);
            if (text == "COMMIT" && !failCommitToo.isEmpty()) throw EDatabaseError(failCommitToo.toStdString());
        };
    }
};

// Steps like "I5;U5;D5": action letter and row id. Step k (from 1) queues the
// text "<action> <row> #k" and, for an update, the insert text "INS <row> #k".
void Queue(T2ListInsUpdDel& q, const QString& steps, Recorder& r, int firstStep = 1) {
    int k = firstStep - 1;
    for (const QString& step : steps.split(';', Qt::SkipEmptyParts)) {
        ++k;
        const char action = step.at(0).toLatin1();
        const int row = step.mid(1).toInt();
        const std::string sql = StrFmt("%c %d #%d", action, row, k);
        const std::string insert = action == 'U' ? StrFmt("INS %d #%d", row, k) : std::string();
        q.Add(row, sql, insert, action, r.procedure());
    }
}

} // namespace

class TestListRowAct : public QObject {
    Q_OBJECT

private slots:
    void mergeAndRunOrder_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("sent");
        const auto batch = [](QStringList texts) {
            texts.prepend("BEGIN TRANSACTION");
            texts.append("COMMIT");
            return texts;
        };
        QTest::newRow("nothing queued") << "" << QStringList();
        QTest::newRow("insert then two updates: one INSERT with the last values") << "I5;U5;U5"
            << batch({"INS 5 #3"});
        QTest::newRow("insert then delete: nothing, no transaction") << "I5;D5" << QStringList();
        QTest::newRow("insert then delete among others") << "I5;U6;D5" << batch({"U 6 #2"});
        QTest::newRow("two updates then delete of a stored row") << "U5;U5;D5"
            << batch({"D 5 #3", "U 5 #2"});
        QTest::newRow("delete drops only the first pending update") << "U5;U5;U5;D5"
            << batch({"D 5 #4", "U 5 #2", "U 5 #3"});
        QTest::newRow("deletes, then updates, then inserts") << "I6;U7;D5;I8;U9;D4"
            << batch({"D 5 #3", "D 4 #6", "U 7 #2", "U 9 #5", "I 6 #1", "I 8 #4"});
        QTest::newRow("updates of several rows run in order") << "U5;U6;U5" << batch({"U 5 #1", "U 6 #2", "U 5 #3"});
        QTest::newRow("update after a cancelled insert") << "I5;D5;U5" << batch({"U 5 #3"});
        QTest::newRow("insert after a delete of the same row") << "D5;I5" << batch({"D 5 #1", "I 5 #2"});
    }
    void mergeAndRunOrder() {
        QFETCH(QString, steps);
        QFETCH(QStringList, sent);
        test::ScriptedDialogs dialogs;
        Recorder r;
        T2ListInsUpdDel q;
        Queue(q, steps, r);
        QCOMPARE(r.sent, QStringList()); // below the limit nothing runs
        q.ExecAllSql(r.procedure());
        QCOMPARE(r.sent, sent);
        QCOMPARE(q.GetNuChanges(), 0);
        QVERIFY(dialogs.messages().empty());
        r.sent.clear();
        q.ExecAllSql(r.procedure()); // an empty queue sends nothing
        QCOMPARE(r.sent, QStringList());
    }

    void limitRunsTheQueue_data() {
        QTest::addColumn<int>("limit");
        QTest::newRow("default 10") << 0;
        QTest::newRow("journal lines 100") << 100;
        QTest::newRow("every change") << 1;
    }
    void limitRunsTheQueue() {
        QFETCH(int, limit);
        Recorder r;
        T2ListInsUpdDel q;
        QCOMPARE(q.MaxChanges, 10);
        if (limit) q.MaxChanges = limit;
        const int max = q.MaxChanges;
        for (int i = 1; i < max; ++i) q.Add(i, StrFmt("U %d", i), "", 'U', r.procedure());
        QCOMPARE(q.GetNuChanges(), max - 1);
        QVERIFY(!q.IsMaxChanges());
        QCOMPARE(r.sent, QStringList());
        q.Add(max, StrFmt("I %d", max), "", 'I', r.procedure());
        QCOMPARE(r.sent.size(), max + 2); // one transaction
        QCOMPARE(r.sent.first(), QString("BEGIN TRANSACTION"));
        QCOMPARE(r.sent.last(), QString("COMMIT"));
        QCOMPARE(r.sent.at(max), QString("I %1").arg(max));
        QCOMPARE(q.GetNuChanges(), 0);
        QVERIFY(!q.IsMaxChanges());
    }

    void cancelledInsertDoesNotCheckTheLimit() {
        Recorder r;
        T2ListInsUpdDel q;
        Queue(q, "I5;U6", r);
        q.MaxChanges = 1; // the owners set it directly
        q.Add(5, "D 5", "", 'D', r.procedure());
        QCOMPARE(r.sent, QStringList());
        QCOMPARE(q.GetNuChanges(), 1);
        q.Add(7, "U 7", "", 'U', r.procedure());
        QCOMPARE(r.sent, QStringList({"BEGIN TRANSACTION", "U 6 #2", "U 7", "COMMIT"}));
    }

    void unknownActionIsReportedAndIgnored() {
        test::ScriptedDialogs dialogs;
        Recorder r;
        T2ListInsUpdDel q;
        Queue(q, "U1;U2", r);
        q.Add(3, "X 3", "", 'X', r.procedure());
        QCOMPARE(dialogs.messages(), std::vector<std::string>{"*ERROR*(T2ListInsUpdDel.Add): This should never happen"});
        QCOMPARE(q.GetNuChanges(), 2);
        QCOMPARE(dialogs.shown.at(0).kind, std::string("message"));
        // It still goes on to the limit check.
        q.MaxChanges = 2;
        q.Add(4, "x 4", "", 'x', r.procedure());
        QCOMPARE(r.sent, QStringList({"BEGIN TRANSACTION", "U 1 #1", "U 2 #2", "COMMIT"}));
        QCOMPARE(dialogs.messages().size(), size_t(2));
    }

    void freeingRunsNothing() {
        Recorder r;
        {
            T2ListInsUpdDel q;
            Queue(q, "I1;U2;D3;U1", r);
            QCOMPARE(q.GetNuChanges(), 3);
        }
        QCOMPARE(r.sent, QStringList());
    }

    void failureDropsTheRestAndStillCommits_data() {
        QTest::addColumn<QString>("failOn");
        QTest::addColumn<QString>("failCommit");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("message");
        QTest::newRow("a statement") << "U 7 #2" << "" << QStringList({"BEGIN TRANSACTION", "D 5 #3", "U 7 #2", "COMMIT"})
            << "ERROR(T2ListInsUpdDel.ExecAllSql):\r\nESQLiteException\r\nrefused: U 7 #2";
        QTest::newRow("the bracket") << "BEGIN TRANSACTION" << "" << QStringList({"BEGIN TRANSACTION", "COMMIT"})
            << "ERROR(T2ListInsUpdDel.ExecAllSql):\r\nESQLiteException\r\nrefused: BEGIN TRANSACTION";
        QTest::newRow("the commit") << "" << "no commit"
            << QStringList({"BEGIN TRANSACTION", "D 5 #3", "U 7 #2", "I 6 #1", "COMMIT"})
            << "ERROR(T2ListInsUpdDel.ExecAllSql):\r\nEDatabaseError\r\nno commit";
        QTest::newRow("a statement and the commit: the commit's failure is shown") << "D 5 #3" << "no commit"
            << QStringList({"BEGIN TRANSACTION", "D 5 #3", "COMMIT"})
            << "ERROR(T2ListInsUpdDel.ExecAllSql):\r\nEDatabaseError\r\nno commit";
    }
    void failureDropsTheRestAndStillCommits() {
        QFETCH(QString, failOn);
        QFETCH(QString, failCommit);
        QFETCH(QStringList, sent);
        QFETCH(QString, message);
        test::ScriptedDialogs dialogs;
        Recorder r;
        T2ListInsUpdDel q;
        Queue(q, "I6;U7;D5", r);
        r.failOn = failOn;
        r.failCommitToo = failCommit;
        q.ExecAllSql(r.procedure()); // raises nothing
        QCOMPARE(r.sent, sent);
        QCOMPARE(dialogs.messages(), std::vector<std::string>{message.toStdString()});
        QCOMPARE(q.GetNuChanges(), 0);
        // The emptied queue takes new changes.
        r.sent.clear();
        r.failOn.clear();
        r.failCommitToo.clear();
        Queue(q, "U8", r);
        q.ExecAllSql(r.procedure());
        QCOMPARE(r.sent, QStringList({"BEGIN TRANSACTION", "U 8 #1", "COMMIT"}));
    }

    void failureWhileAddingRunsTheQueueIsShownToo() {
        test::ScriptedDialogs dialogs;
        T2ListInsUpdDel q;
        q.MaxChanges = 2;
        const TExecuteSql failing = [](const std::string& sql) {
            if (sql == "U 2") throw std::runtime_error("disk full");
        };
        q.Add(1, "U 1", "", 'U', failing);
        q.Add(2, "U 2", "", 'U', failing); // raises nothing to the caller
        QCOMPARE(dialogs.messages(), std::vector<std::string>{"ERROR(T2ListInsUpdDel.ExecAllSql):\r\nException\r\ndisk full"});
        QCOMPARE(q.GetNuChanges(), 0);
    }

    void procedureThatQueuesAgainKeepsItsChange() {
        Recorder r;
        T2ListInsUpdDel q;
        bool again = true;
        const TExecuteSql procedure = [&](const std::string& sql) {
            r.sent << QString::fromStdString(sql);
            if (again && sql == "U 1") {
                again = false;
                q.Add(9, "U 9", "", 'U', procedure);
            }
        };
        q.Add(1, "U 1", "", 'U', procedure);
        q.ExecAllSql(procedure);
        QCOMPARE(q.GetNuChanges(), 1);
        q.ExecAllSql(procedure);
        QCOMPARE(r.sent, QStringList({"BEGIN TRANSACTION", "U 1", "COMMIT", "BEGIN TRANSACTION", "U 9", "COMMIT"}));
    }

    void mergingStaysFastOnALongQueue() {
        // Quadratic look-ups would turn this into minutes.
        const int n = 60000;
        int statements = 0;
        const TExecuteSql count = [&](const std::string&) { ++statements; };
        T2ListInsUpdDel q;
        q.MaxChanges = 10 * n;
        for (int i = 0; i < n; ++i) q.Add(i, "I", "", 'I', count);
        for (int i = n; i < 2 * n; ++i) q.Add(i, "U", "", 'U', count);
        for (int i = 0; i < n; i += 2) q.Add(i, "U", "INS", 'U', count);    // rewrites inserts
        for (int i = 1; i < n; i += 2) q.Add(i, "D", "", 'D', count);       // drops inserts
        for (int i = n; i < 2 * n; i += 2) q.Add(i, "D", "", 'D', count);   // drops updates
        QCOMPARE(q.GetNuChanges(), n / 2 + n / 2 + n / 2);
        q.ExecAllSql(count);
        QCOMPARE(statements, n / 2 * 3 + 2);
    }

    // A batch the procedure refuses as a whole (the file, not a statement)
    // stays queued, in its order and ahead of what came after, without a
    // COMMIT or a message of the queue; the next run sends it again.
    void refusedBatchStaysQueued_data() {
        QTest::addColumn<QString>("refuseOn");
        QTest::newRow("at the first statement") << "D 5 #3";
        QTest::newRow("half-way") << "U 7 #2";
        QTest::newRow("at the commit") << "COMMIT";
        QTest::newRow("at the begin") << "BEGIN TRANSACTION";
    }
    void refusedBatchStaysQueued() {
        QFETCH(QString, refuseOn);
        test::ScriptedDialogs dialogs;
        Recorder r;
        T2ListInsUpdDel q;
        Queue(q, "I6;U7;D5", r);
        r.refuseOn = refuseOn;
        q.ExecAllSql(r.procedure());
        QCOMPARE(r.sent.last(), refuseOn);
        QVERIFY(refuseOn == "COMMIT" || !r.sent.contains("COMMIT"));
        QCOMPARE(q.GetNuChanges(), 3);
        QVERIFY(dialogs.shown.empty());
        // A change queued since runs after the kept ones; the update merges
        // into the kept INSERT as into any pending one.
        q.Add(8, "I 8", "", 'I', r.procedure());
        q.Add(6, "U 6", "INS 6 again", 'U', r.procedure());
        r.sent.clear();
        r.refuseOn.clear();
        q.ExecAllSql(r.procedure());
        QCOMPARE(r.sent, QStringList({"BEGIN TRANSACTION", "D 5 #3", "U 7 #2", "INS 6 again", "I 8", "COMMIT"}));
        QCOMPARE(q.GetNuChanges(), 0);
    }

    // Changes queued while a batch was out (an owner running several queues
    // in one transaction, refused) merge with it when it is put back, as Add
    // merges: no update or delete of a row runs before that row's INSERT.
    void putBackMergesWhatCameMeanwhile_data() {
        QTest::addColumn<QString>("batch"); // queued, then taken out
        QTest::addColumn<QString>("since"); // queued while it was out (steps from #11)
        QTest::addColumn<QStringList>("sent");
        const auto batch = [](QStringList texts) {
            texts.prepend("BEGIN TRANSACTION");
            texts.append("COMMIT");
            return texts;
        };
        QTest::newRow("update of a row inserted in the batch") << "I6;U7;D5" << "U6"
            << batch({"D 5 #3", "U 7 #2", "INS 6 #11"});
        QTest::newRow("delete of a row inserted in the batch") << "I6;I8" << "D6" << batch({"I 8 #2"});
        QTest::newRow("the batch's only row deleted: nothing at all") << "I6" << "U6;D6" << QStringList();
        QTest::newRow("delete drops the batch's first pending update") << "U5;U5" << "D5"
            << batch({"D 5 #11", "U 5 #2"});
        QTest::newRow("other rows run after the batch's") << "I6;U7" << "U9;I8;D4"
            << batch({"D 4 #13", "U 7 #2", "U 9 #11", "I 6 #1", "I 8 #12"});
    }
    void putBackMergesWhatCameMeanwhile() {
        QFETCH(QString, batch);
        QFETCH(QString, since);
        QFETCH(QStringList, sent);
        test::ScriptedDialogs dialogs;
        Recorder r;
        T2ListInsUpdDel q;
        q.RunAtLimit = false;
        Queue(q, batch, r);
        T2ListInsUpdDel::TBatch out = q.TakeBatch();
        Queue(q, since, r, 11);
        q.PutBack(std::move(out));
        q.ExecAllSql(r.procedure());
        QCOMPARE(r.sent, sent);
        QVERIFY(dialogs.shown.empty());
    }

    // After a refused run at the limit the queue runs again only once a
    // limit's worth more is queued, not at every change; a run that stores
    // the batch makes the plain limit hold again.
    void afterARefusalTheNextRunWaitsForALimitsWorth() {
        test::ScriptedDialogs dialogs;
        Recorder r;
        T2ListInsUpdDel q;
        q.MaxChanges = 3;
        r.refuseOn = "COMMIT";
        Queue(q, "I1;I2;I3", r); // the third runs the queue: refused, kept
        QCOMPARE(r.sent.count("BEGIN TRANSACTION"), 1);
        Queue(q, "I4;I5", r, 4);
        QCOMPARE(r.sent.count("BEGIN TRANSACTION"), 1);
        QVERIFY(!q.IsSaveDue());
        r.refuseOn.clear();
        Queue(q, "I6", r, 6); // three more than the refused run kept
        QCOMPARE(r.sent.count("BEGIN TRANSACTION"), 2);
        QCOMPARE(q.GetNuChanges(), 0);
        Queue(q, "I7;I8;I9", r, 7);
        QCOMPARE(r.sent.count("BEGIN TRANSACTION"), 3);
        // An owner's own refusal beside the queue counts the same.
        Queue(q, "I10", r, 10);
        q.KeepAfterRefusal();
        Queue(q, "I11;I12", r, 11);
        QVERIFY(!q.IsSaveDue());
        QCOMPARE(r.sent.count("BEGIN TRANSACTION"), 3);
        QVERIFY(dialogs.shown.empty());
    }

    // After a refusal only the user's changes bring the next run nearer: the
    // owner's own follow-up updates (an entry's total at every line) do not;
    // and a queue whose kept changes all merged away forgets the refusal, even
    // with a change typed since still queued.
    void afterARefusalOnlyTheUsersChangesCount() {
        test::ScriptedDialogs dialogs;
        Recorder r;
        T2ListInsUpdDel q;
        q.MaxChanges = 3;
        r.refuseOn = "COMMIT";
        Queue(q, "I1;I2;I3", r); // refused, kept
        r.refuseOn.clear();
        for (int i = 0; i < 10; ++i) q.Add(9, "U 9 total", "", 'U', r.procedure(), TChangeOrigin::Derived);
        QCOMPARE(r.sent.count("BEGIN TRANSACTION"), 1);
        QCOMPARE(q.GetNuChanges(), 13);
        QCOMPARE(q.TypedChanges(), 3);
        Queue(q, "U4;U5", r, 4);
        QCOMPARE(r.sent.count("BEGIN TRANSACTION"), 1);
        Queue(q, "U6", r, 6);
        QCOMPARE(r.sent.count("BEGIN TRANSACTION"), 2);
        QCOMPARE(q.GetNuChanges(), 0);

        r.refuseOn = "COMMIT";
        Queue(q, "I7;I8;I9", r, 7); // refused, kept
        r.refuseOn.clear();
        Queue(q, "U20", r, 10); // typed after the refusal
        Queue(q, "D7;D8;D9", r, 11); // every kept change merged away
        QCOMPARE(q.GetNuChanges(), 1);
        QCOMPARE(q.KeptChanges(), 0);
        Queue(q, "I13", r, 14);
        QCOMPARE(r.sent.count("BEGIN TRANSACTION"), 3);
        Queue(q, "I15", r, 15); // the plain limit again
        QCOMPARE(r.sent.count("BEGIN TRANSACTION"), 4);
        QVERIFY(dialogs.shown.empty());
    }

    // A second INSERT for a row whose INSERT is queued: the same text is the
    // same row, kept once in silence; another text is another row given the
    // same id, which is said, never dropped without a word.
    void secondInsertOfARowId_data() {
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("the same row") << "INSERT 5 a" << QStringList{};
        QTest::newRow("another row") << "INSERT 5 b"
            << QStringList{"*ERROR*(T2ListInsUpdDel.Add): Two new rows have the id 5: the second one is not stored."};
    }
    void secondInsertOfARowId() {
        QFETCH(QString, second);
        QFETCH(QStringList, messages);
        test::ScriptedDialogs dialogs;
        Recorder r;
        T2ListInsUpdDel q;
        q.Add(5, "INSERT 5 a", "", 'I', r.procedure());
        q.Add(5, second.toStdString(), "", 'I', r.procedure());
        q.ExecAllSql(r.procedure());
        QCOMPARE(r.sent, QStringList({"BEGIN TRANSACTION", "INSERT 5 a", "COMMIT"}));
        QStringList shown;
        for (const std::string& m : dialogs.messages()) shown << QString::fromStdString(m);
        QCOMPARE(shown, messages);
    }

    // An owner that sends the changes itself: it sees the batch first, then
    // each change in run order with whether the batch deletes its row; the
    // changes it keeps (a new row the file did not take) stay queued after
    // the COMMIT and wait, as after a refusal.
    void senderPreparesSendsAndKeeps() {
        struct Sender final : TChangeSender {
            QStringList told;
            int prepared = 0;
            void Prepare(const TBatch& batch) override { prepared = static_cast<int>(batch.size()); }
            void Send(const T2insUpdDel& c, bool deleted) override {
                told << QString::fromStdString(c.SqlText) + (deleted ? " deleted" : "");
            }
            bool Keeps(T2insUpdDel& c) override { return c.RowId == 6; }
        };
        Recorder r;
        T2ListInsUpdDel q;
        q.MaxChanges = 2;
        q.RunAtLimit = false;
        Queue(q, "U5;U5;D5;I6;U7", r);
        Sender sender;
        q.ExecAllSql(r.procedure(), &sender);
        QCOMPARE(sender.prepared, 4);
        QCOMPARE(sender.told, QStringList({"D 5 #3 deleted", "U 5 #2 deleted", "U 7 #5", "I 6 #4"}));
        QCOMPARE(r.sent, QStringList({"BEGIN TRANSACTION", "COMMIT"}));
        QVERIFY(q.HoldsNewRow(6));
        QCOMPARE(q.GetNuChanges(), 1);
        QCOMPARE(q.KeptChanges(), 1);
        Queue(q, "U8", r, 6);
        QVERIFY(!q.IsSaveDue()); // two changes, but one typed since
    }

    // An owner that runs the queue itself: Add only queues.
    void noRunAtTheLimitWhenTheOwnerRunsIt() {
        Recorder r;
        T2ListInsUpdDel q;
        q.MaxChanges = 2;
        q.RunAtLimit = false;
        Queue(q, "I1;I2;I3", r);
        QVERIFY(q.IsMaxChanges());
        QCOMPARE(r.sent, QStringList());
        QCOMPARE(q.GetNuChanges(), 3);
    }

    // The editors' statement procedure on a real file: a statement refused by
    // a constraint is shown and the rest of the batch committed; a file held
    // by another program refuses the whole batch, shown once, rolled back, kept.
    void statementProcedureOnARealFile() {
        test::SqliteLoaded sqlite;
        test::ScriptedDialogs dialogs;
        QTemporaryDir dir;
        const std::string file = (dir.path() + "/books.db").toStdString();
        TSQLiteDatabase db(file);
        db.ExecSQL("CREATE TABLE comptegl (id INTEGER PRIMARY KEY, code TEXT UNIQUE, nom TEXT)");
        db.ExecSQL("INSERT INTO comptegl VALUES (1, '10200', 'Cash')");
        TStatementProc proc("DB ERROR(test):", "ERROR(test):");
        proc.SetDatabase(&db);
        T2ListInsUpdDel q;
        q.Add(2, "INSERT INTO comptegl (id,code,nom) VALUES (2, '10200', 'Twice');", "", 'I', proc.Proc());
        q.Add(3, "INSERT INTO comptegl (id,code,nom) VALUES (3, '50200', 'Loan');", "", 'I', proc.Proc());
        q.ExecAllSql(proc.Proc());
        QVERIFY(proc.Failed() && !proc.Refused());
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QVERIFY(StartsWith(dialogs.messages()[0], "ERROR(test):\r\nINSERT INTO comptegl (id,code,nom) VALUES (2,"));
        QCOMPARE(test::QueryValue(db, "SELECT group_concat(id) FROM comptegl"), std::string("1,3"));
        QCOMPARE(q.GetNuChanges(), 0);

        dialogs.clear();
        proc.ClearFailed();
        q.Add(4, "INSERT INTO comptegl (id,code,nom) VALUES (4, '60200', 'Sales');", "", 'I', proc.Proc());
        q.Add(5, "INSERT INTO comptegl (id,code,nom) VALUES (5, '70200', 'Costs');", "", 'I', proc.Proc());
        {
            TSQLiteDatabase other(file);
            other.ExecSQL("BEGIN EXCLUSIVE");
            q.ExecAllSql(proc.Proc());
            other.ExecSQL("ROLLBACK");
        }
        QVERIFY(proc.Refused() && !proc.Failed());
        QCOMPARE(dialogs.messages().size(), size_t(1));
        // The write lock is taken as the batch begins: the BEGIN is refused.
        QVERIFY(StartsWith(dialogs.messages()[0], "ERROR(test):\r\nBEGIN TRANSACTION\r\n"));
        QVERIFY(EndsWith(dialogs.messages()[0], kBatchKeptText));
        QVERIFY(!db.IsTransactionOpen());
        QCOMPARE(q.GetNuChanges(), 2);
        dialogs.clear();
        proc.ClearFailed();
        q.ExecAllSql(proc.Proc());
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(test::QueryValue(db, "SELECT group_concat(id) FROM comptegl"), std::string("1,3,4,5"));

        // A batch whose BEGIN is refused opened nothing: a transaction the
        // connection holds for someone else is left to that one.
        dialogs.clear();
        proc.ClearFailed();
        db.BeginTransaction();
        db.ExecSQL("INSERT INTO comptegl (id,code,nom) VALUES (6, '80200', 'Held');");
        q.Add(7, "INSERT INTO comptegl (id,code,nom) VALUES (7, '90200', 'Queued');", "", 'I', proc.Proc());
        q.ExecAllSql(proc.Proc());
        QVERIFY(proc.Refused());
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QVERIFY(StartsWith(dialogs.messages()[0], "ERROR(test):\r\nBEGIN TRANSACTION\r\n"));
        QVERIFY(db.IsTransactionOpen());
        QCOMPARE(q.GetNuChanges(), 1);
        db.Commit();
        q.ExecAllSql(proc.Proc());
        QCOMPARE(test::QueryValue(db, "SELECT group_concat(id) FROM comptegl"), std::string("1,3,4,5,6,7"));
    }

    void batchWrittenToADatabase() {
        // An editor's statement procedure: brackets to the transaction calls,
        // other texts to ExecSQL, its own failures shown and absorbed.
        test::SqliteLoaded sqlite;
        test::ScriptedDialogs dialogs;
        QTemporaryDir dir;
        TSQLiteDatabase db((dir.path() + "/books.db").toStdString());
        db.ExecSQL("CREATE TABLE comptegl (id INTEGER PRIMARY KEY, code TEXT UNIQUE, nom TEXT)");
        db.ExecSQL("INSERT INTO comptegl VALUES (1, '10200', 'Cash'), (2, '20400', 'Inventory')");
        bool failed = false;
        const TExecuteSql executeSql = [&](const std::string& sql) {
            try {
                if (sql == "BEGIN TRANSACTION")
                    db.BeginTransaction();
                else if (sql == "COMMIT")
                    db.Commit();
                else
                    db.ExecSQL(sql);
            } catch (const std::exception& e) {
                ShowFailure("ERROR(test.ExecuteSql):\r\n" + sql, e);
                failed = true;
            }
        };
        T2ListInsUpdDel q;
        q.Add(3, "INSERT INTO comptegl (id,code,nom) VALUES (3, '30200', 'Capital');", "", 'I', executeSql);
        q.Add(3, "UPDATE comptegl SET code='30200',nom='Capital-Shares' WHERE id=3;",
              "INSERT INTO comptegl (id,code,nom) VALUES (3, '30200', 'Capital-Shares');", 'U', executeSql);
        q.Add(1, "UPDATE comptegl SET code='20400',nom='Dup' WHERE id=1;", "", 'U', executeSql);
        q.Add(2, "DELETE FROM comptegl WHERE id=2;", "", 'D', executeSql);
        q.ExecAllSql(executeSql);
        // The delete ran first, so the update's code is free again.
        QVERIFY(!failed);
        QVERIFY(!db.IsTransactionOpen());
        QCOMPARE(test::QueryRows(db, "SELECT id, code, nom FROM comptegl ORDER BY id"),
                 std::vector<std::string>({"1|20400|Dup", "3|30200|Capital-Shares"}));
        // A refused statement: the rest of the batch is still committed.
        q.Add(4, "INSERT INTO comptegl (id,code,nom) VALUES (4, '20400', 'Twice');", "", 'I', executeSql);
        q.Add(5, "INSERT INTO comptegl (id,code,nom) VALUES (5, '50200', 'Loan');", "", 'I', executeSql);
        q.ExecAllSql(executeSql);
        QVERIFY(failed);
        QVERIFY(!db.IsTransactionOpen());
        QCOMPARE(test::QueryValue(db, "SELECT group_concat(id) FROM comptegl"), std::string("1,3,5"));
        QCOMPARE(dialogs.messages().size(), size_t(1));
    }

    // A follow-up of the owner's (an entry's total after a line) that
    // replaces a change the file refused writes the whole row with that
    // change in it: it carries the refusal, waits as the refused change did,
    // counts as the user's when the refused change was theirs, and is
    // replaced in turn by the next one, however many come before the next
    // run. A change of the user's is a change of its own. A follow-up of a
    // kept new row rewrites its INSERT and carries its refusal too.
    void followUpsCarryARefusal_data() {
        QTest::addColumn<QString>("refused"); // "typed", "owner's": an update; "new": a new row; "queued": not run
        QTest::addColumn<QString>("after");   // F a follow-up of the owner's, T a change of the user's
        QTest::addColumn<QString>("queued");  // the one text left queued for row 5
        QTest::addColumn<bool>("carries");
        QTest::addColumn<bool>("typed");      // counts as the user's
        QTest::addColumn<bool>("kept");       // waits after the refusal
        QTest::newRow("the user's update, one follow-up") << "typed" << "F" << "U 5 #1" << true << true << true;
        QTest::newRow("the user's update, two follow-ups") << "typed" << "F;F" << "U 5 #2" << true << true << true;
        QTest::newRow("the user's update, three follow-ups") << "typed" << "F;F;F" << "U 5 #3" << true << true
                                                             << true;
        QTest::newRow("the owner's update, two follow-ups") << "owner's" << "F;F" << "U 5 #2" << true << false
                                                            << true;
        QTest::newRow("follow-ups, then the user's change") << "typed" << "F;F;T" << "U 5 #3" << false << true
                                                            << false;
        QTest::newRow("a kept new row, two follow-ups") << "new" << "F;F" << "INS 5 #2" << true << true << true;
        QTest::newRow("a kept new row, follow-ups, then the user's change")
            << "new" << "F;F;T" << "INS 5 #3" << false << true << true;
        QTest::newRow("a new row not run yet, a follow-up") << "queued" << "F" << "INS 5 #1" << false << true
                                                            << false;
    }
    void followUpsCarryARefusal() {
        QFETCH(QString, refused);
        QFETCH(QString, after);
        QFETCH(QString, queued);
        QFETCH(bool, carries);
        QFETCH(bool, typed);
        QFETCH(bool, kept);
        // The file refuses every change it is sent, as the statement
        // procedure keeps them: an update refused waits to be replaced.
        struct Refusing final : TChangeSender {
            void Prepare(const TBatch&) override {}
            void Send(const T2insUpdDel&, bool) override {}
            bool Keeps(T2insUpdDel& c) override {
                if (c.Action == 'U') c.Refused = true;
                return true;
            }
        };
        test::ScriptedDialogs dialogs;
        Recorder r;
        Refusing file;
        T2ListInsUpdDel q;
        q.RunAtLimit = false;
        if (refused == "new" || refused == "queued")
            q.Add(5, "I 5", "", 'I', r.procedure());
        else
            q.Add(5, "U 5", "INS 5", 'U', r.procedure(),
                  refused == "typed" ? TChangeOrigin::Typed : TChangeOrigin::Derived);
        if (refused != "queued") q.ExecAllSql(r.procedure(), &file);
        int k = 0;
        for (const QString& step : after.split(';')) {
            ++k;
            q.Add(5, StrFmt("U 5 #%d", k), StrFmt("INS 5 #%d", k), 'U', r.procedure(),
                  step == "F" ? TChangeOrigin::Derived : TChangeOrigin::Typed);
        }
        QCOMPARE(q.GetNuChanges(), 1);
        QCOMPARE(q.TypedChanges(), typed ? 1 : 0);
        QCOMPARE(q.KeptChanges(), kept ? 1 : 0);
        T2ListInsUpdDel::TBatch batch = q.TakeBatch();
        QCOMPARE(batch.size(), size_t(1));
        const T2insUpdDel& change = *batch[0];
        QCOMPARE(QString::fromStdString(change.SqlText), queued);
        QCOMPARE(change.Carries, carries);
        // The user's next change of the row still replaces a carried update.
        if (change.Action == 'U') QCOMPARE(change.Refused, carries);
        QVERIFY(dialogs.shown.empty());
    }
};

QTEST_GUILESS_MAIN(TestListRowAct)
#include "tst_unilistrowact2.moc"
