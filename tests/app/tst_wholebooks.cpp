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
#include "balverdm.h"
#include "booksetup.h"
#include "booksfixture.h"
#include "brieflock.h"
#include "datasource.h"
#include "dbctrls.h"
#include "dbgrid.h"
#include "editorwindow.h"
#include "etafinrapdm.h"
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
#include "gralivrapdm.h"
#include "jougenfixture.h"
#include "journalmodule.h"
#include "keyboard.h"
#include "ledgerentries.h"
#include "reportwindows.h"
#include "scripteddialogs.h"
#include "stdctrls.h"
#include "toolwindow.h"
#include "unisqlwork.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <sys/resource.h>

using namespace tavrel;
using test::EnabledMenus;
using test::Retype;
using test::Child;
using test::Journal;
using test::Editor;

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
    j.save();
    return dialogs.shown.empty() ? 0 : 1;
}

// Another program on the file: the statements (split by " | ") run on a
// connection of its own, one by one, each committed.
void AnotherProgram(const std::string& file, const QString& statements) {
    TSQLiteDatabase db(file);
    for (const QString& sql : statements.split(" | ")) db.ExecSQL(sql.toStdString());
}

QString Problems(const std::string& file) { return test::BooksProblems(file).join("\n"); }

// The ids a record set shows more than once: an edit or a Delete meant for
// one of those rows could reach the other.
QStringList IdsShownTwice(const TDataSet& ds) {
    QStringList twice;
    std::set<int64_t> seen;
    const int idField = ds.FieldByName("id").Index();
    for (int row = 0; row < ds.ShownRowCount(); ++row) {
        const int64_t id = ds.RowValue(row, idField).Integer();
        if (!seen.insert(id).second) twice << QString::number(id);
    }
    return twice;
}

// Makes the first row whose field holds `value` current, as a user's click does.
void Locate(TDataSet& ds, const char* field, const std::string& value) {
    for (ds.First(); !ds.Eof() && ds.FieldByName(field).AsString() != value; ds.Next()) {
    }
    QVERIFY2(!ds.Eof(), value.c_str());
}

// The default layout of the statements, stored, its counter at its last row.
void AddDefaultLayout(TSQLiteDatabase& db) {
    for (const TLayoutRow& row : DefaultLayout(true)) InsertLayoutRow(db, row);
    SetLayoutCounter(db);
}

// A click, or a double click, on a cell of a grid, as the user's mouse gives it
// on the grid as shown: a move of its current row is shown first.
void ClickCell(TDBGrid& grid, int row, int column, bool twice = false) {
    QCoreApplication::processEvents();
    const QPoint at = grid.visualRect(grid.model()->index(row, column)).center();
    if (twice)
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
    else
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
}

// Keys typed where the focus is, as a user's are.
void TypeKeys(const QString& text) {
    QTest::keyClicks(static_cast<QWidget*>(nullptr), text);
    QCoreApplication::processEvents();
}

// The journal window as the main window shows it, worked by `user` while it
// is shown. Each account picker it opens is handed to `picker` with the
// number of pickers opened before it; closing a window runs its close
// handler, as its close box does.
struct JournalWindow {
    TFormJougen window{nullptr};
    std::function<void(TFormGlAccount& chart, int before)> picker;
    int pickers = 0;
    explicit JournalWindow(TSQLiteDatabase& db) { window.Initialize(100, 80, db); }
    ~JournalWindow() { SetModalDriver(nullptr); }
    void run(const std::function<void()>& user) {
        SetModalDriver([&](QDialog* w) {
            auto* chart = qobject_cast<TFormGlAccount*>(w);
            if (w != &window) QVERIFY2(chart, w->metaObject()->className()); // no other window opens
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
            if (!chart) return user();
            const int before = pickers++;
            if (picker) picker(*chart, before);
        });
        window.setVisible(false);
        ShowModal(&window);
        SetModalDriver(nullptr);
    }
    TDBGrid& entries() { return *Child<TDBGrid>(window, "DbGridJg"); }
    TDBGrid& lines() { return *Child<TDBGrid>(window, "DBGridJgli"); }
    TDataSet& jg() { return *entries().DataSource()->DataSet(); }
    TDataSet& jgli() { return *lines().DataSource()->DataSet(); }
    // "code|name" of each line, as the grid shows them.
    QStringList shownLines() {
        QStringList out;
        const QAbstractItemModel& model = *lines().model();
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.index(row, 2).data().toString() + "|" + model.index(row, 3).data().toString();
        return out;
    }
    // A new line with its code and amount, as the Add button and the cells give it.
    void addLine(const char* code, const char* side, const char* amount) {
        Child<QToolButton>(window, "spdbtnAppendJgli")->click();
        jgli().FieldByName("code").SetAsString(code);
        jgli().FieldByName(side).SetText(amount);
    }
    // With a line on 70500 typed and not yet written, the picker opens from
    // the stored line `storedLine` (a double click on its code) or for a new
    // line's unknown code. Gives "code|name" of the lines as the picker left
    // them; a new line then gets an amount, 3.
    QStringList openPickerBesideALine(bool fromTheLine, int32_t storedLine) {
        QStringList afterThePicker;
        run([&] {
            addLine("70500", "debit", "2");
            if (fromTheLine) {
                ClickCell(lines(), RowWithId(jgli(), storedLine), 2, true);
            } else {
                Child<QToolButton>(window, "spdbtnAppendJgli")->click();
                TypeKeys("99999");
                ClickCell(lines(), jgli().CurrentRow(), 6); // the code left: unknown, the picker opens
            }
            afterThePicker = shownLines();
            if (!fromTheLine) TypeKeys("3");
        });
        return afterThePicker;
    }
};

// The row a record set shows with `value` in `field`; -1 for none.
int RowShowing(const TDataSet& ds, const char* field, const std::string& value) {
    const int f = ds.FieldByName(field).Index();
    for (int row = 0; row < ds.ShownRowCount(); ++row)
        if (ds.RowValue(row, f).String() == value) return row;
    return -1;
}

// In the account picker: the user clicks the account shown with `code`.
void ClickAccount(TFormGlAccount& chart, const std::string& code) {
    TDBGrid& grid = *Child<TDBGrid>(chart, "DBGridGl");
    const int row = RowShowing(*grid.DataSource()->DataSet(), "code", code);
    QVERIFY2(row >= 0, code.c_str());
    ClickCell(grid, row, 1);
}

// In the account picker: the user clicks a cell of the account `id` (column
// 1 its code, 2 its name) and types `text` over it.
void TypeInThePicker(TFormGlAccount& chart, int32_t id, int column, const QString& text) {
    TDBGrid& grid = *Child<TDBGrid>(chart, "DBGridGl");
    const int row = RowWithId(*grid.DataSource()->DataSet(), id);
    QVERIFY(row >= 0);
    ClickCell(grid, row, column);
    TypeKeys(text);
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
    QCoreApplication::processEvents();
}

void TypeCodeInThePicker(TFormGlAccount& chart, int32_t id, const QString& code) {
    TypeInThePicker(chart, id, 1, code);
}

