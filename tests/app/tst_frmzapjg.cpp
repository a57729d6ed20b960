// The journal-deletion tool on real files, clicked like a user: the journal
// emptied and its counters and number reset while accounts, layout and entity
// stay, a second click, a file locked by another program at each step, and the
// Tools menu opening the window.
#include "booksfixture.h"
#include "frmmenu.h"
#include "frmzapjg.h"
#include "jougenfixture.h"
#include "scripteddialogs.h"
#include "toolwindow.h"
#include "unisqlwork.h"
#include "uniwzmisc.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QAction>
#include <QMenu>
#include <QString>
#include <QWidget>
#include <QtTest>

#include <optional>

using namespace tavrel;
using test::Child;

namespace {

using test::LockFailures;

using Rows = std::vector<std::string>;

const QStringList kRunLines = {"Delete the general journal transactions",
                               "Vacuum and Reconstruct Indices", "One moment please...", "",
                               "End. Close the window..."};

const QStringList kRunWrites = {"BEGIN IMMEDIATE TRANSACTION",
                                "DELETE FROM jougenli",
                                "DELETE FROM jougen",
                                "COMMIT",
                                "PRAGMA temp_store=FILE;",
                                "PRAGMA cache_size=-16384;",
                                "VACUUM",
                                "PRAGMA temp_store=MEMORY;",
                                "PRAGMA cache_size=-" +
                                    QString::number(TSQLiteDatabase::kPageCacheKiB) + ";",
                                "BEGIN IMMEDIATE TRANSACTION",
                                "UPDATE gl_sequence SET idjougen=0, idjougenli=0 WHERE id=1;",
                                "UPDATE control SET jgnum=100 WHERE id=1;",
                                "COMMIT"};

// Default IFRS books with two entries (numbers 101 and 102), five lines, a
// report period, CSV settings and an account and a layout row added later, so
// that the counters that must stay are not those of new books.
struct JournalBooks : test::Books {
    JournalBooks() {
        SetUpDefaultBooks(*db, "Cie l'Exemple", true);
        InTransaction(*db, [&] {
            run({"INSERT INTO comptegl VALUES (30, '80000', 'Other');",
                 "INSERT INTO etafin VALUES (40, '1', 'Notes', NULL, NULL, NULL);",
                 "INSERT INTO jougen VALUES (1, '2012-01-02', '1', 101, 'Opening', 0);",
                 "INSERT INTO jougen VALUES (2, '2012-02-03', '2', 102, 'Sale', 0);",
                 "INSERT INTO jougenli VALUES (1, 6, 1000.00, 1);",
                 "INSERT INTO jougenli VALUES (2, 7, -1000.00, 1);",
                 "INSERT INTO jougenli VALUES (3, 5, 250.50, 2);",
                 "INSERT INTO jougenli VALUES (4, 16, -200.00, 2);",
                 "INSERT INTO jougenli VALUES (5, 30, -50.50, 2);",
                 "UPDATE gl_sequence SET idgl=31, idetafin=42, idjougen=2, idjougenli=6 WHERE "
                 "id=1;",
                 "UPDATE control SET jgnum=102, datrapdeb='2012-01-01', datrapfin='2012-12-31', "
                 "separator=';', decimal=',' WHERE id=1;"});
        });
    }
    void run(const QStringList& statements) {
        for (const QString& sql : statements)
            db->ExecSQL(sql.toStdString());
    }
    Rows rows(const std::string& sql) { return test::QueryRows(*db, sql); }
    std::string journal() {
        return test::QueryValue(*db, "SELECT (SELECT count(*) FROM jougen) || '|' || "
                                     "(SELECT count(*) FROM jougenli)");
    }
    // idetafin|idgl|idjougen|idjougenli|jgnum
    std::string counters() {
        return test::QueryValue(*db, "SELECT idetafin || '|' || idgl || '|' || idjougen || '|' || "
                                     "idjougenli || '|' || (SELECT jgnum FROM control WHERE id=1) "
                                     "FROM gl_sequence WHERE id=1");
    }
    // Everything the tool must leave as it is.
    Rows untouched() {
        Rows out;
        for (const char* sql :
             {"SELECT * FROM comptegl ORDER BY id", "SELECT * FROM etafin ORDER BY id",
              "SELECT id, cienom, ifrs, datrapdeb, datrapfin, separator, decimal, idbnr FROM "
              "control"}) {
            const Rows r = rows(sql);
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    }
};

struct ZapWindow : test::ToolWindow<TFormZapJg> {
    explicit ZapWindow(TSQLiteDatabase& database) : ToolWindow(database, "btnZapJg") {}
};

} // namespace

class TestFormZapJg : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { SetModalDriver(nullptr); }

