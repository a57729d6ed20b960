// The books stay whole when something goes wrong around the file itself, as a
// user meets it: File > New on a disk with a few kilobytes left, a set-up of
// new books that fails half-way or is refused, File > Open of a file that
// holds no books, a report whose query fails, the vacuum tool when the lines
// without an entry cannot be removed, and dates stored outside the calendar.
// Each case: the failure is reported once, nothing reports success, and the
// file that remains is whole.
#include "booksetup.h"
#include "booksfixture.h"
#include "datasource.h"
#include "dbctrls.h"
#include "faults.h"
#include "frmcontrol.h"
#include "frmcsv.h"
#include "frmmenu.h"
#include "frmsavedlg.h"
#include "frmvacuum.h"
#include "jougenfixture.h"
#include "ledgerentries.h"
#include "reportwindows.h"
#include "scripteddialogs.h"
#include "stdctrls.h"
#include "unisqlwork.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <optional>
#include <sys/resource.h>

using namespace tavrel;
using test::Child;

namespace {

using Rows = std::vector<std::string>;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Which of the six top-level items are enabled, e.g. "FH" for File and Help.
QString EnabledMenus(TFormMenu& menu) {
    static const char letters[] = "FOTRTH";
    QString out;
    const QList<QAction*> items = Child<QMenuBar>(menu, "mMenuGl")->actions();
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->isEnabled()) out += QChar(letters[i]);
    return out;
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

// Types like a keyboard that can write any letter.
void Retype(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &release);
    }
}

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
    // not even totals of nothing, also when a report was built before; the
    // export that follows refuses the empty report as before any Generate.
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
        QString status;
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
            dialogs.clear();
            Child<QPushButton>(*w, "btbtnCsv")->click();
            status = Q(Child<TStatusBar>(*w, "StatusBar1")->PanelText(0));
            w->close();
        });
        Child<QAction>(menu, kind.menuItem)->trigger();

        QCOMPARE(messages.size(), size_t(1));
        QVERIFY2(StartsWith(messages[0], label.toStdString() + "\r\nESQLiteException\r\n"), messages[0].c_str());
        QVERIFY2(rows.isEmpty() || rows == QStringList{"<nothing bound>"}, qPrintable(rows.join('\n')));
        QCOMPARE(csvDialogs, 1);
        QCOMPARE(dialogs.messages(), Rows{"Please, generate the report"});
        QCOMPARE(status, QString());
        QVERIFY(opener.NothingOpened());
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
};

QTEST_MAIN(TestWholeBooks)
#include "tst_wholebooks.moc"
