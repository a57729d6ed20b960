// Books under the faults users meet. Around the journal and the editors:
// the program killed while it saves, another program holding the file, a full
// disk, a step the file refuses, a number already used, amounts a ledger
// cannot keep, a row that could not be numbered. Around the file itself:
// File > New on a disk with a few kilobytes left, a set-up of new books that
// fails half-way or is refused, File > Open of a file that holds no books, a
// report whose query fails, the vacuum tool when the lines without an entry
// cannot be removed, and dates stored outside the calendar. After every case
// the file is whole (SQLite finds it sound, no line without its entry, no row
// without an id, every entry's total the total of its stored lines), what was
// refused was said once, nothing reports success, and what the user typed is
// stored, or still on screen and queued, or said to be lost.
#include "booksetup.h"
#include "booksfixture.h"
#include "datasource.h"
#include "dbctrls.h"
#include "dbgrid.h"
#include "faults.h"
#include "frmcontrol.h"
#include "frmcsv.h"
#include "frmetafin.h"
#include "frmglaccount.h"
#include "frmglaccountdm.h"
#include "frmjougen.h"
#include "frmmenu.h"
#include "frmsavedlg.h"
#include "frmvacuum.h"
#include "jougenfixture.h"
#include "journalmodule.h"
#include "keyboard.h"
#include "ledgerentries.h"
#include "reportwindows.h"
#include "scripteddialogs.h"
#include "stdctrls.h"
#include "unisqlwork.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/resource.h>

using namespace tavrel;
using test::EnabledMenus;
using test::Retype;
using test::Child;
using test::Journal;

namespace {

using Rows = std::vector<std::string>;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}


QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A disk with only `bytes` left for one file, for this process: the system
// refuses every write that would make a file larger, as a full disk does. It
// holds for the whole process, so it lives only while the program writes.
class DiskSpaceLeft {
public:
    explicit DiskSpaceLeft(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // The system would also stop the process with a signal; the writes
        // are refused all the same.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~DiskSpaceLeft() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    DiskSpaceLeft(const DiskSpaceLeft&) = delete;
    DiskSpaceLeft& operator=(const DiskSpaceLeft&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

// The user at the main window: File > New with a name typed in the save
// window; every other window is handed to `other`, or closed at once.
struct NewFile {
    explicit NewFile(QString fileName, std::function<void(QDialog*)> otherWindow = {})
        : name(std::move(fileName)), other(std::move(otherWindow)) {}
    QString name;
    std::function<void(QDialog*)> other;
    QStringList shown; // class names of the windows shown, in order
    void operator()(QDialog* w) {
        shown << w->metaObject()->className();
        if (auto* save = qobject_cast<TFormSaveDlg*>(w)) {
            Child<QLineEdit>(*save, "edtFname")->setText(name);
            Child<QPushButton>(*save, "btbtnSave")->click();
            return;
        }
        if (other) other(w);
        w->close();
    }
};


// Set-up books with a period, three balanced entries and an adjusting one,
// on a file of their own in a temporary folder; the connection is closed so
// that the main window opens the file as a user would.
struct ReportBooks {
    test::SqliteLoaded loaded;
    QTemporaryDir dir;
    std::string file;
    ReportBooks() : file(dir.filePath("books").toStdString()) {
        TSQLiteDatabase db(file);
        CreateSchema(db);
        SetUpDefaultBooks(db, "Entity name", true);
        db.ExecSQL("UPDATE control SET datrapdeb='2026-01-01', datrapfin='2026-12-31' WHERE id=1;");
        test::AddEntry(db, "2026-01-02", "1", {{"20800", 5000}, {"30200", -5000}}, "Opening");
        test::AddEntry(db, "2026-03-15", "2", {{"20600", 1234.5}, {"60200", -1234.5}}, "Sale");
        test::AddEntry(db, "2026-12-31", "3", {{"70500", 200}, {"50600", -200}}, "Adjusting");
    }
    void exec(const std::string& sql) {
        TSQLiteDatabase db(file);
        db.ExecSQL(sql);
    }
};

// A report window: its menu item, and the data source of its grid with the
// number of fields its rows are read back with.
struct ReportWindow {
    const char* menuItem;
    const char* source;
    int fields;
};
const ReportWindow kTrialBalance{"MenuBalverRap", "dsouGlRap", 5};
const ReportWindow kStatements{"MenuEtafinRap", "dsouEfRap", 3};
const ReportWindow kJournal{"MenuJougenRap", "dsouJgRap", 9};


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
    QTemporaryDir home_, config_;

private slots:
    void initTestCase() {
        qputenv("HOME", home_.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    }
    void cleanup() { SetModalDriver(nullptr); }

    // File > New with a few kilobytes left: the schema is made in one
    // transaction or not at all; the file SQLite began is taken away with
    // its journal, the failure is shown once under the creation's label, and
    // nothing opens.
    void newFileOnAFullDisk_data() {
        QTest::addColumn<int>("bytesLeft");
        QTest::newRow("nothing left") << 0;
        QTest::newRow("4 KB left") << 4096;
        QTest::newRow("20 KB left") << 20 * 1024;
        QTest::newRow("45 KB left") << 45 * 1024;
    }
    void newFileOnAFullDisk() {
        QFETCH(int, bytesLeft);
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        const QString name = QString("full%1").arg(bytesLeft);
        NewFile user(name);
        SetModalDriver(std::ref(user));
        {
            DiskSpaceLeft disk(static_cast<rlim_t>(bytesLeft));
            menu.MenuNouveauClick();
        }
        const Rows messages = dialogs.messages();
        QCOMPARE(messages.size(), size_t(1));
        QVERIFY2(StartsWith(messages[0], "ERROR(TFormMenu.createDb):\r\nESQLiteException\r\n"),
                 messages[0].c_str());
        QCOMPARE(user.shown, QStringList{"tavrel::TFormSaveDlg"}); // no Control window
        QVERIFY(!menu.Database());
        QCOMPARE(EnabledMenus(menu), QString("FH"));
        QCOMPARE(menu.windowTitle(), QString("***Menu***"));
        QVERIFY(!QFile::exists(home_.filePath(name)));
        QVERIFY(!QFile::exists(home_.filePath(name + "-journal")));

        // With space again the same name makes whole books.
        dialogs.clear();
        user.shown.clear();
        menu.MenuNouveauClick();
        QCOMPARE(dialogs.messages(), Rows{});
        QVERIFY(menu.Database());
        QCOMPARE(test::QueryValue(*menu.Database(), "SELECT COUNT(*) FROM sqlite_master"),
                 std::string("11"));
        QCOMPARE(test::QueryValue(*menu.Database(), "SELECT COUNT(*) FROM comptegl"),
                 std::string("21"));
        QCOMPARE(test::BooksProblems(home_.filePath(name).toStdString()), QStringList());
    }

    // The Control window sets up a new file whole or not at all: a step that
    // fails (shown once, with its own label) or a refused journal number
    // leaves no control row, and File > New then closes the file and takes
    // it away without a further message.
    void newBooksNotSetUp_data() {
        QTest::addColumn<QString>("fault"); // a table whose inserts fail, or "refused number"
        QTest::addColumn<QStringList>("messages");
        const QString sqlite = "\r\nESQLiteException\r\n";
        QTest::newRow("control row") << "control"
                                     << QStringList{"ERROR(TFormControl.ExecuteDirectKeepGoing):" + sqlite};
        QTest::newRow("an account") << "comptegl"
                                    << QStringList{"ERROR(TFormControl.addGlAccounts):" + sqlite};
        QTest::newRow("counter row") << "gl_sequence"
                                     << QStringList{"ERROR(TFormControl.addGlAccounts):" + sqlite};
        QTest::newRow("layout, after everything else")
            << "etafin" << QStringList{"ERROR(TFormControl.addEtafin):" + sqlite};
        const QString refusal = "\"12a\" is not a valid integer for field \"jgnum\"";
        QTest::newRow("refused number")
            << "refused number"
            << QStringList{refusal, "ERROR(TFormControl.commitChanges):\r\nEDatabaseError\r\n" + refusal};
    }
    void newBooksNotSetUp() {
        QFETCH(QString, fault);
        QFETCH(QStringList, messages);
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        NewFile user("notsetup", [&](QDialog* w) {
                         auto* control = qobject_cast<TFormControl*>(w);
                         QVERIFY(control);
                         if (fault == "refused number") {
                             control->activateWindow();
                             QVERIFY(QTest::qWaitForWindowActive(control));
                             Retype(Child<TDBEdit>(*control, "dbedtjgnum"), "12a");
                         }
                         else
                             test::FailInsertsInto(*menu.Database(), fault.toStdString());
                     });
        SetModalDriver(std::ref(user));
        menu.MenuNouveauClick();
        QCOMPARE(user.shown, (QStringList{"tavrel::TFormSaveDlg", "tavrel::TFormControl"}));
        const Rows shown = dialogs.messages();
        QCOMPARE(int(shown.size()), messages.size());
        for (int i = 0; i < messages.size(); ++i)
            QVERIFY2(StartsWith(shown[size_t(i)], messages[i].toStdString()), shown[size_t(i)].c_str());
        QVERIFY(!menu.Database());
        QCOMPARE(EnabledMenus(menu), QString("FH"));
        QCOMPARE(menu.windowTitle(), QString("***Menu***"));
        QVERIFY(!QFile::exists(home_.filePath("notsetup")));
        QVERIFY(!QFile::exists(home_.filePath("notsetup-journal")));
    }

    // A step of the set-up that fails on books that stay (the Control window
    // on a file opened with File > Open): nothing of the set-up is kept, and
    // the set-up is offered again and done whole once the fault is gone.
    void failedSetUpLeavesNothingHalfWritten() {
        test::ScriptedDialogs dialogs;
        test::Books books;
        TFormMenu menu;
        books.db.reset();
        QVERIFY(menu.openDB(books.file));
        test::FailInsertsInto(*menu.Database(), "etafin");
        SetModalDriver([](QDialog* w) { w->close(); });
        Child<QAction>(menu, "MenuControl")->trigger();
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QVERIFY(StartsWith(dialogs.messages()[0], "ERROR(TFormControl.addEtafin):\r\nESQLiteException\r\n"));
        for (const char* table : {"control", "comptegl", "gl_sequence", "etafin"})
            QCOMPARE(test::QueryValue(*menu.Database(), std::string("SELECT COUNT(*) FROM ") + table),
                     std::string("0"));
        QVERIFY(!menu.Database()->IsTransactionOpen());
        QCOMPARE(test::BooksProblems(books.file), QStringList());

        dialogs.clear();
        test::DropFailingSteps(*menu.Database(), "etafin");
        Child<QAction>(menu, "MenuControl")->trigger();
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(test::QueryRows(*menu.Database(), "SELECT cienom, jgnum, ifrs, idbnr FROM control"),
                 Rows{"Entity name|100|I|9"});
        QCOMPARE(test::QueryValue(*menu.Database(), "SELECT idgl || '|' || idetafin FROM gl_sequence"),
                 std::string("21|21"));
        QCOMPARE(test::BooksProblems(books.file), QStringList());
    }

    // File > Open of a file that holds no books of this program: refused
    // like a file that is no database, with one message; no window opens,
    // the menus stay as with no file, the bytes stay and no journal appears.
    void openRefusesWhatIsNotBooks_data() {
        QTest::addColumn<QStringList>("statements"); // what makes the file; none: 0 bytes
        QTest::addColumn<QString>("missing");
        QTest::newRow("empty file") << QStringList{}
                                    << "control, comptegl, jougen, jougenli, gl_sequence, etafin";
        QTest::newRow("another program's database")
            << QStringList{"CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);",
                           "INSERT INTO notes (body) VALUES ('bread');"}
            << "control, comptegl, jougen, jougenli, gl_sequence, etafin";
        QStringList withoutLayout;
        for (const char* sql : BooksSchema())
            if (!QString(sql).startsWith("CREATE TABLE etafin")) withoutLayout << sql;
        QTest::newRow("books without their layout table") << withoutLayout << "etafin";
    }
    void openRefusesWhatIsNotBooks() {
        QFETCH(QStringList, statements);
        QFETCH(QString, missing);
        test::ScriptedDialogs dialogs;
        test::SqliteLoaded loaded;
        const QString name = home_.filePath("other.db");
        QFile::remove(name);
        {
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        if (!statements.isEmpty()) {
            TSQLiteDatabase db(name.toStdString());
            for (const QString& sql : statements) db.ExecSQL(sql.toStdString());
        }
        const QByteArray bytes = FileBytes(name);
        TFormMenu menu;
        int windows = 0;
        SetModalDriver([&](QDialog* w) {
            ++windows;
            w->close();
        });
        dialogs.fileNames = {name.toStdString()};
        menu.MenuOuvrirClick();
        const Rows messages = dialogs.messages();
        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(Q(messages[0]), "ERROR(TFormMenu.openSQLite3):\r\nESQLiteException\r\nFailed to open database \"" +
                                     name + "\" : the file holds no books of this program (no table " + missing +
                                     ")");
        QCOMPARE(windows, 0);
        QVERIFY(!menu.Database());
        QCOMPARE(EnabledMenus(menu), QString("FH"));
        QCOMPARE(FileBytes(name), bytes);
        QVERIFY(!QFile::exists(name + "-journal"));
    }

    // A report whose query fails (another program holds the file, a table is
    // gone, a page cannot be read) shows its failure once and leaves no rows,
    // not even totals of nothing, also when a report was built before; each
    // of the four exports that follow refuses the empty report as before any
    // Generate: no export number reserved, nothing opened, no "Report generated:".
    void reportWhoseQueryFails_data() {
        QTest::addColumn<QString>("menuItem");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("builtBefore");
        QTest::addColumn<QString>("label");
        const QString tbBalance = "ERROR(TFormBalverRap.datarefreshBvFin):";
        const QString fsBalance = "ERROR(TFormEtafinRap.datarefreshEfSoldeFin):";
        const QString jgFill = "ERROR(TFormJougenRap.FillJgRap):";
        for (bool before : {false, true}) {
            const char* when = before ? ", after a report" : "";
            auto row = [&](const QString& name) -> QTestData& { return QTest::newRow(qPrintable(name + when)); };
            row("trial balance, file locked") << "MenuBalverRap" << "btbtnRapBvReg" << "locked" << before << tbBalance;
            row("trial balance, table gone") << "MenuBalverRap" << "btbtnRapBvNonReg" << "table gone" << before
                                             << tbBalance;
            row("statements, file locked") << "MenuEtafinRap" << "btbtnRapEfNonReg" << "locked" << before << fsBalance;
            row("statements, table gone") << "MenuEtafinRap" << "btbtnRapEfReg" << "table gone" << before << fsBalance;
            row("statements, layout gone") << "MenuEtafinRap" << "btbtnRapEfReg" << "layout gone" << before
                                           << "ERROR(TFormEtafinRap.dataRefreshEFTitre):";
            row("journal, file locked") << "MenuJougenRap" << "btbtnRapJougen" << "locked" << before << jgFill;
            row("journal, table gone") << "MenuJougenRap" << "btbtnRapJougen" << "table gone" << before << jgFill;
            if (before) continue; // nothing is built before on a page that cannot be read
            row("trial balance, page unreadable")
                << "MenuBalverRap" << "btbtnRapBvReg" << "page unreadable" << before << tbBalance;
            row("statements, page unreadable")
                << "MenuEtafinRap" << "btbtnRapEfReg" << "page unreadable" << before << fsBalance;
            row("journal, page unreadable")
                << "MenuJougenRap" << "btbtnRapJougen" << "page unreadable" << before << jgFill;
        }
    }
    void reportWhoseQueryFails() {
        QFETCH(QString, menuItem);
        QFETCH(QString, button);
        QFETCH(QString, fault);
        QFETCH(bool, builtBefore);
        QFETCH(QString, label);
        test::ScriptedDialogs dialogs;
        test::FakeOpener opener;
        ReportBooks books;
        if (fault == "page unreadable") {
            // A page of the journal lines overwritten on the disk, before the
            // program reads it.
            const int page = std::stoi(
                test::QueryRows(books.file, "SELECT rootpage FROM sqlite_master WHERE name='jougenli'")[0]);
            const int size = std::stoi(test::QueryRows(books.file, "PRAGMA page_size;")[0]);
            QFile f(Q(books.file));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(qint64(page - 1) * size));
            QCOMPARE(f.write(QByteArray(size, '\x5a')), qint64(size));
        }
        const QByteArray bytes = FileBytes(Q(books.file));
        TFormMenu menu;
        QVERIFY(menu.openDB(books.file));
        const ReportWindow& kind = menuItem == "MenuBalverRap"   ? kTrialBalance
                                   : menuItem == "MenuEtafinRap" ? kStatements
                                                                 : kJournal;
        QStringList rows;
        QStringList exports; // per export button: what it said, and the status line after it
        int csvDialogs = 0;
        Rows messages;
        SetModalDriver([&](QDialog* w) {
            if (qobject_cast<TFormCsv*>(w)) {
                ++csvDialogs;
                w->close();
                return;
            }
            auto* generate = Child<QPushButton>(*w, button.toLatin1().constData());
            if (builtBefore) {
                generate->click();
                QVERIFY(test::BoundRows(*w, kind.source, kind.fields).size() > 3);
                dialogs.clear();
            }
            {
                std::optional<test::OtherProgram> other;
                if (fault == "locked") other.emplace(books.file, "BEGIN EXCLUSIVE");
                if (fault == "table gone")
                    menu.Database()->ExecSQL("ALTER TABLE jougenli RENAME TO jougenli_gone;");
                if (fault == "layout gone") menu.Database()->ExecSQL("ALTER TABLE etafin RENAME TO etafin_gone;");
                generate->click();
                messages = dialogs.messages();
                rows = test::BoundRows(*w, kind.source, kind.fields);
                if (fault == "table gone")
                    menu.Database()->ExecSQL("ALTER TABLE jougenli_gone RENAME TO jougenli;");
                if (fault == "layout gone") menu.Database()->ExecSQL("ALTER TABLE etafin_gone RENAME TO etafin;");
            }
            for (const char* exportButton : test::kExportButtons) {
                dialogs.clear();
                Child<QPushButton>(*w, exportButton)->click();
                QStringList said;
                for (const std::string& m : dialogs.messages()) said << Q(m);
                exports << QString("%1: %2 | %3")
                               .arg(exportButton, said.join(" / "),
                                    Q(Child<TStatusBar>(*w, "StatusBar1")->PanelText(0)));
            }
            w->close();
        });
        Child<QAction>(menu, kind.menuItem)->trigger();

        QCOMPARE(messages.size(), size_t(1));
        QVERIFY2(StartsWith(messages[0], label.toStdString() + "\r\nESQLiteException\r\n"), messages[0].c_str());
        QVERIFY2(rows.isEmpty() || rows == QStringList{"<nothing bound>"}, qPrintable(rows.join('\n')));
        QCOMPARE(csvDialogs, 1);
        QStringList refused;
        for (const char* exportButton : test::kExportButtons)
            refused << QString("%1: Please, generate the report | ").arg(exportButton);
        QCOMPARE(exports, refused);
        QVERIFY(opener.NothingOpened());
        // Not even a number reserved for an export.
        QCOMPARE(QDir(QFileInfo(Q(books.file)).dir().filePath("tmpVur7")).entryList(QDir::Files),
                 QStringList());
        menu.MenuCloseDbClick();
        if (fault == "page unreadable")
            QCOMPARE(FileBytes(Q(books.file)), bytes);
        else
            QCOMPARE(test::BooksProblems(books.file), QStringList());
    }

    // Vacuum when the lines without an entry cannot be removed: the run goes
    // on and compacts the file and sets the counters, but its last line says
    // it ended with an error; a failure after that step still stops the run
    // without an end line.
    void vacuumWhenOrphansStay_data() {
        QTest::addColumn<bool>("countersRefused");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("lastLines");
        QTest::newRow("orphans stay")
            << false << QStringList{"ERROR(TFormVacuum.removeJgliOrphans):"}
            << QStringList{"Adjusting sequential numbers...", "", "End with an error. Close the window..."};
        QTest::newRow("orphans stay, counters refused")
            << true << QStringList{"ERROR(TFormVacuum.removeJgliOrphans):", "ERROR(TFormVacuum.btnVacuumClick):"}
            << QStringList{"One moment please...", "Adjusting sequential numbers..."};
    }
    void vacuumWhenOrphansStay() {
        QFETCH(bool, countersRefused);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, lastLines);
        test::ScriptedDialogs dialogs;
        ReportBooks books;
        books.exec("DELETE FROM jougen WHERE jgexplic='Sale';"); // its two lines stay behind
        books.exec("CREATE TRIGGER keep_lines BEFORE DELETE ON jougenli BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        if (countersRefused) {
            books.exec("UPDATE gl_sequence SET idjougen=77 WHERE id=1;");
            TSQLiteDatabase db(books.file);
            test::FailUpdatesOf(db, "gl_sequence");
        }
        const QStringList orphans = test::BooksProblems(books.file);
        QCOMPARE(orphans.size(), 2);
        TFormMenu menu;
        QVERIFY(menu.openDB(books.file));
        QStringList memo;
        SetModalDriver([&](QDialog* w) {
            Child<QPushButton>(*w, "btnVacuum")->click();
            memo = Child<QPlainTextEdit>(*w, "Memo1")->toPlainText().split('\n');
            w->close();
        });
        Child<QAction>(menu, "MenuVacuum")->trigger();
        const Rows messages = dialogs.messages();
        QCOMPARE(int(messages.size()), labels.size());
        for (int i = 0; i < labels.size(); ++i)
            QVERIFY2(StartsWith(messages[size_t(i)], labels[i].toStdString() + "\r\nESQLiteException\r\n"),
                     messages[size_t(i)].c_str());
        QCOMPARE(memo.mid(memo.size() - lastLines.size()), lastLines);
        QVERIFY(!memo.contains("End. Close the window..."));
        QVERIFY(!menu.Database()->IsTransactionOpen());
        QCOMPARE(test::QueryValue(*menu.Database(), "SELECT idjougen FROM gl_sequence"),
                 std::string(countersRefused ? "77" : "3"));
        menu.MenuCloseDbClick();
        QCOMPARE(test::BooksProblems(books.file), orphans); // the orphans, nothing more
    }

    // Dates stored outside what the date routines hold, in an entry and in
    // the report period: the journal window and every report read them as a
    // date they cannot read (the current date), build and export without
    // any undefined step, and leave the stored texts as they were.
    void storedDatesOutsideTheCalendar_data() {
        QTest::addColumn<QString>("stored"); // an SQL value
        QTest::newRow("1e300") << "'1e300'";
        QTest::newRow("-1e300") << "'-1e300'";
        QTest::newRow("year 10000") << "'10000-01-01'";
        QTest::newRow("year 99999") << "'99999-12-31'";
        QTest::newRow("huge number read as text") << "-1.23456789012345e300";
        QTest::newRow("before year 1") << "'-4713-11-24'";
    }
    void storedDatesOutsideTheCalendar() {
        QFETCH(QString, stored);
        test::ScriptedDialogs dialogs;
        test::FakeOpener opener;
        ReportBooks books;
        const std::string value = stored.toStdString();
        books.exec("UPDATE jougen SET jgdate=" + value + " WHERE jgexplic='Sale';");
        books.exec("UPDATE control SET datrapdeb=" + value + ", datrapfin=" + value + " WHERE id=1;");
        const auto storedTexts = [&] {
            return test::QueryRows(books.file, "SELECT typeof(jgdate), jgdate FROM jougen WHERE jgexplic='Sale' "
                                               "UNION ALL SELECT typeof(datrapdeb), datrapfin FROM control");
        };
        const Rows before = storedTexts();
        TFormMenu menu;
        QVERIFY(menu.openDB(books.file));
        const QString today = Q(DateToStr(Today()));
        QStringList periods;
        SetModalDriver([&](QDialog* w) {
            if (qobject_cast<TFormCsv*>(w)) {
                w->close();
                return;
            }
            if (w->findChild<QWidget*>("dbedtDatRapFin")) {
                periods << Child<QLineEdit>(*w, "dbedtDatRapFin")->text();
                for (QPushButton* generate : w->findChildren<QPushButton*>()) {
                    const QString name = generate->objectName();
                    if (!name.startsWith("btbtnRap") && name != "btbtnFeuillesTravail") continue;
                    generate->click();
                    test::PressExportButtons(*w);
                }
            }
            w->close();
        });
        for (const char* item : {"MenuJougen", "MenuJougenRap", "MenuGralivRap", "MenuBalverRap", "MenuEtafinRap"})
            Child<QAction>(menu, item)->trigger();
        QCOMPARE(periods, QStringList(4, today));
        for (const std::string& m : dialogs.messages())
            QVERIFY2(StartsWith(m, "ERROR(TSQLiteTable.FieldAsDateTime):\r\nEConvertError\r\n") ||
                         m == "No transactions in the chosen period.",
                     m.c_str());
        menu.MenuCloseDbClick();
        QCOMPARE(storedTexts(), before);
        QCOMPARE(test::BooksProblems(books.file), QStringList());
    }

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

    // ---------------------------------------------------------------- the shared plumbing

    // ---------------------------------------------------------------- the journal

    // ---------------------------------------------------------------- the editors, the Control window and File > New

    // ---------------------------------------------------------------- reports and tools

    // A report generated, scrolled to its end with the scroll bar and
    // generated again shows from its first row: the grid does not keep the
    // earlier scroll position while its first row is current.
    void generateAgainShowsTheFirstRow_data() {
        QTest::addColumn<QString>("menuItem");
        QTest::addColumn<QString>("button");
        QTest::newRow("journal") << "MenuJougenRap" << "btbtnRapJougen";
        QTest::newRow("ledger") << "MenuGralivRap" << "btbtnRapGraliv";
        QTest::newRow("trial balance") << "MenuBalverRap" << "btbtnRapBvReg";
        QTest::newRow("statements") << "MenuEtafinRap" << "btbtnRapEfReg";
    }
    void generateAgainShowsTheFirstRow() {
        QFETCH(QString, menuItem);
        QFETCH(QString, button);
        test::ScriptedDialogs dialogs;
        ReportBooks books;
        {
            // Enough entries for the journal and the ledger to scroll.
            TSQLiteDatabase db(books.file);
            for (int day = 1; day <= 28; ++day)
                test::AddEntry(db, StrFmt("2026-06-%02d", day), "2",
                               {{"20600", 10.0 * day}, {"60200", -10.0 * day}}, "Sale");
        }
        TFormMenu menu;
        QVERIFY(menu.openDB(books.file));
        int before = -1, after = -1, firstShown = -1, current = -1;
        SetModalDriver([&](QDialog* w) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            auto* generate = Child<QPushButton>(*w, button.toLatin1().constData());
            auto* grid = w->findChild<TDBGrid*>();
            QScrollBar* bar = grid->verticalScrollBar();
            // The grid follows its record set once events run.
            generate->click();
            QTest::qWait(100);
            bar->setValue(bar->maximum());
            QTest::qWait(100);
            before = bar->value();
            generate->click();
            QTest::qWait(100);
            after = bar->value();
            firstShown = grid->rowAt(0);
            current = grid->currentIndex().row();
            w->close();
        });
        Child<QAction>(menu, menuItem.toLatin1().constData())->trigger();
        QVERIFY(before > 0);
        QCOMPARE(current, 0);
        QCOMPARE(after, 0);
        QCOMPARE(firstShown, 0);
        QCOMPARE(dialogs.messages(), Rows{});
        menu.MenuCloseDbClick();
        QCOMPARE(test::BooksProblems(books.file), QStringList());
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
