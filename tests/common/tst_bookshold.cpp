// The hold of one copy of the program on its books, on real files: a second
// hold is refused while the first lasts, read-only holds share but are never
// alone, and SQLite on the same file in the same process works on as if no
// hold were there.
#include "bookshold.h"
#include "sqlitetable3wz.h"
#include "testutil.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrel;

namespace {

QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// While it lives, the file can be opened for reading only: its mode stops a
// user; the superuser, whom modes do not stop, gets the immutable flag.
class OnlyReadable {
public:
    explicit OnlyReadable(const std::string& path) : path_(path) {
        if (::geteuid() != 0) {
            made_ = ::chmod(path_.c_str(), 0444) == 0;
            return;
        }
        made_ = SetImmutable(true);
    }
    ~OnlyReadable() {
        if (!made_) return;
        if (::geteuid() != 0)
            ::chmod(path_.c_str(), 0644);
        else
            SetImmutable(false);
    }
    OnlyReadable(const OnlyReadable&) = delete;
    OnlyReadable& operator=(const OnlyReadable&) = delete;
    bool made() const { return made_; }

private:
    bool SetImmutable(bool on) {
        const int fd = ::open(path_.c_str(), O_RDONLY);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    std::string path_;
    bool made_ = false;
};

} // namespace

class TestBooksHold : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString file_;

private slots:
    void init() {
        file_ = dir_.filePath("books.db");
        QFile::remove(file_);
        QFile f(file_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("SQLite format 3\0", 16).repeated(64));
    }

    // The second hold is taken while the first lasts, the file then made
    // writable or not as the second copy finds it.
    void secondHold_data() {
        QTest::addColumn<bool>("firstReadOnly");
        QTest::addColumn<bool>("secondReadOnly");
        QTest::addColumn<bool>("secondHeld");
        QTest::newRow("writer, then a writer") << false << false << false;
        QTest::newRow("writer, then a reader") << false << true << false;
        QTest::newRow("reader, then a writer") << true << false << false;
        QTest::newRow("reader, then a reader") << true << true << true;
    }
    void secondHold() {
        QFETCH(bool, firstReadOnly);
        QFETCH(bool, secondReadOnly);
        QFETCH(bool, secondHeld);
        const std::string file = file_.toStdString();
        const QByteArray before = Bytes(file_);
        std::unique_ptr<OnlyReadable> readOnly;
        if (firstReadOnly) readOnly = std::make_unique<OnlyReadable>(file);
        if (readOnly && !readOnly->made()) QSKIP("the file system cannot make a file read-only here");

        TBooksHold first;
        first = TBooksHold(file); // as the main window keeps it
        QVERIFY(first.Held());
        QVERIFY(first.Alone());
        if (secondReadOnly && !readOnly) readOnly = std::make_unique<OnlyReadable>(file);
        if (!secondReadOnly) readOnly.reset();
        if (readOnly && !readOnly->made()) QSKIP("the file system cannot make a file read-only here");
        {
            TBooksHold second(file);
            QCOMPARE(second.Held(), secondHeld);
            // Never alone: the file is not to be replaced under the first.
            QVERIFY(!second.Alone());
        }
        // Released, the books can be held again, also against a writer: the
        // refused hold left nothing behind.
        first.Release();
        QVERIFY(!first.Held());
        readOnly.reset();
        TBooksHold again(file);
        QVERIFY(again.Alone());
        QCOMPARE(TBooksHold(file).Held(), false);
        again.Release();
        QCOMPARE(Bytes(file_), before);
    }

    void missingFileIsNotMade() {
        const std::string file = dir_.filePath("no such books").toStdString();
        QVERIFY_THROWS_EXCEPTION(EInOutError, TBooksHold{file});
        QVERIFY(!QFile::exists(QString::fromStdString(file)));
    }

    // The hold's byte is none that SQLite locks: a connection of the same
    // process reads and writes in either journal mode while the hold lasts,
    // and its close leaves the hold in place.
    void sqliteWorksUnderTheHold_data() {
        QTest::addColumn<QString>("journalMode");
        QTest::newRow("rollback journal") << "delete";
        QTest::newRow("write-ahead log") << "wal";
    }
    void sqliteWorksUnderTheHold() {
        QFETCH(QString, journalMode);
        test::SqliteLoaded sqlite;
        const std::string file = file_.toStdString();
        QFile::remove(file_);
        {
            TSQLiteDatabase db(file);
            QCOMPARE(QString::fromStdString(test::QueryValue(db, "PRAGMA journal_mode=" + journalMode.toStdString())),
                     journalMode);
            db.ExecSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
        }
        TBooksHold hold(file);
        QVERIFY(hold.Held());
        {
            TSQLiteDatabase db(file);
            TSQLiteDatabase reader(file);
            db.ExecSQL("BEGIN EXCLUSIVE");
            db.ExecSQL("INSERT INTO t (v) VALUES ('held')");
            db.ExecSQL("COMMIT");
            QCOMPARE(test::QueryRows(reader, "SELECT v FROM t"), std::vector<std::string>{"held"});
            db.ExecSQL("BEGIN IMMEDIATE");
            db.ExecSQL("UPDATE t SET v = 'still held'");
            db.ExecSQL("COMMIT");
        }
        QCOMPARE(test::QueryRows(file, "SELECT v FROM t"), std::vector<std::string>{"still held"});
        QCOMPARE(TBooksHold(file).Held(), false);
    }
};

QTEST_GUILESS_MAIN(TestBooksHold)
#include "tst_bookshold.moc"