// A click on a column title of a grid.
void ClickTitle(TDBGrid& grid, int column) {
    QHeaderView& titles = *grid.horizontalHeader();
    const QPoint at(titles.sectionViewportPosition(column) + titles.sectionSize(column) / 2, titles.height() / 2);
    QTest::mouseClick(titles.viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
}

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
    // fails (shown once, with its own label) leaves no control row, and
    // File > New then closes the file, takes it away and says so.
    void newBooksNotSetUp_data() {
        QTest::addColumn<QString>("fault"); // a table whose inserts fail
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
    }
    void newBooksNotSetUp() {
        QFETCH(QString, fault);
        QFETCH(QStringList, messages);
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        NewFile user("notsetup", [&](QDialog* w) {
                         QVERIFY(qobject_cast<TFormControl*>(w));
                         test::FailInsertsInto(*menu.Database(), fault.toStdString());
                     });
        SetModalDriver(std::ref(user));
        menu.MenuNouveauClick();
        QCOMPARE(user.shown, (QStringList{"tavrel::TFormSaveDlg", "tavrel::TFormControl"}));
        messages << "The books were not set up: the new file " + home_.filePath("notsetup") + " is removed.";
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

    // A step of the set-up that fails on a file opened with File > Open:
    // nothing of the set-up is kept, the file is closed and kept, and the
    // set-up is offered again and done whole once the fault is gone.
    void failedSetUpLeavesNothingHalfWritten() {
        test::ScriptedDialogs dialogs;
        test::Books books;
        TFormMenu menu;
        books.db.reset();
        QVERIFY(menu.openDB(books.file));
        test::FailInsertsInto(*menu.Database(), "etafin");
        SetModalDriver([](QDialog* w) { w->close(); });
        Child<QAction>(menu, "MenuControl")->trigger();
        QCOMPARE(dialogs.messages().size(), size_t(2));
        QVERIFY(StartsWith(dialogs.messages()[0], "ERROR(TFormControl.addEtafin):\r\nESQLiteException\r\n"));
        QCOMPARE(dialogs.messages()[1], "The books in " + books.file +
                                            " were not set up: the file is closed and kept. File > Open offers "
                                            "the set-up again.");
        QVERIFY(!menu.Database());
        QCOMPARE(EnabledMenus(menu), QString("FH"));
        for (const char* table : {"control", "comptegl", "gl_sequence", "etafin"})
            QCOMPARE(test::QueryRows(books.file, std::string("SELECT COUNT(*) FROM ") + table), Rows{"0"});
        QCOMPARE(test::BooksProblems(books.file), QStringList());

        dialogs.clear();
        {
            TSQLiteDatabase db(books.file);
            test::DropFailingSteps(db, "etafin");
        }
        QVERIFY(menu.openDB(books.file));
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
        j.save();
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
        j.save();
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(j.status.PanelText(0), std::string()); // the refusal is over
        QCOMPARE(books.rows("SELECT jgnum, jgdtct FROM jougen ORDER BY id"), (QStringList{"101|0", "150|0"}));
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("4"));
        QCOMPARE(Problems(books.file), QString());
    }

    // A stored entry renumbered to a number in use and the window closed: one
    // message says the refusal and that the change is lost, and asks for no
    // correction; the file keeps the entry as it was, whole.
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
        // The number is first posted as the window closes, when the user can
        // correct nothing: one message says what is lost, and why.
        QCOMPARE(dialogs.messages(), Rows{"The entry number 102 is already used by another entry.\r\n\r\n"
                                          "2 changes could not be written to the file: they are not stored."});
        QCOMPARE(books.rows("SELECT jgnum, jgdtct FROM jougen ORDER BY id"), (QStringList{"101|0", "102|0"}));
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("4"));
        QCOMPARE(Problems(books.file), QString());
    }

    // A text the number box refused is still in it as the journal closes: the
    // close stores the entry's other changes (its explanation, its lines) with
    // the number the file holds, and its one message names the text typed and
    // the entry as the file holds it, with why the closing save stored
    // nothing when it did not (a number refused at the post, the file held).
    void refusedTextAtClose_data() {
        QTest::addColumn<bool>("newEntry");   // the number typed in an entry just added
        QTest::addColumn<QString>("before");  // a number typed and left before, if any
        QTest::addColumn<QString>("typed");   // into the number box
        QTest::addColumn<bool>("numberLast"); // the box still has the focus as the window closes
        QTest::addColumn<bool>("held");       // another program holds the file at the close
        QTest::addColumn<QString>("why");     // the field's refusal
        QTest::addColumn<QString>("after");   // the rest of the closing message
        QTest::addColumn<QStringList>("stored"); // jgnum|jgexplic by id
        const QString notInteger = "\"1o3\" is not a valid integer for field \"jgnum\"";
        const QString lost = "\r\n\r\n1 change could not be written to the file: it is not stored.";
        const QStringList kept{"101|first", "102|second"};
        const QStringList explained{"101|Paid rent", "102|second"};
        QTest::newRow("refused as the box is left")
            << false << "" << "1o3" << false << false << notInteger << "" << explained;
        QTest::newRow("still in the box at the close")
            << false << "" << "1o3" << true << false << notInteger << "" << explained;
        QTest::newRow("beyond an integer") << false << "" << "99999999999" << true << false
                                           << "99999999999 is out of range for integer field \"jgnum\"" << ""
                                           << explained;
        QTest::newRow("an entry just added") << true << "" << "x9" << true << false
                                             << "\"x9\" is not a valid integer for field \"jgnum\"" << ""
                                             << (kept + QStringList{"103|Paid rent"});
        QTest::newRow("a number typed before, refused at the post")
            << false << "102" << "1o3" << true << false << notInteger
            << "\r\n\r\nThe entry number 102 is already used by another entry." + lost << kept;
        QTest::newRow("the file held") << false << "" << "1o3" << true << true << notInteger << lost << kept;
    }
    void refusedTextAtClose() {
        QFETCH(bool, newEntry);
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(bool, numberLast);
        QFETCH(bool, held);
        QFETCH(QString, why);
        QFETCH(QString, after);
        QFETCH(QStringList, stored);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        // The window opens on the latest entry: 101.
        books.db->ExecSQL("INSERT INTO jougen VALUES (1, '2012-01-10', '2', 101, 'first', 0), "
                          "(2, '2012-01-05', '2', 102, 'second', 0);");
        books.db->ExecSQL("INSERT INTO jougenli (id, glid, montant, jgid) VALUES (1, 6, 5, 1), (2, 16, -5, 1);");
        books.db->ExecSQL("UPDATE gl_sequence SET idjougen=2, idjougenli=2 WHERE id=1;");
        books.db->ExecSQL("UPDATE control SET jgnum=102 WHERE id=1;");
        const QStringList lines = books.rows("SELECT * FROM jougenli ORDER BY id");
        TFormJougen window(nullptr);
        window.Initialize(100, 80, *books.db);
        std::optional<test::OtherProgram> other;
        SetModalDriver([&](QDialog*) {
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            if (newEntry) Child<QToolButton>(window, "spdbtnAppendJg")->click();
            auto* number = Child<TDBEdit>(window, "dbedtNum");
            auto* explanation = Child<TDBMemo>(window, "dbMemoExplic");
            const auto typeNumber = [&](const QString& text) {
                QTest::mouseClick(number, Qt::LeftButton);
                number->selectAll();
                QTest::keyClicks(number, text);
            };
            if (!before.isEmpty()) typeNumber(before);
            if (!numberLast) typeNumber(typed);
            QTest::mouseClick(explanation->viewport(), Qt::LeftButton);
            explanation->selectAll();
            QTest::keyClicks(explanation, "Paid rent");
            if (numberLast) typeNumber(typed);
            QCOMPARE(number->text(), typed);
            if (held) other.emplace(books.file, "BEGIN EXCLUSIVE");
        });
        window.setVisible(false);
        ShowModal(&window);
        SetModalDriver(nullptr);
        other.reset();
        const std::string sentence = "The number typed for entry " + std::string(newEntry ? "103" : "101") + ", \"" +
                                     typed.toStdString() + "\", is not stored: " + why.toStdString() + ".";
        Rows shown = dialogs.messages();
        if (!numberLast) { // said by the box as the user left it, before the close
            QVERIFY(!shown.empty());
            QCOMPARE(Q(shown.front()), why);
            shown.erase(shown.begin());
        }
        QCOMPARE(shown.size(), size_t(1));
        if (held) {
            // Between them, why the save was refused.
            QVERIFY2(StartsWith(shown[0], sentence + "\r\n\r\n") && EndsWith(shown[0], after.toStdString()),
                     shown[0].c_str());
            QVERIFY2(Q(shown[0]).contains("database is locked"), shown[0].c_str());
        } else {
            QCOMPARE(shown[0], sentence + after.toStdString());
        }
        QCOMPARE(books.rows("SELECT jgnum, jgexplic FROM jougen ORDER BY id"), stored);
        QCOMPARE(books.rows("SELECT * FROM jougenli ORDER BY id"), lines);
        QCOMPARE(Problems(books.file), QString());
    }

    // The same in the other editors: the Control window's journal number, the
    // id cells of the chart and of the layout in debug mode. The close stores
    // the rest of the row (new books are set up) and its one message names
    // the text typed.
    void refusedTextInAnEditorAtClose_data() {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("sql"); // what the file holds afterwards
        QTest::addColumn<QStringList>("stored");
        const QString notInteger = "\"%1\" is not a valid integer for field \"%2\".";
        const QString number = "The journal number typed, \"12a\", is not stored: " + notInteger.arg("12a", "jgnum");
        QTest::newRow("Control, set-up books") << "control" << number << "SELECT cienom, jgnum FROM control"
                                               << QStringList{"Renamed|100"};
        QTest::newRow("Control, new books")
            << "new books" << number
            << "SELECT cienom, jgnum, idbnr, (SELECT COUNT(*) FROM comptegl), (SELECT COUNT(*) FROM etafin) FROM control"
            << QStringList{"Renamed|100|9|21|21"};
        QTest::newRow("chart, an id cell in debug mode")
            << "chart" << "The id typed for account 70650, \"9x\", is not stored: " + notInteger.arg("9x", "id")
            << "SELECT id, code FROM comptegl WHERE code LIKE '706%'" << QStringList{"19|70650"};
        QTest::newRow("layout, an id cell in debug mode")
            << "layout"
            << "The id typed for row \"Cost of goods sold\", \"3x\", is not stored: " + notInteger.arg("3x", "id")
            << "SELECT id, titre FROM etafin WHERE id IN (3, 4) ORDER BY id"
            << QStringList{"3|Cost of goods sold", "4|Gross Margin"};
    }
    void refusedTextInAnEditorAtClose() {
        QFETCH(QString, editor);
        QFETCH(QString, message);
        QFETCH(QString, sql);
        QFETCH(QStringList, stored);
        test::ScriptedDialogs dialogs;
        test::Books books;
        if (editor != "new books") SetUpDefaultBooks(*books.db, "Entity name", true);
        wzmDebug = true; // the id cells take typing
        const auto debugOff = qScopeGuard([] { wzmDebug = false; });
        const auto active = [](QWidget& w) {
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
        };
        if (editor == "control" || editor == "new books") {
            auto control = std::make_unique<TFormControl>(nullptr);
            control->Initialize(60, 70, *books.db);
            SetModalDriver([&](QDialog*) {
                active(*control);
                Retype(Child<TDBEdit>(*control, "dbedtCieNom"), "Renamed");
                Retype(Child<TDBEdit>(*control, "dbedtjgnum"), "12a"); // still in the box at the close
            });
            control->setVisible(false);
            ShowModal(control.get());
            SetModalDriver(nullptr);
            control.reset(); // writes as it goes
        } else {
            const bool chart = editor == "chart";
            Editor e(chart, *books.db);
            e.run([&] {
                active(*e.window);
                TDBGrid& grid = *Child<TDBGrid>(*e.window, chart ? "DBGridGl" : "DBGridEtafin");
                TDataSet& rows = e.rows();
                for (rows.First(); rows.FieldByName(e.field()).AsString() != (chart ? "70600" : "Cost of sales");)
                    rows.Next();
                QCoreApplication::processEvents();
                const auto typeInto = [&](int column, const QString& text) {
                    const QModelIndex cell = grid.model()->index(rows.CurrentRow(), column);
                    grid.scrollTo(cell);
                    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
                    QTest::keyClicks(static_cast<QWidget*>(nullptr), text);
                };
                typeInto(chart ? 1 : 2, chart ? "70650" : "Cost of goods sold");
                QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
                QCoreApplication::processEvents();
                typeInto(0, chart ? "9x" : "3x"); // still in the cell at the close
                QVERIFY(dialogs.shown.empty());
            });
        }
        QCOMPARE(dialogs.messages(), Rows{message.toStdString()});
        QStringList inFile;
        for (const std::string& row : test::QueryRows(books.file, sql.toStdString())) inFile << Q(row);
        QCOMPARE(inFile, stored);
        QCOMPARE(test::BooksProblems(books.file), QStringList());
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
        QStringList whenSaid; // the batch's transaction as each message goes on screen
        test::MessageWatch watch([&] { whenSaid << (books.db->IsTransactionOpen() ? "open" : "rolled back"); });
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
            QCOMPARE(whenSaid, QStringList{"rolled back"});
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

    // The journal window closed while another program holds the file: one
    // message says the refusal and what could not be stored, and promises
    // no next save; the file is as before and whole.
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
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY(QString::fromStdString(shown[0]).contains("database is locked"));
        QVERIFY2(EndsWith(shown[0], "\r\n\r\n3 changes could not be written to the file: they are not stored."),
                 shown[0].c_str());
        other.reset();
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougen"), QString("0"));
        QCOMPARE(Problems(books.file), QString());
    }

    // One statement the file refuses (a constraint, a failing step): it is
    // said with its statement, the rest is stored, a new row that is refused
    // stays on screen and queued as typed (an entry with its lines), and each
    // entry's stored total is the total of the lines the file holds.
    void oneStatementRefused_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("refused"); // the beginning of the refused statement
        QTest::addColumn<QString>("kept");    // the end of its message
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("waiting"); // new lines on screen the file does not hold
        QTest::addColumn<int>("unstored");
        QTest::newRow("a line") << "CREATE TRIGGER t BEFORE INSERT ON jougenli WHEN NEW.montant=-0.3 "
                                   "BEGIN SELECT RAISE(ABORT, 'injected'); END;"
                                << "INSERT INTO jougenli (id,glid,montant,jgid) VALUES (4,"
                                << "The new line of account \"60200\" is not stored: it stays on screen as typed, and "
                                   "is saved again with its entry."
                                << QStringList{"1|0", "2|0.3"} << QStringList{"1|1|0.1", "2|1|-0.1", "3|2|0.3"} << 1
                                << 1;
        QTest::newRow("an entry") << "CREATE TRIGGER t BEFORE INSERT ON jougen WHEN NEW.id=2 "
                                     "BEGIN SELECT RAISE(ABORT, 'injected'); END;"
                                  << "INSERT INTO jougen (id, jgdate"
                                  << "The new entry 102 and its 2 lines are not stored: they stay on screen as typed, "
                                     "and are saved when the entry is left once the file takes them."
                                  << QStringList{"1|0"} << QStringList{"1|1|0.1", "2|1|-0.1"} << 2 << 3;
        QTest::newRow("an entry's delete") << "CREATE TRIGGER t BEFORE DELETE ON jougen "
                                              "BEGIN SELECT RAISE(ABORT, 'injected'); END;"
                                           << "DELETE FROM jougen WHERE id=1;"
                                           << "injected" << QStringList{"1|0"}
                                           << QStringList{"1|1|0.1", "2|1|-0.1"} << 0 << 0;
    }
    void oneStatementRefused() {
        QFETCH(QString, trigger);
        QFETCH(QString, refused);
        QFETCH(QString, kept);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, lines);
        QFETCH(int, waiting);
        QFETCH(int, unstored);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10", "first");
        j.line("20800", "0.1");
        j.line("60200", "", "0.1");
        j.save();
        books.db->ExecSQL(trigger.toStdString());
        if (refused.startsWith("DELETE")) {
            j.jg().First();
            j.dm.jgDelete();
        } else {
            j.entry("2012-02-01", "second");
            j.line("20800", "0.3");
            j.line("60200", "", "0.3");
            j.save();
        }
        const auto shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY2(Q(shown[0]).contains(refused) && Q(shown[0]).endsWith(kept), shown[0].c_str());
        QVERIFY(!books.db->IsTransactionOpen());
        QCOMPARE(books.rows("SELECT id, jgdtct FROM jougen ORDER BY id"), entries);
        QCOMPARE(books.rows("SELECT id, jgid, montant FROM jougenli ORDER BY id"), lines);
        QCOMPARE(Problems(books.file), QString());
        // The window shows what the file holds, and what it did not take.
        const std::string entry = std::to_string(j.e("id").AsInteger());
        QCOMPARE(j.jgli().RecordCount(),
                 books.value("SELECT COUNT(*) FROM jougenli WHERE jgid=" + entry).toInt() + waiting);
        QCOMPARE(j.dm.UnstoredChanges(), unstored);
        if (!books.rows("SELECT id FROM jougen WHERE id=" + entry).isEmpty()) // not so for an entry kept as typed
            QCOMPARE(j.e("jgdtct").AsString(),
                     books.value("SELECT jgdtct FROM jougen WHERE id=" + entry).toStdString());
    }

    // The chart could not be read when a line was posted, so the line kept
    // no account: it is kept out of the queue, not written with none; the
    // save at the lines' limit looks it up again and stores it with the
    // others, under its account, and the entry's total with them.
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
        for (int i = 2; i <= 101; ++i) TypeLongEntryLine(j, i);
        j.jgli().Post(); // the hundredth line change in the queue
        const auto shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY(StartsWith(shown[0], "ERROR(TdmJougen.SearchGlCode):"));
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("101"));
        QCOMPARE(books.rows("SELECT glid, montant FROM jougenli WHERE id=1"), QStringList{"6|0.5"});
        QCOMPARE(j.jgli().RecordCount(), 101);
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
        j.save();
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
            j.save();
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
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY(QString::fromStdString(shown[0]).contains("database is locked"));
        QVERIFY2(EndsWith(shown[0], "\r\n\r\n3 changes could not be written to the file: they are not stored."),
                 shown[0].c_str());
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
        // Each refused row, once, kept as typed; at the close they are lost.
        const Rows shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(11));
        QVERIFY2(EndsWith(shown[0], KeptRowText(TKept::Change,
                                                "row \"Statement of Comprehensive Income\", typed as \"Row 1\",")),
                 shown[0].c_str());
        QCOMPARE(shown.back(), std::string("10 changes could not be written to the file: they are not stored."));
        QCOMPARE(Problems(books.file), QString());
    }

    // ---------------------------------------------------------------- the shared plumbing

    // A counter that cannot give a new id (its row is gone): each new row is refused
    // with its message and never queued. No entry takes a stored entry's id,
    // so no line joins another entry, and no two accounts share an id.
    void counterThatCannotGiveAnId_data() {
        QTest::addColumn<QString>("row"); // what the user adds three times
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shows"); // what the window shows after it; <Sale>: the number of that entry
        QTest::newRow("entry, no counter row")
            << "entry" << "DELETE FROM gl_sequence"
            << "ERROR(TdmJougen.gDsetJgAfterInsert):\r\nESQLiteException\r\n"
               "gl_sequence holds no counter row: no new id can be given."
            << "No new entry was made: the window shows entry <Sale>.";
        QTest::newRow("account, no counter row")
            << "account" << "DELETE FROM gl_sequence"
            << "ERROR(TdmGlAccount.gDsetGlAfterInsert):\r\nESQLiteException\r\n"
               "gl_sequence holds no counter row: no new id can be given."
            << "No new account was made: the window shows account 79000 (Tax Provisions).";
    }
    void counterThatCannotGiveAnId() {
        QFETCH(QString, row);
        QFETCH(QString, damage);
        QFETCH(QString, message);
        QFETCH(QString, shows);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        test::AddEntry(*books.db, "2012-01-02", "1", {{"20800", 500}, {"30200", -500}}, "Opening");
        test::AddEntry(*books.db, "2012-01-05", "2", {{"20600", 20}, {"60200", -20}}, "Sale");
        shows.replace("<Sale>", books.value("SELECT jgnum FROM jougen WHERE jgexplic='Sale'"));
        books.db->ExecSQL(damage.toStdString());
        const QString stored = books.value("SELECT group_concat(id || ':' || jgid) FROM jougenli") + "|" +
                               books.value("SELECT COUNT(*) FROM comptegl");
        if (row == "account") {
            TdmGlaccount chart;
            chart.InitializeGlAccount(*books.db);
            TDataSet& accounts = *chart.gDsetGl();
            for (int i = 1; i <= 3; ++i) {
                accounts.Append();
                QCOMPARE(accounts.State(), dsBrowse);
            }
            QCOMPARE(chart.UnstoredChanges(), 0);
            chart.commitChangesGl();
        } else {
            Journal j(books);
            if (row == "line") j.entry("2012-01-10", "new");
            for (int i = 1; i <= 3; ++i) {
                if (row == "line") {
                    j.dm.JgliInsert();
                    QCOMPARE(j.jgli().State(), dsBrowse);
                } else {
                    j.dm.JgInsert();
                    QCOMPARE(j.jg().State(), dsBrowse);
                }
            }
            QCOMPARE(j.jg().RecordCount(), row == "line" ? 3 : 2);
            if (row == "line") QCOMPARE(j.jgli().RecordCount(), 0);
            j.dm.commitChangesJgli();
        }
        QCOMPARE(dialogs.messages(), Rows(3, (message + "\r\n\r\n" + shows).toStdString()));
        QCOMPARE(books.value("SELECT group_concat(id || ':' || jgid) FROM jougenli") + "|" +
                     books.value("SELECT COUNT(*) FROM comptegl"),
                 stored);
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougen"), QString(row == "line" ? "3" : "2"));
        // The counters are the damage this case makes.
        QCOMPARE(test::BooksProblems(books.file, false), QStringList());
    }

    // A step ends the transaction itself (a trigger's RAISE(ROLLBACK)): the
    // save stops there, nothing of it is stored, the refusal is said once
    // and truly, and the changes stay queued; once the step works they are
    // stored once, whole.
    void transactionEndedByTheFile_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("refused"); // the beginning of the statement shown
        QTest::newRow("journal") << "journal" << "INSERT INTO jougenli (id,glid,montant,jgid) VALUES (4,";
        QTest::newRow("chart of accounts") << "chart" << "INSERT INTO comptegl (id,code,nom) VALUES (23,";
    }
    void transactionEndedByTheFile() {
        QFETCH(QString, window);
        QFETCH(QString, refused);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        const char* const contents =
            "SELECT ifnull((SELECT group_concat(id) FROM jougen), '') || '/' || "
            "ifnull((SELECT group_concat(id || ':' || jgid || ':' || montant) FROM jougenli), '') || '/' || "
            "ifnull((SELECT group_concat(id || ':' || code) FROM comptegl WHERE id>21), '')";
        std::optional<Journal> j;
        std::optional<TdmGlaccount> chart;
        const auto save = [&] {
            if (j)
                j->dm.commitChangesJgli();
            else
                chart->commitChangesGl();
        };
        if (window == "journal") {
            j.emplace(books);
            j->entry("2012-01-10", "first");
            j->line("20800", "0.1");
            j->line("60200", "", "0.1");
            j->dm.gTotalDtCt();
            j->dm.commitChangesJgli();
            books.db->ExecSQL("CREATE TRIGGER t BEFORE INSERT ON jougenli WHEN NEW.montant=-0.3 "
                              "BEGIN SELECT RAISE(ROLLBACK, 'injected'); END;");
            j->entry("2012-02-01", "second");
            j->line("20800", "0.3");
            j->line("60200", "", "0.3");
            j->line("20600", "0.2");
            j->line("60200", "", "0.2");
            j->dm.gTotalDtCt();
        } else {
            books.db->ExecSQL("CREATE TRIGGER t BEFORE INSERT ON comptegl WHEN NEW.code='66600' "
                              "BEGIN SELECT RAISE(ROLLBACK, 'injected'); END;");
            chart.emplace();
            chart->InitializeGlAccount(*books.db);
            TDataSet& accounts = *chart->gDsetGl();
            for (const char* code : {"90000", "66600", "90100"}) {
                accounts.Append();
                accounts.FieldByName("code").SetAsString(code);
                accounts.Post();
            }
        }
        const std::string before = test::QueryValue(*books.db, contents);
        save();
        const auto shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY2(QString::fromStdString(shown[0]).contains(refused), shown[0].c_str());
        QVERIFY(EndsWith(shown[0], kBatchKeptText));
        QVERIFY(!books.db->IsTransactionOpen());
        QCOMPARE(test::QueryValue(*books.db, contents), before);
        QCOMPARE(Problems(books.file), QString());
        QVERIFY(j ? j->dm.UnstoredChanges() > 0 : chart->UnstoredChanges() == 3);

        dialogs.clear();
        books.db->ExecSQL("DROP TRIGGER t");
        save();
        QCOMPARE(dialogs.messages(), Rows());
        QCOMPARE(test::QueryValue(*books.db, contents),
                 std::string(j ? "1,2/1:1:0.1,2:1:-0.1,3:2:0.3,4:2:-0.3,5:2:0.2,6:2:-0.2/"
                               : "//22:90000,23:66600,24:90100"));
        QCOMPARE(Problems(books.file), QString());
    }

    // A text pasted with a NUL in it: stored whole without the NUL, never cut
    // where the NUL stood.
    void textWithANul_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("stored"); // the query that reads it back
        QTest::newRow("an entry's explanation") << "explanation" << "SELECT jgexplic FROM jougen";
        QTest::newRow("an account's name") << "account" << "SELECT nom FROM comptegl WHERE code='90000'";
    }
    void textWithANul() {
        QFETCH(QString, where);
        QFETCH(QString, stored);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        const std::string typed = std::string("Paid in cash") + '\0' + " to the bank";
        if (where == "explanation") {
            Journal j(books);
            j.entry("2012-01-10", typed);
            j.dm.commitChangesJg();
        } else {
            TdmGlaccount chart;
            chart.InitializeGlAccount(*books.db);
            TDataSet& accounts = *chart.gDsetGl();
            accounts.Append();
            accounts.FieldByName("code").SetAsString("90000");
            accounts.FieldByName("nom").SetText(typed);
            accounts.Post();
            chart.commitChangesGl();
        }
        QCOMPARE(books.value(stored.toStdString()), QString("Paid in cash to the bank"));
        QCOMPARE(dialogs.messages(), Rows());
        QCOMPARE(Problems(books.file), QString());
    }

    // ---------------------------------------------------------------- the journal

    // A line typed while the chart cannot be read keeps no account: it stays
    // on screen, out of the file, said once; the lookup runs again at each
    // save and stores it under its own account once it can. Until then the
    // entry is not left, and the status bar says why.
    void lineWhoseAccountCouldNotBeLookedUp_data() {
        QTest::addColumn<int>("heldLine");      // the line typed while the chart cannot be read
        QTest::addColumn<bool>("throughASave"); // still unreadable when the first hundred lines are saved
        QTest::newRow("the fiftieth line, file held") << 50 << false;
        QTest::newRow("the fiftieth line, its lookup refused through a save") << 50 << true;
    }
    void lineWhoseAccountCouldNotBeLookedUp() {
        QFETCH(int, heldLine);
        QFETCH(bool, throughASave);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        // The chart refuses to be read for the held line's code only, so that
        // the other lines and the saves go on.
        bool chartAway = false;
        books.db->OnQuery = [&](TSQLiteDatabase&, const std::string& sql) {
            if (chartAway && StartsWith(sql, "SELECT id, code, nom FROM comptegl WHERE code='70500'"))
                throw ESQLiteException("database is locked", 5);
        };
        Journal j(books);
        j.entry("2012-01-10", "long");
        const std::string code = "70500";
        const std::string held =
            "The account of code \"" + code + "\" could not be looked up: the line is not saved until it can be.";
        const std::string heldStatus = "Account not looked up: the line is not saved until it can be.";
        for (int i = 1; i <= 150; ++i) {
            if (i != heldLine) {
                TypeLongEntryLine(j, i);
            } else {
                j.dm.JgliInsert();
                std::optional<test::OtherProgram> other;
                if (throughASave)
                    chartAway = true;
                else
                    other.emplace(books.file, "BEGIN EXCLUSIVE");
                j.l("code").SetAsString(code);
                j.dm.gvalidateGlCode();
                j.l(i % 2 ? "debit" : "credit").SetText(FloatToFixed(i * 0.01, 2));
                j.jgli().Post();
                QCOMPARE(j.status.PanelText(0), heldStatus);
            }
            if (throughASave && i == 120) {
                // The others were saved at the limits; this one is not.
                QVERIFY(books.value("SELECT COUNT(*) FROM jougenli").toInt() >= 100);
                QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli WHERE id=50"), QString("0"));
                QCOMPARE(Problems(books.file), QString());
                j.dm.JgInsert();
                QCOMPARE(j.jg().RecordCount(), 1);
                QCOMPARE(j.status.PanelText(0), heldStatus);
                chartAway = false;
            }
        }
        j.save();
        const Rows shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY2(StartsWith(shown[0], "ERROR(TdmJougen.SearchGlCode):\r\nESQLiteException\r\n"), shown[0].c_str());
        QVERIFY2(EndsWith(shown[0], "\r\n\r\n" + held), shown[0].c_str());
        QCOMPARE(j.dm.UnstoredChanges(), 0);
        QCOMPARE(j.jgli().RecordCount(), 150);
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("150"));
        QCOMPARE(books.value("SELECT c.code FROM jougenli AS l JOIN comptegl AS c ON c.id=l.glid WHERE l.id=" +
                             std::to_string(heldLine)),
                 Q(code));
        QCOMPARE(j.status.PanelText(0), std::string());
        QCOMPARE(Problems(books.file), QString());
    }

    // In the account picker, opened for the next line's unknown code, the
    // account of a line typed before is refused for deletion with the chart's
    // own message, whether that line is in the file yet or still queued.
    void accountOfATypedLineDeletedInThePicker_data() {
        QTest::addColumn<bool>("written"); // the line is in the file when the picker opens
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QStringList>("messages");
        const QString refusal = "The Gl account 20800 has transactions and cannot be deleted.";
        QTest::newRow("its line queued") << false << "20800" << QStringList{refusal};
        QTest::newRow("its line written") << true << "20800" << QStringList{refusal};
        QTest::newRow("an account no line uses") << false << "70500" << QStringList{};
    }
    void accountOfATypedLineDeletedInThePicker() {
        QFETCH(bool, written);
        QFETCH(QString, deleted);
        QFETCH(QStringList, messages);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10");
        j.line("20800", "10");
        if (written) {
            j.save();
        }
        const auto goTo = [](TDataSet& accounts, const QString& code) {
            accounts.First();
            while (!accounts.Eof() && Q(accounts.FieldByName("code").AsString()) != code) accounts.Next();
        };
        int opened = 0;
        SetModalDriver([&](QDialog* w) {
            auto* chart = qobject_cast<TFormGlAccount*>(w);
            QVERIFY(chart);
            ++opened;
            TDataSet& accounts = *chart->getDsetGlAccount();
            goTo(accounts, deleted);
            test::Child<QToolButton>(*chart, "spdbtnDeleteGl")->click();
            goTo(accounts, "60200");
        });
        j.line("99999", "", "10"); // no such code: the picker opens
        j.save();
        QCOMPARE(opened, 1);
        QStringList shown;
        for (const std::string& m : dialogs.messages()) shown << Q(m);
        QCOMPARE(shown, messages);
        QCOMPARE(books.value("SELECT COUNT(*) FROM comptegl WHERE code='" + deleted.toStdString() + "'"),
                 QString(messages.isEmpty() ? "0" : "1"));
        QCOMPARE(books.rows("SELECT c.code, l.montant FROM jougenli AS l JOIN comptegl AS c ON c.id=l.glid "
                            "ORDER BY l.id"),
                 (QStringList{"20800|10", "60200|-10"}));
        QCOMPARE(Problems(books.file), QString());
    }

    // Another program deletes the entry the journal shows (or puts a row of
    // its own under its id), then lines are added to it: the save writes
    // none of them, nor the entry, says the entry is gone once, and the
    // window shows what the file holds; another program's row is not changed.
    void linesOfAnEntryAnotherProgramDeleted_data() {
        QTest::addColumn<int>("added");
        QTest::addColumn<QString>("other"); // another program's row under the entry's id, or none
        for (const QString& row : {QString(), QString("(2, '2012-02-02', '2', 500, 'other', 0)")}) {
            const char* how = row.isEmpty() ? "deleted" : "replaced";
            QTest::newRow(qPrintable(QString("%1, 3 lines, saved with Total").arg(how))) << 3 << row;
            QTest::newRow(qPrintable(QString("%1, 10 lines, saved at the entry's tenth change").arg(how))) << 10 << row;
        }
    }
    void linesOfAnEntryAnotherProgramDeleted() {
        QFETCH(int, added);
        QFETCH(QString, other);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        for (const char* date : {"2012-01-10", "2012-01-11"}) {
            j.entry(date);
            j.line("20800", "5");
            j.line("60200", "", "5");
            j.save();
        }
        {
            TSQLiteDatabase db(books.file);
            db.ExecSQL("DELETE FROM jougenli WHERE jgid=2;");
            db.ExecSQL("DELETE FROM jougen WHERE id=2;");
            if (!other.isEmpty()) db.ExecSQL("INSERT INTO jougen VALUES " + other.toStdString() + ";");
        }
        for (int i = 1; i <= added; ++i) TypeLongEntryLine(j, i);
        if (added < 10) j.dm.gTotalDtCt();
        j.jgli().Post(); // each line moves the entry's total: one more entry change
        if (added < 10) j.dm.commitChangesJgli();
        QCOMPARE(dialogs.messages(), Rows{"The entry is no longer in the file as this window shows it (another program "
                                          "deleted or replaced it): its new lines are not stored."});
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("2"));
        QCOMPARE(Problems(books.file), QString());
        QCOMPARE(books.rows("SELECT id, jgnum, jgexplic, jgdtct FROM jougen WHERE id=2"),
                 other.isEmpty() ? QStringList{} : QStringList{"2|500|other|0"});
        QCOMPARE(j.jg().RecordCount(), other.isEmpty() ? 1 : 2);
        QCOMPARE(j.jgli().RecordCount(), other.isEmpty() ? 2 : 0); // the entry shown, or what is under its id
        QCOMPARE(j.dm.UnstoredChanges(), 0);
    }

    // A save in which the file refused an entry's statement, then refused the
    // whole batch: the batch kept for the next save holds every line change
    // it had, also those the entry's refusal had left out of the run.
    void keptBatchKeepsTheLinesLeftOut_data() {
        QTest::addColumn<QString>("refused"); // the entry statement refused
        QTest::addColumn<QStringList>("lines"); // stored once both refusals are over
        QTest::newRow("a new entry") << "INSERT" << QStringList{"1|1|0.1", "2|1|-0.1", "3|2|0.3", "4|2|-0.2"};
        QTest::newRow("an entry's delete") << "DELETE" << QStringList{};
    }
    void keptBatchKeepsTheLinesLeftOut() {
        QFETCH(QString, refused);
        QFETCH(QStringList, lines);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10");
        j.line("20800", "0.1");
        j.line("60200", "", "0.1");
        j.save();
        books.db->ExecSQL("CREATE TRIGGER t BEFORE " + refused.toStdString() +
                          " ON jougen BEGIN SELECT RAISE(ABORT, 'injected'); END;");
        if (refused == "INSERT") {
            j.entry("2012-02-01");
            j.line("20800", "0.3");
            j.line("60200", "", "0.2");
            j.jgli().Post();
        }
        {
            test::OtherProgram reader(books.file, "BEGIN"); // keeps the commit out
            if (refused == "INSERT") {
                j.save();
            } else {
                j.jg().First();
                j.dm.jgDelete();
            }
        }
        const Rows shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(2));
        QVERIFY2(QString::fromStdString(shown[0]).contains("injected"), shown[0].c_str());
        QVERIFY2(EndsWith(shown[1], kBatchKeptText), shown[1].c_str());
        QCOMPARE(Problems(books.file), QString());
        books.db->ExecSQL("DROP TRIGGER t;");
        dialogs.clear();
        j.dm.commitChangesJgli();
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(books.rows("SELECT id, jgid, montant FROM jougenli ORDER BY id"), lines);
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougen"), QString(lines.isEmpty() ? "0" : "2"));
        QCOMPARE(Problems(books.file), QString());
    }

    // A long entry typed in the window while the file may not grow: each
    // save the user's typing makes is refused once, not again at every
    // line; at Close one message says what is not stored. The books stay
    // as they were.
    // A stored entry counts the same: the update of its total that each line
    // queues is the program's own, and does not bring the next save nearer.
    void longEntryOnAFullDisk_data() {
        QTest::addColumn<bool>("stored");
        QTest::newRow("a new entry") << false;
        QTest::newRow("a stored entry") << true;
    }
    void longEntryOnAFullDisk() {
        QFETCH(bool, stored);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        if (stored) test::AddEntry(*books.db, "2012-01-02", "1", {{"20800", 500}, {"30200", -500}}, "Opening");
        const QStringList before = books.rows("SELECT * FROM jougen");
        TFormJougen window(nullptr);
        window.Initialize(100, 80, *books.db);
        Rows whileTyping;
        SetModalDriver([&](QDialog*) {
            TDataSet& lines = *test::Child<TDBGrid>(window, "DBGridJgli")->DataSource()->DataSet();
            if (!stored) test::Child<QToolButton>(window, "spdbtnAppendJg")->click();
            // More than the file's free pages hold.
            test::Child<TDBMemo>(window, "dbMemoExplic")->setPlainText(QString(100000, 'x'));
            test::FillDisk(*books.db);
            for (int i = 1; i <= 300; ++i) {
                test::Child<QToolButton>(window, "spdbtnAppendJgli")->click();
                lines.FieldByName("code").SetAsString(i % 2 ? "20800" : "60200");
                lines.FieldByName(i % 2 ? "debit" : "credit").SetText(FloatToFixed(i * 0.01, 2));
            }
            whileTyping = dialogs.messages();
        });
        window.setVisible(false);
        ShowModal(&window);
        // Refused at the hundredth and the two-hundredth line, and at Close.
        // A stored entry's queue reaches its limit of ten changes first, at
        // the tenth line's update of its total; after that only the lines the
        // user types count, and the next tries come a hundred lines later.
        // The refusal at Close is said with what is lost, in one message.
        const size_t refusals = stored ? 4 : 3;
        QCOMPARE(whileTyping.size(), refusals - 1);
        const Rows shown = dialogs.messages();
        QCOMPARE(shown.size(), refusals);
        for (size_t i = 0; i < refusals; ++i) {
            QVERIFY2(QString::fromStdString(shown[i]).contains("database or disk is full"), shown[i].c_str());
            QVERIFY2(EndsWith(shown[i], i + 1 < refusals ? std::string(kBatchKeptText)
                                                         : "\r\n\r\n301 changes could not be written to the file: "
                                                           "they are not stored."),
                     shown[i].c_str());
        }
        QVERIFY(!books.db->IsTransactionOpen());
        QCOMPARE(books.rows("SELECT * FROM jougen"), before);
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString(stored ? "2" : "0"));
        QCOMPARE(Problems(books.file), QString());
    }

    // Add after a refused save: the save is tried again; while the file
    // still refuses it, the entry stays and the status bar says why; then
    // Add works.
    void addAfterARefusedSave_data() {
        QTest::addColumn<bool>("fullDisk"); // otherwise another program holds the file
        QTest::newRow("file held") << false;
        QTest::newRow("full disk") << true;
    }
    void addAfterARefusedSave() {
        QFETCH(bool, fullDisk);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10", fullDisk ? std::string(100000, 'x') : std::string());
        j.line("20800", "5");
        j.line("60200", "", "5");
        j.jgli().Post(); // a line posted under the lock would also fail its chart lookup
        std::optional<test::OtherProgram> other;
        if (fullDisk)
            test::FillDisk(*books.db);
        else
            other.emplace(books.file, "BEGIN EXCLUSIVE");
        j.save();
        QCOMPARE(dialogs.messages().size(), size_t(1));
        dialogs.clear();
        j.dm.JgInsert();
        QCOMPARE(dialogs.messages().size(), size_t(1)); // this save's refusal
        QVERIFY(EndsWith(dialogs.messages()[0], kBatchKeptText));
        QCOMPARE(j.status.PanelText(0), std::string("Not in the file yet: the entry stays until it is saved."));
        QCOMPARE(j.jg().RecordCount(), 1);
        QCOMPARE(j.jg().State(), dsBrowse);
        QCOMPARE(j.jgli().RecordCount(), 2);
        if (fullDisk)
            test::FreeDisk(*books.db);
        else
            other.reset();
        dialogs.clear();
        j.dm.JgInsert();
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(j.jg().State(), dsInsert);
        QCOMPARE(j.status.PanelText(0), std::string());
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("2"));
        QCOMPARE(Problems(books.file), QString());
    }

    // Add, then Delete at once, in the window: the new entry is cancelled,
    // in an empty journal as in one with entries; nothing is stored at Close.
    void addThenDeleteAtOnce_data() {
        QTest::addColumn<bool>("entryBefore");
        QTest::newRow("empty journal") << false;
        QTest::newRow("a journal with an entry") << true;
    }
    void addThenDeleteAtOnce() {
        QFETCH(bool, entryBefore);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        if (entryBefore) {
            test::AddEntry(*books.db, "2012-01-10", "2", {{"20800", 5}, {"60200", -5}}, "kept");
            books.db->ExecSQL("UPDATE gl_sequence SET idjougen=(SELECT MAX(id) FROM jougen), "
                              "idjougenli=(SELECT MAX(id) FROM jougenli);");
        }
        const QStringList before = books.rows("SELECT * FROM jougen");
        TFormJougen window(nullptr);
        window.Initialize(100, 80, *books.db);
        int entriesShown = -1;
        SetModalDriver([&](QDialog*) {
            test::Child<QToolButton>(window, "spdbtnAppendJg")->click();
            test::Child<QToolButton>(window, "spdbtnDeleteJg")->click();
            entriesShown = test::Child<TDBGrid>(window, "DbGridJg")->DataSource()->DataSet()->RecordCount();
        });
        window.setVisible(false);
        ShowModal(&window);
        QCOMPARE(entriesShown, entryBefore ? 1 : 0);
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(books.rows("SELECT * FROM jougen"), before);
        QCOMPARE(Problems(books.file), QString());
    }

    // A new entry deleted before the file holds it, after its total changed
    // (its lines do not balance; or the file refused the entry, and a line
    // was changed since): nothing of it reaches the file, and nothing says
    // that another program deleted or replaced a row.
    void newEntryDeletedAfterItsTotalChanged_data() {
        QTest::addColumn<bool>("keptByTheFile");
        QTest::newRow("never saved, its lines unbalanced") << false;
        QTest::newRow("refused by the file, a line changed since") << true;
    }
    void newEntryDeletedAfterItsTotalChanged() {
        QFETCH(bool, keptByTheFile);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10", "typed");
        j.line("20800", "5");
        j.jgli().Post();
        if (keptByTheFile) {
            AnotherProgram(books.file, "INSERT INTO jougen VALUES (50, '2012-03-01', '2', 101, 'other', 0) | "
                                       "UPDATE gl_sequence SET idjougen=50");
            j.save();
            QCOMPARE(dialogs.messages().size(), size_t(1));
            j.jgli().Edit();
            j.l("debit").SetText("7");
            j.dm.grecalculateDebit();
            j.jgli().Post();
        }
        j.dm.jgDelete();
        j.save();
        QCOMPARE(dialogs.messages().size(), size_t(keptByTheFile ? 1 : 0));
        QCOMPARE(books.rows("SELECT jgexplic FROM jougen"), keptByTheFile ? QStringList{"other"} : QStringList());
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("0"));
        QCOMPARE(Problems(books.file), QString());
    }

    // An entry of 10,000 lines at the largest amount a line takes, typed in
    // the journal: its stored total is the exact sum of the lines' cents, as
    // the window has it (a sum of the stored doubles is off by more than a
    // cent), and every report has its sums to the cent.
    void largestAmountsAddUpInTheFile_data() {
        QTest::addColumn<bool>("bothSides");
        QTest::newRow("10,000 debits") << false;
        QTest::newRow("10,000 lines, debits and credits") << true;
    }
    void largestAmountsAddUpInTheFile() {
        QFETCH(bool, bothSides);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        test::QueryRows(*books.db, "PRAGMA synchronous=OFF;");
        AddDefaultLayout(*books.db);
        books.db->ExecSQL("UPDATE control SET datrapdeb='2012-01-01', datrapfin='2012-12-31' WHERE id=1;");
        Journal j(books);
        j.entry("2012-01-10");
        int64_t debits = 0, credits = 0; // cents
        for (int i = 1; i <= 10000; ++i) {
            // The largest amount, and now and then a cent less, so that the
            // cents do not cancel out.
            const bool less = i % 7 == 0;
            const std::string amount = less ? "999999999.98" : "999999999.99";
            const int64_t lineCents = less ? 99999999998 : 99999999999;
            if (bothSides && i % 3 == 0) {
                j.line("60200", "", amount);
                credits += lineCents;
            } else {
                j.line("20800", amount);
                debits += lineCents;
            }
        }
        j.save();
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(j.status.PanelText(0), std::string());
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("10000"));
        const auto text = [](int64_t cents) {
            return QString::asprintf("%lld.%02lld", static_cast<long long>(cents / 100),
                                     static_cast<long long>(cents % 100));
        };
        const QString dr = text(debits), cr = text(credits), total = text(debits - credits);
        QCOMPARE(books.value("SELECT jgdtct = " + total.toStdString() + " FROM jougen"), QString("1"));
        QVERIFY(j.e("jgdtct").AsFloat() == total.toDouble());
        QCOMPARE(Problems(books.file), QString());

        // Every report built on the file has the hand sums: the accounts'
        // balances, the entry's totals (unbalanced: marked) and the grand totals.
        const auto rowsOf = [](const TDataSet& rap, const QString& part) {
            QStringList found;
            for (const QString& row : test::Rows(rap, rap.Fields.Count()))
                if (row.contains(part)) found << row;
            return found;
        };
        const QString crTotal = bothSides ? cr : "0.00"; // as the totals show them
        auto control = CreateRapControl(false);
        LoadRapControl(*books.db, *control, false);
        auto tb = createBvRapDefs();
        QVERIFY(FillBvRap(*books.db, *control, *tb, false));
        QCOMPARE(rowsOf(*tb, "|20800|"), QStringList{"|20800|Cash|" + dr + "|||"});
        QCOMPARE(rowsOf(*tb, "|60200|"),
                 QStringList{bothSides ? "|60200|Sales||" + cr + "||" : "|60200|Sales|0.00|||"});
        QCOMPARE(rowsOf(*tb, "Grand Total"), QStringList{"||Grand Total *ERROR*|" + dr + "|" + crTotal + "||"});
        auto jg = createJgRapDefs("rap");
        QVERIFY(FillJgRap(*books.db, *control, *jg));
        QCOMPARE(rowsOf(*jg, "|*ERROR*|"), QStringList(2, "|||||*ERROR*|" + dr + "|" + crTotal + "|||"));
        auto gl = createGlRapDefs("rap");
        QVERIFY(FillGlRap(*books.db, *control, *gl).completed);
        const QStringList ends = rowsOf(*gl, "Balance, end");
        QVERIFY(ends.contains("|2012-12-31|||Balance, end|||" + dr + "|Dr||||"));
        QCOMPARE(ends.contains("|2012-12-31|||Balance, end|||" + cr + "|Cr||||"), bothSides);
        QCOMPARE(rowsOf(*gl, "Grand Total"),
                 QStringList{"||||Grand Total*ERROR*|" + dr + "|" + crTotal + "|" + total + "|||||"});
        auto statementsControl = CreateRapControl(true);
        LoadRapControl(*books.db, *statementsControl, true);
        auto fs = createEfRapDefs();
        QCOMPARE(FillEtafinRap(*books.db, *statementsControl, *fs, false), 0);
        QCOMPARE(rowsOf(*fs, "|Cash|"), QStringList{"|Cash|" + dr + "|20800|"});
        QCOMPARE(rowsOf(*fs, "|Total ASSETS|"), QStringList{"|Total ASSETS|" + dr + "||"});
        QCOMPARE(rowsOf(*fs, "|Sales|"), QStringList{"|Sales|" + crTotal + "|60200|"});
    }

    // An amount beyond the largest is refused as it is typed, with a
    // message that names the limit, and counts as 0.00.
    void amountBeyondTheLargest_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("a cent above") << "1000000000.00";
        QTest::newRow("13 digits") << "9999999999999.99";
        QTest::newRow("rounded up a cent above") << "999999999.995";
    }
    void amountBeyondTheLargest() {
        QFETCH(QString, typed);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10");
        j.line("20800", typed.toStdString());
        QCOMPARE(Q(j.status.PanelText(0)), "\"" + typed + "\" is too large: the largest amount is 999 999 999.99.");
        j.line("20800", typed.toStdString());
        j.line("60200", "", "1");
        j.save();
        QCOMPARE(books.rows("SELECT montant FROM jougenli ORDER BY id"), (QStringList{"0", "0", "-1"}));
        QCOMPARE(books.value("SELECT jgdtct FROM jougen"), QString("-1"));
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(Problems(books.file), QString());
    }

    // ---------------------------------------------------------------- the editors, the Control window and File > New

    // A row the file refuses in the save at the ten-change limit, the tenth
    // change a post or a delete: the refusal is said once and the editor then
    // shows what the file holds and the refused row as typed, still new, so
    // that once its value is corrected it is stored, and nothing else typed
    // is lost.
    void editorShowsTheFileAfterARefusedRow_data() {
        QTest::addColumn<bool>("chart");
        QTest::addColumn<bool>("tenthIsDelete");
        QTest::newRow("chart, tenth change a post") << true << false;
        QTest::newRow("chart, tenth change a delete") << true << true;
        QTest::newRow("layout, tenth change a post") << false << false;
        QTest::newRow("layout, tenth change a delete") << false << true;
    }
    void editorShowsTheFileAfterARefusedRow() {
        QFETCH(bool, chart);
        QFETCH(bool, tenthIsDelete);
        test::ScriptedDialogs dialogs;
        test::Books books;
        SetUpDefaultBooks(*books.db, "Entity name", true);
        // The chart refuses a code it holds; the layout a title a trigger refuses.
        const std::string refused = chart ? "20800" : "Refused";
        if (!chart)
            books.db->ExecSQL("CREATE TRIGGER refuse BEFORE INSERT ON etafin WHEN NEW.titre='Refused' "
                              "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
        auto typed = [&](int i) { return i == 3 ? refused : (chart ? "9900" : "Row ") + std::to_string(i); };
        Editor editor(chart, *books.db);
        QStringList deleted;
        editor.run([&] {
            for (int i = 1; i <= (tenthIsDelete ? 9 : 10); ++i) editor.add(typed(i));
            if (tenthIsDelete) {
                TDataSet& rows = editor.rows();
                rows.First();
                deleted << QString::number(rows.FieldByName("id").AsInteger()) + "|" +
                               Q(rows.FieldByName(editor.field()).AsString());
                editor.deleteCurrent();
            }
            QCOMPARE(dialogs.messages().size(), size_t(1));
            QStringList waiting = editor.shown();
            for (const QString& row : editor.stored(books.file)) waiting.removeOne(row);
            QCOMPARE(waiting.size(), 1);
            QCOMPARE(waiting[0].section('|', 1), Q(refused));
            TDataSet& rows = editor.rows();
            const int waitingId = waiting[0].section('|', 0, 0).toInt();
            for (rows.First(); rows.FieldByName("id").AsInteger() != waitingId;) rows.Next();
            rows.Edit();
            rows.FieldByName(editor.field()).SetAsString(chart ? "99003" : "Row 3"); // the refused row, corrected
            rows.Post();
            for (int i = 11; i <= 12; ++i) editor.add(typed(i));
        });
        const Rows shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY2(Q(shown[0]).contains(chart ? "UNIQUE constraint failed" : "injected failure"), shown[0].c_str());
        const QStringList stored = editor.stored(books.file);
        QStringList values;
        for (const QString& row : stored) values << row.section('|', 1);
        for (int i = 1; i <= 12; ++i)
            if (!(tenthIsDelete && i == 10))
                QCOMPARE(values.count(Q(i == 3 ? (chart ? "99003" : "Row 3") : typed(i))), 1);
        QCOMPARE(values.count(Q(refused)), chart ? 1 : 0); // the chart's own account only
        for (const QString& row : deleted) QVERIFY(!stored.contains(row));
        QCOMPARE(Problems(books.file), QString());
    }

    // The file refuses the save at the ten-change limit (another program
    // holds it, the disk is full): said once; the posts after it do not try
    // again, the user's next save does, and once the file takes it every
    // change typed is stored.
    void editorRefusalSaidOnce_data() {
        QTest::addColumn<bool>("chart");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");
        for (bool chart : {true, false}) {
            const QString name = chart ? "chart" : "layout";
            QTest::newRow(qPrintable(name + ", held by another program")) << chart << "held" << "database is locked";
            QTest::newRow(qPrintable(name + ", full disk")) << chart << "full" << "";
        }
    }
    void editorRefusalSaidOnce() {
        QFETCH(bool, chart);
        QFETCH(QString, fault);
        QFETCH(QString, said);
        test::ScriptedDialogs dialogs;
        test::Books books;
        QStringList whenSaid; // the batch's transaction as each message goes on screen
        test::MessageWatch watch([&] { whenSaid << (books.db->IsTransactionOpen() ? "open" : "rolled back"); });
        SetUpDefaultBooks(*books.db, "Entity name", true);
        const QStringList before = Editor::StoredRows(chart, books.file);
        const char* named = chart ? "nom" : "titre";
        Editor editor(chart, *books.db);
        std::optional<test::OtherConnection> other;
        std::optional<DiskSpaceLeft> disk;
        editor.run([&] {
            TDataSet& rows = editor.rows();
            for (int i = 1; i <= 10; ++i) {
                rows.Append();
                rows.FieldByName(editor.field()).SetAsString((chart ? "9900" : "Row ") + std::to_string(i));
                if (i == 10) { // the tenth change meets the fault
                    if (fault == "held")
                        other.emplace(books.file, "BEGIN EXCLUSIVE");
                    else
                        disk.emplace(0);
                }
                rows.Post();
            }
            QCOMPARE(dialogs.messages().size(), size_t(1));
            rows.First();
            for (int i = 1; i <= 5; ++i, rows.Next()) {
                rows.Edit();
                rows.FieldByName(named).SetAsString("Edited");
                rows.Post();
            }
            disk.reset();
            QCOMPARE(dialogs.messages().size(), size_t(1));
            QVERIFY(!books.db->IsTransactionOpen());
            if (other) other->letGo();
            QCOMPARE(editor.stored(books.file), before);
            editor.save();
        });
        const Rows shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY2(said.isEmpty() || Q(shown[0]).contains(said), shown[0].c_str());
        QVERIFY2(Q(shown[0]).endsWith(kBatchKeptText), shown[0].c_str());
        QCOMPARE(whenSaid, QStringList{"rolled back"});
        QCOMPARE(editor.stored(books.file).size(), before.size() + 10);
        QCOMPARE(test::QueryValue(*books.db, std::string("SELECT COUNT(*) FROM ") + (chart ? "comptegl" : "etafin") +
                                                 " WHERE " + named + "='Edited'"),
                 std::string("5"));
        QCOMPARE(Problems(books.file), QString());
    }

    // The Control window closed on set-up books with a new entity name while
    // the file refuses the change: one message, shown once the change is
    // rolled back, which says it is not stored; the caption shows the name
    // the file holds, or, when the file cannot be read for it either, the
    // name last read from it.
    void controlChangeRefused_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");
        QTest::newRow("held by another program, also for the caption") << "held" << "database is locked";
        QTest::newRow("held by another program, free for the caption") << "held, then free" << "database is locked";
        QTest::newRow("full disk") << "full" << "";
    }
    void controlChangeRefused() {
        QFETCH(QString, fault);
        QFETCH(QString, said);
        test::ScriptedDialogs dialogs;
        test::SqliteLoaded loaded;
        const QString name = home_.filePath("control");
        QFile::remove(name);
        {
            TSQLiteDatabase db(name.toStdString());
            CreateSchema(db);
            SetUpDefaultBooks(db, "Entity name", true);
        }
        TFormMenu menu;
        SetModalDriver([](QDialog* w) { w->close(); });
        dialogs.fileNames = {name.toStdString()};
        menu.MenuOuvrirClick();
        QCOMPARE(menu.windowTitle(), QString("***Menu***Entity name"));
        std::optional<test::OtherConnection> other;
        std::optional<DiskSpaceLeft> disk;
        SetModalDriver([&](QDialog* w) {
            Retype(Child<TDBEdit>(*w, "dbedtCieNom"), "Not stored");
            if (fault == "full")
                disk.emplace(0);
            else
                other.emplace(name.toStdString(), "BEGIN EXCLUSIVE");
            if (fault == "held, then free")
                menu.Database()->OnQuery = [&](TSQLiteDatabase&, const std::string& sql) {
                    if (sql == "SELECT cienom FROM control;") other->letGo();
                };
            w->close();
        });
        QStringList inTransaction;
        {
            test::MessageWatch watch([&] { inTransaction << (menu.Database()->IsTransactionOpen() ? "open" : "none"); });
            Child<QAction>(menu, "MenuControl")->trigger();
        }
        disk.reset();
        QCOMPARE(inTransaction, QStringList{"none"});
        menu.Database()->OnQuery = nullptr;
        const Rows shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY2(StartsWith(shown[0], "ERROR(TFormControl."), shown[0].c_str());
        QVERIFY2(said.isEmpty() || Q(shown[0]).contains(said), shown[0].c_str());
        QVERIFY2(Q(shown[0]).endsWith("The change is not stored."), shown[0].c_str());
        QCOMPARE(menu.windowTitle(), QString("***Menu***Entity name"));
        QVERIFY(!menu.Database()->IsTransactionOpen());
        if (other && fault == "held") other->letGo();
        QCOMPARE(test::QueryValue(*menu.Database(), "SELECT cienom FROM control"), std::string("Entity name"));
        menu.MenuCloseDbClick();
        QCOMPARE(Problems(name.toStdString()), QString());
    }

    // File > New while another program takes the new file as the Control
    // window closes: books that are not known to be set up never stay open;
    // one message says what became of the file, which is removed only when it
    // is known to hold nothing, and File > Open offers the set-up to books
    // that lack it.
    void newFileHeldByAnotherProgram_data() {
        QTest::addColumn<QString>("held");   // when the other program holds the file
        QTest::addColumn<QString>("about");  // the message about the file
        QTest::addColumn<bool>("setUpKept"); // the set-up was stored
        const QString kept = "The file %1 could not be read to know whether its books were set up: it is closed "
                             "and kept.";
        QTest::newRow("set-up and check refused") << "set-up and check" << kept << false;
        QTest::newRow("set-up refused, then free")
            << "set-up" << "The books were not set up: the new file %1 is removed." << false;
        QTest::newRow("set-up stored, check refused") << "check" << kept << true;
    }
    void newFileHeldByAnotherProgram() {
        QFETCH(QString, held);
        QFETCH(QString, about);
        QFETCH(bool, setUpKept);
        test::ScriptedDialogs dialogs;
        test::SqliteLoaded loaded;
        const QString name = home_.filePath("held");
        QFile::remove(name);
        TFormMenu menu;
        std::optional<test::OtherConnection> other;
        NewFile user("held", [&](QDialog*) {
            if (held != "check") other.emplace(name.toStdString(), "BEGIN EXCLUSIVE");
            menu.Database()->OnQuery = [&](TSQLiteDatabase&, const std::string& sql) {
                if (!StartsWith(sql, "SELECT (SELECT COUNT(*) FROM control)")) return;
                if (held == "set-up") other->letGo();
                if (held == "check") other.emplace(name.toStdString(), "BEGIN EXCLUSIVE");
            };
        });
        SetModalDriver(std::ref(user));
        menu.MenuNouveauClick();
        if (other && held != "set-up") other->letGo();
        const Rows shown = dialogs.messages();
        const QString fileMessage = about.arg(name);
        if (setUpKept) {
            QCOMPARE(shown.size(), size_t(1));
        } else {
            QCOMPARE(shown.size(), size_t(2));
            QVERIFY2(StartsWith(shown[0], "ERROR(TFormControl.commitChanges):\r\nESQLiteException\r\n") &&
                         Q(shown[0]).contains("database is locked"),
                     shown[0].c_str());
            QVERIFY2(Q(shown[0]).endsWith("The books are not set up: nothing of the set-up is stored."), shown[0].c_str());
        }
        QCOMPARE(Q(shown.back()), fileMessage);
        QVERIFY(!menu.Database());
        QCOMPARE(EnabledMenus(menu), QString("FH"));
        QCOMPARE(menu.windowTitle(), QString("***Menu***"));
        if (held == "set-up") {
            QVERIFY(!QFile::exists(name));
            QVERIFY(!QFile::exists(name + "-journal"));
            return;
        }
        QCOMPARE(Problems(name.toStdString()), QString());
        // File > Open: the set-up offered again, or the books as they were set up.
        dialogs.clear();
        bool offered = false;
        SetModalDriver([&](QDialog* w) {
            offered = Child<QWidget>(*w, "DBRadioGroupNorms")->isEnabled();
            w->close();
        });
        dialogs.fileNames = {name.toStdString()};
        menu.MenuOuvrirClick();
        QCOMPARE(offered, !setUpKept);
        QCOMPARE(dialogs.messages(), Rows{});
        QVERIFY(menu.Database());
        QCOMPARE(menu.windowTitle(), QString("***Menu***Entity name"));
        QCOMPARE(test::QueryValue(*menu.Database(), "SELECT idgl || '|' || idetafin FROM gl_sequence"),
                 std::string("21|21"));
        menu.MenuCloseDbClick();
        QCOMPARE(Problems(name.toStdString()), QString());
    }

    // The Control window while another program holds the file, or while the
    // set-up fails: a window that could not read the control row says so once
    // and writes nothing, and the books stay open as they were, unless File >
    // New has just made them; books the window tried to set up are closed,
    // and the message says that File > Open offers the set-up again only when
    // it does.
    void controlRowNotReadOrNotSetUp_data() {
        QTest::addColumn<QString>("books"); // "set up", "not set up", or "new" from File > New
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("messages"); // %1: the file
        QTest::addColumn<bool>("staysOpen");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("offered"); // File > Open then offers the set-up
        const QString sqlite = "\r\nESQLiteException\r\n";
        const QString locked = "\rError [5]: The database file is locked.\r\"%1\": database is locked";
        const QString notRead = "ERROR(TFormControl.dataRefresh):" + sqlite + "Could not retrieve data." +
                                locked.arg("SELECT id, cienom, jgnum, ifrs FROM control") +
                                "\r\n\r\nThe control row could not be read: nothing is changed.";
        const QString notStored = "\r\n\r\nThe books are not set up: nothing of the set-up is stored.";
        // The set-up's transaction takes the write lock as it begins.
        const QString insertLocked = "ERROR(TFormControl.commitChanges):" + sqlite + "Error executing SQL statement." +
                                     locked.arg("BEGIN IMMEDIATE TRANSACTION") + notStored;
        const QString counterRefused = "ERROR(TFormControl.addGlAccounts):" + sqlite +
                                       "Error executing SQL statement.\rError [19]: Abort due to contraint "
                                       "violation.\r\"INSERT INTO gl_sequence (idgl) VALUES (21)\": injected failure" +
                                       notStored;
        const QString unknown = "The file %1 could not be read to know whether its books were set up: it is "
                                "closed and kept.";
        QTest::newRow("set-up books, held while Control is open")
            << "set up" << "held while open" << QStringList{notRead} << true << "***Menu***Entity name" << false;
        QTest::newRow("books without set-up, held while Control loads")
            << "not set up" << "held while loading" << QStringList{notRead} << true << "***Menu***" << false;
        QTest::newRow("new books, held while Control is open")
            << "new" << "held while open" << QStringList{notRead, unknown} << false << "***Menu***" << true;
        QTest::newRow("books without set-up, held as the set-up is written")
            << "not set up" << "held at the set-up" << QStringList{insertLocked, unknown} << false << "***Menu***"
            << true;
        QTest::newRow("control row written by another program, set-up fails")
            << "not set up" << "control row, counter row fails"
            << QStringList{counterRefused, "The books in %1 were not set up: the file is closed and kept."}
            << false << "***Menu***" << false;
    }
    void controlRowNotReadOrNotSetUp() {
        QFETCH(QString, books);
        QFETCH(QString, fault);
        QFETCH(QStringList, messages);
        QFETCH(bool, staysOpen);
        QFETCH(QString, caption);
        QFETCH(bool, offered);
        test::ScriptedDialogs dialogs;
        test::SqliteLoaded loaded;
        const QString name = home_.filePath("control row");
        const std::string file = name.toStdString();
        QFile::remove(name);
        if (books != "new") {
            TSQLiteDatabase db(file);
            CreateSchema(db);
            if (books == "set up") SetUpDefaultBooks(db, "Entity name", true);
            if (fault == "control row, counter row fails") test::FailInsertsInto(db, "gl_sequence");
        }
        TFormMenu menu;
        SetModalDriver([](QDialog* w) { w->close(); });
        if (books == "set up") {
            dialogs.fileNames = {file};
            menu.MenuOuvrirClick();
            QCOMPARE(menu.windowTitle(), QString("***Menu***Entity name"));
        } else if (books == "not set up") {
            QVERIFY(menu.openDB(file));
        }
        QCOMPARE(dialogs.messages(), Rows{});
        const QByteArray before = FileBytes(name);
        std::optional<test::OtherProgram> other;
        if (fault.startsWith("held while") && books != "new") other.emplace(file, "BEGIN EXCLUSIVE");
        // The Control window is closed as this returns.
        auto control = [&](QDialog*) {
            if (fault == "held while loading") other->letGo();
            if (fault == "held at the set-up") other.emplace(file, "BEGIN EXCLUSIVE");
            if (fault == "control row, counter row fails") {
                TSQLiteDatabase another(file);
                another.ExecSQL("INSERT INTO control (cienom,jgnum,ifrs) VALUES ('Other', 100, 'I');");
            }
        };
        if (books == "new") {
            // The other program takes the new file as the Control window is
            // made, before it loads.
            struct OnChildAdded : QObject {
                std::function<void()> act;
                bool eventFilter(QObject*, QEvent* e) override {
                    if (e->type() == QEvent::ChildAdded) act();
                    return false;
                }
            } taker;
            taker.act = [&] {
                if (menu.Database() && !other) other.emplace(file, "BEGIN EXCLUSIVE");
            };
            menu.installEventFilter(&taker);
            NewFile user("control row", control);
            SetModalDriver(std::ref(user));
            menu.MenuNouveauClick();
            menu.removeEventFilter(&taker);
            QCOMPARE(user.shown, (QStringList{"tavrel::TFormSaveDlg", "tavrel::TFormControl"}));
        } else {
            SetModalDriver(control);
            Child<QAction>(menu, "MenuControl")->trigger();
        }
        if (other && other->locked) other->letGo();
        const Rows shown = dialogs.messages();
        QCOMPARE(int(shown.size()), messages.size());
        for (int i = 0; i < messages.size(); ++i)
            QCOMPARE(Q(shown[size_t(i)]), QString(messages[i]).replace("%1", name));
        QCOMPARE(Problems(file), QString());
        QCOMPARE(menu.windowTitle(), caption);
        if (staysOpen) {
            QVERIFY(menu.Database());
            QCOMPARE(EnabledMenus(menu), QString("FOTRTH"));
            QCOMPARE(FileBytes(name), before);
            return;
        }
        QVERIFY(!menu.Database());
        QCOMPARE(EnabledMenus(menu), QString("FH"));
        // File > Open offers the set-up only to books without a control row,
        // whether or not the message could know that they have none.
        dialogs.clear();
        bool offeredNow = false;
        SetModalDriver([&](QDialog* w) {
            offeredNow = Child<QWidget>(*w, "DBRadioGroupNorms")->isEnabled();
            w->close();
        });
        dialogs.fileNames = {file};
        menu.MenuOuvrirClick();
        QCOMPARE(offeredNow, offered);
        QCOMPARE(dialogs.messages(), Rows{});
    }

    // File > New while another program takes the name as soon as the save
    // window has closed: the schema cannot be made; nothing opens and, after
    // the refusal, one message says the file is kept.
    void newFileTakenBeforeItsSchema() {
        test::ScriptedDialogs dialogs;
        test::SqliteLoaded loaded;
        const QString name = home_.filePath("taken");
        QFile::remove(name);
        TFormMenu menu;
        std::optional<test::OtherConnection> other;
        QStringList shown;
        SetModalDriver([&](QDialog* w) {
            shown << w->metaObject()->className();
            Child<QLineEdit>(*w, "edtFname")->setText("taken");
            Child<QPushButton>(*w, "btbtnSave")->click();
            other.emplace(name.toStdString(), "BEGIN EXCLUSIVE");
        });
        menu.MenuNouveauClick();
        other->letGo();
        const Rows messages = dialogs.messages();
        QCOMPARE(messages.size(), size_t(2));
        QVERIFY2(StartsWith(messages[0], "ERROR(TFormMenu.createDb):\r\nESQLiteException\r\n") &&
                     Q(messages[0]).contains("database is locked"),
                 messages[0].c_str());
        QCOMPARE(Q(messages[1]), "The new file " + name + " could not be made: it is kept as it is.");
        QCOMPARE(shown, QStringList{"tavrel::TFormSaveDlg"});
        QVERIFY(!menu.Database());
        QCOMPARE(EnabledMenus(menu), QString("FH"));
        QVERIFY(QFile::exists(name));
    }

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

    // ---------------------------------------------------------------- other programs on the file

    // Another program changes the schema while the user works (its VACUUM, a
    // new index, the Vacuum tool of a second copy of this program): the next
    // statement is prepared again and run once more. Nothing typed is dropped,
    // nothing is said, and a report builds at its first Generate.
    void schemaChangedByAnotherProgram_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("change");
        for (const char* where : {"journal", "chart", "report"})
            for (const char* change : {"CREATE INDEX", "VACUUM", "Vacuum tool"}) {
                // The tool also sets the entry numbers back: a new entry's
                // number is then refused as already used, which is told.
                if (std::string(where) == "journal" && std::string(change) == "Vacuum tool") continue;
                QTest::newRow(qPrintable(QString("%1, %2").arg(where, change))) << where << change;
            }
    }
    void schemaChangedByAnotherProgram() {
        QFETCH(QString, where);
        QFETCH(QString, change);
        test::ScriptedDialogs dialogs;
        const auto otherProgram = [&](const std::string& file) {
            TSQLiteDatabase other(file);
            if (change == "CREATE INDEX") other.ExecSQL("CREATE INDEX other_program ON jougenli(montant);");
            if (change == "VACUUM") other.ExecSQL("VACUUM;");
            if (change == "Vacuum tool") {
                test::ToolWindow<TFormVacuum> tool(other, "btnVacuum");
                tool.click();
                QVERIFY(tool.memo().join('\n').contains("End"));
            }
        };
        if (where == "report") {
            ReportBooks books;
            TFormMenu menu;
            QVERIFY(menu.openDB(books.file));
            QStringList rows;
            SetModalDriver([&](QDialog* w) {
                otherProgram(books.file); // the window has read the file already
                Child<QPushButton>(*w, "btbtnRapBvReg")->click();
                rows = test::BoundRows(*w, kTrialBalance.source, kTrialBalance.fields);
                w->close();
            });
            Child<QAction>(menu, kTrialBalance.menuItem)->trigger();
            QCOMPARE(dialogs.messages(), Rows{});
            QVERIFY2(rows.size() > 3, qPrintable(rows.join('\n')));
            menu.MenuCloseDbClick();
            QCOMPARE(test::BooksProblems(books.file), QStringList());
            return;
        }
        test::IfrsBooks books;
        if (where == "journal") {
            Journal j(books);
            j.entry("2012-01-10", "two lines");
            j.line("20800", "5");
            j.line("60200", "", "5");
            j.jgli().Post();
            otherProgram(books.file);
            j.dm.JgInsert(); // leaves the entry: it is saved
            QCOMPARE(j.jg().State(), dsInsert);
            QCOMPARE(books.rows("SELECT jgexplic, jgdtct FROM jougen"), QStringList{"two lines|0"});
            QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("2"));
        } else {
            Editor editor(true, *books.db);
            editor.run([&] {
                editor.add("90100");
                editor.add("90200");
                otherProgram(books.file);
                editor.save();
                editor.add("90300"); // the counter still gives new ids
                editor.save();
                QCOMPARE(editor.shown(), editor.stored(books.file));
            });
            QCOMPARE(books.rows("SELECT code FROM comptegl WHERE code LIKE '90%' ORDER BY code"),
                     QStringList({"90100", "90200", "90300"}));
        }
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(Problems(books.file), QString());
    }

    // Another program moves a counter back while new rows wait in a window
    // (an UPDATE of gl_sequence, a second copy's Vacuum): the next new row
    // would get the id of a waiting one. It gets the next id past them
    // instead, nothing is said, and every row is stored, each its own.
    void counterMovedBackByAnotherProgram_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("chart") << "chart";
        QTest::newRow("journal line") << "line";
    }
    void counterMovedBackByAnotherProgram() {
        QFETCH(QString, where);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        const auto moveBack = [&](const std::string& sql) { AnotherProgram(books.file, Q(sql)); };
        if (where == "chart") {
            Editor editor(true, *books.db);
            editor.run([&] {
                editor.add("90100"); // id 22
                editor.add("90200"); // id 23
                moveBack("UPDATE gl_sequence SET idgl=21;");
                editor.add("90250"); // not 22: 24
                editor.save();
                editor.add("90300");
                editor.save();
            });
            QCOMPARE(books.rows("SELECT id, code FROM comptegl WHERE code LIKE '90%' ORDER BY id"),
                     QStringList({"22|90100", "23|90200", "24|90250", "25|90300"}));
        } else {
            Journal j(books);
            j.entry("2012-01-10", "balanced");
            j.line("20800", "100"); // line 1
            j.line("60200", "", "100"); // line 2
            j.jgli().Post();
            moveBack("UPDATE gl_sequence SET idjougenli=1;");
            j.line("70500", "7"); // not line 2: 3
            j.line("20800", "", "7");
            j.save();
            QCOMPARE(books.rows("SELECT id, montant FROM jougenli ORDER BY id"),
                     QStringList({"1|100", "2|-100", "3|7", "4|-7"}));
            QCOMPARE(books.value("SELECT jgdtct FROM jougen"), QString("0"));
        }
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(Problems(books.file), QString());
    }

    // Add pressed while another program works on the file. A lock shorter
    // than the program's wait (1.2 s of BEGIN IMMEDIATE) is waited for, and
    // the row is made. A lock past the wait, a full disk, counters another
    // program set to the largest id: the new row goes, with one message that
    // ends with which row the window shows instead. Either way, what the user
    // types next lands in the row the window said: the new one, or the named
    // one; nothing is stored with an id of 0 or below.
    void addUnderAFault_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");  // how the message ends; empty: the row is made
        QTest::addColumn<QString>("lands"); // the stored row what is typed next went into
        const QString entry = "No new entry was made: the window shows entry 101.";
        const QString line = "No new line was made: the window shows the line of account 20800 in entry 101.";
        const QString account = "No new account was made: the window shows account 10200 (Machinery).";
        const QString layout =
            "No new layout row was made: the window shows the row \"Statement of Comprehensive Income\".";
        QTest::newRow("entry, held a moment") << "entry" << "moment" << "" << "103";
        QTest::newRow("line, held a moment") << "line" << "moment" << "" << "70500 in 101";
        QTest::newRow("account, held a moment") << "account" << "moment" << "" << "90000";
        QTest::newRow("layout row, held a moment") << "layout" << "moment" << "" << "22";
        for (const char* fault : {"held", "full", "largest"}) {
            QTest::newRow(qPrintable(QString("entry, ") + fault)) << "entry" << fault << entry << "101";
            QTest::newRow(qPrintable(QString("line, ") + fault)) << "line" << fault << line << "20800 in 101";
            QTest::newRow(qPrintable(QString("account, ") + fault)) << "account" << fault << account << "10200";
            QTest::newRow(qPrintable(QString("layout row, ") + fault)) << "layout" << fault << layout << "1";
        }
    }
    void addUnderAFault() {
        QFETCH(QString, where);
        QFETCH(QString, fault);
        QFETCH(QString, said);
        QFETCH(QString, lands);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        for (const TLayoutRow& row : DefaultLayout(true)) InsertLayoutRow(*books.db, row);
        // The program's own wait, on a connection opened with it.
        std::optional<test::ProgramBusyWait> wait;
        if (fault == "moment") {
            wait.emplace();
            books.db = std::make_unique<TSQLiteDatabase>(books.file);
        }
        std::optional<test::BriefLock> brief;
        std::optional<test::OtherProgram> other;
        std::optional<DiskSpaceLeft> disk;
        const auto refuse = [&] {
            if (fault == "moment") brief.emplace(books.file, 1200);
            if (fault == "held") other.emplace(books.file, "BEGIN IMMEDIATE");
            if (fault == "full") disk.emplace(0);
            if (fault == "largest") {
                TSQLiteDatabase otherProgram(books.file);
                otherProgram.ExecSQL("UPDATE gl_sequence SET idgl=2147483647, idjougen=2147483647, "
                                     "idjougenli=2147483647, idetafin=2147483647 WHERE id=1;");
            }
        };
        const auto letGo = [&] {
            brief.reset();
            other.reset();
            disk.reset();
        };
        Rows shown;
        QString label;
        if (where == "entry" || where == "line") {
            label =
                where == "entry" ? "ERROR(TdmJougen.gDsetJgAfterInsert):" : "ERROR(TdmJougen.gDsetJgliAfterInsert):";
            Journal j(books);
            j.entry("2012-01-10", "Opening");
            j.line("20800", "5");
            j.line("60200", "", "5");
            j.entry("2012-12-31", "Adjusting");
            j.line("70500", "2");
            j.line("50600", "", "2");
            j.save();
            j.jg().First(); // the user is back on entry 101, its first line
            j.jgli().First();
            refuse();
            if (where == "entry")
                j.dm.JgInsert();
            else
                j.dm.JgliInsert();
            letGo();
            shown = dialogs.messages();
            // The user types into the row the window shows.
            TDataSet& rows = where == "entry" ? j.jg() : j.jgli();
            if (rows.State() == dsBrowse) rows.Edit();
            if (where == "entry") {
                j.e("jgexplic").SetAsString("Typed after");
            } else {
                if (rows.State() == dsInsert) {
                    j.l("code").SetAsString("70500");
                    j.dm.gvalidateGlCode();
                }
                j.l("debit").SetText("9");
                j.dm.grecalculateDebit();
            }
            rows.Post();
            j.save();
        } else {
            const bool chart = where == "account";
            label = chart ? "ERROR(TdmGlAccount.gDsetGlAfterInsert):" : "ERROR(TFormEtafin.bDsetEtafinAfterInsert):";
            Editor editor(chart, *books.db);
            editor.run([&] {
                TDataSet& rows = editor.rows();
                rows.First();
                refuse();
                rows.Append();
                letGo();
                shown = dialogs.messages();
                if (rows.State() == dsBrowse) rows.Edit();
                if (chart && rows.State() == dsInsert) rows.FieldByName("code").SetAsString("90000");
                rows.FieldByName(chart ? "nom" : "titre").SetAsString("Typed after");
                rows.Post();
                editor.save();
            });
        }
        if (said.isEmpty()) {
            QCOMPARE(shown, Rows{});
        } else {
            QCOMPARE(shown.size(), size_t(1));
            QVERIFY2(Q(shown[0]).startsWith(label + "\r\nESQLiteException\r\n"), shown[0].c_str());
            QVERIFY2(Q(shown[0]).endsWith("\r\n\r\n" + said), shown[0].c_str());
        }
        const std::string stored = where == "entry" ? "SELECT jgnum FROM jougen WHERE jgexplic='Typed after'"
                                   : where == "line"
                                       ? "SELECT c.code || ' in ' || g.jgnum FROM jougenli AS l JOIN comptegl AS c ON "
                                         "c.id=l.glid JOIN jougen AS g ON g.id=l.jgid WHERE l.montant=9"
                                   : where == "account" ? "SELECT code FROM comptegl WHERE nom='Typed after'"
                                                        : "SELECT id FROM etafin WHERE titre='Typed after'";
        QCOMPARE(QStringList(books.rows(stored)), QStringList{lands});
        QCOMPARE(Problems(books.file), QString());
    }

    // A change the file runs without changing a row: another program deleted
    // the entry, the account or the layout row the window shows before the
    // user edited it, or its trigger ignores a new row. It is said once, as
    // not stored, and the window then shows what the file holds; a new row
    // stays there as typed, queued.
    void changeWhoseRowAnotherProgramTookAway_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("other"); // what another program does, statements split by " | "
        QTest::addColumn<QStringList>("shown"); // what the window shows afterwards
        QTest::newRow("journal, entry deleted, its explanation edited")
            << "journal" << "DELETE FROM jougenli WHERE jgid=2 | DELETE FROM jougen WHERE id=2"
            << QStringList{"1|Opening"};
        QTest::newRow("chart, account deleted, its name edited")
            << "chart" << "DELETE FROM comptegl WHERE code='70500'" << QStringList{};
        QTest::newRow("chart, a new account ignored by a trigger")
            << "chart new" << "CREATE TRIGGER ignore_new BEFORE INSERT ON comptegl BEGIN SELECT RAISE(IGNORE); END"
            << QStringList{"22|90100"};
        QTest::newRow("layout, row deleted, its title edited")
            << "layout" << "DELETE FROM etafin WHERE id=2" << QStringList{};
    }
    void changeWhoseRowAnotherProgramTookAway() {
        QFETCH(QString, where);
        QFETCH(QString, other);
        QFETCH(QStringList, shown);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        AddDefaultLayout(*books.db);
        test::AddEntry(*books.db, "2012-01-02", "1", {{"20800", 500}, {"30200", -500}}, "Opening");
        test::AddEntry(*books.db, "2012-01-05", "2", {{"20600", 20}, {"60200", -20}}, "Sale");
        const auto otherProgram = [&] { AnotherProgram(books.file, other); };
        QStringList onScreen;
        if (where == "journal") {
            Journal j(books);
            QCOMPARE(j.e("id").AsInteger(), 2); // the latest entry
            otherProgram();
            j.jg().Edit();
            j.e("jgexplic").SetAsString("Sale, edited");
            j.jg().Post();
            j.dm.commitChangesJg();
            for (j.jg().First(); !j.jg().Eof(); j.jg().Next())
                onScreen << QString::number(j.e("id").AsInteger()) + "|" + Q(j.e("jgexplic").AsString());
        } else {
            Editor editor(where != "layout", *books.db);
            editor.run([&] {
                TDataSet& rows = editor.rows();
                otherProgram();
                if (where == "chart new") {
                    editor.add("90100");
                } else {
                    rows.First();
                    const int wanted = where == "chart" ? 18 : 2; // 70500, the second layout row
                    while (rows.FieldByName("id").AsInteger() != wanted) rows.Next();
                    rows.Edit();
                    rows.FieldByName(where == "chart" ? "nom" : "titre").SetAsString("Edited");
                    rows.Post();
                }
                editor.save();
                const QString id = where == "chart" ? "18|" : where == "layout" ? "2|" : "22|";
                for (const QString& row : editor.shown())
                    if (row.startsWith(id)) onScreen << row;
            });
        }
        // A new row kept as typed is tried again as the window closes, and
        // then said lost with it.
        const Rows said =
            where == "chart new"
                ? Rows{"The file did not store a new row: a rule another program gave the file ignored it.\r\n\r\n"
                       "The new account 90100 is not stored: it stays on screen as typed, and is saved again at the "
                       "next save.",
                       "1 change could not be written to the file: it is not stored."}
                : Rows{RowsGoneText(1)};
        QCOMPARE(dialogs.messages(), said);
        QCOMPARE(onScreen, shown);
        QCOMPARE(Problems(books.file), QString());
    }

    // Another program stores rows under the ids this window gave its new rows
    // before they are saved (its own INSERTs, as a database browser makes
    // them): the window's rows are stored whole under new ids from the
    // counter, an entry with its lines; nothing is said, the other program's
    // rows are unchanged, and the window shows its rows under their new ids.
    void newRowWhoseIdAnotherProgramTook_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("journal: an entry and its lines") << "journal";
        QTest::newRow("chart: an account") << "chart";
        QTest::newRow("layout: a row") << "layout";
    }
    void newRowWhoseIdAnotherProgramTook() {
        QFETCH(QString, where);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        const auto otherProgram = [&](const std::string& sql) { AnotherProgram(books.file, Q(sql)); };
        if (where == "journal") {
            Journal j(books);
            j.entry("2012-01-10", "typed"); // entry 1, lines 1 to 4
            j.line("20800", "10");
            j.line("60200", "", "4");
            j.line("60200", "", "3");
            j.line("70500", "", "3");
            j.jgli().Post();
            otherProgram("INSERT INTO jougen VALUES (1, '2012-02-01', '2', 500, 'other', 0);");
            otherProgram("INSERT INTO jougenli VALUES (1, 6, 7, 1), (2, 16, -7, 1);");
            j.save();
            QCOMPARE(books.rows("SELECT id, jgnum, jgexplic, jgdtct FROM jougen WHERE id=1"),
                     QStringList{"1|500|other|0"});
            QCOMPARE(books.rows("SELECT id, montant FROM jougenli WHERE jgid=1 ORDER BY id"),
                     QStringList({"1|7", "2|-7"}));
            const std::string typed = "(SELECT id FROM jougen WHERE jgexplic='typed')";
            QCOMPARE(books.rows("SELECT jgnum, jgdtct FROM jougen WHERE id=" + typed), QStringList{"101|0"});
            // Lines 1 and 2 were taken: they are stored as 5 and 6.
            QCOMPARE(books.rows("SELECT id, montant FROM jougenli WHERE jgid=" + typed + " ORDER BY id"),
                     QStringList({"3|-3", "4|-3", "5|10", "6|-4"}));
            QCOMPARE(Q(std::to_string(j.e("id").AsInteger())), books.value("SELECT " + typed));
            QCOMPARE(j.e("jgexplic").AsString(), std::string("typed"));
            QCOMPARE(j.jgli().RecordCount(), 4);
            QCOMPARE(j.dm.UnstoredChanges(), 0);
        } else {
            Editor editor(where == "chart", *books.db);
            editor.run([&] {
                editor.add(where == "chart" ? "90100" : "Typed"); // id 22
                otherProgram(where == "chart" ? "INSERT INTO comptegl (id, code, nom) VALUES (22, '90500', 'Other');"
                                              : "INSERT INTO etafin (id, section, titre) VALUES (22, '1', 'Other');");
                editor.save();
                QCOMPARE(editor.shown(), editor.stored(books.file));
            });
            QCOMPARE(editor.stored(books.file).filter(QRegularExpression("^2[23]\\|")),
                     where == "chart" ? QStringList({"22|90500", "23|90100"}) : QStringList({"22|Other", "23|Typed"}));
        }
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(Problems(books.file), QString());
    }

    // A new entry whose INSERT the file refuses or ignores (another program
    // stored an entry numbered as it is, or its trigger ignores new entries):
    // one message names the entry and says what is kept; the entry stays on
    // screen as typed, with its lines, none of it in the file, and the user
    // stays on it, not told again at each try, nor when a line changed
    // between two tries (the entry's total follows it). Corrected, it is
    // stored with its lines as last typed; deleted, nothing of it is left.
    void newEntryTheFileDoesNotTake_data() {
        QTest::addColumn<QString>("other"); // statements split by " | "
        QTest::addColumn<QString>("said"); // the beginning of the message
        QTest::addColumn<bool>("correct"); // the number corrected, else the entry deleted
        QTest::addColumn<int>("changes");  // more tries to leave, a line changed before each
        const QString numberTaken =
            "INSERT INTO jougen VALUES (50, '2012-02-01', '2', 101, 'other', 0) | UPDATE gl_sequence SET idjougen=50";
        const QString ignored = "CREATE TRIGGER ignore_new BEFORE INSERT ON jougen BEGIN SELECT RAISE(IGNORE); END;";
        const QString refusedText = "ERROR(TdmJougen.ExecuteSqlJg):\r\nINSERT INTO jougen ";
        const QString ignoredText = "The file did not store a new row: a rule another program gave the file ignored it.";
        QTest::newRow("its number taken, corrected") << numberTaken << refusedText << true << 0;
        QTest::newRow("its id and its number taken, corrected")
            << "INSERT INTO jougen (jgdate, jgtype, jgnum, jgexplic, jgdtct) VALUES "
               "('2012-02-01', '2', 101, 'other', 0)"
            << refusedText << true << 0;
        QTest::newRow("ignored by a trigger, deleted") << ignored << ignoredText << false << 0;
        QTest::newRow("its number taken, a line changed before each try, corrected")
            << numberTaken << refusedText << true << 2;
        QTest::newRow("ignored by a trigger, a line changed before each try, deleted")
            << ignored << ignoredText << false << 2;
    }
    void newEntryTheFileDoesNotTake() {
        QFETCH(QString, other);
        QFETCH(QString, said);
        QFETCH(bool, correct);
        QFETCH(int, changes);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10", "typed"); // number 101
        j.line("20800", "5");
        j.line("60200", "", "5");
        j.jgli().Post();
        AnotherProgram(books.file, other);
        j.save();
        const Rows shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY2(StartsWith(shown[0], said.toStdString()) &&
                     EndsWith(shown[0], "The new entry 101 and its 2 lines are not stored: they stay on screen as "
                                        "typed, and are saved when the entry is left once the file takes them."),
                 shown[0].c_str());
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougen WHERE jgexplic='typed'"), QString("0"));
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("0"));
        QCOMPARE(j.dm.UnstoredChanges(), 3);
        QVERIFY_THROWS_EXCEPTION(EAbort, j.jg().First()); // the user tries to leave it, and stays
        QCOMPARE(dialogs.messages().size(), size_t(1));
        // Each change rewrites the entry's total, and the whole entry with it:
        // the debit first, then the credit, so that the entry balances again.
        for (int change = 1; change <= changes; ++change) {
            const bool debit = change % 2 == 1;
            Locate(j.jgli(), "code", debit ? "20800" : "60200");
            j.jgli().Edit();
            j.l(debit ? "debit" : "credit").SetText(std::to_string(5 + (change + 1) / 2));
            if (debit)
                j.dm.grecalculateDebit();
            else
                j.dm.grecalculateCredit();
            j.jgli().Post();
            QVERIFY_THROWS_EXCEPTION(EAbort, j.jg().First());
            QCOMPARE(dialogs.messages().size(), size_t(1));
            QCOMPARE(j.dm.UnstoredChanges(), 3);
        }
        QCOMPARE(j.e("jgexplic").AsString(), std::string("typed"));
        QCOMPARE(j.jgli().RecordCount(), 2);
        if (correct) {
            j.jg().Edit();
            j.e("jgnum").SetText("130");
            j.jg().Post();
            j.save();
            QCOMPARE(books.rows("SELECT jgnum, jgdtct, (SELECT COUNT(*) FROM jougenli WHERE jgid=j.id) FROM jougen AS "
                                "j WHERE jgexplic='typed'"),
                     QStringList{"130|0|2"});
            QCOMPARE(books.rows("SELECT montant FROM jougenli ORDER BY montant"),
                     QStringList({QString::number(-5 - changes / 2), QString::number(5 + changes / 2)}));
            QCOMPARE(books.rows("SELECT jgnum, jgexplic FROM jougen WHERE jgexplic='other'"), QStringList{"101|other"});
        } else {
            j.dm.jgDelete();
            QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("0"));
        }
        QCOMPARE(j.dm.UnstoredChanges(), 0);
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(Problems(books.file), QString());
    }

    // Another program deletes the account of a typed line, or gives its id to
    // another code, before the save: the line is not stored under no account
    // or another one; it waits on screen, said once, and the entry's stored
    // total is that of its stored lines. Looked up again at the next save, it
    // is stored under the account of the code typed.
    void lineWhoseAccountAnotherProgramTookAway_data() {
        QTest::addColumn<QString>("other");
        QTest::newRow("account deleted") << "DELETE FROM comptegl WHERE code='39000'";
        QTest::newRow("its id given to another code") << "UPDATE comptegl SET code='39001' WHERE code='39000'";
    }
    void lineWhoseAccountAnotherProgramTookAway() {
        QFETCH(QString, other);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        const auto otherProgram = [&](const std::string& sql) { AnotherProgram(books.file, Q(sql)); };
        Journal j(books);
        j.entry("2012-01-10", "dividend");
        j.line("39000", "5");
        j.line("20800", "", "5");
        j.jgli().Post();
        otherProgram(other.toStdString());
        j.save();
        QCOMPARE(dialogs.messages(),
                 Rows{"The account of code \"39000\" is no longer in the file under that code (another program "
                      "changed the chart): its lines are not saved until their account is found."});
        QCOMPARE(books.rows("SELECT c.code, l.montant FROM jougenli AS l JOIN comptegl AS c ON c.id=l.glid"),
                 QStringList{"20800|-5"});
        QCOMPARE(books.value("SELECT jgdtct FROM jougen"), QString("-5"));
        QCOMPARE(Problems(books.file), QString());
        QCOMPARE(j.jgli().RecordCount(), 2);
        QCOMPARE(j.dm.UnstoredChanges(), 1);
        QCOMPARE(j.status.PanelText(0), std::string("Account not found: the line is not saved until it is."));

        otherProgram("INSERT INTO comptegl (id, code, nom) VALUES (22, '39000', 'Dividends');");
        otherProgram("UPDATE gl_sequence SET idgl=22;");
        j.save();
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(books.rows("SELECT c.code, l.montant FROM jougenli AS l JOIN comptegl AS c ON c.id=l.glid ORDER BY "
                            "l.montant"),
                 QStringList({"20800|-5", "39000|5"}));
        QCOMPARE(books.value("SELECT jgdtct FROM jougen"), QString("0"));
        QCOMPARE(j.dm.UnstoredChanges(), 0);
        QCOMPARE(Problems(books.file), QString());
    }

    // Another program deletes the control row, or moves it to another id,
    // while a window holds a change to it (the entity name in the Control
    // window, the retained-earnings account in the layout editor): the
    // UPDATE changes no row, and that is said, once, as not stored.
    void controlRowAnotherProgramTookAway_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("other");
        for (const char* where : {"Control window", "layout editor"})
            for (const char* other : {"DELETE FROM control", "UPDATE control SET id=2"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(where, other))) << where << other;
    }
    void controlRowAnotherProgramTookAway() {
        QFETCH(QString, where);
        QFETCH(QString, other);
        test::ScriptedDialogs dialogs;
        test::SqliteLoaded loaded;
        const QString name = home_.filePath("control-row");
        QFile::remove(name);
        {
            TSQLiteDatabase db(name.toStdString());
            CreateSchema(db);
            SetUpDefaultBooks(db, "Entity name", true);
        }
        const auto otherProgram = [&] {
            TSQLiteDatabase db(name.toStdString());
            db.ExecSQL(other.toStdString());
        };
        TFormMenu menu;
        SetModalDriver([](QDialog* w) { w->close(); });
        QVERIFY(menu.openDB(name.toStdString()));
        SetModalDriver([&](QDialog* w) {
            if (where == "Control window") {
                Retype(Child<TDBEdit>(*w, "dbedtCieNom"), "Not stored");
                otherProgram();
            } else {
                QComboBox* accounts = Child<QComboBox>(*w, "ComBoxGl");
                const int dividends = accounts->findText("39000:Dividends");
                accounts->setCurrentIndex(dividends);
                emit accounts->activated(dividends);
                otherProgram();
                Child<QAbstractButton>(*w, "btbtnSave")->click();
            }
            w->close();
        });
        Child<QAction>(menu, where == "Control window" ? "MenuControl" : "MenuEtafin")->trigger();
        QCOMPARE(dialogs.messages(),
                 Rows{where == "Control window" ? "The control row is not in the file (another program deleted or "
                                                  "changed it).\r\n\r\nThe change is not stored."
                                                : RowsGoneText(1)});
        QCOMPARE(test::QueryRows(*menu.Database(), "SELECT cienom FROM control"),
                 other.startsWith("DELETE") ? Rows{} : Rows{"Entity name"});
        menu.MenuCloseDbClick();
    }

    // A save of line changes alone (a stored line's account changed) while
    // another program holds the file: the save cannot take the file, and is
    // refused as every refused save is: said once with what is kept; stored
    // once it is free.
    void lineChangesWhileTheFileIsHeld() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        test::AddEntry(*books.db, "2012-01-02", "1", {{"20800", 500}, {"30200", -500}}, "Opening");
        Journal j(books);
        j.jgli().First();
        j.jgli().Edit();
        j.l("code").SetAsString("20600");
        j.dm.gvalidateGlCode();
        j.jgli().Post();
        {
            test::OtherProgram other(books.file, "BEGIN EXCLUSIVE");
            j.save();
        }
        const Rows shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(1));
        // The save takes the write lock as it begins: the BEGIN is refused.
        QVERIFY2(StartsWith(shown[0], "ERROR(TdmJougen.ExecuteSqlJg):\r\nBEGIN TRANSACTION\r\nESQLiteException\r\n"),
                 shown[0].c_str());
        QVERIFY(EndsWith(shown[0], kBatchKeptText));
        QVERIFY(!books.db->IsTransactionOpen());
        QCOMPARE(j.dm.UnstoredChanges(), 1);
        QCOMPARE(books.value("SELECT c.code FROM jougenli AS l JOIN comptegl AS c ON c.id=l.glid WHERE l.id=1"),
                 QString("20800"));
        j.save();
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(j.dm.UnstoredChanges(), 0);
        QCOMPARE(books.value("SELECT c.code FROM jougenli AS l JOIN comptegl AS c ON c.id=l.glid WHERE l.id=1"),
                 QString("20600"));
        QCOMPARE(Problems(books.file), QString());
    }

    // A refused save whose changes then all go (the user deletes the new
    // entry): nothing is left of the refusal, and the next long entry is
    // saved at the hundredth line as always.
    void refusalForgottenWithItsChanges() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10", "refused");
        j.line("20800", "5");
        j.line("60200", "", "5");
        j.jgli().Post();
        {
            test::OtherProgram other(books.file, "BEGIN EXCLUSIVE");
            j.save();
        }
        QCOMPARE(dialogs.messages().size(), size_t(1));
        j.dm.jgDelete();
        QCOMPARE(j.dm.UnstoredChanges(), 0);
        j.entry("2012-01-11", "long");
        for (int i = 1; i <= 100; ++i) TypeLongEntryLine(j, i);
        j.jgli().Post();
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("100"));
        QCOMPARE(books.rows("SELECT jgexplic FROM jougen"), QStringList{"long"});
        QCOMPARE(dialogs.messages().size(), size_t(1));
        j.save();
        QCOMPARE(Problems(books.file), QString());
    }

    // The total an entry gets from the file after a refused line is the
    // window's rule applied to the lines the file holds: their exact sum in
    // cents, which a sum of the doubles misses (0.1 + 0.2 + 0.3, 10,000
    // lines at the largest amount), and amounts another program stored
    // beyond the cents (5e16, 1e300, the smallest integer) added as they
    // are, without an overflow.
    void totalStoredAfterARefusedLine_data() {
        QTest::addColumn<QStringList>("amounts"); // the stored lines'
        QTest::addColumn<QString>("total");       // SQL of their exact total
        QTest::newRow("cents") << QStringList{"0.1", "0.2", "0.3"} << "0.6";
        QStringList largest;
        for (int i = 0; i < 10000; ++i) largest << (i % 7 ? "999999999.99" : "-999999999.98");
        QTest::newRow("10,000 lines at the largest amount") << largest << "7141999999942.87";
        QTest::newRow("5e16") << QStringList{"5e16", "5e16", "0.25"} << "2*5e16 + 0.25";
        QTest::newRow("1e300") << QStringList{"1e300", "1e300", "0.25"} << "2*1e300 + 0.25";
        QTest::newRow("the smallest integer")
            << QStringList{"(-9223372036854775807-1)", "(-9223372036854775807-1)", "0.25"}
            << "2*(-9223372036854775807-1) + 0.25";
    }
    void totalStoredAfterARefusedLine() {
        QFETCH(QStringList, amounts);
        QFETCH(QString, total);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        const std::string t = total.toStdString();
        books.db->ExecSQL("INSERT INTO jougen VALUES (1, '2012-01-10', '2', 101, 'stored', 0);");
        std::string values;
        for (int i = 0; i < amounts.size(); ++i)
            values += StrFmt("%s(%d, %d, %s, 1)", i ? ", " : "", i + 1, i % 2 ? 16 : 6, qPrintable(amounts[i]));
        books.db->ExecSQL("INSERT INTO jougenli VALUES " + values + ";");
        books.db->ExecSQL(StrFmt("UPDATE gl_sequence SET idjougen=1, idjougenli=%d WHERE id=1;", int(amounts.size())));
        test::FailInsertsInto(*books.db, "jougenli");
        Journal j(books);
        j.line("70500", "1.10");
        j.save();
        const Rows shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(1)); // the refused line, with its statement
        QVERIFY2(Q(shown[0]).contains("injected failure"), shown[0].c_str());
        QCOMPARE(books.value("SELECT jgdtct = " + t + " FROM jougen"), QString("1"));
        QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString::number(amounts.size()));
        QCOMPARE(Problems(books.file), QString());
    }

    // ---------------------------------------------------------------- short locks, plain rows, ids taken

    // Another program holds the file for 1.2 s (BEGIN IMMEDIATE, then it lets
    // go) as the user saves, less than the program waits for a lock: every
    // save waits for it, also one that reads before it writes, and stores
    // the change without a message.
    void saveUnderAShortLock_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("journal: Add after an entry's change") << "journal add";
        QTest::newRow("journal: a stored line's change saved") << "journal line";
        QTest::newRow("journal: the window closed") << "journal close";
        QTest::newRow("chart: the Code title") << "chart";
        QTest::newRow("layout editor: Save") << "layout";
        QTest::newRow("Control window: closed") << "control";
        QTest::newRow("vacuum tool") << "vacuum";
    }
    void saveUnderAShortLock() {
        QFETCH(QString, where);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        AddDefaultLayout(*books.db);
        test::AddEntry(*books.db, "2012-01-02", "1", {{"20800", 500}, {"30200", -500}}, "Opening");
        // The program's own wait, on a connection opened with it.
        test::ProgramBusyWait wait;
        books.db = std::make_unique<TSQLiteDatabase>(books.file);
        std::optional<test::BriefLock> lock;
        const auto holdAMoment = [&] { lock.emplace(books.file, 1200); };
        QString stored;
        if (where.startsWith("journal") && where != "journal close") {
            Journal j(books);
            if (where == "journal add") {
                j.jg().Edit();
                j.e("jgexplic").SetAsString("Changed");
                j.jg().Post();
                holdAMoment();
                j.dm.JgInsert(); // leaves the entry: its change is saved, then the new one is numbered
                QCOMPARE(j.jg().State(), dsInsert);
                stored = books.value("SELECT jgexplic FROM jougen WHERE id=1");
            } else {
                j.jgli().First();
                j.jgli().Edit();
                j.l("code").SetAsString("20600");
                j.dm.gvalidateGlCode();
                j.jgli().Post();
                holdAMoment();
                j.save();
                stored = books.value("SELECT code FROM comptegl WHERE id=(SELECT glid FROM jougenli WHERE id=1)");
            }
        } else if (where == "journal close") {
            TFormJougen window(nullptr);
            window.Initialize(100, 80, *books.db);
            SetModalDriver([&](QDialog*) {
                TDataSet& entries = *Child<TDBGrid>(window, "DbGridJg")->DataSource()->DataSet();
                entries.Edit();
                entries.FieldByName("jgdate").SetAsDateTime(StrToDate("2012-01-03"));
                entries.Post();
                holdAMoment(); // the close saves under it
            });
            window.setVisible(false);
            ShowModal(&window);
            stored = books.value("SELECT jgdate FROM jougen WHERE id=1");
        } else if (where == "chart" || where == "layout") {
            const bool chart = where == "chart";
            Editor editor(chart, *books.db);
            editor.run([&] {
                TDataSet& rows = editor.rows();
                rows.First();
                rows.Edit();
                rows.FieldByName(chart ? "nom" : "titre").SetAsString("Changed");
                rows.Post();
                holdAMoment();
                editor.save();
            });
            stored = books.value(chart ? "SELECT nom FROM comptegl WHERE code='10200'"
                                       : "SELECT titre FROM etafin WHERE id=1");
        } else if (where == "control") {
            TFormMenu menu;
            SetModalDriver([](QDialog* w) { w->close(); });
            QVERIFY(menu.openDB(books.file));
            SetModalDriver([&](QDialog* w) {
                Retype(Child<TDBEdit>(*w, "dbedtCieNom"), "Changed");
                holdAMoment();
                w->close();
            });
            Child<QAction>(menu, "MenuControl")->trigger();
            menu.MenuCloseDbClick();
            stored = books.value("SELECT cienom FROM control");
        } else {
            books.db->ExecSQL("UPDATE gl_sequence SET idgl=5 WHERE id=1;");
            test::ToolWindow<TFormVacuum> tool(*books.db, "btnVacuum");
            bool compacted = false;
            tool.beforeStatement = [&](const std::string& sql) {
                // The counters are read, then written, in one transaction.
                if (compacted && !lock && StartsWith(sql, "BEGIN")) holdAMoment();
                if (sql == "VACUUM") compacted = true;
            };
            tool.click();
            tool.beforeStatement = nullptr;
            QVERIFY(lock.has_value());
            QCOMPARE(tool.memo().last(), QString("End. Close the window..."));
            stored = books.value("SELECT idgl FROM gl_sequence");
        }
        lock.reset();
        QCOMPARE(dialogs.messages(), Rows{});
        const QString expected = where == "journal line"    ? "20600"
                                 : where == "journal close" ? "2012-01-03"
                                 : where == "vacuum"        ? "21" // the counter set to the highest id
                                                            : "Changed";
        QCOMPARE(stored, expected);
        QCOMPARE(Problems(books.file), QString());
    }

    // The file is free for another program whenever a save's message is on
    // screen: the message waits for the user after the save's transaction
    // has ended, whatever it says (a kept row, a row taken off the screen, a
    // refused change, a row gone).
    void messagesOfASaveLeaveTheFileFree_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("other"); // what another program does first, statements split by " | "
        QTest::addColumn<QString>("said");  // a piece of the message
        QTest::newRow("journal: a new entry's number taken")
            << "journal" << "INSERT INTO jougen VALUES (50, '2012-02-01', '2', 101, 'other', 0) | "
                            "UPDATE gl_sequence SET idjougen=50"
            << "are not stored: they stay on screen as typed";
        QTest::newRow("journal: a new entry's id taken, no id left")
            << "journal" << "INSERT INTO jougen VALUES (1, '2012-02-01', '2', 500, 'other', 0) | "
                            "UPDATE gl_sequence SET idjougen=2147483647"
            << "not stored and taken off the screen";
        QTest::newRow("journal: a new line refused")
            << "journal" << "CREATE TRIGGER t BEFORE INSERT ON jougenli BEGIN SELECT RAISE(ABORT, 'refused'); END"
            << "is not stored: it stays on screen as typed, and is saved again with its entry.";
        QTest::newRow("chart: a new account's code taken")
            << "chart" << "INSERT INTO comptegl (code, nom) VALUES ('90100', 'Other')"
            << KeptRowText(TKept::NewRow, "account 90100").c_str();
        QTest::newRow("chart: a new account ignored")
            << "chart" << "CREATE TRIGGER t BEFORE INSERT ON comptegl BEGIN SELECT RAISE(IGNORE); END"
            << "ignored it";
        QTest::newRow("layout: a new row's change refused")
            << "layout" << "CREATE TRIGGER t BEFORE INSERT ON etafin BEGIN SELECT RAISE(ABORT, 'refused'); END"
            << KeptRowText(TKept::NewRow, "row \"Typed\"").c_str();
    }
    void messagesOfASaveLeaveTheFileFree() {
        QFETCH(QString, where);
        QFETCH(QString, other);
        QFETCH(QString, said);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        // As each message goes on screen, another program writes to the file.
        QStringList fileWhenSaid;
        test::MessageWatch watch([&] {
            try {
                TSQLiteDatabase otherProgram(books.file);
                otherProgram.ExecSQL("BEGIN IMMEDIATE");
                otherProgram.ExecSQL("ROLLBACK");
                fileWhenSaid << "free";
            } catch (const ESQLiteException&) {
                fileWhenSaid << "held";
            }
        });
        const auto otherProgram = [&] { AnotherProgram(books.file, other); };
        if (where == "journal") {
            Journal j(books);
            j.entry("2012-01-10", "typed"); // entry 1, number 101
            j.line("20800", "5");
            j.line("60200", "", "5");
            j.jgli().Post();
            otherProgram();
            j.save();
        } else {
            Editor editor(where == "chart", *books.db);
            editor.run([&] {
                otherProgram();
                editor.add(where == "chart" ? "90100" : "Typed");
                editor.save();
            });
        }
        const Rows shown = dialogs.messages();
        QVERIFY(!shown.empty());
        QVERIFY2(Q(shown[0]).contains(said), shown[0].c_str());
        QCOMPARE(fileWhenSaid, QStringList(qsizetype(shown.size()), "free"));
        QVERIFY(!books.db->IsTransactionOpen());
        QCOMPARE(Problems(books.file), QString());
    }

    // Another program stores plain rows (no id, its counter untouched) while
    // the user types a new row: SQLite gives them the ids the window gave its
    // rows. The window's rows are stored whole under the next ids past the
    // table, an entry with its lines, without a message; the counter is
    // written forward, no id is shown twice, the other program's rows are
    // unchanged, and an edit or a Delete of them touches nothing of the user's.
    void plainRowsOfAnotherProgram_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("journal: an entry with two lines") << "journal";
        QTest::newRow("chart: an account") << "chart";
        QTest::newRow("layout: a row") << "layout";
    }
    void plainRowsOfAnotherProgram() {
        QFETCH(QString, where);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        const auto otherProgram = [&](const std::string& sql) { AnotherProgram(books.file, Q(sql)); };
        QStringList shownIds;
        if (where == "journal") {
            Journal j(books);
            j.entry("2012-01-10", "typed"); // entry 1, lines 1 and 2
            j.line("20800", "5");
            j.line("60200", "", "5");
            j.jgli().Post();
            otherProgram("INSERT INTO jougen (jgdate, jgtype, jgnum, jgexplic, jgdtct) VALUES "
                         "('2012-02-01', '2', 903, 'other', 0), ('2012-02-02', '2', 904, 'other', 0);");
            otherProgram("INSERT INTO jougenli (glid, montant, jgid) VALUES (6, 7, 1), (16, -7, 1);");
            j.save();
            QCOMPARE(books.rows("SELECT id, jgnum, (SELECT group_concat(id || ':' || montant) FROM jougenli WHERE "
                                "jgid=j.id) FROM jougen AS j ORDER BY id"),
                     QStringList({"1|903|1:7,2:-7", "2|904|", "3|101|3:5,4:-5"}));
            QCOMPARE(books.rows("SELECT idjougen, idjougenli FROM gl_sequence"), QStringList{"3|4"});
            QCOMPARE(j.e("id").AsInteger(), 3); // the user stays on the entry typed
            QCOMPARE(j.jgli().RecordCount(), 2);
            for (j.jg().First(); !j.jg().Eof(); j.jg().Next()) shownIds << QString::number(j.e("id").AsInteger());
            // The other program's entry is only its own: a change of it stays there.
            for (j.jg().First(); !j.jg().Eof() && j.e("id").AsInteger() != 1; j.jg().Next()) {
            }
            j.jg().Edit();
            j.e("jgexplic").SetAsString("other, edited");
            j.jg().Post();
            j.save();
            QCOMPARE(books.rows("SELECT id, jgexplic FROM jougen ORDER BY id"),
                     QStringList({"1|other, edited", "2|other", "3|typed"}));
        } else {
            const bool chart = where == "chart";
            if (!chart) AddDefaultLayout(*books.db);
            const int next = books.value(chart ? "SELECT idgl FROM gl_sequence" : "SELECT idetafin FROM gl_sequence")
                                 .toInt() + 1;
            const QString typed = QString::number(next + 1) + (chart ? "|90100" : "|Typed");
            Editor editor(chart, *books.db);
            editor.run([&] {
                editor.add(chart ? "90100" : "Typed"); // id `next`
                otherProgram(chart ? "INSERT INTO comptegl (code, nom) VALUES ('90500', 'Other');"
                                   : "INSERT INTO etafin (section, titre) VALUES ('1', 'Other');");
                editor.save();
                QCOMPARE(editor.rows().FieldByName(editor.field()).AsString(), std::string(chart ? "90100" : "Typed"));
                for (const QString& row : editor.shown()) shownIds << row.section('|', 0, 0);
                QCOMPARE(editor.shown(), editor.stored(books.file));
                // Deleting the other program's row deletes that row alone.
                TDataSet& rows = editor.rows();
                for (rows.First(); !rows.Eof() && rows.FieldByName("id").AsInteger() != next; rows.Next()) {
                }
                editor.deleteCurrent();
                editor.save();
            });
            QCOMPARE(editor.stored(books.file).filter(QRegularExpression(QString("^(%1|%2)\\|").arg(next).arg(next + 1))),
                     QStringList{typed});
            QCOMPARE(books.value(chart ? "SELECT idgl FROM gl_sequence" : "SELECT idetafin FROM gl_sequence"),
                     QString::number(next + 1));
        }
        QCOMPARE(shownIds.removeDuplicates(), qsizetype(0));
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(Problems(books.file), QString());
    }

    // Another program stores a row under the id of a typed row when no new
    // id can be given (the counter at the largest id): the typed row is
    // never shown or queued under that id. It is taken off the screen, said
    // plainly as not stored; the window shows the other program's row once,
    // and a change of that row is stored on it alone.
    void typedRowWhoseIdIsTakenWhenNoIdIsLeft_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("said"); // how the message ends
        QTest::newRow("journal: an entry with its lines")
            << "journal"
            << "The new entry 101 and its 2 lines are not stored and taken off the screen: another program stored an "
               "entry of its own under its id, and no new id can be given.";
        QTest::newRow("chart: an account") << "chart" << KeptRowText(TKept::Lost, "account 90100").c_str();
    }
    void typedRowWhoseIdIsTakenWhenNoIdIsLeft() {
        QFETCH(QString, where);
        QFETCH(QString, said);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        const auto otherProgram = [&](const std::string& sql) { AnotherProgram(books.file, Q(sql)); };
        const std::string largest = "2147483647";
        QStringList shownIds;
        if (where == "journal") {
            books.db->ExecSQL("UPDATE gl_sequence SET idjougen=2147483646 WHERE id=1;");
            Journal j(books);
            j.entry("2012-01-10", "typed"); // id 2147483647
            j.line("20800", "5");
            j.line("60200", "", "5");
            j.jgli().Post();
            otherProgram("INSERT INTO jougen VALUES (" + largest + ", '2012-02-01', '2', 903, 'other', 0);");
            j.save();
            for (j.jg().First(); !j.jg().Eof(); j.jg().Next())
                shownIds << QString::number(j.e("id").AsInteger()) + "|" + Q(j.e("jgexplic").AsString());
            QCOMPARE(shownIds, QStringList{Q(largest) + "|other"});
            QCOMPARE(j.jgli().RecordCount(), 0);
            QCOMPARE(j.dm.UnstoredChanges(), 0);
            j.jg().Edit();
            j.e("jgexplic").SetAsString("other, edited");
            j.jg().Post();
            j.save();
            QCOMPARE(books.rows("SELECT jgnum, jgexplic FROM jougen"), QStringList{"903|other, edited"});
            QCOMPARE(books.value("SELECT COUNT(*) FROM jougenli"), QString("0"));
        } else {
            books.db->ExecSQL("UPDATE gl_sequence SET idgl=2147483646 WHERE id=1;");
            Editor editor(true, *books.db);
            editor.run([&] {
                editor.add("90100"); // id 2147483647
                otherProgram("INSERT INTO comptegl (id, code, nom) VALUES (" + largest + ", '90500', 'Other');");
                editor.save();
                shownIds = editor.shown().filter(QRegularExpression("^" + Q(largest)));
                TDataSet& rows = editor.rows();
                rows.Last();
                rows.Edit();
                rows.FieldByName("nom").SetAsString("Other, edited");
                rows.Post();
                editor.save();
            });
            QCOMPARE(shownIds, QStringList{Q(largest) + "|90500"});
            QCOMPARE(books.rows("SELECT code, nom FROM comptegl WHERE id=" + largest), QStringList{"90500|Other, edited"});
        }
        const Rows shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY2(EndsWith(shown[0], said.toStdString()), shown[0].c_str());
        // The counter at the largest id is the damage this case makes.
        QCOMPARE(test::BooksProblems(books.file, false), QStringList());
    }

    // The account picker as the journal opens it: the user adds an account
    // there, another program stores an account that takes its id, the user
    // types the new account and closes the picker. The account is stored
    // under a new id, and the line takes that account, not the other
    // program's; the chart window stays on the user's account.
    void accountAddedInThePickerWhoseIdIsTaken() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        Journal j(books);
        j.entry("2012-01-10", "rent");
        SetModalDriver([&](QDialog* w) {
            Child<QToolButton>(*w, "spdbtnAppend")->click(); // id 22
            TDataSet& accounts = *Child<TDBGrid>(*w, "DBGridGl")->DataSource()->DataSet();
            {
                TSQLiteDatabase otherProgram(books.file);
                otherProgram.ExecSQL("INSERT INTO comptegl (code, nom) VALUES ('90500', 'Other');");
            }
            accounts.FieldByName("code").SetAsString("70900");
            accounts.FieldByName("nom").SetAsString("Rent expense");
            w->close();
        });
        j.line("70900", "100"); // unknown: the picker opens
        SetModalDriver(nullptr);
        QCOMPARE(j.l("code").AsString(), std::string("70900"));
        QCOMPARE(j.l("glid").AsInteger(), 23);
        j.line("20800", "", "100");
        j.save();
        QCOMPARE(books.rows("SELECT id, code, nom FROM comptegl WHERE id>21 ORDER BY id"),
                 QStringList({"22|90500|Other", "23|70900|Rent expense"}));
        QCOMPARE(books.rows("SELECT c.code, l.montant FROM jougenli AS l JOIN comptegl AS c ON c.id=l.glid ORDER BY "
                            "l.id"),
                 QStringList({"70900|100", "20800|-100"}));
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(Problems(books.file), QString());
    }

    // Delete on an entry whose number is refused, or on a row the file did
    // not take (kept as typed): the row goes, with what was typed in it,
    // and nothing of it is left in the file or the queue.
    void deleteWhatTheFileRefused_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("journal: a new entry given a used number") << "new entry";
        QTest::newRow("journal: a stored entry given a used number") << "stored entry";
        QTest::newRow("chart: a new account whose code is used") << "chart new";
        QTest::newRow("chart: a stored account given a used code") << "chart change";
        QTest::newRow("layout: a new row refused") << "layout new";
    }
    void deleteWhatTheFileRefused() {
        QFETCH(QString, where);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        QString left;
        if (where.endsWith("entry")) {
            test::AddEntry(*books.db, "2012-01-02", "1", {{"20800", 500}, {"30200", -500}}, "Opening");
            const QString opening = books.value("SELECT jgnum FROM jougen");
            Journal j(books);
            if (where == "new entry") {
                j.entry("2012-01-10", "typed");
                j.line("20800", "5");
                j.line("60200", "", "5");
                j.jgli().Post();
            }
            j.jg().Edit();
            j.e("jgnum").SetText(where == "new entry" ? opening.toStdString() : "900");
            if (where == "stored entry") {
                books.db->ExecSQL("INSERT INTO jougen VALUES (9, '2012-03-01', '2', 900, 'other', 0);");
                books.db->ExecSQL("UPDATE gl_sequence SET idjougen=9 WHERE id=1;");
            }
            QVERIFY_THROWS_EXCEPTION(EAbort, j.jg().Post());
            QCOMPARE(dialogs.messages().size(), size_t(1));
            j.dm.jgDelete();
            QCOMPARE(j.dm.UnstoredChanges(), 0);
            j.save();
            left = books.rows("SELECT jgnum FROM jougen ORDER BY jgnum").join(",") + "|" +
                   books.value("SELECT COUNT(*) FROM jougenli");
            QCOMPARE(left, where == "new entry" ? opening + "|2" : QString("900|0"));
        } else {
            const bool chart = where.startsWith("chart");
            if (!chart) test::FailInsertsInto(*books.db, "etafin");
            Editor editor(chart, *books.db);
            editor.run([&] {
                TDataSet& rows = editor.rows();
                if (where == "chart change") {
                    rows.First(); // 10200, Machinery
                    rows.Edit();
                    rows.FieldByName("code").SetAsString("20800");
                    rows.Post();
                } else {
                    editor.add(chart ? "20800" : "Typed");
                }
                editor.save();
                QCOMPARE(dialogs.messages().size(), size_t(1));
                editor.deleteCurrent();
                editor.save();
                left = editor.shown().join(",");
            });
            QCOMPARE(left, editor.stored(books.file).join(","));
            const std::string gone = where == "chart new"      ? "SELECT COUNT(*) FROM comptegl WHERE id=22"
                                     : where == "chart change" ? "SELECT COUNT(*) FROM comptegl WHERE code='10200'"
                                                               : "SELECT COUNT(*) FROM etafin";
            QCOMPARE(books.value(gone), QString("0"));
            QCOMPARE(books.value("SELECT COUNT(*) FROM comptegl WHERE code='20800'"), QString("1"));
        }
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(Problems(books.file), QString());
    }

    // A stored account given a code another account has, and a new name: the
    // change the file refuses stays on screen as typed, with one message that
    // says so. Corrected, it is stored; left so, it is counted at the close
    // as not stored, and the file keeps the account as it was.
    void refusedChangeOfAStoredAccount_data() {
        QTest::addColumn<bool>("corrected");
        QTest::newRow("corrected") << true;
        QTest::newRow("left so, the window closed") << false;
    }
    void refusedChangeOfAStoredAccount() {
        QFETCH(bool, corrected);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        const QString id = books.value("SELECT id FROM comptegl WHERE code='70600'");
        QString onScreen;
        Editor editor(true, *books.db);
        editor.run([&] {
            TDataSet& rows = editor.rows();
            for (rows.First(); rows.FieldByName("code").AsString() != "70600"; rows.Next()) {
            }
            rows.Edit();
            rows.FieldByName("code").SetAsString("70500"); // Publicity's
            rows.FieldByName("nom").SetAsString("Office rent");
            rows.Post();
            editor.save();
            onScreen = Q(rows.FieldByName("id").AsString() + "|" + rows.FieldByName("code").AsString() + "|" +
                         rows.FieldByName("nom").AsString());
            if (corrected) {
                rows.Edit();
                rows.FieldByName("code").SetAsString("70650");
                rows.Post();
                editor.save();
            }
        });
        QCOMPARE(onScreen, id + "|70500|Office rent");
        const Rows shown = dialogs.messages();
        QVERIFY2(!shown.empty() && Q(shown[0]).contains("UNIQUE constraint failed") &&
                     EndsWith(shown[0], KeptRowText(TKept::Change, "account 70600, typed as 70500,")),
                 shown.empty() ? "" : shown[0].c_str());
        QCOMPARE(shown.size(), size_t(corrected ? 1 : 2));
        if (!corrected) QCOMPARE(shown[1], std::string("1 change could not be written to the file: it is not stored."));
        QCOMPARE(books.rows("SELECT code, nom FROM comptegl WHERE id=" + id.toStdString()),
                 QStringList{corrected ? "70650|Office rent" : "70600|Salaries"});
        QCOMPARE(Problems(books.file), QString());
    }

    // The file is held as the user tries to leave an entry: the window keeps
    // the user on it and its status bar says why, as the entry is: a new one
    // is not in the file yet; a stored one is, and its changes are not.
    void entryThatCannotBeLeftSaysWhy_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("status");
        QTest::newRow("a new entry") << false << "Not in the file yet: the entry stays until it is saved.";
        QTest::newRow("a stored entry changed") << true
                                                << "Changes not in the file yet: the entry stays until they are saved.";
    }
    void entryThatCannotBeLeftSaysWhy() {
        QFETCH(bool, stored);
        QFETCH(QString, status);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        test::AddEntry(*books.db, "2012-01-02", "1", {{"20800", 500}, {"30200", -500}}, "Opening");
        test::AddEntry(*books.db, "2012-01-05", "2", {{"20600", 20}, {"60200", -20}}, "Sale");
        books.db->ExecSQL("UPDATE control SET jgnum=900 WHERE id=1;"); // past the numbers of the entries added
        Journal j(books);
        if (stored) {
            j.jg().Edit();
            j.e("jgexplic").SetAsString("Sale, changed");
            j.jg().Post();
        } else {
            j.entry("2012-01-10", "typed");
            j.line("20800", "5");
            j.line("60200", "", "5");
            j.jgli().Post();
        }
        {
            test::OtherProgram other(books.file, "BEGIN EXCLUSIVE");
            QVERIFY_THROWS_EXCEPTION(EAbort, j.jg().First());
        }
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(Q(j.status.PanelText(0)), status);
        QCOMPARE(j.e("jgexplic").AsString(), std::string(stored ? "Sale, changed" : "typed"));
    }

    // A line whose account another program deleted, found as the journal
    // window closes: the message says the line is not stored (the window
    // goes, and the line with it), not that it waits; the close counts it.
    void lineWhoseAccountIsGoneAtTheClose() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        TFormJougen window(nullptr);
        window.Initialize(100, 80, *books.db);
        SetModalDriver([&](QDialog*) {
            TDataSet& lines = *Child<TDBGrid>(window, "DBGridJgli")->DataSource()->DataSet();
            const auto line = [&](const char* code, const char* side) {
                Child<QToolButton>(window, "spdbtnAppendJgli")->click();
                lines.FieldByName("code").SetAsString(code);
                lines.FieldByName(side).SetText("5");
            };
            Child<QToolButton>(window, "spdbtnAppendJg")->click();
            line("39000", "debit");
            line("20800", "credit");
            lines.Post();
            TSQLiteDatabase otherProgram(books.file);
            otherProgram.ExecSQL("DELETE FROM comptegl WHERE code='39000';");
        });
        window.setVisible(false);
        ShowModal(&window);
        QCOMPARE(dialogs.messages(),
                 (Rows{"The account of code \"39000\" is no longer in the file under that code (another program "
                       "changed the chart): its lines are not stored.",
                       "1 change could not be written to the file: it is not stored."}));
        QCOMPARE(books.rows("SELECT c.code, l.montant FROM jougenli AS l JOIN comptegl AS c ON c.id=l.glid"),
                 QStringList{"20800|-5"});
        QCOMPARE(Problems(books.file), QString());
    }

    // ---------------------------------------------------------------- what a save says is what the file holds

    // A typo the file refuses, corrected before the save: both changes go in
    // one save, the file stores the correction, and nothing says that the
    // change was not stored. The refused change does not wait either: once
    // its code is free (another program changed its account), the next save
    // still leaves the correction in the file.
    void typoCorrectedBeforeTheSave_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("stored"); // the row as the file holds it at the end
        QTest::newRow("chart: a used code, then a free one") << "chart" << "10205|Lathe";
        QTest::newRow("layout: a title the file refuses, then another") << "layout" << "Fixed";
        QTest::newRow("journal: a used number, then a free one") << "entry" << "905";
        QTest::newRow("journal: an amount the file refuses, then another") << "line" << "600";
    }
    void typoCorrectedBeforeTheSave() {
        QFETCH(QString, where);
        QFETCH(QString, stored);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        QString inFile;
        if (where == "chart" || where == "layout") {
            const bool chart = where == "chart";
            if (!chart) {
                AddDefaultLayout(*books.db);
                AnotherProgram(books.file, "CREATE TRIGGER t BEFORE UPDATE ON etafin WHEN NEW.titre='Typo' BEGIN "
                                           "SELECT RAISE(ABORT, 'refused'); END");
            }
            Editor editor(chart, *books.db);
            editor.run([&] {
                TDataSet& rows = editor.rows();
                rows.First(); // 10200 Machinery; the layout's first row
                rows.Edit();
                rows.FieldByName(editor.field()).SetAsString(chart ? "10201" : "Typo"); // Depreciation's code
                if (chart) rows.FieldByName("nom").SetAsString("Lathe");
                rows.Post();
                rows.Edit();
                rows.FieldByName(editor.field()).SetAsString(chart ? "10205" : "Fixed");
                rows.Post();
                editor.save();
                if (chart) AnotherProgram(books.file, "UPDATE comptegl SET code='10209' WHERE code='10201'");
                editor.save();
                QCOMPARE(IdsShownTwice(rows), QStringList());
            });
            inFile = chart ? books.value("SELECT code || '|' || nom FROM comptegl WHERE nom='Lathe'")
                           : books.value("SELECT titre FROM etafin WHERE id=1");
        } else {
            test::AddEntry(*books.db, "2012-01-02", "1", {{"20800", 500}, {"30200", -500}}, "Opening");
            if (where == "line")
                AnotherProgram(books.file, "CREATE TRIGGER t BEFORE UPDATE ON jougenli WHEN NEW.montant>1000 BEGIN "
                                           "SELECT RAISE(ABORT, 'refused'); END");
            Journal j(books);
            if (where == "entry") {
                j.jg().Edit();
                j.e("jgnum").SetText("900");
                j.jg().Post();
                AnotherProgram(books.file, "INSERT INTO jougen VALUES (9, '2012-03-01', '2', 900, 'other', 0) | "
                                           "UPDATE gl_sequence SET idjougen=9");
                j.jg().Edit();
                j.e("jgnum").SetText("905");
                j.jg().Post();
            } else {
                Locate(j.jgli(), "code", "20800");
                for (const char* amount : {"2000", "600"}) {
                    j.jgli().Edit();
                    j.l("debit").SetText(amount);
                    j.dm.grecalculateDebit();
                    j.jgli().Post();
                }
            }
            j.save();
            QCOMPARE(j.dm.UnstoredChanges(), 0);
            inFile = where == "entry" ? books.value("SELECT jgnum FROM jougen WHERE jgexplic='Opening'")
                                      : books.value("SELECT montant FROM jougenli WHERE montant>0");
        }
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(inFile, stored);
        QCOMPARE(Problems(books.file), QString());
    }

    // A stored entry given a number the file then refuses, with a line
    // changed: the user is kept on the entry and told why. A line changed
    // again rewrites the entry's total, and the refused number with it: the
    // entry stays not stored until the number is, the window goes on saying
    // why it keeps the user there and shows the number typed, and the close
    // says that the change is lost. The lines are stored all along.
    void refusedNumberThenALineChanged() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        test::AddEntry(*books.db, "2012-01-02", "1", {{"20800", 500}, {"30200", -500}}, "Opening");
        test::AddEntry(*books.db, "2012-01-05", "2", {{"20600", 20}, {"60200", -20}}, "Sale");
        const QString number = books.value("SELECT jgnum FROM jougen WHERE jgexplic='Sale'");
        TFormJougen window(nullptr);
        window.Initialize(100, 80, *books.db);
        QStringList whenLeaving; // the status bar and the number shown, at each try to leave the entry
        Rows saidBeforeTheClose;
        SetModalDriver([&](QDialog*) {
            TDataSet& entries = *Child<TDBGrid>(window, "DbGridJg")->DataSource()->DataSet();
            TDataSet& lines = *Child<TDBGrid>(window, "DBGridJgli")->DataSource()->DataSet();
            TStatusBar& status = *Child<TStatusBar>(window, "StatusBar1");
            const auto changeLine = [&](const char* amount) {
                Locate(lines, "code", "20600");
                lines.Edit();
                lines.FieldByName("debit").SetText(amount);
                lines.FieldByName("credit").SetText("0");
                lines.Post();
            };
            const auto leave = [&] {
                try {
                    entries.First();
                } catch (const EAbort&) {
                }
                whenLeaving << Q(status.PanelText(0)) + " | " + Q(entries.FieldByName("jgnum").AsString()) + " " +
                                   Q(entries.FieldByName("jgexplic").AsString());
            };
            entries.Edit();
            entries.FieldByName("jgnum").SetText("900");
            entries.Post(); // then the line's total follows in an update of its own
            changeLine("25");
            AnotherProgram(books.file, "INSERT INTO jougen VALUES (9, '2012-03-01', '2', 900, 'other', 0) | "
                                       "UPDATE gl_sequence SET idjougen=9");
            leave();
            changeLine("30");
            leave();
            saidBeforeTheClose = dialogs.messages();
            QCOMPARE(IdsShownTwice(entries), QStringList());
        });
        window.setVisible(false);
        ShowModal(&window);
        const QString held = "Changes not in the file yet: the entry stays until they are saved. | 900 Sale";
        QCOMPARE(whenLeaving, QStringList({held, held}));
        QCOMPARE(saidBeforeTheClose.size(), size_t(1));
        QVERIFY2(EndsWith(saidBeforeTheClose[0],
                          "The change of entry " + number.toStdString() +
                              ", typed as 900, is not stored: it stays on screen as typed, and is saved when the entry "
                              "is left once the file takes it."),
                 saidBeforeTheClose[0].c_str());
        QCOMPARE(dialogs.messages().back(),
                 std::string("1 change could not be written to the file: it is not stored."));
        QCOMPARE(books.rows("SELECT jgnum, jgdtct FROM jougen WHERE jgexplic='Sale'"), QStringList{number + "|10"});
        QCOMPARE(Problems(books.file), QString());
    }

    // The account picker the journal opens on a code it does not know: the
    // account the user adds there is refused (its code is Cash's), or given
    // up (another program took its id, and no id is left), or its closing
    // save is refused whole (another program took its id, and a reader holds
    // the file). The picker hands back no account, never the other program's
    // under the id: the line is marked, nothing blames another program
    // that did not act, and the picker opens again when the line is posted;
    // the line is stored on the account chosen then, never on Cash or the
    // other program's account under the line's back.
    void pickerHandsBackOnlyStoredAccounts_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said"); // a piece of the picker's message
        QTest::newRow("a new account whose code is used") << "code used" << "UNIQUE constraint failed";
        QTest::newRow("a new account given up, no id left") << "no id" << "taken off the screen";
        QTest::newRow("a new account whose save is refused whole") << "refused" << "could not be written";
    }
    void pickerHandsBackOnlyStoredAccounts() {
        QFETCH(QString, fault);
        QFETCH(QString, said);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        const std::string largest = "2147483647";
        if (fault == "no id") books.db->ExecSQL("UPDATE gl_sequence SET idgl=2147483646 WHERE id=1;");
        Journal j(books);
        j.entry("2012-01-10", "rent");
        int pickers = 0;
        QString lineAfterThePicker;
        SetModalDriver([&](QDialog* w) {
            TDataSet& accounts = *Child<TDBGrid>(*w, "DBGridGl")->DataSource()->DataSet();
            if (++pickers == 1) {
                Child<QToolButton>(*w, "spdbtnAppend")->click();
                if (fault != "code used")
                    AnotherProgram(books.file, Q("INSERT INTO comptegl (id, code, nom) VALUES (" +
                                                 (fault == "no id" ? largest : accounts.FieldByName("id").AsString()) +
                                                 ", '90500', 'Other')"));
                accounts.FieldByName("code").SetAsString(fault == "code used" ? "20800" : "70900");
                accounts.FieldByName("nom").SetAsString("Bank X");
                if (fault == "refused") {
                    // The picker's closing save meets a reader at its COMMIT.
                    test::OtherConnection reader(books.file, "BEGIN");
                    w->close();
                    reader.letGo();
                    return;
                }
            } else {
                Locate(accounts, "code", "70600");
            }
            w->close();
        });
        j.line("70950", "100"); // unknown: the picker opens
        lineAfterThePicker = Q(j.l("code").AsString() + "|" + j.l("nom").AsString() + "|" + j.l("glid").AsString());
        j.jgli().Post(); // still unknown: the picker opens again
        SetModalDriver(nullptr);
        j.line("20800", "", "100");
        j.save();
        QCOMPARE(lineAfterThePicker, QString("70950|*ERROR*|0"));
        QCOMPARE(pickers, 2);
        QCOMPARE(books.rows("SELECT c.code, l.montant FROM jougenli AS l JOIN comptegl AS c ON c.id=l.glid ORDER BY "
                            "l.id"),
                 QStringList({"70600|100", "20800|-100"}));
        const Rows shown = dialogs.messages();
        QVERIFY(!shown.empty());
        QVERIFY2(Q(shown[0]).contains(said), shown[0].c_str());
        for (const std::string& m : shown) QVERIFY2(!Q(m).contains("changed the chart"), m.c_str());
        QCOMPARE(Problems(books.file), QString());
    }

    // An account changed in the picker the journal opens: the lines of the
    // window on it follow it, on the screen, in the queue and in the file,
    // and nothing blames another program. A line that another program's
    // change left behind first is still held back, and said so.
    void linesFollowTheAccountThisProgramChanged_data() {
        QTest::addColumn<QString>("line"); // the line on the account changed
        QTest::addColumn<bool>("otherFirst"); // another program changed its code first
        QTest::newRow("a new line") << "new" << false;
        QTest::newRow("a stored line whose amount was changed") << "changed" << false;
        QTest::newRow("a stored line, shown") << "stored" << false;
        QTest::newRow("a new line waiting for its lookup") << "held" << false;
        QTest::newRow("a new line, another program first") << "new" << true;
    }
    void linesFollowTheAccountThisProgramChanged() {
        QFETCH(QString, line);
        QFETCH(bool, otherFirst);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        const std::string publicity = books.value("SELECT id FROM comptegl WHERE code='70500'").toStdString();
        const bool typed = line == "new" || line == "held";
        if (!typed) test::AddEntry(*books.db, "2012-01-02", "2", {{"70500", 5}, {"20800", -5}}, "Ads");
        // The chart cannot be read for the line's code as it is typed.
        bool chartAway = false;
        books.db->OnQuery = [&](TSQLiteDatabase&, const std::string& sql) {
            if (chartAway && StartsWith(sql, "SELECT id, code, nom FROM comptegl WHERE code='70500'"))
                throw ESQLiteException("database is locked", 5);
        };
        Journal j(books);
        if (typed) {
            j.entry("2012-01-10", "Ads");
            chartAway = line == "held";
            j.line("70500", "5");
            j.jgli().Post();
            chartAway = false;
        } else {
            Locate(j.jgli(), "code", "70500");
            if (line == "changed") {
                j.jgli().Edit();
                j.l("debit").SetText("7");
                j.dm.grecalculateDebit();
                j.jgli().Post();
            }
        }
        const int32_t onPublicity = j.l("id").AsInteger();
        if (otherFirst) AnotherProgram(books.file, "UPDATE comptegl SET code='70555' WHERE code='70500'");
        int pickers = 0;
        SetModalDriver([&](QDialog* w) {
            TDataSet& accounts = *Child<TDBGrid>(*w, "DBGridGl")->DataSource()->DataSet();
            if (++pickers == 1) {
                Locate(accounts, "code", otherFirst ? "70555" : "70500");
                accounts.Edit();
                accounts.FieldByName("code").SetAsString("70501");
                accounts.Post();
            }
            Locate(accounts, "code", "70600"); // the picker closes on another account
            w->close();
        });
        j.line("99999", "", "5"); // unknown: the picker opens
        const int row = RowWithId(j.jgli(), onPublicity);
        const QString shown = Q(j.jgli().RowValue(row, j.l("code").Index()).String() + "|" +
                                j.jgli().RowValue(row, j.l("nom").Index()).String());
        j.dm.WindowClosing();
        j.save();
        SetModalDriver(nullptr);
        QCOMPARE(pickers, 1); // a line that follows is found under its new code
        const QString amount = line == "changed" ? "7" : "5";
        QCOMPARE(shown, QString(otherFirst ? "70500|Publicity" : "70501|Publicity"));
        QCOMPARE(books.rows("SELECT c.code, l.montant FROM jougenli AS l JOIN comptegl AS c ON c.id=l.glid ORDER BY "
                            "l.id"),
                 otherFirst       ? QStringList{"70600|-5"}
                 : typed         ? QStringList({"70501|5", "70600|-5"})
                                 : QStringList({"70501|" + amount, "20800|-5", "70600|-5"}));
        QCOMPARE(books.value("SELECT code FROM comptegl WHERE id=" + publicity), QString("70501"));
        const Rows shownMessages = dialogs.messages();
        if (otherFirst) {
            QCOMPARE(shownMessages.size(), size_t(1));
            QVERIFY2(Q(shownMessages[0]).contains("\"70500\" is no longer in the file under that code (another "
                                                  "program changed the chart)"),
                     shownMessages[0].c_str());
        } else if (line == "held") {
            QCOMPARE(shownMessages.size(), size_t(1));
            QVERIFY2(StartsWith(shownMessages[0], "ERROR(TdmJougen.SearchGlCode):"), shownMessages[0].c_str());
        } else {
            QCOMPARE(shownMessages, Rows{});
        }
        QCOMPARE(Problems(books.file), QString());
    }

    // An account's code changed in the picker, and the picker's closing save
    // refused whole by the file (another program holds it, a reader keeps it
    // at the COMMIT, a step ends the transaction): the file keeps the code,
    // and so do the journal's lines on the account, on the screen and in the
    // file. The picker's own message says the change is not stored; nothing
    // blames another program. The picker was opened by a new line's unknown
    // code (it hands back no account: the line's post asks again), or by a
    // double click on the account's line.
    void pickerChangeTheFileRefusesWhole_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("fromTheLine"); // opened by a double click on the account's line
        QTest::addColumn<QString>("why");      // the picker's message, before the count of what is lost
        const QString label = "ERROR(TdmGlAccount.ExecuteSqlGl):\r\n";
        const QString sqlite = "\r\nESQLiteException\r\nError executing SQL statement.\r";
        const QString locked = sqlite + "Error [5]: The database file is locked.\r\"%1\": database is locked";
        const QString held = label + "BEGIN TRANSACTION" + locked.arg("BEGIN IMMEDIATE TRANSACTION");
        QTest::newRow("held by another program, opened by a new line") << "held" << false << held;
        QTest::newRow("held by another program, opened from the line") << "held" << true << held;
        QTest::newRow("a reader at the COMMIT") << "reader" << true << label + "COMMIT" + locked.arg("COMMIT");
        QTest::newRow("a step ends the transaction")
            << "trigger" << true
            << label + "UPDATE comptegl SET code='70501',nom='Publicity' WHERE id=18;" + sqlite +
                   "Error [19]: Abort due to contraint violation.\r\"UPDATE comptegl SET code='70501',nom='Publicity' "
                   "WHERE id=18;\": refused";
    }
    void pickerChangeTheFileRefusesWhole() {
        QFETCH(QString, fault);
        QFETCH(bool, fromTheLine);
        QFETCH(QString, why);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        test::AddEntry(*books.db, "2012-01-02", "2", {{"70500", 5}, {"20800", -5}}, "Ads");
        const std::string publicity = books.value("SELECT id FROM comptegl WHERE code='70500'").toStdString();
        const int32_t storedLine = books.value("SELECT id FROM jougenli WHERE glid=" + publicity).toInt();
        if (fault == "trigger")
            AnotherProgram(books.file, "CREATE TRIGGER t BEFORE UPDATE ON comptegl WHEN NEW.code='70501' BEGIN "
                                       "SELECT RAISE(ROLLBACK, 'refused'); END");
        JournalWindow j(*books.db);
        QString openedOn;
        j.picker = [&](TFormGlAccount& chart, int before) {
            if (before > 0) { // asked again as the line is posted: the user takes Publicity
                ClickAccount(chart, "70500");
                chart.close();
                return;
            }
            openedOn = Q(chart.getDsetGlAccount()->FieldByName("code").AsString());
            TypeCodeInThePicker(chart, std::stoi(publicity), "70501");
            std::optional<test::OtherConnection> other;
            if (fault == "held") other.emplace(books.file, "BEGIN EXCLUSIVE");
            if (fault == "reader") other.emplace(books.file, "BEGIN");
            chart.close();
            if (other) other->letGo();
        };
        const QStringList afterThePicker = j.openPickerBesideALine(fromTheLine, storedLine);
        QCOMPARE(openedOn, QString(fromTheLine ? "70500" : "79000"));
        // The line that opened the picker keeps its code, marked until its post looks it up.
        QCOMPARE(afterThePicker, fromTheLine ? QStringList({"70500|*ERROR*", "20800|Cash", "70500|Publicity"})
                                             : QStringList({"70500|Publicity", "20800|Cash", "70500|Publicity",
                                                            "99999|*ERROR*"}));
        QCOMPARE(j.pickers, fromTheLine ? 1 : 2);
        QCOMPARE(dialogs.messages(),
                 Rows{why.toStdString() + "\r\n\r\n1 change could not be written to the file: it is not stored."});
        QCOMPARE(books.value("SELECT code FROM comptegl WHERE id=" + publicity), QString("70500"));
        QCOMPARE(books.rows("SELECT c.code, l.montant FROM jougenli AS l JOIN comptegl AS c ON c.id=l.glid ORDER BY "
                            "l.id"),
                 QStringList({"70500|5", "20800|-5", "70500|2"}) +
                     (fromTheLine ? QStringList() : QStringList{"70500|3"}));
        QCOMPARE(Problems(books.file), QString());
    }

    // A line opens the picker on its own account (a double click on its
    // code), and the user changes the account's code there: the line, and the
    // window's other line on the account, show the new code at once and are
    // stored on the account. Closed on another account, the line takes that
    // one; the other line still follows.
    void lineOpensThePickerOnItsOwnAccount_data() {
        QTest::addColumn<QString>("closedOn"); // the account the picker is closed on
        QTest::newRow("closed on the account changed") << "70501";
        QTest::newRow("closed on another account") << "70600";
    }
    void lineOpensThePickerOnItsOwnAccount() {
        QFETCH(QString, closedOn);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        test::AddEntry(*books.db, "2012-01-02", "2", {{"70500", 5}, {"20800", -5}}, "Ads");
        const std::string publicity = books.value("SELECT id FROM comptegl WHERE code='70500'").toStdString();
        const int32_t storedLine = books.value("SELECT id FROM jougenli WHERE glid=" + publicity).toInt();
        JournalWindow j(*books.db);
        QString openedOn;
        j.picker = [&](TFormGlAccount& chart, int) {
            openedOn = Q(chart.getDsetGlAccount()->FieldByName("code").AsString());
            TypeCodeInThePicker(chart, std::stoi(publicity), "70501");
            ClickAccount(chart, closedOn.toStdString());
            chart.close();
        };
        QStringList afterThePicker;
        j.run([&] {
            j.addLine("70500", "debit", "2"); // a line on the account, not yet written
            ClickCell(j.lines(), RowWithId(j.jgli(), storedLine), 2, true);
            afterThePicker = j.shownLines();
        });
        QCOMPARE(openedOn, QString("70500"));
        const QString taken = closedOn == "70501" ? "70501|Publicity" : "70600|Salaries";
        QCOMPARE(afterThePicker, QStringList({taken, "20800|Cash", "70501|Publicity"}));
        QCOMPARE(j.pickers, 1);
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(books.value("SELECT code FROM comptegl WHERE id=" + publicity), QString("70501"));
        QCOMPARE(books.rows("SELECT c.code, l.montant FROM jougenli AS l JOIN comptegl AS c ON c.id=l.glid ORDER BY "
                            "l.id"),
                 QStringList({closedOn + "|5", "20800|-5", "70501|2"}));
        QCOMPARE(Problems(books.file), QString());
    }

    // A stored line opens the picker on its account (a double click on its
    // code), where the user gives the account another code and name; the
    // line's edit is then cancelled (Escape, or the lines' Cancel button), an
    // amount typed into it, and the entry left (the window closed, or another
    // entry chosen). Through the cancel the line keeps its stored account,
    // shown as the file holds it, and the amount is stored on it; no picker
    // opens again and nothing is said. A line whose code was retyped to the
    // account before the picker goes back to the account it is stored on. The
    // account's old code typed again into the line, without a cancel, is
    // looked up as any code the file no longer holds: the picker opens again.
    void lineCancelledAfterThePickerChangedItsAccount_data() {
        QTest::addColumn<bool>("retyped"); // the line of 20800 retyped as 10200, else the line of 10200
        QTest::addColumn<QString>("then"); // after the picker: Escape, Cancel, or 10200 typed into the code
        QTest::addColumn<bool>("moved");   // another entry chosen, else the window closed
        QTest::newRow("Escape, the window closed") << false << "Escape" << false;
        QTest::newRow("the Cancel button, the window closed") << false << "Cancel" << false;
        QTest::newRow("Escape, another entry") << false << "Escape" << true;
        QTest::newRow("the Cancel button, another entry") << false << "Cancel" << true;
        QTest::newRow("retyped line, Escape, the window closed") << true << "Escape" << false;
        QTest::newRow("the old code typed, the window closed") << false << "10200" << false;
    }
    void lineCancelledAfterThePickerChangedItsAccount() {
        QFETCH(bool, retyped);
        QFETCH(QString, then);
        QFETCH(bool, moved);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        test::AddEntry(*books.db, "2012-01-02", "1", {{"20800", 50}, {"30200", -50}}, "Opening");
        test::AddEntry(*books.db, "2012-01-05", "2", {{"10200", 100}, {"20800", -100}}, "Machine");
        const std::string machinery = books.value("SELECT id FROM comptegl WHERE code='10200'").toStdString();
        const std::string cash = books.value("SELECT id FROM comptegl WHERE code='20800'").toStdString();
        const std::string onIt = retyped ? cash : machinery;
        const int32_t storedLine = books.value("SELECT MAX(id) FROM jougenli WHERE glid=" + onIt).toInt();
        const std::string lines = "SELECT c.code, l.montant FROM jougenli AS l JOIN comptegl AS c ON c.id=l.glid "
                                  "ORDER BY l.id";
        JournalWindow j(*books.db);
        j.picker = [&](TFormGlAccount& chart, int before) {
            if (before > 0) { // asked again for the old code: the user takes the account under its new one
                ClickAccount(chart, "10299");
                chart.close();
                return;
            }
            TypeCodeInThePicker(chart, std::stoi(machinery), "10299");
            TypeInThePicker(chart, std::stoi(machinery), 2, "Machinery Two");
            chart.close();
        };
        QStringList afterThePicker, afterwards, storedAtTheMove;
        TDataSetState state = dsInactive;
        QString shownAfterTheMove, status;
        j.run([&] {
            const int row = RowWithId(j.jgli(), storedLine);
            if (retyped) {
                ClickCell(j.lines(), row, 2);
                TypeKeys("10200");
                QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
                QCoreApplication::processEvents();
            }
            ClickCell(j.lines(), row, 2, true);
            afterThePicker = j.shownLines();
            if (then == "Escape") {
                QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
                QCoreApplication::processEvents();
            } else if (then == "Cancel") {
                Child<TDBNavigator>(j.window, "DBNavJgli")->Button(nbCancel)->click();
            } else {
                ClickCell(j.lines(), row, 2);
                TypeKeys(then);
                QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
                QCoreApplication::processEvents();
            }
            state = j.jgli().State();
            afterwards = j.shownLines();
            ClickCell(j.lines(), row, 6);
            TypeKeys("500");
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
            QCoreApplication::processEvents();
            if (!moved) return;
            ClickCell(j.entries(), RowShowing(j.jg(), "jgexplic", "Opening"), 1);
            shownAfterTheMove = Q(j.jg().FieldByName("jgexplic").AsString());
            storedAtTheMove = books.rows(lines);
            status = Child<QLabel>(j.window, "panel0")->text();
        });
        const bool cancelled = then != "10200";
        QCOMPARE(afterThePicker, QStringList({"10299|Machinery Two", retyped ? "10299|Machinery Two" : "20800|Cash"}));
        QCOMPARE(state, cancelled ? dsBrowse : dsEdit);
        QCOMPARE(afterwards, QStringList({"10299|Machinery Two", "20800|Cash"}));
        QCOMPARE(j.pickers, cancelled ? 1 : 2);
        const QStringList stored =
            QStringList{"20800|50", "30200|-50"} +
            (retyped ? QStringList{"10299|100", "20800|500"} : QStringList{"10299|500", "20800|-100"});
        if (moved) {
            QCOMPARE(shownAfterTheMove, QString("Opening"));
            QCOMPARE(storedAtTheMove, stored);
            QCOMPARE(status, QString());
        }
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(books.rows(lines), stored);
        QCOMPARE(books.rows("SELECT code, nom FROM comptegl WHERE id=" + machinery),
                 QStringList{"10299|Machinery Two"});
        QCOMPARE(Problems(books.file), QString());
    }

    // One account changed twice in one picker session, saved in between by a
    // click on the Code title (the chart is shown again): the journal's lines
    // on it follow to the code the file holds at the end, the last one typed
    // when the close stores it, the first when the file refuses the close
    // whole; the line that opened the picker too, with no picker again.
    void oneAccountSavedTwiceInThePicker_data() {
        QTest::addColumn<bool>("fromTheLine"); // opened by a double click on the account's line
        QTest::addColumn<bool>("closeRefused");
        QTest::newRow("opened from the line, the close stored") << true << false;
        QTest::newRow("opened from the line, the close refused whole") << true << true;
        QTest::newRow("opened by a new line, the close refused whole") << false << true;
    }
    void oneAccountSavedTwiceInThePicker() {
        QFETCH(bool, fromTheLine);
        QFETCH(bool, closeRefused);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        test::AddEntry(*books.db, "2012-01-02", "2", {{"70500", 5}, {"20800", -5}}, "Ads");
        const std::string publicity = books.value("SELECT id FROM comptegl WHERE code='70500'").toStdString();
        const int32_t storedLine = books.value("SELECT id FROM jougenli WHERE glid=" + publicity).toInt();
        JournalWindow j(*books.db);
        QString savedFirst;
        j.picker = [&](TFormGlAccount& chart, int before) {
            if (before > 0) { // asked again as the new line is posted: the user takes Publicity
                ClickAccount(chart, "70501");
                chart.close();
                return;
            }
            TypeCodeInThePicker(chart, std::stoi(publicity), "70501");
            ClickTitle(*Child<TDBGrid>(chart, "DBGridGl"), 1); // saved, and shown again
            savedFirst = books.value("SELECT code FROM comptegl WHERE id=" + publicity);
            TypeCodeInThePicker(chart, std::stoi(publicity), "70502");
            std::optional<test::OtherConnection> other;
            if (closeRefused) other.emplace(books.file, "BEGIN EXCLUSIVE");
            chart.close();
            if (other) other->letGo();
        };
        const QStringList afterThePicker = j.openPickerBesideALine(fromTheLine, storedLine);
        QCOMPARE(savedFirst, QString("70501"));
        const QString code = closeRefused ? "70501" : "70502";
        // A picker that hands back no account marks the line that opened it,
        // until its post looks its code up.
        const QString opener = fromTheLine ? code + (closeRefused ? "|*ERROR*" : "|Publicity") : "99999|*ERROR*";
        QCOMPARE(afterThePicker, fromTheLine ? QStringList({opener, "20800|Cash", code + "|Publicity"})
                                             : QStringList({code + "|Publicity", "20800|Cash", code + "|Publicity",
                                                            opener}));
        QCOMPARE(j.pickers, fromTheLine ? 1 : 2);
        const Rows refused{
            "ERROR(TdmGlAccount.ExecuteSqlGl):\r\nBEGIN TRANSACTION\r\nESQLiteException\r\nError executing SQL "
            "statement.\rError [5]: The database file is locked.\r\"BEGIN IMMEDIATE TRANSACTION\": database is "
            "locked\r\n\r\n1 change could not be written to the file: it is not stored."};
        QCOMPARE(dialogs.messages(), closeRefused ? refused : Rows{});
        QCOMPARE(books.value("SELECT code FROM comptegl WHERE id=" + publicity), code);
        QCOMPARE(books.rows("SELECT c.code, l.montant FROM jougenli AS l JOIN comptegl AS c ON c.id=l.glid ORDER BY "
                            "l.id"),
                 QStringList({code + "|5", "20800|-5", code + "|2"}) +
                     (fromTheLine ? QStringList() : QStringList{code + "|3"}));
        QCOMPARE(Problems(books.file), QString());
    }

    // An entry deleted (a stored one, or a new one whose total changed), then
    // in the entry the window shows next an amount changed and another line
    // deleted, and the entry left: by moving to another entry, or by closing
    // the window. The file no longer holds the deleted entry nor its lines,
    // and holds the changed line and its entry's total, made again without
    // the deleted line; nothing is said.
    void entryDeletedThenALineOfAnotherLeft_data() {
        QTest::addColumn<bool>("newEntry"); // the entry deleted was new, its total changed
        QTest::addColumn<bool>("moved");    // left by moving to another entry, else by closing
        QTest::newRow("a stored entry deleted, then another entry") << false << true;
        QTest::newRow("a new entry deleted, then another entry") << true << true;
        QTest::newRow("a stored entry deleted, then the window closed") << false << false;
    }
    void entryDeletedThenALineOfAnotherLeft() {
        QFETCH(bool, newEntry);
        QFETCH(bool, moved);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        test::AddEntry(*books.db, "2012-01-02", "1", {{"20800", 500}, {"30200", -500}}, "Opening");
        test::AddEntry(*books.db, "2012-01-05", "2", {{"20600", 20}, {"60200", -20}}, "Sale");
        if (!newEntry) test::AddEntry(*books.db, "2012-01-09", "2", {{"70500", 5}, {"20800", -5}}, "Ads");
        const std::string entries = "SELECT jgexplic || '|' || printf('%.2f', jgdtct) FROM jougen ORDER BY id";
        const std::string lines = "SELECT c.code || '|' || printf('%.2f', l.montant) FROM jougenli AS l JOIN comptegl "
                                  "AS c ON c.id=l.glid ORDER BY l.id";
        const QStringList storedEntries{"Opening|0.00", "Sale|25.00"};
        const QStringList storedLines{"20800|500.00", "30200|-500.00", "20600|25.00"};
        JournalWindow j(*books.db);
        QString shownAfterTheDelete, shownAfterTheMove;
        QStringList entriesAtTheMove, linesAtTheMove;
        j.run([&] {
            if (newEntry) {
                Child<QToolButton>(j.window, "spdbtnAppendJg")->click();
                j.addLine("70500", "debit", "5");
                Child<QPushButton>(j.window, "btnTotal")->click(); // its total is 5 now
            }
            Child<QToolButton>(j.window, "spdbtnDeleteJg")->click();
            shownAfterTheDelete = Q(j.jg().FieldByName("jgexplic").AsString());
            ClickCell(j.lines(), RowShowing(j.jgli(), "code", "20600"), 6);
            TypeKeys("25");
            ClickCell(j.lines(), RowShowing(j.jgli(), "code", "60200"), 2);
            Child<QToolButton>(j.window, "spdbtnJgliDel")->click();
            if (!moved) return;
            ClickCell(j.entries(), RowShowing(j.jg(), "jgexplic", "Opening"), 1);
            shownAfterTheMove = Q(j.jg().FieldByName("jgexplic").AsString());
            entriesAtTheMove = books.rows(entries);
            linesAtTheMove = books.rows(lines);
        });
        QCOMPARE(shownAfterTheDelete, QString("Sale"));
        if (moved) {
            QCOMPARE(shownAfterTheMove, QString("Opening"));
            QCOMPARE(entriesAtTheMove, storedEntries);
            QCOMPARE(linesAtTheMove, storedLines);
        }
        QCOMPARE(dialogs.messages(), Rows{});
        QCOMPARE(books.rows(entries), storedEntries);
        QCOMPARE(books.rows(lines), storedLines);
        QCOMPARE(Problems(books.file), QString());
    }

    // What a save says of a row names it as the file holds it once the save
    // has ended: two changes of one row in one save, the first stored, the
    // second refused, and the save then refused whole (a reader holds the
    // file at COMMIT). The file holds the row as before both: so does the
    // message, with what was typed last.
    void messageNamesTheRowAsTheFileHoldsItAtTheEnd_data() {
        QTest::addColumn<bool>("chart");
        QTest::addColumn<std::string>("named");
        QTest::newRow("chart: an account's code") << true << KeptRowText(TKept::Change, "account 20800, typed as 10200,");
        QTest::newRow("journal: a line's account")
            << false
            << std::string("The change of the line of account \"70500\", typed as \"78000\", is not stored: it stays "
                           "on screen as typed, and is saved again with its entry.");
    }
    void messageNamesTheRowAsTheFileHoldsItAtTheEnd() {
        QFETCH(bool, chart);
        QFETCH(std::string, named);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        const auto typeTwice = [&](TDataSet& rows, const std::function<void(const char*)>& type) {
            for (const char* code : {chart ? "20801" : "70600", chart ? "10200" : "78000"}) {
                rows.Edit();
                type(code);
                rows.Post();
            }
        };
        QString heldAfter; // the row as the file holds it once the save has ended
        const auto savedUnderAReader = [&](const std::function<void()>& save) {
            {
                test::OtherConnection reader(books.file, "BEGIN");
                save();
                reader.letGo();
            }
            heldAfter = books.value(chart ? "SELECT code FROM comptegl WHERE nom='Cash'"
                                          : "SELECT c.code FROM jougenli AS l JOIN comptegl AS c ON c.id=l.glid WHERE "
                                            "l.montant=5");
        };
        if (chart) {
            Editor editor(true, *books.db);
            editor.run([&] {
                TDataSet& rows = editor.rows();
                Locate(rows, "code", "20800");
                typeTwice(rows, [&](const char* code) { rows.FieldByName("code").SetAsString(code); });
                savedUnderAReader([&] { editor.save(); });
            });
        } else {
            test::AddEntry(*books.db, "2012-01-02", "2", {{"70500", 5}, {"20800", -5}}, "Ads");
            const std::string refused = books.value("SELECT id FROM comptegl WHERE code='78000'").toStdString();
            AnotherProgram(books.file, Q("CREATE TRIGGER t BEFORE UPDATE ON jougenli WHEN NEW.glid=" + refused +
                                         " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
            Journal j(books);
            Locate(j.jgli(), "code", "70500");
            typeTwice(j.jgli(), [&](const char* code) {
                j.l("code").SetAsString(code);
                j.dm.gvalidateGlCode();
            });
            savedUnderAReader([&] { j.save(); });
        }
        const Rows shown = dialogs.messages();
        QVERIFY(shown.size() >= 2);
        QVERIFY2(EndsWith(shown[0], named), shown[0].c_str());
        QVERIFY2(EndsWith(shown[1], kBatchKeptText), shown[1].c_str());
        QCOMPARE(heldAfter, QString(chart ? "20800" : "70500"));
        QCOMPARE(Problems(books.file), QString());
    }

    // The user's new row given up in the journal, the chart or the layout
    // editor (no id is left, and another program stored a row under its id):
    // the window does not stand on that program's row, where what the user
    // types next would land.
    void windowAfterItsNewRowWasGivenUp_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("journal") << "journal";
        QTest::newRow("chart") << "chart";
        QTest::newRow("layout") << "layout";
    }
    void windowAfterItsNewRowWasGivenUp() {
        QFETCH(QString, where);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        const std::string largest = "2147483647";
        int32_t standsOn = 0;
        if (where == "journal") {
            test::AddEntry(*books.db, "2012-01-02", "1", {{"20800", 500}, {"30200", -500}}, "Opening");
            books.db->ExecSQL("UPDATE control SET jgnum=900 WHERE id=1;"); // past the numbers of the entries added
            books.db->ExecSQL("UPDATE gl_sequence SET idjougen=2147483646 WHERE id=1;");
            Journal j(books);
            j.entry("2012-01-10", "typed"); // the last by date, id 2147483647
            j.line("20800", "5");
            j.line("60200", "", "5");
            j.jgli().Post();
            AnotherProgram(books.file, Q("INSERT INTO jougen VALUES (" + largest + ", '2012-02-01', '2', 903, 'other', "
                                                                                   "0)"));
            j.save();
            standsOn = j.e("id").AsInteger();
            QCOMPARE(IdsShownTwice(j.jg()), QStringList());
        } else {
            const bool chart = where == "chart";
            if (!chart) AddDefaultLayout(*books.db);
            books.db->ExecSQL(chart ? "UPDATE gl_sequence SET idgl=2147483646 WHERE id=1;"
                                    : "UPDATE gl_sequence SET idetafin=2147483646 WHERE id=1;");
            Editor editor(chart, *books.db);
            editor.run([&] {
                editor.add(chart ? "90100" : "Typed");
                AnotherProgram(books.file, Q(chart ? "INSERT INTO comptegl (id, code, nom) VALUES (" + largest +
                                                         ", '90500', 'Other')"
                                                   : "INSERT INTO etafin (id, section, titre) VALUES (" + largest +
                                                         ", '1', 'Other')"));
                editor.save();
                standsOn = editor.rows().FieldByName("id").AsInteger();
                QCOMPARE(IdsShownTwice(editor.rows()), QStringList());
            });
        }
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QVERIFY(standsOn != 0 && standsOn != std::numeric_limits<int32_t>::max());
        QCOMPARE(Problems(books.file), QString());
    }

    // The counter set back by another program that deleted the last rows the
    // window shows, one or two: a new row takes no id the window shows, and
    // an edit of a row the file no longer holds reaches no row and is said
    // so. A journal line steps past the lines of the entry shown.
    void counterSetBackUnderAShownRow_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("deleted"); // the last rows shown that the other program deletes
        QTest::newRow("chart") << "chart" << 1;
        QTest::newRow("layout") << "layout" << 1;
        QTest::newRow("journal") << "journal" << 1;
        QTest::newRow("journal line") << "line" << 1;
        QTest::newRow("chart, two rows") << "chart" << 2;
        QTest::newRow("layout, two rows") << "layout" << 2;
        QTest::newRow("journal, two entries") << "journal" << 2;
        QTest::newRow("journal line, two lines") << "line" << 2;
    }
    void counterSetBackUnderAShownRow() {
        QFETCH(QString, where);
        QFETCH(int, deleted);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        QString stored;
        if (where == "journal") {
            test::AddEntry(*books.db, "2012-01-02", "1", {{"20800", 500}, {"30200", -500}}, "Opening");
            test::AddEntry(*books.db, "2012-01-05", "2", {{"20600", 20}, {"60200", -20}}, "Sale");
            if (deleted == 2) test::AddEntry(*books.db, "2012-01-07", "2", {{"70600", 30}, {"20800", -30}}, "Rent");
            books.db->ExecSQL("UPDATE control SET jgnum=900 WHERE id=1;"); // past the numbers of the entries added
            Journal j(books); // on the last entry
            AnotherProgram(books.file, "DELETE FROM jougenli WHERE jgid>=2 | DELETE FROM jougen WHERE id>=2 | "
                                       "UPDATE gl_sequence SET idjougen=1");
            j.entry("2012-01-10", "mine new");
            j.line("20800", "5");
            j.line("60200", "", "5");
            QCOMPARE(IdsShownTwice(j.jg()), QStringList());
            j.save();
            stored = books.rows("SELECT id, jgexplic FROM jougen ORDER BY id").join(",");
            QCOMPARE(stored, QString("1|Opening,%1|mine new").arg(2 + deleted));
            QCOMPARE(dialogs.messages(), Rows{});
        } else if (where == "line") {
            // Lines 1 to 4; the other program deletes the last ones and keeps
            // the entry's total that of the lines it leaves.
            test::AddEntry(*books.db, "2012-01-02", "1",
                           {{"20800", 500}, {"30200", -500}, {"20600", 20}, {"60200", -20}}, "Opening");
            Journal j(books);
            const int kept = 4 - deleted;
            AnotherProgram(books.file, QString("DELETE FROM jougenli WHERE id>%1 | UPDATE jougen SET jgdtct=(SELECT "
                                               "TOTAL(montant) FROM jougenli) | UPDATE gl_sequence SET idjougenli=%1")
                                           .arg(kept));
            j.line("70500", "7");
            j.line("20800", "", "7");
            j.jgli().Post();
            QCOMPARE(IdsShownTwice(j.jgli()), QStringList());
            Locate(j.jgli(), "id", "4"); // a line the file no longer holds
            j.jgli().Edit();
            j.l("debit").SetText("9");
            j.l("credit").SetText("0");
            j.jgli().Post();
            j.save();
            stored = books.rows("SELECT id, montant FROM jougenli ORDER BY id").join(",");
            QCOMPARE(stored, QString(deleted == 1 ? "1|500,2|-500,3|20,5|7,6|-7" : "1|500,2|-500,5|7,6|-7"));
            QCOMPARE(dialogs.messages(), Rows{RowsGoneText(1)});
        } else {
            const bool chart = where == "chart";
            if (!chart) AddDefaultLayout(*books.db);
            const int last = books.value(chart ? "SELECT MAX(id) FROM comptegl" : "SELECT MAX(id) FROM etafin").toInt();
            const int first = last - deleted + 1; // the first row deleted
            Editor editor(chart, *books.db);
            editor.run([&] {
                AnotherProgram(books.file, chart ? QString("DELETE FROM comptegl WHERE id>=%1 | UPDATE gl_sequence SET "
                                                           "idgl=%2").arg(first).arg(first - 1)
                                                 : QString("DELETE FROM etafin WHERE id>=%1 | UPDATE gl_sequence SET "
                                                           "idetafin=%2").arg(first).arg(first - 1));
                editor.add(chart ? "90100" : "mine new");
                QCOMPARE(IdsShownTwice(editor.rows()), QStringList());
                TDataSet& rows = editor.rows();
                Locate(rows, "id", std::to_string(last));
                rows.Edit();
                rows.FieldByName(chart ? "nom" : "titre").SetAsString("stale edit");
                rows.Post();
                editor.save();
            });
            stored = books.rows(chart ? QString("SELECT id, code FROM comptegl WHERE id>=%1").arg(first).toStdString()
                                      : QString("SELECT id, titre FROM etafin WHERE id>=%1").arg(first).toStdString())
                         .join(",");
            QCOMPARE(stored, QString("%1|%2").arg(last + 1).arg(chart ? "90100" : "mine new"));
            QCOMPARE(dialogs.messages(), Rows{RowsGoneText(1)});
        }
        QCOMPARE(Problems(books.file), QString());
    }

    // The save that would give a new account up (no id left, another program
    // took its id) refused whole by the file (a reader holds it at COMMIT):
    // nothing is given up, the account stays on screen and queued, and only
    // the refusal is said. The save that gives it up says so, once.
    void newRowGivenUpOnlyByAStoredSave() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        const std::string largest = "2147483647";
        books.db->ExecSQL("UPDATE gl_sequence SET idgl=2147483646 WHERE id=1;");
        Rows afterTheRefusal;
        QStringList shownAfterTheRefusal;
        Editor editor(true, *books.db);
        editor.run([&] {
            editor.add("90100");
            AnotherProgram(books.file,
                           Q("INSERT INTO comptegl (id, code, nom) VALUES (" + largest + ", '90500', 'Other')"));
            {
                test::OtherConnection reader(books.file, "BEGIN");
                editor.save();
                reader.letGo();
            }
            afterTheRefusal = dialogs.messages();
            shownAfterTheRefusal = editor.shown().filter(QRegularExpression("^" + Q(largest)));
            editor.save();
        });
        QCOMPARE(afterTheRefusal.size(), size_t(1));
        QVERIFY2(EndsWith(afterTheRefusal[0], kBatchKeptText), afterTheRefusal[0].c_str());
        QCOMPARE(shownAfterTheRefusal, QStringList{Q(largest) + "|90100"});
        const Rows shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(2));
        QVERIFY2(EndsWith(shown[1], KeptRowText(TKept::Lost, "account 90100")), shown[1].c_str());
        QCOMPARE(test::BooksProblems(books.file, false), QStringList());
    }

    // The retained-earnings account chosen in the layout editor, its write
    // refused by the file (a rule of another program's): the message says the
    // choice is kept, the combo box keeps showing it, the rows are stored, and
    // the next Save stores the choice once the file takes it.
    void layoutChoiceTheFileRefuses() {
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        AddDefaultLayout(*books.db);
        AnotherProgram(books.file,
                       "CREATE TRIGGER t BEFORE UPDATE ON control BEGIN SELECT RAISE(ABORT, 'refused'); END");
        QString chosenAfterTheRefusal;
        QString idBnrAfterTheRefusal;
        Editor editor(false, *books.db);
        editor.run([&] {
            QComboBox& accounts = *Child<QComboBox>(*editor.window, "ComBoxGl");
            const int dividends = accounts.findText("39000:Dividends");
            accounts.setCurrentIndex(dividends);
            emit accounts.activated(dividends);
            TDataSet& rows = editor.rows();
            rows.First();
            rows.Edit();
            rows.FieldByName("titre").SetAsString("Changed");
            rows.Post();
            editor.save();
            chosenAfterTheRefusal = accounts.currentText();
            idBnrAfterTheRefusal = books.value("SELECT idbnr FROM control");
            AnotherProgram(books.file, "DROP TRIGGER t");
            editor.save();
        });
        const Rows shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY2(EndsWith(shown[0], "The choice of the retained-earnings account is not stored: it stays on screen as "
                                    "chosen, and is saved again at the next save."),
                 shown[0].c_str());
        QCOMPARE(chosenAfterTheRefusal, QString("39000:Dividends"));
        QCOMPARE(idBnrAfterTheRefusal, QString("9"));
        QCOMPARE(books.value("SELECT code FROM comptegl WHERE id=(SELECT idbnr FROM control)"), QString("39000"));
        QCOMPARE(books.value("SELECT titre FROM etafin WHERE id=1"), QString("Changed"));
        QCOMPARE(Problems(books.file), QString());
    }

    // A new row stored under a new id (another program's plain rows took its
    // own), when it is not the last row after the reload (a row the file
    // refused is put back after it, or the chart's order puts another program's
    // account after it): the editor stays on the user's row under its new id.
    void editorFollowsItsRowToANewId_data() {
        QTest::addColumn<bool>("chart");
        QTest::newRow("chart") << true;
        QTest::newRow("layout") << false;
    }
    void editorFollowsItsRowToANewId() {
        QFETCH(bool, chart);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        if (!chart) {
            AddDefaultLayout(*books.db);
            AnotherProgram(books.file, "CREATE TRIGGER t BEFORE INSERT ON etafin WHEN NEW.titre='Refused' BEGIN "
                                       "SELECT RAISE(ABORT, 'refused'); END");
        }
        QString standsOn;
        Editor editor(chart, *books.db);
        editor.run([&] {
            if (!chart) editor.add("Refused");
            editor.add(chart ? "90100" : "Typed");
            AnotherProgram(books.file, chart ? "INSERT INTO comptegl (code, nom) VALUES ('95000', 'Other')"
                                             : "INSERT INTO etafin (section, titre) VALUES ('1', 'Other') | "
                                               "INSERT INTO etafin (section, titre) VALUES ('1', 'Other')");
            editor.save();
            TDataSet& rows = editor.rows();
            standsOn = Q(rows.FieldByName(editor.field()).AsString()) + " " +
                       books.value("SELECT COUNT(*) FROM " + std::string(chart ? "comptegl" : "etafin") +
                                   " WHERE id=" + rows.FieldByName("id").AsString());
            QCOMPARE(IdsShownTwice(rows), QStringList());
        });
        QCOMPARE(standsOn, QString(chart ? "90100 1" : "Typed 1"));
        QCOMPARE(Problems(books.file), QString());
    }

    // A change of a stored entry that the file refuses as a statement (its
    // number, used by another program meanwhile; its explanation, refused by
    // a rule of another program's), then lines changed, two or three, before
    // each try to leave the entry: each line rewrites the entry's total, and
    // the refused change with it. The refusal is said once; the user stays on
    // the entry, told why, the change still counted as theirs; the lines are
    // stored all along, and the entry's stored total is that of its lines.
    void refusedChangeCarriedThroughLineChanges_data() {
        QTest::addColumn<QString>("refused"); // "number" or "explanation"
        QTest::addColumn<int>("lineChanges"); // before each try to leave
        QTest::newRow("a number used meanwhile, two line changes") << "number" << 2;
        QTest::newRow("a number used meanwhile, three line changes") << "number" << 3;
        QTest::newRow("an explanation a rule refuses, two line changes") << "explanation" << 2;
    }
    void refusedChangeCarriedThroughLineChanges() {
        QFETCH(QString, refused);
        QFETCH(int, lineChanges);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        test::AddEntry(*books.db, "2012-01-02", "1", {{"20800", 500}, {"30200", -500}}, "Opening");
        test::AddEntry(*books.db, "2012-01-05", "2", {{"20600", 20}, {"60200", -20}}, "Sale");
        const QString number = books.value("SELECT jgnum FROM jougen WHERE jgexplic='Sale'");
        const bool byNumber = refused == "number";
        if (!byNumber)
            AnotherProgram(books.file, "CREATE TRIGGER t BEFORE UPDATE ON jougen WHEN NEW.jgexplic='Refused' BEGIN "
                                       "SELECT RAISE(ABORT, 'refused'); END");
        Journal j(books); // on the sale
        j.jg().Edit();
        if (byNumber)
            j.e("jgnum").SetText("900");
        else
            j.e("jgexplic").SetAsString("Refused");
        j.jg().Post();
        if (byNumber)
            AnotherProgram(books.file, "INSERT INTO jougen VALUES (9, '2012-03-01', '2', 900, 'other', 0) | "
                                       "UPDATE gl_sequence SET idjougen=9");
        QStringList whenLeaving; // the status bar and the entry shown, at each try to leave it
        const auto leave = [&] {
            try {
                j.jg().First();
            } catch (const EAbort&) {
                whenLeaving << Q(j.status.PanelText(0)) + " | " +
                                   Q(j.e("jgnum").AsString() + " " + j.e("jgexplic").AsString());
                return;
            }
            whenLeaving << "left";
        };
        leave(); // refused, and said
        int amount = 20;
        for (int round = 0; round < 2 && whenLeaving.last() != "left"; ++round) {
            for (int change = 0; change < lineChanges; ++change) {
                Locate(j.jgli(), "code", "20600");
                j.jgli().Edit();
                j.l("debit").SetText(std::to_string(++amount));
                j.dm.grecalculateDebit();
                j.jgli().Post();
            }
            leave();
            QCOMPARE(books.value("SELECT montant FROM jougenli WHERE glid=(SELECT id FROM comptegl WHERE "
                                 "code='20600')"),
                     QString::number(amount));
        }
        const QString typed = byNumber ? "900 Sale" : number + " Refused";
        const QString held = "Changes not in the file yet: the entry stays until they are saved. | " + typed;
        QCOMPARE(whenLeaving, QStringList({held, held, held}));
        const Rows shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY2(EndsWith(shown[0], "The change of entry " +
                                        (byNumber ? number + ", typed as 900," : number).toStdString() +
                                        " is not stored: it stays on screen as typed, and is saved when the entry is "
                                        "left once the file takes it."),
                 shown[0].c_str());
        QCOMPARE(j.dm.UnstoredChanges(), 1);
        QCOMPARE(books.rows("SELECT jgnum, jgexplic, jgdtct FROM jougen WHERE id=2"),
                 QStringList{number + "|Sale|" + QString::number(amount - 20)});
        QCOMPARE(Problems(books.file), QString());
    }

    // A new row whose id another program took before the save, that program
    // having also deleted the last two rows the window shows and set the
    // counter back under them: the save gives the row a new id that is none
    // of the window's rows, even those the file no longer holds. Refused
    // there too (a rule of that program's, an entry number it took), the row
    // stays on screen as typed under that id, said once: the window shows
    // each id once and no longer shows the rows the file lost. Corrected, the
    // row is stored whole, and the other program's rows are unchanged.
    void newIdAtTheSaveIsNoneTheWindowShows_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("chart") << "chart";
        QTest::newRow("layout") << "layout";
        QTest::newRow("journal entry") << "entry";
        QTest::newRow("journal line") << "line";
    }
    void newIdAtTheSaveIsNoneTheWindowShows() {
        QFETCH(QString, where);
        test::ScriptedDialogs dialogs;
        test::IfrsBooks books;
        const auto idsOf = [](TDataSet& ds) {
            QList<int> ids;
            const int idField = ds.FieldByName("id").Index();
            for (int row = 0; row < ds.ShownRowCount(); ++row) ids << int(ds.RowValue(row, idField).Integer());
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        QList<int> before, after; // the ids the window shows before the save and after it
        QList<int> lost;          // the ids of the rows shown that the other program deleted
        int keptId = 0;           // the id the refused row stays on screen under
        std::string kept;         // how its message ends
        if (where == "chart" || where == "layout") {
            const bool chart = where == "chart";
            const std::string table = chart ? "comptegl" : "etafin";
            if (!chart) AddDefaultLayout(*books.db);
            AnotherProgram(books.file, Q("CREATE TRIGGER t BEFORE INSERT ON " + table + " WHEN NEW." +
                                         (chart ? "code='90100'" : "titre='Typed'") +
                                         " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
            const int last = books.value("SELECT MAX(id) FROM " + table).toInt();
            Editor editor(chart, *books.db);
            editor.run([&] {
                TDataSet& rows = editor.rows();
                editor.add(chart ? "90100" : "Typed"); // last + 1
                before = idsOf(rows);
                AnotherProgram(books.file,
                               QString("DELETE FROM %1 WHERE id>=%2 | INSERT INTO %1 (id, %3) VALUES (%4, %5) | "
                                       "UPDATE gl_sequence SET %6=%7")
                                   .arg(Q(table))
                                   .arg(last - 1)
                                   .arg(chart ? "code, nom" : "section, titre")
                                   .arg(last + 1)
                                   .arg(chart ? "'90500', 'Other'" : "'1', 'Other'")
                                   .arg(chart ? "idgl" : "idetafin")
                                   .arg(last - 2));
                editor.save();
                after = idsOf(rows);
                QCOMPARE(IdsShownTwice(rows), QStringList());
                Locate(rows, editor.field(), chart ? "90100" : "Typed");
                keptId = rows.FieldByName("id").AsInteger();
                rows.Edit();
                rows.FieldByName(editor.field()).SetAsString(chart ? "90105" : "Fixed");
                rows.Post();
                editor.save();
            });
            kept = KeptRowText(TKept::NewRow, chart ? "account 90100" : "row \"Typed\"");
            lost = {last - 1, last};
            QCOMPARE(editor.stored(books.file).filter(QRegularExpression(QString("^(%1|%2|%3|%4)\\|")
                                                                             .arg(last - 1)
                                                                             .arg(last)
                                                                             .arg(last + 1)
                                                                             .arg(keptId))),
                     QStringList({QString("%1|%2").arg(last + 1).arg(chart ? "90500" : "Other"),
                                  QString("%1|%2").arg(keptId).arg(chart ? "90105" : "Fixed")}));
        } else if (where == "entry") {
            test::AddEntry(*books.db, "2012-01-02", "1", {{"20800", 500}, {"30200", -500}}, "Opening");
            test::AddEntry(*books.db, "2012-01-05", "2", {{"20600", 20}, {"60200", -20}}, "Sale");
            test::AddEntry(*books.db, "2012-01-07", "2", {{"70600", 30}, {"20800", -30}}, "Rent");
            books.db->ExecSQL("UPDATE control SET jgnum=900 WHERE id=1;"); // past the numbers of the entries added
            Journal j(books);
            j.entry("2012-01-10", "typed"); // entry 4
            j.line("20800", "5");
            j.line("60200", "", "5");
            j.jgli().Post();
            const std::string number = j.e("jgnum").AsString();
            before = idsOf(j.jg());
            AnotherProgram(books.file, Q("DELETE FROM jougenli WHERE jgid>=2 | DELETE FROM jougen WHERE id>=2 | "
                                         "INSERT INTO jougen VALUES (4, '2012-02-01', '2', " +
                                         number + ", 'other', 0) | UPDATE gl_sequence SET idjougen=1"));
            j.save();
            after = idsOf(j.jg());
            lost = {2, 3};
            QCOMPARE(IdsShownTwice(j.jg()), QStringList());
            QCOMPARE(j.e("jgexplic").AsString(), std::string("typed")); // the user stays on it
            keptId = j.e("id").AsInteger();
            kept = "The new entry " + number + " and its 2 lines are not stored: they stay on screen as typed, and are "
                   "saved when the entry is left once the file takes them.";
            j.jg().Edit();
            j.e("jgnum").SetText("930");
            j.jg().Post();
            j.save();
            QCOMPARE(books.rows("SELECT id, jgnum, jgexplic, (SELECT COUNT(*) FROM jougenli WHERE jgid=j.id) FROM "
                                "jougen AS j ORDER BY id"),
                     QStringList({"1|" + books.value("SELECT jgnum FROM jougen WHERE jgexplic='Opening'") + "|Opening|2",
                                  Q("4|" + number + "|other|0"), QString("%1|930|typed|2").arg(keptId)}));
        } else {
            // Lines 1 to 4 shown; the other program deletes 3 and 4, a
            // balanced pair, and stores lines of an entry of its own under
            // the ids of the two lines typed.
            test::AddEntry(*books.db, "2012-01-02", "1",
                           {{"20800", 500}, {"30200", -500}, {"20600", 20}, {"60200", -20}}, "Opening");
            AnotherProgram(books.file, "CREATE TRIGGER t BEFORE INSERT ON jougenli WHEN NEW.montant=7 BEGIN "
                                       "SELECT RAISE(ABORT, 'refused'); END");
            Journal j(books);
            j.line("70500", "7"); // line 5
            j.line("20800", "", "7"); // line 6
            j.jgli().Post();
            before = idsOf(j.jgli());
            AnotherProgram(books.file, "DELETE FROM jougenli WHERE id>=3 | "
                                       "INSERT INTO jougen VALUES (2, '2012-02-01', '2', 950, 'other', 0) | "
                                       "INSERT INTO jougenli VALUES (5, 6, 3, 2), (6, 16, -3, 2) | "
                                       "UPDATE gl_sequence SET idjougen=2, idjougenli=2");
            j.save();
            after = idsOf(j.jgli());
            lost = {3, 4};
            QCOMPARE(IdsShownTwice(j.jgli()), QStringList());
            Locate(j.jgli(), "code", "70500");
            keptId = j.l("id").AsInteger();
            kept = "The new line of account \"70500\" is not stored: it stays on screen as typed, and is saved again "
                   "with its entry.";
            j.jgli().Edit();
            j.l("debit").SetText("8");
            j.dm.grecalculateDebit();
            j.jgli().Post();
            j.save();
            QCOMPARE(books.rows("SELECT id, montant FROM jougenli WHERE jgid=2 ORDER BY id"),
                     QStringList({"5|3", "6|-3"}));
            QCOMPARE(books.rows("SELECT montant FROM jougenli WHERE jgid=1 ORDER BY montant"),
                     QStringList({"-500", "-7", "8", "500"}));
            QCOMPARE(books.value("SELECT montant FROM jougenli WHERE id=" + std::to_string(keptId)), QString("8"));
            // The line typed with it was stored under a new id as well.
            const int otherTyped = books.value("SELECT id FROM jougenli WHERE montant=-7").toInt();
            QVERIFY2(!before.contains(otherTyped), qPrintable(QString::number(otherTyped)));
        }
        // The row the file refused waited under none of the ids shown before;
        // the rows the file lost went from the screen.
        QVERIFY2(!before.contains(keptId), qPrintable(QString::number(keptId)));
        QVERIFY(after.contains(keptId));
        for (const int id : lost) QVERIFY2(!after.contains(id), qPrintable(QString::number(id)));
        const Rows shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY2(Q(shown[0]).contains(where == "entry" ? "UNIQUE constraint failed" : "refused"), shown[0].c_str());
        QVERIFY2(EndsWith(shown[0], kept), shown[0].c_str());
        QCOMPARE(Problems(books.file), QString());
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
