// The vacuum tool on real files, clicked like a user: lines of deleted entries
// removed in one transaction and nothing else, the counters and the journal
// number set to what the rows hold, a file locked by another program at each
// step, a second click, the whole journal kept through the compaction on
// small and on large books, and the Tools menu opening the window.
#include "booksfixture.h"
#include "frmmenu.h"
#include "frmvacuum.h"
#include "jougenfixture.h"
#include "scripteddialogs.h"
#include "toolwindow.h"
#include "unisqlwork.h"
#include "uniwzmisc.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QAction>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtTest>

#include <optional>

using namespace tavrel;
using test::Child;

namespace {

using test::LockFailures;

using Rows = std::vector<std::string>;

const QStringList kRunLines = {"Vacuum and Reconstruct Indices", "One moment please...",
                               "Adjusting sequential numbers...", "", "End. Close the window..."};

// The compaction: its copy of the file goes through a temporary file and a
// small page cache, and the connection's own settings are back after it.
const QStringList kVacuumWrites = {
    "PRAGMA temp_store=FILE;", "PRAGMA cache_size=-16384;", "VACUUM", "PRAGMA temp_store=MEMORY;",
    "PRAGMA cache_size=-" + QString::number(TSQLiteDatabase::kPageCacheKiB) + ";"};

// Default IFRS books (21 accounts, 21 layout rows) with three entries,
// numbers 101 to 103, and seven lines: entry 1 has lines 1-2, entry 2 lines
// 3-5, entry 3 lines 6-7. The counters and the journal number are in step.
struct JournalBooks : test::Books {
    JournalBooks() {
        SetUpDefaultBooks(*db, "Cie l'Exemple", true);
        InTransaction(*db, [&] {
            run({"INSERT INTO jougen VALUES (1, '2012-01-02', '1', 101, 'Opening', 0);",
                 "INSERT INTO jougen VALUES (2, '2012-02-03', '2', 102, 'Sale, l''an', 0);",
                 "INSERT INTO jougen VALUES (3, '2012-03-04', '3', 103, 'Adjusting', 0);",
                 "INSERT INTO jougenli VALUES (1, 6, 1000.00, 1);",
                 "INSERT INTO jougenli VALUES (2, 7, -1000.00, 1);",
                 "INSERT INTO jougenli VALUES (3, 5, 250.50, 2);",
                 "INSERT INTO jougenli VALUES (4, 16, -200.00, 2);",
                 "INSERT INTO jougenli VALUES (5, 14, -50.50, 2);",
                 "INSERT INTO jougenli VALUES (6, 20, 12.00, 3);",
                 "INSERT INTO jougenli VALUES (7, 6, -12.00, 3);",
                 "UPDATE gl_sequence SET idjougen=3, idjougenli=7 WHERE id=1;",
                 "UPDATE control SET jgnum=103, datrapdeb='2012-01-01', datrapfin='2012-12-31', "
                 "separator=';', decimal=',' WHERE id=1;"});
        });
    }
    void run(const QStringList& statements) {
        for (const QString& sql : statements)
            db->ExecSQL(sql.toStdString());
    }
    Rows rows(const std::string& sql) { return test::QueryRows(*db, sql); }
    // idetafin|idgl|idjougen|idjougenli
    std::string counters() {
        return test::QueryValue(*db, "SELECT idetafin || '|' || idgl || '|' || idjougen || '|' || "
                                     "idjougenli FROM gl_sequence WHERE id=1");
    }
    std::string jgnum() { return test::QueryValue(*db, "SELECT jgnum FROM control WHERE id=1"); }
    // Everything the tool must leave as it is.
    Rows untouched() {
        Rows out;
        for (const char* sql :
             {"SELECT * FROM comptegl ORDER BY id", "SELECT * FROM etafin ORDER BY id",
              "SELECT * FROM jougen ORDER BY id",
              "SELECT id, cienom, ifrs, datrapdeb, datrapfin, separator, decimal, idbnr FROM "
              "control"}) {
            const Rows r = rows(sql);
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    }
};

struct VacuumWindow : test::ToolWindow<TFormVacuum> {
    explicit VacuumWindow(TSQLiteDatabase& database) : ToolWindow(database, "btnVacuum") {}
};

QStringList Repeat(const QStringList& lines, int times) {
    QStringList out;
    for (int i = 0; i < times; ++i)
        out += lines;
    return out;
}

// ------------------------------------------------------------ large books

// Books of `entries` entries of 2 to 4 balanced lines each, written through the
// program's own connection; then every tenth entry is deleted with its lines,
// so that the file has free pages for the compaction to take back.
void MakeBooks(TSQLiteDatabase& db, int entries) {
    SetUpDefaultBooks(db, "Bench Co", true);
    const std::string numbers = StrFmt(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%d) ", entries);
    InTransaction(db, [&] {
        db.ExecSQL(numbers + "INSERT INTO jougen (id, jgdate, jgtype, jgnum, jgexplic, jgdtct) "
                             "SELECT i, date('2020-01-01', '+' || (i*7919 % 2190) || ' days'), "
                             "CASE WHEN i % 20 = 0 THEN '3' ELSE '2' END, 100+i, "
                             "'Entry ' || i || ', l''exemple', 0 FROM n;");
        // Every line of an entry but its last, then the last one balancing it.
        db.ExecSQL(numbers +
                   ", m(j) AS (SELECT 1 UNION ALL SELECT j+1 FROM m WHERE j<3) "
                   "INSERT INTO jougenli (glid, montant, jgid) "
                   "SELECT 1 + (i*31 + j*17) % 21, ((i*7907 + j*131) % 500000) / 100.0, i "
                   "FROM n, m WHERE j < 2 + i % 3 ORDER BY i, j;");
        db.ExecSQL("INSERT INTO jougenli (glid, montant, jgid) SELECT 1 + (jgid*13) % 21, "
                   "-round(SUM(montant), 2), jgid FROM jougenli GROUP BY jgid;");
        db.ExecSQL("DELETE FROM jougenli WHERE jgid % 10 = 0;");
        db.ExecSQL("DELETE FROM jougen WHERE id % 10 = 0;");
        // Counters in step with the rows, as the tool will leave them.
        db.ExecSQL("UPDATE control SET jgnum=(SELECT MAX(jgnum) FROM jougen) WHERE id=1;");
        db.ExecSQL("UPDATE gl_sequence SET idjougen=(SELECT MAX(id) FROM jougen), "
                   "idjougenli=(SELECT MAX(id) FROM jougenli) WHERE id=1;");
    });
}

// Row count and SHA-256 of every row of a table in id order, each column as
// text together with its storage class.
QString TableDigest(TSQLiteDatabase& db, const char* table) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    int64_t count = 0;
    auto t = db.GetUniTable(StrFmt("SELECT * FROM %s ORDER BY id", table));
    const int columns = t->ColumnCount();
    std::string row;
    for (; !t->Eof(); t->Next(), ++count) {
        row.clear();
        for (int i = 0; i < columns; ++i) {
            row += t->FieldAsString(static_cast<uint32_t>(i));
            row += '\x1f';
        }
        row += '\n';
        hash.addData(QByteArrayView(row.data(), static_cast<qsizetype>(row.size())));
    }
    return QString("%1 rows %2").arg(count).arg(QString::fromLatin1(hash.result().toHex()));
}

QStringList BooksDigest(TSQLiteDatabase& db) {
    QStringList out;
    for (const char* table : {"control", "comptegl", "jougen", "jougenli", "gl_sequence", "etafin"})
        out << QString(table) + " " + TableDigest(db, table);
    // The storage classes too: a compaction must give back numbers as numbers.
    out << QString::fromStdString(test::QueryValue(
        db, "SELECT group_concat(c, ',') FROM (SELECT typeof(montant) || ':' || count(*) AS c FROM "
            "jougenli GROUP BY typeof(montant))"));
    return out;
}

int64_t Pragma(TSQLiteDatabase& db, const char* name) {
    return std::stoll(test::QueryValue(db, std::string("PRAGMA ") + name));
}

} // namespace

