// The chart data module on a real file: loading, ids from the counter row, the
// statements it queues, the queue limit, refused statements, the guarded
// delete, and transactions that never stay open when the file is locked.
#include "booksfixture.h"
#include "frmglaccountdm.h"
#include "scripteddialogs.h"

#include <QtTest>

using namespace tavrel;

namespace {

// Four accounts stored out of code order, the counter at 4, and one journal
// line on account 1.
struct Chart {
    test::Books books;
    TdmGlaccount dm;
    TSQLiteDatabase& db = *books.db;

    Chart() {
        for (const char* sql : {"INSERT INTO comptegl (id,code,nom) VALUES (1, '60200', 'Sales');",
                                "INSERT INTO comptegl (id,code,nom) VALUES (2, '10200', 'Machinery');",
                                "INSERT INTO comptegl (id,code,nom) VALUES (3, '50200', 'Machinery Loan');",
                                "INSERT INTO comptegl (id,code,nom) VALUES (4, '20800', 'Cash');",
                                "INSERT INTO gl_sequence (idgl) VALUES (4)",
                                "INSERT INTO jougenli (glid,montant,jgid) VALUES (1, 10.00, 1)"})
            db.ExecSQL(sql);
        dm.InitializeGlAccount(db);
    }

    Txbufdataset& ds() { return *dm.gDsetGl(); }
    std::string field(const char* name) { return ds().FieldByName(name).AsString(); }
    void set(const char* name, const std::string& value) { ds().FieldByName(name).SetAsString(value); }
    std::vector<std::string> stored() { return test::QueryRows(db, "SELECT id, code, nom FROM comptegl ORDER BY id"); }
    std::string counter() { return test::QueryValue(db, "SELECT idgl FROM gl_sequence WHERE id=1"); }
    // The rows as the record set holds them, in its order.
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (int r = 0; r < ds().ShownRowCount(); ++r)
            out.push_back(ds().RowDisplayText(r, 0) + "|" + ds().RowDisplayText(r, 1) + "|" +
                          ds().RowDisplayText(r, 2));
        return out;
    }
    void locate(const std::string& code) {
        for (ds().First(); !ds().Eof(); ds().Next())
            if (field("code") == code) return;
        QFAIL(("no account " + code).c_str());
    }
    void appendAccount(const std::string& code, const std::string& nom) {
        ds().Append();
        set("code", code);
        set("nom", nom);
        ds().Post();
    }
};

bool IsBusyFailure(const std::string& message, const std::string& prefix) {
    return message.rfind(prefix, 0) == 0 && message.find("Error [5]") != std::string::npos;
}

} // namespace

class TestGlAccountDm : public QObject {
    Q_OBJECT

private slots:
    void loadsInCodeOrderLastCurrent() {
        test::ScriptedDialogs dialogs;
        Chart c;
        QCOMPARE(c.shown(), (std::vector<std::string>{"2|10200|Machinery", "4|20800|Cash", "3|50200|Machinery Loan",
                                                       "1|60200|Sales"}));
        QCOMPARE(c.field("code"), std::string("60200"));
        QVERIFY(dialogs.shown.empty());
    }

    void appendedAccountsUseTheCounter() {
        test::ScriptedDialogs dialogs;
        Chart c;
        c.ds().Append();
        QCOMPARE(c.field("id"), std::string("5"));
        QCOMPARE(c.counter(), std::string("5")); // written before the row is posted
        c.ds().Cancel();
        c.appendAccount("30200", "Capital");
        QCOMPARE(c.field("id"), std::string("6"));
        c.appendAccount("30400", "Bank Loan");
        QCOMPARE(c.counter(), std::string("7"));
        QCOMPARE(c.stored().size(), size_t(4)); // queued, not written yet
        c.dm.commitChangesGl();
        QCOMPARE(c.stored(), (std::vector<std::string>{"1|60200|Sales", "2|10200|Machinery", "3|50200|Machinery Loan",
                                                        "4|20800|Cash", "6|30200|Capital", "7|30400|Bank Loan"}));
        QVERIFY(!c.db.IsTransactionOpen());
        QVERIFY(dialogs.shown.empty());
    }

