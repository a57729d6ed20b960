// The run-time SQLite binding: counted load and release, refusal of a second
// library and of one that lacks entry points, and the result-code texts.
#include "sqlite3wz.h"
#include "testutil.h"

#include <QtTest>

using namespace tavrel;

// Each slot works on one binding shared by the whole process, so the loaded library and its count
// carry over from one test to the next unless cleanup ends them.
class TestSqlite3wz : public QObject {
    Q_OBJECT
private slots:
    // Qt calls cleanup after every test function and every data row; releasing until the count
    // reaches zero makes each test start with no library loaded, even when a failed check left
    // loads behind.
    void cleanup() {
        while (xSqliteRefCount() > 0) xReleaseSqlite();
    }

    // Only the first load fills the entry points; the second just raises the count to 2.
    // xReleaseSqlite returns 0 each time here, so the remaining count is read with
    // xSqliteRefCount: 2 to 1 keeps the library, 1 to 0 unloads it and forgets its path.
    void countedLoadAndRelease() {
        const std::string lib = test::SqliteLibraryPath();
        QCOMPARE(xInitializeSqlite(lib), 1);
        QVERIFY(sqlite3_open != nullptr);
        QCOMPARE(xInitializeSqlite(lib), 2);
        QCOMPARE(xReleaseSqlite(), 0);
        QCOMPARE(xSqliteRefCount(), 1);
        QVERIFY(xSqliteLoaded());
        QCOMPARE(xReleaseSqlite(), 0);
        QCOMPARE(xSqliteRefCount(), 0);
        QVERIFY(!xSqliteLoaded());
        QVERIFY(xSqliteLoadedLibrary().empty());
        // Nothing can be called through an unloaded library.
        QVERIFY(sqlite3_open == nullptr);
    }

    void otherPathWhileLoaded() {
        const std::string lib = test::SqliteLibraryPath();
        xInitializeSqlite(lib);
        try {
            // A different path while a library is loaded throws, and the count and recorded path
            // stay as the first load left them.
            xInitializeSqlite("/elsewhere/libsqlite3.so.0");
            QFAIL("no exception");
        } catch (const EInOutError& e) {
            QCOMPARE(e.Message(), "SQLIte interface already initialized from library " + lib + ".");
        }
        QCOMPARE(xSqliteRefCount(), 1);
        QCOMPARE(xSqliteLoadedLibrary(), lib);
    }

    void unloadablePathThenValid_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing file") << "/no/such/libsqlite3.so";
        // A real library without the SQLite entry points is refused too.
        QTest::newRow("not sqlite") << "libz.so.1";
    }
    // After either refusal the count stays 0 and no entry point is set, so a later load of the
    // real library still starts counting at 1.
    void unloadablePathThenValid() {
        QFETCH(QString, path);
        try {
            xInitializeSqlite(path.toStdString());
            QFAIL("no exception");
        } catch (const EInOutError& e) {
            QCOMPARE(std::string(e.ClassName()), std::string("EInOutError"));
            QCOMPARE(e.Message(), "Can not load SQLite client library \"" + path.toStdString() +
                                      "\". Check your installation.");
        }
        QCOMPARE(xSqliteRefCount(), 0);
        QVERIFY(sqlite3_step == nullptr);
        QCOMPARE(xInitializeSqlite(test::SqliteLibraryPath()), 1);
    }

    // Releasing at count 0 does nothing: the count does not go below zero.
    void releaseWhenNothingLoaded() {
        QCOMPARE(xReleaseSqlite(), 0);
        QCOMPARE(xSqliteRefCount(), 0);
    }

    void errorTexts_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "Successful result";
        QTest::newRow("5") << 5 << "The database file is locked";
        QTest::newRow("19") << 19 << "Abort due to contraint violation";
        QTest::newRow("26") << 26 << "File opened that is not a database file";
        // Codes without a text of their own, such as 27 or -1, get a generic message that quotes
        // the number.
        QTest::newRow("27") << 27 << "Unknown SQLite Error Code \"27\"";
        QTest::newRow("-1") << -1 << "Unknown SQLite Error Code \"-1\"";
        QTest::newRow("100") << 100 << "sqlite3_step() has another row ready";
        QTest::newRow("101") << 101 << "sqlite3_step() has finished executing";
    }
    void errorTexts() {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(SQLiteErrorStr(code)), text);
    }
};

QTEST_GUILESS_MAIN(TestSqlite3wz)
#include "tst_sqlite3wz.moc"