class TestFormVacuum : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { SetModalDriver(nullptr); }

    void window() {
        JournalBooks books;
        test::ScriptedDialogs dialogs;
        VacuumWindow v(*books.db);
        TFormVacuum& w = v.w;
        QCOMPARE(w.windowTitle(), QString("Vacuum and Re-index"));
        QCOMPARE(w.size(), QSize(327, 288));
        QCOMPARE(w.pos(), QPoint(70, 80));
        auto* memo = w.findChild<QPlainTextEdit*>("Memo1");
        QVERIFY(memo);
        QCOMPARE(memo->geometry(), QRect(24, 24, 272, 192));
        QVERIFY(memo->isReadOnly());
        QCOMPARE(memo->palette().color(QPalette::Base), QColor(0xFF, 0xA0, 0x7A));
        QCOMPARE(v.button()->geometry(), QRect(120, 235, 95, 25));
        QCOMPARE(v.button()->text(), QString("Vacuum"));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(memo));
        QVERIFY(memo->toPlainText().isEmpty());
        // Enter in the memo runs nothing: the button is no default button.
        QTest::keyClick(memo, Qt::Key_Return);
        QVERIFY(memo->toPlainText().isEmpty());
        QVERIFY(v.writes.isEmpty());
        QVERIFY(dialogs.shown.empty());
    }

    // Lines of a deleted entry, of an entry that never was and one whose id
    // needs more than 32 bits go, in one transaction, one statement each; every
    // other row stays. A second click finds nothing more to delete.
    void orphanLines() {
        JournalBooks books;
        books.run({"DELETE FROM jougen WHERE id=2;",
                   "INSERT INTO jougenli VALUES (8, 3, 5.00, 99);",
                   // Its low 32 bits are 1, the id of a line that stays.
                   "INSERT INTO jougenli VALUES (4294967297, 3, 7.00, 77);"});
        const Rows kept = books.untouched();
        test::ScriptedDialogs dialogs;
        VacuumWindow v(*books.db);
        v.click();
        QCOMPARE(dialogs.messages(), Rows{});
        // One statement per line, in whatever order the query gives them.
        QStringList deletes = v.writes.mid(1, 5);
        deletes.sort();
        QCOMPARE(deletes, QStringList({"DELETE FROM jougenli WHERE id=3;",
                                       "DELETE FROM jougenli WHERE id=4294967297;",
                                       "DELETE FROM jougenli WHERE id=4;",
                                       "DELETE FROM jougenli WHERE id=5;",
                                       "DELETE FROM jougenli WHERE id=8;"}));
        v.writes.remove(1, 5);
        QCOMPARE(v.writes,
                 QStringList({"BEGIN IMMEDIATE TRANSACTION", "COMMIT"}) + kVacuumWrites +
                     QStringList({"BEGIN IMMEDIATE TRANSACTION",
                              "UPDATE gl_sequence SET idgl=21, idjougen=3, idjougenli=7, "
                              "idetafin=21 WHERE id=1;",
                              "UPDATE control SET jgnum=103 WHERE id=1;", "COMMIT"}));
        QCOMPARE(books.rows("SELECT * FROM jougenli ORDER BY id"),
                 Rows({"1|6|1000|1", "2|7|-1000|1", "6|20|12|3", "7|6|-12|3"}));
        QCOMPARE(books.untouched(), kept);
        QCOMPARE(books.counters(), std::string("21|21|3|7"));
        QCOMPARE(books.jgnum(), std::string("103"));
        QCOMPARE(v.memo(), kRunLines);
        QVERIFY(!books.db->IsTransactionOpen());

        v.writes.clear();
        v.click();
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(v.writes.mid(0, 5), kVacuumWrites);
        QCOMPARE(v.memo(), Repeat(kRunLines, 2));
        QCOMPARE(books.rows("SELECT id FROM jougenli ORDER BY id"), Rows({"1", "2", "6", "7"}));
        QCOMPARE(books.untouched(), kept);

        // The next rows take the ids and the number after the highest in use.
        QCOMPARE(NextId(*books.db, TCounter::idjougen), 4);
        QCOMPARE(NextId(*books.db, TCounter::idjougenli), 8);
    }

    void counters_data() {
        QTest::addColumn<QStringList>("change");
        QTest::addColumn<QString>("counters"); // idetafin|idgl|idjougen|idjougenli
        QTest::addColumn<int>("jgnum");
        QTest::newRow("in step") << QStringList() << "21|21|3|7" << 103;
        QTest::newRow("empty journal, counters ahead")
            << QStringList{"DELETE FROM jougenli;", "DELETE FROM jougen;",
                           "UPDATE gl_sequence SET idjougen=40, idjougenli=120 WHERE id=1;",
                           "UPDATE control SET jgnum=250 WHERE id=1;"}
            << "21|21|0|0" << 100;
        QTest::newRow("top rows deleted")
            << QStringList{"DELETE FROM jougenli WHERE jgid=3;", "DELETE FROM jougen WHERE id=3;",
                           "DELETE FROM comptegl WHERE id=21;", "DELETE FROM etafin WHERE id>=19;"}
            << "18|20|2|5" << 102;
        QTest::newRow("counters behind the rows")
            << QStringList{"UPDATE gl_sequence SET idgl=5, idjougen=1, idjougenli=2, idetafin=0 "
                           "WHERE id=1;",
                           "UPDATE control SET jgnum=100 WHERE id=1;"}
            << "21|21|3|7" << 103;
        QTest::newRow("highest number not on the last entry")
            << QStringList{"UPDATE jougen SET jgnum=500 WHERE id=2;"} << "21|21|3|7" << 500;
        QTest::newRow("ids beyond 32 bits")
            << QStringList{"INSERT INTO jougen VALUES (3000000000, '2012-04-01', '2', 104, 'Late', "
                           "0);",
                           "INSERT INTO jougenli VALUES (4294967301, 6, 1.00, 3000000000);"}
            << "21|21|3000000000|4294967301" << 104;
    }
    // Without lines to delete the tool opens no transaction for them; the
    // counters and the journal number become the highest values in use.
    void counters() {
        QFETCH(QStringList, change);
        QFETCH(QString, counters);
        QFETCH(int, jgnum);
        JournalBooks books;
        InTransaction(*books.db, [&] { books.run(change); });
        const Rows kept = books.untouched();
        test::ScriptedDialogs dialogs;
        VacuumWindow v(*books.db);
        v.click();
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(v.writes.mid(0, 5), kVacuumWrites);
        QCOMPARE(v.writes.size(), 9);
        QCOMPARE(QString::fromStdString(books.counters()), counters);
        QCOMPARE(books.jgnum(), std::to_string(jgnum));
        QCOMPARE(books.untouched(), kept);
        QCOMPARE(v.memo(), kRunLines);
    }

    void lockedFile_data() {
        QTest::addColumn<QString>("lockAt"); // the statement before which the other program locks,
                                             // or "" for before the click
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QStringList>("failures");
        QTest::addColumn<int>("memoLines");
        QTest::addColumn<bool>("orphansGone");
        const QString orphans = "ERROR(TFormVacuum.removeJgliOrphans): ESQLiteException locked";
        const QString click = "ERROR(TFormVacuum.btnVacuumClick): ESQLiteException locked";
        QTest::newRow("locked before the click")
            << ""
            << "BEGIN EXCLUSIVE" << QStringList{orphans, click} << 2 << false;
        QTest::newRow("writes refused")
            << ""
            << "BEGIN IMMEDIATE" << QStringList{orphans, click} << 2 << false;
        QTest::newRow("reader arrives during the deletes")
            << "DELETE FROM jougenli WHERE id=4;"
            << "BEGIN" << QStringList{orphans, click} << 2 << false;
        QTest::newRow("reader arrives at VACUUM") << "VACUUM"
                                                  << "BEGIN" << QStringList{click} << 2 << true;
        QTest::newRow("reader arrives at the counters")
            << "UPDATE control SET jgnum=103 WHERE id=1;"
            << "BEGIN" << QStringList{click} << 3 << true;
    }
    // Each failure is reported and ends the run at its step; what the failed
    // step wrote is rolled back, what was committed before it stays, and the
    // connection is left outside any transaction, so that the next click,
    // once the other program has let go, does the whole run.
    void lockedFile() {
        QFETCH(QString, lockAt);
        QFETCH(QString, begin);
        QFETCH(QStringList, failures);
        QFETCH(int, memoLines);
        QFETCH(bool, orphansGone);
        JournalBooks books;
        books.run({"DELETE FROM jougen WHERE id=2;",
                   "UPDATE gl_sequence SET idjougen=9, idjougenli=30 WHERE id=1;",
                   "UPDATE control SET jgnum=150 WHERE id=1;"});
        const Rows kept = books.untouched();
        test::ScriptedDialogs dialogs;
        std::optional<test::OtherProgram> other;
        if (lockAt.isEmpty()) other.emplace(books.file, begin.toStdString());
        VacuumWindow v(*books.db);
        v.beforeStatement = [&](const std::string& sql) {
            if (!other && !lockAt.isEmpty() && sql == lockAt.toStdString())
                other.emplace(books.file, begin.toStdString());
        };
        v.click();
        QVERIFY(other);
        QCOMPARE(LockFailures(dialogs), failures);
        QVERIFY(!books.db->IsTransactionOpen());
        QCOMPARE(v.memo(), kRunLines.mid(0, memoLines));

        other->letGo();
        QCOMPARE(books.rows("SELECT id FROM jougenli ORDER BY id"),
                 orphansGone ? Rows({"1", "2", "6", "7"})
                             : Rows({"1", "2", "3", "4", "5", "6", "7"}));
        QCOMPARE(books.counters(), std::string("21|21|9|30"));
        QCOMPARE(books.jgnum(), std::string("150"));
        QCOMPARE(books.untouched(), kept);

        dialogs.clear();
        v.beforeStatement = nullptr;
        v.click();
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(v.memo(), kRunLines.mid(0, memoLines) + kRunLines);
        QCOMPARE(books.rows("SELECT id FROM jougenli ORDER BY id"), Rows({"1", "2", "6", "7"}));
        QCOMPARE(books.counters(), std::string("21|21|3|7"));
        QCOMPARE(books.jgnum(), std::string("103"));
        QCOMPARE(books.untouched(), kept);
    }

    // VACUUM builds its copy of the file in a temporary file, not in memory,
    // through a small page cache; the connection has its own settings again
    // afterwards (temporary data in memory, the large cache of the report
    // builds), also after a VACUUM the file refused.
    void vacuumCopiesThroughAFile_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("vacuum done") << false;
        QTest::newRow("vacuum refused") << true;
    }
    void vacuumCopiesThroughAFile() {
        QFETCH(bool, refused);
        JournalBooks books;
        test::ScriptedDialogs dialogs;
        VacuumWindow v(*books.db);
        const QString own = "2 -" + QString::number(TSQLiteDatabase::kPageCacheKiB);
        QCOMPARE(v.SettingsAroundVacuum(books.file, refused), own + "|1 -16384|" + own);
        QCOMPARE(LockFailures(dialogs),
                 refused ? QStringList{"ERROR(TFormVacuum.btnVacuumClick): ESQLiteException locked"} : QStringList());
    }

    void everyRowKept_data() {
        QTest::addColumn<int>("entries");
        QTest::newRow("3,000 entries") << 3000;
        // About 10 s plain and 30 s under the sanitizers, 75 MB of disk.
        QTest::newRow("333,000 entries, about 1,000,000 lines") << 333000;
    }
    // The compaction gives back the free pages and keeps every committed row:
    // row counts and a digest of each table, before and after.
    void everyRowKept() {
        QFETCH(int, entries);
        test::Books books;
        QElapsedTimer timer;
        timer.start();
        MakeBooks(*books.db, entries);
        const qint64 made = timer.restart();
        const QStringList before = BooksDigest(*books.db);
        QVERIFY(Pragma(*books.db, "freelist_count") > 0);
        const int64_t pages = Pragma(*books.db, "page_count");
        const qint64 digested = timer.restart();

        test::ScriptedDialogs dialogs;
        VacuumWindow v(*books.db);
        timer.restart();
        v.click();
        const qint64 vacuumed = timer.restart();
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(v.memo(), kRunLines);

        QCOMPARE(Pragma(*books.db, "freelist_count"), int64_t(0));
        QVERIFY(Pragma(*books.db, "page_count") < pages);
        QCOMPARE(test::QueryValue(*books.db, "PRAGMA integrity_check"), std::string("ok"));
        const QStringList after = BooksDigest(*books.db);
        // The counters were already in step, so the whole file reads the same.
        QCOMPARE(after, before);
        // Nine entries in ten are left, with three lines each on average.
        QVERIFY(before[3].startsWith(QString("jougenli %1 rows").arg(entries / 10 * 9 * 3)));
        qInfo("%d entries: made in %lld ms, digest %lld ms, vacuum %lld ms", entries, made,
              digested, vacuumed);
    }

    // Tools > Vacuum opens the window at the main window's edges + 30 on the
    // open file; its run works on that file.
    void toolsMenu() {
        QTemporaryDir home, temp;
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        const QString file = home.filePath("books");
        {
            JournalBooks books;
            books.run({"DELETE FROM jougen WHERE id=2;"});
            QVERIFY(QFile::copy(QString::fromStdString(books.file), file));
        }
        QVERIFY(menu.openDB(file.toStdString()));
        QStringList memo;
        QPoint at;
        SetModalDriver([&](QDialog* shown) {
            auto* w = qobject_cast<TFormVacuum*>(shown);
            QVERIFY(w);
            at = w->pos();
            QTest::mouseClick(w->findChild<QPushButton*>("btnVacuum"), Qt::LeftButton);
            memo = w->findChild<QPlainTextEdit*>("Memo1")->toPlainText().split('\n');
        });
        Child<QAction>(menu, "MenuVacuum")->trigger();
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(at, menu.pos() + QPoint(30, 30));
        QCOMPARE(memo, kRunLines);
        QCOMPARE(test::QueryRows(*menu.Database(), "SELECT id FROM jougenli ORDER BY id"),
                 Rows({"1", "2", "6", "7"}));
        QVERIFY(Child<QMenu>(menu, "MenuOutils")->menuAction()->isEnabled());
    }
};

QTEST_MAIN(TestFormVacuum)
#include "tst_frmvacuum.moc"