    // Typed values reach the file as typed, codes upper-cased (a to z only),
    // whether the account is new or edited.
    void typedValuesStored_data() {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("storedCode");
        QTest::newRow("lower-case code") << false << "10a" << "Machinery" << "10A";
        QTest::newRow("accented letters keep their case") << true << "é1x" << "Éléments" << "é1X";
        QTest::newRow("apostrophe in the name") << false << "40300" << "Owner's loan" << "40300";
        QTest::newRow("apostrophes in the code") << true << "o'1''" << "x" << "O'1''";
        QTest::newRow("statement text in the code") << false << "1');drop table x;--" << "n"
                                                    << "1');DROP TABLE X;--";
        QTest::newRow("quotes, markup, other scripts") << true << "70700" << "\"Q\" <b> & ΑΒΓ Ссуда 貸款" << "70700";
    }
    void typedValuesStored() {
        QFETCH(bool, edit);
        QFETCH(QString, code);
        QFETCH(QString, nom);
        QFETCH(QString, storedCode);
        test::ScriptedDialogs dialogs;
        Chart c;
        std::string id = "5";
        if (edit) {
            c.locate("20800");
            c.ds().Edit();
            c.set("code", code.toStdString());
            c.set("nom", nom.toStdString());
            c.ds().Post();
            id = "4";
        } else {
            c.appendAccount(code.toStdString(), nom.toStdString());
        }
        QCOMPARE(c.field("code"), storedCode.toStdString()); // shown upper-cased after the post
        c.dm.commitChangesGl();
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(test::QueryRows(c.db, "SELECT code, nom FROM comptegl WHERE id=" + id),
                 std::vector<std::string>{storedCode.toStdString() + "|" + nom.toStdString()});
        QCOMPARE(test::QueryValue(c.db, "SELECT COUNT(*) FROM comptegl"), std::string(edit ? "4" : "5"));
    }

    void tenthChangeRunsTheQueue() {
        test::ScriptedDialogs dialogs;
        Chart c;
        for (int i = 1; i <= 9; ++i) c.appendAccount(StrFmt("7%04d", i), "x");
        QCOMPARE(c.stored().size(), size_t(4));
        // The tenth repeats a code: the batch runs once the post is over, the
        // refused INSERT is reported, and the chart shows what the file holds
        // with the refused account as typed, still queued.
        c.appendAccount("10200", "duplicate");
        QCOMPARE(c.stored().size(), size_t(13));
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QVERIFY(StartsWith(dialogs.messages()[0], "ERROR(TdmGlAccount.ExecuteSqlGl):\r\n"
                                                  "INSERT INTO comptegl (id,code,nom) VALUES (14, '10200', 'duplicate');\r\n"
                                                  "ESQLiteException\r\n"));
        QCOMPARE(c.ds().RecordCount(), 14);
        QCOMPARE(c.field("id") + "|" + c.field("code"), std::string("14|10200"));
        QCOMPARE(c.dm.UnstoredChanges(), 1);
        QVERIFY(!c.db.IsTransactionOpen());
        // Corrected, it is stored under its own id.
        c.ds().Edit();
        c.set("code", "70010");
        c.ds().Post();
        c.dm.commitChangesGl();
        QCOMPARE(c.ds().RecordCount(), 14);
        QCOMPARE(test::QueryValue(c.db, "SELECT code FROM comptegl WHERE id=14"), std::string("70010"));
        QCOMPARE(c.dm.UnstoredChanges(), 0);
        QCOMPARE(dialogs.messages().size(), size_t(1));
    }

