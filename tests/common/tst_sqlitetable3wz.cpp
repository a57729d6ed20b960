// The connection and the read cursor on real database files: every failure
// message, statement and cursor behaviour, dates, field look-up, transactions,
// the page cache and temporary storage, and files that are locked, read-only
// or not databases at all.
#include "scripteddialogs.h"
#include "sqlitetable3wz.h"
#include "faults.h"
#include "testutil.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavrel;

namespace {

// Runs body and returns the message of the ESQLiteException it throws; when nothing is thrown the
// marker text makes a comparison fail with a readable value, and exceptions of other types pass
// through to the caller.
std::string MessageOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const ESQLiteException& e) {
        return e.Message();
    }
    return "<no ESQLiteException>";
}

} // namespace

// sqlite_ is declared first, so it is constructed before the temporary directory and destroyed
// after it; file_ is set anew by init for each test.
class TestSqliteTable : public QObject {
    Q_OBJECT
    test::SqliteLoaded sqlite_;
    QTemporaryDir dir_;
    std::string file_;

    // Every file a test makes lives inside dir_, which QTemporaryDir removes along with the
    // object.
    std::string path(const char* name) const { return (dir_.path() + "/" + name).toStdString(); }

private slots:
    // Runs before each test function and data row: the old file is removed so each test starts
    // from an empty table t, and the connection that creates it is destroyed when init returns.
    // The mixed-case cieNom and the DATE column d serve the field look-up and date tests.
    void init() {
        file_ = path("books.db");
        ::unlink(file_.c_str());
        TSQLiteDatabase db(file_);
        db.ExecSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, cieNom TEXT, n INTEGER, d DATE)");
    }

    void failureMessages_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("cursor");
        QTest::addColumn<QString>("message");
        // Messages join their parts with \r: the kind of failure, then the code with its text,
        // then the quoted statement and SQLite's own message. A syntax error is caught while
        // preparing; an empty or comment-only string prepares no statement; a SELECT run through
        // ExecSQL gets no detail; abs of the smallest 64-bit integer fails only when the cursor
        // steps.
        QTest::newRow("exec syntax") << "selec 1" << false
            << "Error executing SQL.\rError [1]: SQL error or missing database.\r\"selec 1\": near \"selec\": syntax error";
        QTest::newRow("cursor syntax") << "SELECT FROM" << true
            << "Error executing SQL.\rError [1]: SQL error or missing database.\r\"SELECT FROM\": near \"FROM\": syntax error";
        QTest::newRow("exec empty") << "" << false << "Could not prepare SQL statement";
        QTest::newRow("exec comment") << "  -- nothing" << false << "Could not prepare SQL statement";
        QTest::newRow("cursor empty") << "   " << true << "Could not prepare SQL statement";
        QTest::newRow("exec select") << "SELECT 1" << false << "Error executing SQL statement";
        QTest::newRow("exec constraint") << "INSERT INTO t (id) VALUES (1)" << false
            << "Error executing SQL statement.\rError [19]: Abort due to contraint violation.\r"
               "\"INSERT INTO t (id) VALUES (1)\": UNIQUE constraint failed: t.id";
        QTest::newRow("cursor step") << "SELECT abs(-9223372036854775807-1)" << true
            << "Could not retrieve data.\rError [1]: SQL error or missing database.\r"
               "\"SELECT abs(-9223372036854775807-1)\": integer overflow";
    }
    void failureMessages() {
        QFETCH(QString, sql);
        QFETCH(bool, cursor);
        QFETCH(QString, message);
        TSQLiteDatabase db(file_);
        // Row 1 exists before every case so that the constraint row collides with it.
        db.ExecSQL("INSERT INTO t (id) VALUES (1)");
        const std::string text = sql.toStdString();
        QCOMPARE(QString::fromStdString(MessageOf([&] {
                     if (cursor)
                         db.GetUniTable(text);
                     else
                         db.ExecSQL(text);
                 })),
                 message);
        // The connection stays usable after any statement error.
        QCOMPARE(test::QueryValue(db, "SELECT COUNT(*) FROM t"), std::string("1"));
    }

    void openFailures() {
        // The folder does not exist, so SQLite cannot create the file and the constructor itself
        // throws, with the path quoted before SQLite's text.
        const std::string missing = path("no/such/folder/x.db");
        QCOMPARE(MessageOf([&] { TSQLiteDatabase db(missing); }),
                 "Failed to open database \"" + missing + "\" : unable to open database file");
    }

    void uriLikeNameIsAFile() {
        // A name that looks like an SQLite URI opens a file of that name.
        const QString cwd = QDir::currentPath();
        // Changing to dir_ puts the relative name inside the temporary directory; the old
        // directory is restored before the check.
        QDir::setCurrent(dir_.path());
        { TSQLiteDatabase db("file:x.db?mode=memory"); db.ExecSQL("CREATE TABLE a (b)"); }
        QDir::setCurrent(cwd);
        QVERIFY(QFile::exists(dir_.path() + "/file:x.db?mode=memory"));
    }

    void onlyFirstStatementRuns() {
        TSQLiteDatabase db(file_);
        // Only the first of the two INSERTs takes effect, and the cursor likewise yields the 7 of
        // its first SELECT.
        db.ExecSQL("INSERT INTO t (id, n) VALUES (1, 10); INSERT INTO t (id, n) VALUES (2, 20);");
        QCOMPARE(test::QueryRows(db, "SELECT id, n FROM t"), std::vector<std::string>{"1|10"});
        auto c = db.GetUniTable("SELECT 7; SELECT 8");
        QCOMPARE(c->FieldAsInteger(0), int64_t(7));
    }

    void cursorRows_data() {
        QTest::addColumn<int>("rows");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
    }
    void cursorRows() {
        QFETCH(int, rows);
        TSQLiteDatabase db(file_);
        for (int i = 1; i <= rows; ++i) db.ExecSQL(StrFmt("INSERT INTO t (id, n) VALUES (%d, %d)", i, i * 10));
        auto c = db.GetUniTable("SELECT n FROM t ORDER BY id");
        QCOMPARE(c->Eof(), rows == 0);
        std::vector<int64_t> seen;
        int trues = 0;
        while (!c->Eof()) {
            seen.push_back(c->FieldAsInteger(0));
            // Next returns true only when it moved onto another row: with 3 rows it is called
            // three times and returns true, true, false, so trues is 2; with no rows the loop
            // never runs and max keeps the expectation at 0.
            if (c->Next()) ++trues;
        }
        QCOMPARE(int(seen.size()), rows);
        QCOMPARE(trues, std::max(rows - 1, 0));
        for (int i = 0; i < rows; ++i) QCOMPARE(seen[size_t(i)], int64_t((i + 1) * 10));
        // At the end every field reads as a NULL column does.
        QCOMPARE(c->FieldAsInteger(0), int64_t(0));
        QCOMPARE(c->FieldAsString(0), std::string());
    }

    void nullColumns() {
        TSQLiteDatabase db(file_);
        db.ExecSQL("INSERT INTO t (id) VALUES (1)");
        // Row 1 sets only id, so every selected column is NULL and reads as an empty string, 0 or
        // 0.0.
        auto c = db.GetUniTable("SELECT cieNom, n, d FROM t");
        QCOMPARE(c->FieldAsString(0), std::string());
        QCOMPARE(c->FieldAsInteger(1), int64_t(0));
        QCOMPARE(c->FieldAsDouble(1), 0.0);
    }

    void dates_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNow");
        QTest::addColumn<double>("expected");
        // Expected values add EncodeDate's day number to EncodeTime's fraction of a day. Rows
        // marked isNow fall back to the current time instead of failing: an impossible day, an
        // unpadded month, empty text, an hour of 25, or a year outside 1 to 9999.
        QTest::newRow("date") << "2012-03-15" << false << EncodeDate(2012, 3, 15);
        QTest::newRow("with time") << "2012-03-15 10:30:00" << false
                                   << EncodeDate(2012, 3, 15) + EncodeTime(10, 30, 0, 0);
        QTest::newRow("no such day") << "2012-02-30" << true << 0.0;
        QTest::newRow("short") << "2012-3-15" << true << 0.0;
        QTest::newRow("empty") << "" << true << 0.0;
        QTest::newRow("bad time") << "2012-03-15 25:00:00" << true << 0.0;
        // Outside the years 1 to 9999, or a number where a date was expected
        // (the DATE column keeps 1e300 as a number).
        QTest::newRow("1e300") << "1e300" << true << 0.0;
        QTest::newRow("-1e300") << "-1e300" << true << 0.0;
        QTest::newRow("year 10000") << "10000-01-01" << true << 0.0;
        QTest::newRow("year 99999") << "99999-12-31" << true << 0.0;
        QTest::newRow("year 0") << "0000-06-15" << true << 0.0;
        QTest::newRow("before year 1") << "-4713-11-24" << true << 0.0;
        QTest::newRow("last day") << "9999-12-31 23:59:59" << false
                                  << EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 0);
    }
    void dates() {
        QFETCH(QString, text);
        QFETCH(bool, isNow);
        QFETCH(double, expected);
        test::ScriptedDialogs dialogs;
        TSQLiteDatabase db(file_);
        db.ExecSQL("INSERT INTO t (id, d) VALUES (1, '" + text.toStdString() + "')");
        auto c = db.GetUniTable("SELECT d FROM t");
        // The fallback is the clock at the moment of reading, so it is bounded by Now taken before
        // and after the call rather than compared exactly.
        const TDateTime before = Now();
        const TDateTime got = c->FieldAsDateTime(0);
        if (isNow)
            QVERIFY(got >= before && got <= Now());
        else
            QCOMPARE(got, expected);
        // ScriptedDialogs records each dialog shown; every row of this test falls back without
        // one.
        QVERIFY(dialogs.shown.empty());
    }

    void unreadableDateShowsMessage_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("letters") << "abcd-ef-gh";
        QTest::newRow("time cut short") << "2012-03-15 10";
        QTest::newRow("huge number") << "-1.23456789012345e300"; // read back as -1.23456789012345e+300
    }
    // Like the silent rows these fall back to the current time, but each also shows exactly one
    // dialog whose text starts with the method's name and the EConvertError class.
    void unreadableDateShowsMessage() {
        QFETCH(QString, text);
        test::ScriptedDialogs dialogs;
        TSQLiteDatabase db(file_);
        db.ExecSQL("INSERT INTO t (id, d) VALUES (1, '" + text.toStdString() + "')");
        auto c = db.GetUniTable("SELECT d FROM t");
        const TDateTime before = Now();
        const TDateTime got = c->FieldAsDateTime(0);
        QVERIFY(got >= before && got <= Now());
        QCOMPARE(int(dialogs.shown.size()), 1);
        QVERIFY(StartsWith(dialogs.shown[0].text, "ERROR(TSQLiteTable.FieldAsDateTime):\r\nEConvertError\r\n"));
    }

    void fieldIndex() {
        TSQLiteDatabase db(file_);
        auto c = db.GetUniTable("SELECT id, cieNom FROM t");
        // Look-up ignores case: cieNom is found as cienom at 1 and id as ID at 0. An unknown name
        // throws with that name, and a statement with no result columns throws a different message
        // naming the field.
        QCOMPARE(c->GetFieldIndex("cienom"), 1);
        QCOMPARE(c->GetFieldIndex("ID"), 0);
        QCOMPARE(MessageOf([&] { c->GetFieldIndex("Nope"); }), std::string("Field not found in dataset: Nope"));
        auto noColumns = db.GetUniTable("CREATE TABLE u (a)");
        QCOMPARE(MessageOf([&] { noColumns->GetFieldIndex("a"); }), std::string("Field a Not found. Empty dataset"));
    }

    void transactionFlag() {
        TSQLiteDatabase db(file_);
        db.BeginTransaction();
        // A second BeginTransaction throws and leaves the first transaction open and usable.
        QCOMPARE(MessageOf([&] { db.BeginTransaction(); }), std::string("Transaction already open"));
        QVERIFY(db.IsTransactionOpen());
        db.ExecSQL("INSERT INTO t (id) VALUES (5)");
        db.Commit();
        QVERIFY(!db.IsTransactionOpen());
        // QueryRows is given the file path here rather than this connection, so the committed row
        // is checked from the file.
        QCOMPARE(test::QueryRows(file_, "SELECT id FROM t"), std::vector<std::string>{"5"});

        // Commit with no transaction open still reaches SQLite, and SQLite's refusal comes back at
        // the end of the message.
        const std::string m = MessageOf([&] { db.Commit(); });
        QVERIFY(StartsWith(m, "Error executing SQL statement."));
        QVERIFY(EndsWith(m, "\r\"COMMIT\": cannot commit - no transaction is active"));

        // A failed rollback keeps the flag as it was.
        db.BeginTransaction();
        db.Commit();
        // Rollback after the Commit has nothing to undo; it throws and the flag stays false.
        QVERIFY(!MessageOf([&] { db.Rollback(); }).empty());
        QVERIFY(!db.IsTransactionOpen());
    }

    // SQLite may end a transaction by itself (after a full disk, an I/O
    // error): the flag follows, so that the connection takes the next one
    // and a later rollback is not asked of a transaction that is gone.
    void transactionEndedBySqlite_data() {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("ended behind the flag's back") << false;
        QTest::newRow("full disk") << true;
    }
    void transactionEndedBySqlite() {
        QFETCH(bool, fullDisk);
        TSQLiteDatabase db(file_);
        db.BeginTransaction();
        if (fullDisk) {
            // Between FillDisk and FreeDisk the file may not grow; the inserts stop with
            // SQLITE_FULL, which counts as a refusal of the file, and RollbackOpenTransaction ends
            // what is left before the limit is lifted.
            test::FillDisk(db);
            try {
                // Rows until the file would have to grow.
                for (int i = 0; i < 100000; ++i)
                    db.ExecSQL(StrFmt("INSERT INTO t (id) VALUES (%d)", 1000 + i));
                QFAIL("the file grew past its limit");
            } catch (const ESQLiteException& e) {
                QCOMPARE(e.ErrorCode(), int(SQLITE_FULL));
                QVERIFY(IsFileRefusal(e));
            }
            RollbackOpenTransaction(db);
            test::FreeDisk(db);
        } else {
            // A raw ROLLBACK through ExecSQL ends the transaction without Rollback, so the later
            // Rollback finds nothing to undo and throws.
            db.ExecSQL("ROLLBACK");
            QVERIFY(StartsWith(MessageOf([&] { db.Rollback(); }), "Error executing SQL statement."));
        }
        // In both cases the flag is clear, a new transaction can begin, and only row 7 remains
        // because the earlier inserts were rolled back.
        QVERIFY(!db.IsTransactionOpen());
        db.BeginTransaction();
        db.ExecSQL("INSERT INTO t (id) VALUES (7)");
        db.Commit();
        QCOMPARE(test::QueryRows(file_, "SELECT id FROM t"), std::vector<std::string>{"7"});
    }

    // Which failures are the file's, not the statement's.
    void fileRefusals() {
        TSQLiteDatabase db(file_);
        db.ExecSQL("CREATE UNIQUE INDEX tid ON t (id)");
        db.ExecSQL("INSERT INTO t (id) VALUES (1)");
        // Copies the thrown exception out of the catch so its code and class can be checked
        // afterwards; nullptr means nothing was thrown.
        const auto failure = [&](const std::function<void()>& body) -> std::unique_ptr<ESQLiteException> {
            try {
                body();
            } catch (const ESQLiteException& e) {
                return std::make_unique<ESQLiteException>(e);
            }
            return nullptr;
        };
        // A duplicate id (code 19) and a missing table are the statement's fault; the insert
        // blocked by the other connection's exclusive lock is the file's. An exception with no
        // code, or one of another class even with the lock's text, is not a refusal.
        const auto constraint = failure([&] { db.ExecSQL("INSERT INTO t (id) VALUES (1)"); });
        QVERIFY(constraint && !IsFileRefusal(*constraint));
        QCOMPARE(constraint->ErrorCode(), 19);
        const auto syntax = failure([&] { db.ExecSQL("INSERT INTO nowhere VALUES (1)"); });
        QVERIFY(syntax && !IsFileRefusal(*syntax));
        TSQLiteDatabase other(file_);
        other.ExecSQL("BEGIN EXCLUSIVE");
        const auto busy = failure([&] { db.ExecSQL("INSERT INTO t (id) VALUES (2)"); });
        other.ExecSQL("ROLLBACK");
        QVERIFY(busy && IsFileRefusal(*busy));
        QVERIFY(!IsFileRefusal(ESQLiteException("Transaction already open")));
        QVERIFY(!IsFileRefusal(EDatabaseError("database is locked")));
    }

    // Another program changes the schema between two statements (a new
    // index, its VACUUM): a statement prepared on the schema this connection
    // read before fails with SQLITE_SCHEMA at its first step; it is prepared
    // again and run once more, for a write, a read and inside a transaction.
    void schemaChangedByAnotherProgram_data() {
        // Each index gets a new name, i1, i2 then i3, so the CREATE never finds one already there;
        // VACUUM has no placeholder and runs the same each time.
        QTest::addColumn<QString>("change"); // %1: which change, so that each one is new
        QTest::newRow("a new index") << "CREATE INDEX i%1 ON t(n)";
        QTest::newRow("its VACUUM") << "VACUUM";
    }
    void schemaChangedByAnotherProgram() {
        QFETCH(QString, change);
        TSQLiteDatabase db(file_);
        int ran = 0;
        // OnQuery counts statements as the connection reports them, so a statement prepared twice
        // must still add only one.
        db.OnQuery = [&](TSQLiteDatabase&, const std::string&) { ++ran; };
        db.ExecSQL("INSERT INTO t (id) VALUES (1)"); // the schema as it is now
        const auto otherProgram = [&](int n) {
            TSQLiteDatabase other(file_);
            other.ExecSQL(change.arg(n).toStdString());
        };
        otherProgram(1);
        db.ExecSQL("INSERT INTO t (id) VALUES (2)");
        otherProgram(2);
        QCOMPARE(test::QueryRows(db, "SELECT id FROM t ORDER BY id"), std::vector<std::string>({"1", "2"}));
        otherProgram(3);
        db.BeginTransaction();
        db.ExecSQL("INSERT INTO t (id) VALUES (3)");
        db.Commit();
        QCOMPARE(test::QueryValue(db, "SELECT COUNT(*) FROM t"), std::string("3"));
        // Seven statements ran: two INSERTs, the SELECT, BEGIN, the third INSERT, COMMIT and the
        // COUNT, each counted once, even those prepared again after a change.
        QCOMPARE(ran, 7); // each statement told once, however often it was prepared
        // A statement still refused after its second preparation is a refusal
        // of the file: another program keeps changing the schema.
        QVERIFY(IsFileRefusal(ESQLiteException("schema changed", SQLITE_SCHEMA)));
    }

    // Destroying the connection with the transaction still open discards row 9, so nothing of it
    // reaches the file.
    void freeingRollsBack() {
        {
            TSQLiteDatabase db(file_);
            db.BeginTransaction();
            db.ExecSQL("INSERT INTO t (id) VALUES (9)");
        }
        QVERIFY(test::QueryRows(file_, "SELECT id FROM t").empty());
    }

    void lockedByAnotherConnection() {
        TSQLiteDatabase other(file_);
        other.ExecSQL("BEGIN EXCLUSIVE");
        TSQLiteDatabase db(file_);
        // The other connection's exclusive lock makes this insert fail with code 5, in the same
        // form as a preparation failure, and no transaction is left marked open.
        const std::string m = MessageOf([&] { db.ExecSQL("INSERT INTO t (id) VALUES (1)"); });
        QCOMPARE(QString::fromStdString(m), QString("Error executing SQL.\rError [5]: The database file is locked.\r"
                                "\"INSERT INTO t (id) VALUES (1)\": database is locked"));
        QVERIFY(!db.IsTransactionOpen());
        // Ending the other transaction releases the lock before both connections are destroyed.
        other.ExecSQL("ROLLBACK");
    }

    // Large books are read once per build: the connection holds their pages
    // and keeps a query's temporary tables in memory. It never maps the file
    // (a file cut short by another program would end the process). A file
    // that another program holds while it is opened gets the same cache from
    // the first query that reads it.
    void pageCacheAndTemporaryStorage_data() {
        QTest::addColumn<QString>("opened");
        QTest::newRow("books") << "books";
        QTest::newRow("a new file") << "new";
        QTest::newRow("held by another program while opened") << "held";
    }
    void pageCacheAndTemporaryStorage() {
        QFETCH(QString, opened);
        std::unique_ptr<TSQLiteDatabase> db;
        if (opened == "new") {
            db = std::make_unique<TSQLiteDatabase>(path("new.db"));
            db->ExecSQL("CREATE TABLE t (id INTEGER PRIMARY KEY)");
        } else if (opened == "held") {
            TSQLiteDatabase other(file_);
            other.ExecSQL("BEGIN EXCLUSIVE");
            db = std::make_unique<TSQLiteDatabase>(file_);
            other.ExecSQL("ROLLBACK");
            QCOMPARE(test::QueryValue(*db, "SELECT COUNT(*) FROM t"), std::string("0"));
        } else {
            db = std::make_unique<TSQLiteDatabase>(file_);
        }
        QCOMPARE(test::QueryValue(*db, "PRAGMA cache_size"), std::to_string(-TSQLiteDatabase::kPageCacheKiB));
        QCOMPARE(test::QueryValue(*db, "PRAGMA temp_store"), std::string("2")); // memory
        QCOMPARE(test::QueryValue(*db, "PRAGMA mmap_size"), std::string("0"));
    }

    void notADatabase_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArray("Just some notes, not a database.\n").repeated(40);
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        // The image row starts with the PNG signature and is padded with 600 filler bytes.
        QTest::newRow("image") << png + QByteArray(600, '\x07');
    }
    void notADatabase() {
        QFETCH(QByteArray, bytes);
        const std::string name = path("notes.txt");
        {
            QFile f(QString::fromStdString(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        {
            // The query fails with code 26 and the CREATE fails too; comparing the bytes
            // afterwards shows neither attempt wrote to the file.
            TSQLiteDatabase db(name); // opening reads nothing yet
            const std::string m = MessageOf([&] { db.GetUniTable("SELECT id, cienom, jgnum, ifrs FROM control"); });
            QVERIFY2(StartsWith(m, "Error executing SQL.\rError [26]: File opened that is not a database file."),
                     m.c_str());
            QVERIFY(!MessageOf([&] { db.ExecSQL("CREATE TABLE x (a)"); }).empty());
        }
        QFile f(QString::fromStdString(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
    }

    void readOnlyFile() {
        {
            TSQLiteDatabase db(file_);
            db.ExecSQL("INSERT INTO t (id) VALUES (1)");
        }
        // With both the file and its folder read-only, the connection can read the file but can
        // neither write to it nor add files beside it.
        QVERIFY(::chmod(file_.c_str(), 0444) == 0);
        QVERIFY(::chmod(dir_.path().toLocal8Bit().constData(), 0555) == 0);
        // The superuser ignores file modes; check as an ordinary user then.
        int pipeFd[2];
        QVERIFY(::pipe(pipeFd) == 0);
        // The write is tried in a child so that, when the test runs as root, only the child drops
        // to an ordinary uid and gid. The child sends its message through the pipe, and its exit
        // status tells the rest: 3 when rights could not be dropped, 4 when the pipe write failed.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeFd[0]);
            // The group is changed first because, once setuid gives up root, the process may no
            // longer change its group.
            if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
            std::string m;
            try {
                TSQLiteDatabase db(file_);
                m = MessageOf([&] { db.ExecSQL("INSERT INTO t (id) VALUES (2)"); });
            } catch (const std::exception& e) {
                m = std::string("open: ") + e.what();
            }
            if (::write(pipeFd[1], m.data(), m.size()) < 0) ::_exit(4);
            ::_exit(0);
        }
        ::close(pipeFd[1]);
        // The parent has closed its own write end, so read returns 0 once the child exits and the
        // loop ends.
        std::string m;
        char buf[512];
        ssize_t n;
        while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0) m.append(buf, size_t(n));
        ::close(pipeFd[0]);
        // waitpid reaps the child; the modes are then restored before any check, so a failing
        // comparison still leaves a folder that QTemporaryDir can remove.
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::chmod(dir_.path().toLocal8Bit().constData(), 0755);
        ::chmod(file_.c_str(), 0644);
        if (WEXITSTATUS(status) == 3) QSKIP("the superuser cannot take an ordinary user's rights here");
        QCOMPARE(WEXITSTATUS(status), 0);
        // The insert fails with code 8, and reading the file again shows only row 1.
        QCOMPARE(m, std::string("Error executing SQL statement.\rError [8]: Attempt to write a readonly database.\r"
                                "\"INSERT INTO t (id) VALUES (2)\": attempt to write a readonly database"));
        QCOMPARE(test::QueryRows(file_, "SELECT id FROM t"), std::vector<std::string>{"1"});
    }
};

QTEST_GUILESS_MAIN(TestSqliteTable)
#include "tst_sqlitetable3wz.moc"