    void window() {
        JournalBooks books;
        test::ScriptedDialogs dialogs;
        ZapWindow z(*books.db);
        TFormZapJg& w = z.w;
        QCOMPARE(w.windowTitle(), QString("Delete general journal transactions"));
        QCOMPARE(w.size(), QSize(340, 288));
        QCOMPARE(w.pos(), QPoint(70, 80));
        auto* memo = w.findChild<QPlainTextEdit*>("Memo1");
        QVERIFY(memo);
        QCOMPARE(memo->geometry(), QRect(24, 24, 300, 192));
        QVERIFY(memo->isReadOnly());
        QCOMPARE(memo->palette().color(QPalette::Base), QColor(0xFF, 0xA0, 0x7A));
        QCOMPARE(z.button()->geometry(), QRect(88, 235, 150, 25));
        QCOMPARE(z.button()->text(), QString("Delete general j."));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(memo));
        // Enter in the memo deletes nothing: the button is no default button.
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClick(memo, Qt::Key_Enter);
        QVERIFY(memo->toPlainText().isEmpty());
        QVERIFY(z.writes.isEmpty());
        QCOMPARE(books.journal(), std::string("2|5"));
        QVERIFY(dialogs.shown.empty());
    }

    // The journal goes in one transaction, the file is compacted, the journal's
    // counters and number become those of new books; accounts, layout, their
    // counters and the rest of the control row stay. A second click repeats it.
    void deletesJournal() {
        JournalBooks books;
        const Rows kept = books.untouched();
        test::ScriptedDialogs dialogs;
        ZapWindow z(*books.db);
        z.click();
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(z.writes, kRunWrites);
        QCOMPARE(books.journal(), std::string("0|0"));
        QCOMPARE(books.counters(), std::string("42|31|0|0|100"));
        QCOMPARE(books.untouched(), kept);
        QCOMPARE(z.memo(), kRunLines);
        QVERIFY(!books.db->IsTransactionOpen());
        QCOMPARE(test::QueryValue(*books.db, "PRAGMA freelist_count"), std::string("0"));

        z.writes.clear();
        z.click();
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(z.writes, kRunWrites);
        QCOMPARE(z.memo(), kRunLines + kRunLines);
        QCOMPARE(books.counters(), std::string("42|31|0|0|100"));
        QCOMPARE(books.untouched(), kept);

        // The next entry is entry 1, number 101, with line 1.
        QCOMPARE(NextId(*books.db, TCounter::idjougen), 1);
        QCOMPARE(NextId(*books.db, TCounter::idjougenli), 1);
        QCOMPARE(test::QueryValue(*books.db, "SELECT jgnum FROM control WHERE id=1"),
                 std::string("100"));
    }

    void lockedFile_data() {
        QTest::addColumn<QString>("lockAt"); // the statement before which the other program locks,
                                             // or "" for before the click
        QTest::addColumn<QString>("begin");
        QTest::addColumn<int>("memoLines");
        QTest::addColumn<QString>("journal");
        QTest::newRow("locked before the click") << ""
                                                 << "BEGIN EXCLUSIVE" << 1 << "2|5";
        QTest::newRow("writes refused") << ""
                                        << "BEGIN IMMEDIATE" << 1 << "2|5";
        QTest::newRow("reader holds on, commit refused") << ""
                                                         << "BEGIN" << 1 << "2|5";
        QTest::newRow("reader arrives between lines and entries") << "DELETE FROM jougen"
                                                                  << "BEGIN" << 1 << "2|5";
        QTest::newRow("reader arrives at VACUUM") << "VACUUM"
                                                  << "BEGIN" << 3 << "0|0";
        QTest::newRow("reader arrives at the counters")
            << "UPDATE control SET jgnum=100 WHERE id=1;"
            << "BEGIN" << 3 << "0|0";
    }
    // Each failure is reported and ends the run at its step; what the failed
    // step wrote is rolled back, what was committed before it stays, and the
    // connection is left outside any transaction, so that the next click,
    // once the other program has let go, does the whole run.
    void lockedFile() {
        QFETCH(QString, lockAt);
        QFETCH(QString, begin);
        QFETCH(int, memoLines);
        QFETCH(QString, journal);
        JournalBooks books;
        const Rows kept = books.untouched();
        test::ScriptedDialogs dialogs;
        std::optional<test::OtherProgram> other;
        if (lockAt.isEmpty()) other.emplace(books.file, begin.toStdString());
        ZapWindow z(*books.db);
        z.beforeStatement = [&](const std::string& sql) {
            if (!other && !lockAt.isEmpty() && sql == lockAt.toStdString())
                other.emplace(books.file, begin.toStdString());
        };
        z.click();
        QVERIFY(other);
        QCOMPARE(LockFailures(dialogs),
                 QStringList{"ERROR(TFormZapJg.btnZapJgClick): ESQLiteException locked"});
        QVERIFY(!books.db->IsTransactionOpen());
        QCOMPARE(z.memo(), kRunLines.mid(0, memoLines));

        other->letGo();
        QCOMPARE(QString::fromStdString(books.journal()), journal);
        QCOMPARE(books.counters(), std::string("42|31|2|6|102"));
        QCOMPARE(books.untouched(), kept);

        dialogs.clear();
        z.beforeStatement = nullptr;
        z.click();
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(z.memo(), kRunLines.mid(0, memoLines) + kRunLines);
        QCOMPARE(books.journal(), std::string("0|0"));
        QCOMPARE(books.counters(), std::string("42|31|0|0|100"));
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
        ZapWindow z(*books.db);
        const QString own = "2 -" + QString::number(TSQLiteDatabase::kPageCacheKiB);
        QCOMPARE(z.SettingsAroundVacuum(books.file, refused), own + "|1 -16384|" + own);
        QCOMPARE(LockFailures(dialogs),
                 refused ? QStringList{"ERROR(TFormZapJg.btnZapJgClick): ESQLiteException locked"} : QStringList());
    }

    // Tools > Delete general j. opens the window at the main window's edges
    // + 30 on the open file; its run works on that file.
    void toolsMenu() {
        QTemporaryDir home, temp;
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        const QString file = home.filePath("books");
        {
            JournalBooks books;
            QVERIFY(QFile::copy(QString::fromStdString(books.file), file));
        }
        QVERIFY(menu.openDB(file.toStdString()));
        QStringList memo;
        QPoint at;
        SetModalDriver([&](QDialog* shown) {
            auto* w = qobject_cast<TFormZapJg*>(shown);
            QVERIFY(w);
            at = w->pos();
            QTest::mouseClick(w->findChild<QPushButton*>("btnZapJg"), Qt::LeftButton);
            memo = w->findChild<QPlainTextEdit*>("Memo1")->toPlainText().split('\n');
        });
        Child<QAction>(menu, "MenuZapJg")->trigger();
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(at, menu.pos() + QPoint(30, 30));
        QCOMPARE(memo, kRunLines);
        QCOMPARE(test::QueryValue(*menu.Database(), "SELECT count(*) FROM jougenli"),
                 std::string("0"));
        QVERIFY(Child<QMenu>(menu, "MenuOutils")->menuAction()->isEnabled());
    }
};

QTEST_MAIN(TestFormZapJg)
#include "tst_frmzapjg.moc"