    void duplicateCodeRefusedAndChartReloaded_data() {
        QTest::addColumn<bool>("byUpdate");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("current"); // the code of the current row after the reload
        QTest::addColumn<QString>("named");   // the account, as the message names it
        QTest::newRow("new account, kept as typed")
            << false << "INSERT INTO comptegl (id,code,nom) VALUES (5, '10200', 'Dup');" << "10200" << "account 10200";
        QTest::newRow("edited account, kept as typed")
            << true << "UPDATE comptegl SET code='10200',nom='Dup' WHERE id=4;" << "10200"
            << "account 20800, typed as 10200,";
    }
    void duplicateCodeRefusedAndChartReloaded() {
        QFETCH(bool, byUpdate);
        QFETCH(QString, statement);
        QFETCH(QString, current);
        QFETCH(QString, named);
        test::ScriptedDialogs dialogs;
        Chart c;
        c.locate("50200");
        c.ds().Edit();
        c.set("nom", "Loan");
        c.ds().Post();
        if (byUpdate) {
            c.locate("20800");
            c.ds().Edit();
            c.set("code", "10200");
            c.set("nom", "Dup");
            c.ds().Post();
        } else {
            c.appendAccount("10200", "Dup");
        }
        c.dm.commitChangesGl();
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QVERIFY(StartsWith(dialogs.messages()[0],
                           "ERROR(TdmGlAccount.ExecuteSqlGl):\r\n" + statement.toStdString() + "\r\nESQLiteException\r\n"));
        QVERIFY(dialogs.messages()[0].find("UNIQUE constraint failed") != std::string::npos);
        QVERIFY(EndsWith(dialogs.messages()[0],
                         KeptRowText(byUpdate ? TKept::Change : TKept::NewRow, named.toStdString())));
        std::vector<std::string> expected = {"2|10200|Machinery", byUpdate ? "4|10200|Dup" : "4|20800|Cash",
                                             "3|50200|Loan", "1|60200|Sales"};
        if (!byUpdate) expected.push_back("5|10200|Dup");
        QCOMPARE(c.shown(), expected); // reloaded from the file, the refused row as typed: the other change stays
        QCOMPARE(c.dm.UnstoredChanges(), 1);
        QCOMPARE(c.field("code"), current.toStdString());
        QVERIFY(!c.db.IsTransactionOpen());
    }

    void guardedDelete_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("typed"); // a code typed over it first, which the file refuses
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("left");
        QTest::newRow("account with journal lines")
            << "60200" << "" << "The Gl account 60200 has transactions and cannot be deleted." << 4;
        // Named as the file holds it: 20800 is Cash, which has no lines.
        QTest::newRow("account with journal lines, its code change refused")
            << "60200" << "20800" << "The Gl account 60200, typed as 20800, has transactions and cannot be deleted."
            << 4;
        QTest::newRow("account without lines") << "20800" << "" << "" << 3;
    }
    void guardedDelete() {
        QFETCH(QString, code);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(int, left);
        test::ScriptedDialogs dialogs;
        Chart c;
        c.locate(code.toStdString());
        if (!typed.isEmpty()) {
            c.ds().Edit();
            c.set("code", typed.toStdString());
            c.ds().Post();
            c.dm.commitChangesGl(); // refused: kept on screen as typed
            QCOMPARE(c.field("code"), typed.toStdString());
            dialogs.clear();
        }
        c.dm.gDelete();
        c.dm.commitChangesGl();
        QCOMPARE(dialogs.messages(),
                 message.isEmpty() ? std::vector<std::string>{} : std::vector<std::string>{message.toStdString()});
        QCOMPARE(int(c.stored().size()), left);
        QCOMPARE(c.ds().RecordCount(), left);
    }

    void deleteOnEmptyChartDoesNothing() {
        test::ScriptedDialogs dialogs;
        test::Books books;
        TdmGlaccount dm;
        dm.InitializeGlAccount(*books.db);
        dm.gDelete();
        dm.commitChangesGl();
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(dm.gDsetGl()->RecordCount(), 0);
    }

    // Another program holding the file: the failure is reported once with
    // SQLite's busy error, nothing is half-written, no transaction stays open,
    // a refused batch stays queued, and the next write stores it once the
    // file is free.
    void lockedFile_data() {
        QTest::addColumn<QString>("lock");
        QTest::addColumn<bool>("append"); // the counter transaction, else the queue
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("next"); // the account written once the file is free
        const QString exec = "ERROR(TdmGlAccount.ExecuteSqlGl):\r\n";
        const QString afterInsert = "ERROR(TdmGlAccount.gDsetGlAfterInsert):\r\nESQLiteException\r\n";
        QTest::newRow("queue, file locked for writing") << "BEGIN EXCLUSIVE" << false << QStringList{exec + "BEGIN TRANSACTION"}
                                                        << "6|30400|Later";
        QTest::newRow("queue, commit refused by a reader") << "BEGIN" << false << QStringList{exec + "COMMIT"}
                                                           << "6|30400|Later";
        QTest::newRow("counter, file locked for writing") << "BEGIN EXCLUSIVE" << true << QStringList{afterInsert} << "5|30400|Later";
        QTest::newRow("counter, update refused by a writer") << "BEGIN IMMEDIATE" << true << QStringList{afterInsert} << "5|30400|Later";
        QTest::newRow("counter, commit refused by a reader") << "BEGIN" << true << QStringList{afterInsert} << "5|30400|Later";
    }
    void lockedFile() {
        QFETCH(QString, lock);
        QFETCH(bool, append);
        QFETCH(QStringList, messages);
        QFETCH(QString, next);
        test::ScriptedDialogs dialogs;
        Chart c;
        if (!append) c.appendAccount("30200", "Capital");
        const std::vector<std::string> before = c.stored();
        const std::string counterBefore = c.counter();
        test::OtherConnection other(c.books.file, lock.toStdString());
        if (append) {
            c.ds().Append();
            c.ds().Cancel();
        } else {
            c.dm.commitChangesGl();
        }
        QCOMPARE(int(dialogs.messages().size()), messages.size());
        for (int i = 0; i < messages.size(); ++i)
            QVERIFY2(IsBusyFailure(dialogs.messages()[size_t(i)], messages[i].toStdString()),
                     dialogs.messages()[size_t(i)].c_str());
        QVERIFY(!c.db.IsTransactionOpen());
        other.letGo();
        QCOMPARE(c.stored(), before);
        QCOMPARE(c.counter(), counterBefore);

        dialogs.clear();
        c.appendAccount("30400", "Later");
        c.dm.commitChangesGl();
        QVERIFY(dialogs.shown.empty());
        const std::vector<std::string> stored = c.stored();
        QCOMPARE(stored.back(), next.toStdString());
        if (!append) // the refused account was kept for this save
            QVERIFY(std::find(stored.begin(), stored.end(), "5|30200|Capital") != stored.end());
    }

    // An account appended while the counter could not be written is taken
    // away with its message: nothing is ever stored under id 0, and the next
    // account gets the id the counter gives.
    void accountWithoutCounterIsCancelled() {
        test::ScriptedDialogs dialogs;
        Chart c;
        {
            test::OtherConnection other(c.books.file, "BEGIN IMMEDIATE");
            c.ds().Append();
            QCOMPARE(dialogs.messages().size(), size_t(1));
            QVERIFY(StartsWith(dialogs.messages()[0], "ERROR(TdmGlAccount.gDsetGlAfterInsert):\r\n"));
            QCOMPARE(c.ds().State(), dsBrowse);
            QCOMPARE(c.ds().RecordCount(), 4);
            other.letGo();
        }
        c.appendAccount("30400", "Later");
        QCOMPARE(c.field("id"), std::string("5"));
        c.dm.commitChangesGl();
        QCOMPARE(dialogs.messages().size(), size_t(1));
        const std::vector<std::string> stored = c.stored();
        QCOMPARE(stored.size(), size_t(5));
        QCOMPARE(stored.back(), std::string("5|30400|Later"));
        QCOMPARE(test::QueryValue(c.db, "SELECT COUNT(*) FROM comptegl WHERE id<=0"), std::string("0"));
    }

    // A load that fails still lets the handlers work afterwards.
    void failedLoadLeavesHandlersActive() {
        test::ScriptedDialogs dialogs;
        Chart c;
        c.db.ExecSQL("ALTER TABLE comptegl RENAME TO hidden");
        c.dm.dataRefreshGl();
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QVERIFY(StartsWith(dialogs.messages()[0], "ERROR(TdmGlAccount.dataRefreshGl):\r\nESQLiteException\r\n"));
        c.db.ExecSQL("ALTER TABLE hidden RENAME TO comptegl");
        c.appendAccount("30200", "Capital");
        QCOMPARE(c.field("id"), std::string("5"));
        c.dm.commitChangesGl();
        QCOMPARE(c.stored().back(), std::string("5|30200|Capital"));
    }
};

QTEST_MAIN(TestGlAccountDm)
#include "tst_frmglaccountdm.moc"
