// The main window driven like a user: start-up state, the library load, the
// File menu with the save window, books open in one copy of the program at a
// time, the debug switch, help, and the clean-up of export files at close and
// quit.
#include "booksetup.h"
#include "frmcontrol.h"
#include "frmmenu.h"
#include "frmpasswd.h"
#include "frmsavedlg.h"
#include "keyboard.h"
#include "scripteddialogs.h"
#include "stdctrls.h"
#include "testutil.h"

#include <QMenuBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QStyle>
#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tavrel;
using test::EnabledMenus;
using test::Child;

namespace {

// Converts a std::string with QString::fromStdString, which reads it as UTF-8, so the program's
// strings can be compared with Qt paths in QCOMPARE.
QString Q(const std::string& s) { return QString::fromStdString(s); }


// Opening for writing creates the file, or truncates an existing one to empty. The result of open
// is ignored, so if the folder is missing no file is made and nothing reports it; callers touch
// into folders the menu has already made.
void Touch(const QString& path) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

// A failed read returns a fixed marker instead of an empty array, so comparing it with bytes that
// were read earlier fails visibly rather than passing by chance.
QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Books set up as the Control window sets them up.
void MakeBooks(const QString& name) {
    // Declared before db, so it is destroyed after db: locals are destroyed in reverse order.
    test::SqliteLoaded sqlite;
    TSQLiteDatabase db(name.toStdString());
    CreateSchema(db);
    // The entity name given here is the one later checks expect after "***Menu***" in the window
    // title of books made by this helper.
    SetUpDefaultBooks(db, "Entity name", true);
}

// The one message expected when Open or New meets books that another copy holds; the same text
// serves for both menu items.
std::string OpenElsewhere(const QString& name) {
    return "The books in " + name.toStdString() + " are open in another copy of the program: nothing was opened.";
}

// main reads this variable. When it is set, the process runs HoldBooksUntilKilled on the path in
// its value instead of the tests.
const char* const kHolderVariable = "TAVREL_HOLD_BOOKS";

// The child program: a second copy that opens the books through the main
// window, says so with one line and waits to be killed.
int HoldBooksUntilKilled(const std::string& file) {
    // The scripted dialogs are created before the window so that any messages from a failed open
    // are captured. They are then written to stderr, where the parent's QVERIFY2 shows them
    // through readAllStandardError.
    test::ScriptedDialogs dialogs;
    TFormMenu menu;
    if (!menu.openDB(file)) {
        for (const std::string& m : dialogs.messages()) std::fprintf(stderr, "%s\n", m.c_str());
        return 1;
    }
    // The parent waits for exactly this line. The flush matters because stdout to a pipe is fully
    // buffered: without it the line would stay in the buffer, and the parent would wait until its
    // timeout.
    std::printf("holding\n");
    std::fflush(stdout);
    // pause returns only when a signal is handled, so the loop keeps the process alive until it is
    // killed. The hold therefore ends only when the process dies, which is the case
    // booksOpenInAnotherCopy checks.
    for (;;) ::pause();
}

// Drives the save window: types a name, optionally a folder, presses Save.
struct SaveWindowScript {
    // Typed into edtFname; the save window joins it to the folder shown in edtDir.
    QString name;
    // When false, the name is only typed and the window is left open for the caller to close or
    // drive further.
    bool pressSave = true;
    // Any other window (the Control window after New) is closed at once.
    void operator()(QDialog* w) const {
        auto* dlg = qobject_cast<TFormSaveDlg*>(w);
        if (!dlg) {
            w->close();
            return;
        }
        Child<QLineEdit>(*dlg, "edtFname")->setText(name);
        if (pressSave) Child<QPushButton>(*dlg, "btbtnSave")->click();
    }
};

} // namespace

// Each slot builds its own TFormMenu and ScriptedDialogs, and drives modal windows by installing a
// driver with SetModalDriver. The driver runs while the window is open, so the clicks inside it
// happen before the menu call returns.
class TestFormMenu : public QObject {
    Q_OBJECT
    QTemporaryDir home_, temp_, config_;
    ModalDriver previousDriver_;

    // home_.path() has no trailing slash, so one is added here. The menu's own folder paths,
    // compared elsewhere, do end in a slash.
    QString homeFile(const QString& name) const { return home_.path() + "/" + name; }

private slots:
    // HOME, TMPDIR and XDG_CONFIG_HOME point at the test's temporary folders, and TEMP and TMP are
    // cleared, so the default data folder, the temp folder and the settings file all fall inside
    // them. This has to run before any TFormMenu is built. The global password window is created
    // once and shared by all the slots; debugSwitch relies on its text lasting from one row to the
    // next.
    void initTestCase() {
        qputenv("HOME", home_.path().toLocal8Bit());
        qputenv("TMPDIR", temp_.path().toLocal8Bit());
        qunsetenv("TEMP");
        qunsetenv("TMP");
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
        FormPasswd = new TFormPasswd(nullptr);
    }
    void cleanupTestCase() {
        // Reset to null after the delete so nothing can reach the freed window afterwards.
        delete FormPasswd;
        FormPasswd = nullptr;
    }
    void cleanup() {
        // Runs after every slot. Clearing the driver stops a lambda that captured a finished
        // slot's locals from being called later, and the library name and debug flag go back to
        // their defaults for the next slot.
        SetModalDriver(nullptr);
        TFormMenu::SqliteLibraryName = TAVREL_SQLITE_LIBNAME;
        wzmDebug = false;
    }

    void startState() {
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        // Building the window with the library present shows no message at all.
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(menu.windowTitle(), QString("***Menu***(v3.2.9)"));
        QCOMPARE(menu.pos(), QPoint(50, 50));
        // With no file open, the status panel shows the data folder, which is the home folder with
        // a trailing slash.
        QCOMPARE(Q(menu.StatusBar()->PanelText(0)), home_.path() + "/");
        QCOMPARE(Q(menu.Paths().TempPath), temp_.path() + "/");
        // The enabled-menus string with no file open; Close, a cancelled New and a failed Open all
        // return the window to this same value.
        QCOMPARE(EnabledMenus(menu), QString("FH"));
        // The debug check box stays both hidden and disabled until the password prompt reveals it.
        QVERIFY(!Child<QCheckBox>(menu, "chkbxDebug")->isVisible() && !Child<QCheckBox>(menu, "chkbxDebug")->isEnabled());
        QCOMPARE(DefaultFormatSettings().DecimalSeparator, '.');
        // The pattern forces two decimals, so 1.5 is padded to "1.50" with the '.' separator
        // checked just above.
        QCOMPARE(FormatFloat("###0.00", 1.5), std::string("1.50"));
        QCOMPARE(DateToStr(EncodeDate(2012, 3, 5)), std::string("2012-03-05"));
        // A single reference is held while the window has the library loaded.
        QCOMPARE(xSqliteRefCount(), 1);
    }

    void missingLibrary() {
        test::ScriptedDialogs dialogs;
        // Set before the window is built, because the library is loaded while the window is being
        // constructed; cleanup restores the default name.
        TFormMenu::SqliteLibraryName = "libsqlite3-missing.so";
        TFormMenu menu;
        // The expected message names the library inside the application's own folder.
        const std::string path = QCoreApplication::applicationDirPath().toStdString() + "/libsqlite3-missing.so";
        QCOMPARE(dialogs.messages(), std::vector<std::string>{
            "ERROR(TFormMenu.FormCreate):\r\nEInOutError\r\nCan not load SQLite client library \"" + path +
            "\". Check your installation."});
        QCOMPARE(dialogs.shown[0].kind, std::string("message"));
        // The window is in the same state as with the library.
        QCOMPARE(menu.windowTitle(), QString("***Menu***(v3.2.9)"));
        QCOMPARE(menu.pos(), QPoint(50, 50));
        QCOMPARE(Q(menu.StatusBar()->PanelText(0)), home_.path() + "/");
        QCOMPARE(EnabledMenus(menu), QString("FH"));
        // A count of zero shows that a failed load keeps no reference.
        QCOMPARE(xSqliteRefCount(), 0);

        // New and Open refuse instead of calling into a missing library.
        dialogs.clear();
        menu.MenuNouveauClick();
        menu.MenuOuvrirClick();
        QCOMPARE(dialogs.shown.size(), size_t(2));
        for (const auto& s : dialogs.shown)
            QCOMPARE(s.text, std::string("The SQLite library is not loaded: no database file can be created or opened."));
        QVERIFY(!menu.Database());
    }

    void newFileThroughSaveWindow() {
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        QString proposed;
        SetModalDriver([&](QDialog* w) {
            if (auto* dlg = qobject_cast<TFormSaveDlg*>(w)) {
                proposed = Child<QLineEdit>(*dlg, "edtDir")->text();
                // The save window is placed 30 pixels right of and below the menu; for a menu at
                // (50, 50) it sits at (80, 80).
                QCOMPARE(dlg->pos(), QPoint(menu.x() + 30, menu.y() + 30));
            }
            // After checking, the shared script types "books" and presses Save, and it closes the
            // Control window that follows.
            SaveWindowScript{"books"}(w);
        });
        menu.MenuNouveauClick();
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(proposed, home_.path() + "/");
        QVERIFY(menu.Database());
        QVERIFY(QFile::exists(homeFile("books")));
        // New makes the export folder tmpVur7 beside the new file.
        QVERIFY(QFileInfo(homeFile("tmpVur7")).isDir());
        QCOMPARE(Q(menu.StatusBar()->PanelText(0)), QString("books"));
        QCOMPARE(EnabledMenus(menu), QString("FOTRTH"));
        // The temp path moves into the export folder. Unlike the start-up value, it carries no
        // trailing slash.
        QCOMPARE(Q(menu.Paths().TempPath), homeFile("tmpVur7"));

        // Exactly the schema's eleven statements, in order, nothing else.
        const std::vector<std::string> schema = test::QueryRows(*menu.Database(), "SELECT sql FROM sqlite_master ORDER BY rowid");
        const std::vector<std::string> expected = {
            "CREATE TABLE control (\nid INTEGER PRIMARY KEY,\ncienom VARCHAR(80),\njgnum INTEGER,\nifrs CHAR(1),\n"
            "datrapdeb DATE,\ndatrapfin DATE,\nseparator VARCHAR(3),\ndecimal CHAR(1),\nidbnr INTEGER)",
            "CREATE TABLE comptegl (\nid INTEGER PRIMARY KEY,\ncode VARCHAR(20) NOT NULL,\nnom VARCHAR(60))",
            "CREATE TABLE jougen (\nid INTEGER PRIMARY KEY,\njgdate DATE NOT NULL,\njgtype VARCHAR(4),\n"
            "jgnum INTEGER CHECK (jgnum>0),\njgexplic TEXT,\njgdtct NUMERIC(10,2))",
            "CREATE TABLE jougenli (\nid INTEGER PRIMARY KEY,\nglid INTEGER CHECK (glid>0),\nmontant NUMERIC(12,2),\n"
            "jgid INTEGER CHECK (jgid>0))",
            "CREATE TABLE gl_sequence (\nid INTEGER PRIMARY KEY,\nidetafin INTEGER,\nidgl INTEGER,\nidjougen INTEGER,\n"
            "idjougenli INTEGER)",
            "CREATE TABLE etafin (\nid INTEGER PRIMARY KEY,\nsection CHAR(4) NOT NULL,\ntitre VARCHAR(80),\n"
            "codemin VARCHAR(20),\ncodemax VARCHAR(20),\ndtct CHAR(4))",
            "CREATE INDEX xjgid\nON jougenli (jgid)",
            "CREATE INDEX xglid\nON jougenli (glid)",
            "CREATE UNIQUE INDEX xcode\nON comptegl (code)",
            "CREATE UNIQUE INDEX xjgnum\nON jougen (jgnum)",
            "CREATE INDEX xjgdate\nON jougen (jgdate)",
        };
        QCOMPARE(schema, expected);

        // The next New proposes the folder of that file.
        Touch(homeFile("tmpVur7/vur71.csv"));
        // The driver has no type check, since only the save window is expected here; close() acts
        // as the close box, which cancels.
        SetModalDriver([&](QDialog* w) {
            proposed = Child<QLineEdit>(*w, "edtDir")->text();
            w->close(); // the close box
        });
        menu.MenuNouveauClick();
        QCOMPARE(proposed, home_.path() + "/");
        // Even when cancelled, New first gives up the open file: the database is gone, the export
        // file is deleted, the title is bare and the status panel is empty.
        QCOMPARE(dialogs.messages(), std::vector<std::string>{"New File Cancelled"});
        QVERIFY(!menu.Database());
        QVERIFY(!QFile::exists(homeFile("tmpVur7/vur71.csv")));
        QCOMPARE(menu.windowTitle(), QString("***Menu***"));
        QCOMPARE(Q(menu.StatusBar()->PanelText(0)), QString());
        QCOMPARE(EnabledMenus(menu), QString("FH"));
    }

    void createDbLeavesTablesEmpty() {
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        const std::string name = homeFile("empty.db").toStdString();
        // createDb writes the schema into the file but leaves no database open in the window, as
        // the next check shows.
        menu.createDb(name);
        QVERIFY(!menu.Database());
        QVERIFY(dialogs.messages().empty());
        TSQLiteDatabase db(name);
        for (const char* table : {"control", "comptegl", "jougen", "jougenli", "gl_sequence", "etafin"})
            QCOMPARE(test::QueryValue(db, std::string("SELECT COUNT(*) FROM ") + table), std::string("0"));
        // An existing table makes the creation fail and frees the connection.
        menu.createDb(name);
        QCOMPARE(dialogs.messages().size(), size_t(1));
        // The error text starts with the method's name and the exception class, each followed by
        // CR LF, the same form as the library-load message.
        QVERIFY(StartsWith(dialogs.messages()[0], "ERROR(TFormMenu.createDb):\r\nESQLiteException\r\n"));
        QVERIFY(!menu.Database());
    }

    void newFileSetsUpBooksInControlWindow() {
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        QStringList shown;
        QString menusWhileControl;
        SetModalDriver([&](QDialog* w) {
            // The class name of every modal window is recorded, so the order in which they appear
            // can be checked.
            shown << w->metaObject()->className();
            if (qobject_cast<TFormSaveDlg*>(w)) {
                SaveWindowScript{"newbooks"}(w);
            } else {
                // Taken while the Control window is open: at that point only one menu is enabled.
                menusWhileControl = EnabledMenus(menu);
                QCOMPARE(w->pos(), menu.pos() + QPoint(30, 30));
                w->close();
            }
        });
        menu.MenuNouveauClick();
        QCOMPARE(shown, QStringList({"tavrel::TFormSaveDlg", "tavrel::TFormControl"}));
        QCOMPARE(menusWhileControl, QString("H"));
        QCOMPARE(EnabledMenus(menu), QString("FOTRTH"));
        // Once the Control window closes, the title takes the entity name from the new books.
        QCOMPARE(menu.windowTitle(), QString("***Menu***Entity name"));
        QVERIFY(dialogs.messages().empty());
        // QueryRows joins the columns of each row with '|'; these are the control row's default
        // values.
        QCOMPARE(test::QueryRows(*menu.Database(), "SELECT cienom, jgnum, ifrs, idbnr FROM control"),
                 std::vector<std::string>{"Entity name|100|I|9"});

        // Objects > Control on the set-up books: the caption follows a new name.
        SetModalDriver([&](QDialog* w) {
            // keyClicks goes to the focused widget, so the window has to be active first.
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
            auto* edit = w->findChild<QLineEdit*>("dbedtCieNom");
            QVERIFY(edit);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, "L'");
            // é has no key code of its own, so it is sent as event text with Key_unknown.
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(QChar(0xE9)), Qt::NoModifier);
            QTest::keyClicks(edit, "cole & <Co>");
            w->close();
        });
        Child<QAction>(menu, "MenuControl")->trigger();
        // The caption shows the apostrophe, the ampersand and the angle brackets exactly as typed,
        // and the database stores the é as UTF-8.
        QCOMPARE(menu.windowTitle(), QString("***Menu***L'école & <Co>"));
        QCOMPARE(test::QueryValue(*menu.Database(), "SELECT cienom FROM control"),
                 std::string("L'\xc3\xa9" "cole & <Co>"));
    }

    void chartWindowFromMenu() {
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        // The window is shown and exposed so that the positions and sizes of the windows opened
        // from it are real.
        menu.show();
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        SetModalDriver(SaveWindowScript{"chart"});
        menu.MenuNouveauClick();
        // Setting the debug flag before each trigger changes the width of the account window that
        // opens.
        for (bool debug : {true, false}) {
            wzmDebug = debug;
            QString menus;
            int width = 0;
            SetModalDriver([&](QDialog* w) {
                QCOMPARE(QString(w->metaObject()->className()), QString("tavrel::TFormGlAccount"));
                menus = EnabledMenus(menu);
                QCOMPARE(w->pos(), menu.pos() + QPoint(30, 30));
                width = w->width();
                w->close();
            });
            Child<QAction>(menu, "MenuCompteGl")->trigger();
            QCOMPARE(menus, QString("H"));
            // Debug on gives 495 pixels and off gives 450.
            QCOMPARE(width, debug ? 495 : 450);
            QCOMPARE(EnabledMenus(menu), QString("FOTRTH"));
        }
        QVERIFY(dialogs.messages().empty());
    }

    void journalWindowFromMenu() {
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        menu.show();
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        SetModalDriver(SaveWindowScript{"journal"});
        menu.MenuNouveauClick();
        QString menus, caption;
        SetModalDriver([&](QDialog* w) {
            caption = w->windowTitle();
            menus = EnabledMenus(menu);
            // Like the other windows opened from the menu, the journal window sits at an offset of
            // (30, 30) from it.
            QCOMPARE(w->pos(), menu.pos() + QPoint(30, 30));
            w->close();
        });
        Child<QAction>(menu, "MenuJougen")->trigger();
        QCOMPARE(caption, QString("General Journal"));
        QCOMPARE(menus, QString("H"));
        QCOMPARE(EnabledMenus(menu), QString("FOTRTH"));
        QVERIFY(dialogs.messages().empty());
    }

    // A file that is no database fails at once: one message, no window, the
    // program as with no file open, the file's bytes as they were.
    void openedFileThatIsNotADatabase_data() {
        // The file contents under test, one row each for text and for binary data.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArray("Shopping list\nbread\nmilk\n").repeated(50);
        // The explicit length of 16 keeps the embedded zero bytes, which the const char*
        // constructor alone would cut off at the first NUL.
        QTest::newRow("picture") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16).repeated(40);
    }
    void openedFileThatIsNotADatabase() {
        QFETCH(QByteArray, bytes);
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        // Captured before the Open, so the window can be shown to return to exactly this state.
        const QString noFileMenus = EnabledMenus(menu);
        const QString name = homeFile("notes.txt");
        {
            // The QFile is closed at the end of the block, so the bytes are on disk before the
            // menu opens the file.
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        int windows = 0;
        SetModalDriver([&](QDialog* w) {
            ++windows;
            w->close();
        });
        // fileNames answers the open-file dialog with this path.
        dialogs.fileNames = {name.toStdString()};
        menu.MenuOuvrirClick();
        const auto messages = dialogs.messages();
        QCOMPARE(messages.size(), size_t(1));
        QVERIFY2(StartsWith(messages[0], "ERROR(TFormMenu.openSQLite3):\r\nESQLiteException\r\n"),
                 messages[0].c_str());
        // The SQLite error text is carried inside the message.
        QVERIFY(messages[0].find("Error [26]: File opened that is not a database file.") != std::string::npos);
        QCOMPARE(windows, 0);
        QVERIFY(!menu.Database());
        QCOMPARE(EnabledMenus(menu), noFileMenus);
        // Close with no database open must not touch the file; the bytes read back below prove
        // that.
        menu.MenuCloseDbClick();
        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
    }

    void saveWindowRules() {
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        Touch(homeFile("existing"));
        int step = 0;
        // The whole sequence runs inside a single driver call, while the modal save window is
        // still open.
        SetModalDriver([&](QDialog* w) {
            auto* dlg = qobject_cast<TFormSaveDlg*>(w);
            // An empty name is refused; the window stays open.
            Child<QPushButton>(*dlg, "btbtnSave")->click();
            QVERIFY(dlg->isVisible());
            QCOMPARE(dialogs.messages().back(), std::string("A file name must be entered"));
            // An existing name asks; Cancel keeps the window open.
            Child<QLineEdit>(*dlg, "edtFname")->setText("existing");
            // The answers are used in turn: Cancel for this Save, OK for the next one.
            dialogs.answers = {IDCANCEL, IDOK};
            Child<QPushButton>(*dlg, "btbtnSave")->click();
            QVERIFY(dlg->isVisible());
            QCOMPARE(dialogs.shown.back().kind, std::string("messageBox"));
            QCOMPARE(Q(dialogs.shown.back().text), "File " + homeFile("existing") + " exists. Replace?");
            QCOMPARE(dialogs.shown.back().caption, std::string("File exists"));
            QCOMPARE(dialogs.shown.back().flags, MB_OKCANCEL | MB_ICONQUESTION);
            QVERIFY(QFile::exists(homeFile("existing")));
            // OK replaces it.
            Child<QPushButton>(*dlg, "btbtnSave")->click();
            ++step;
            // Replacing the driver from inside itself means the Control window that opens after
            // Save is handled by the new one, which only closes it.
            SetModalDriver([](QDialog* control) { control->close(); });
        });
        menu.MenuNouveauClick();
        // The save-window driver ran exactly once, so the window closed after OK.
        QCOMPARE(step, 1);
        QVERIFY(menu.Database());
        // Eleven schema objects means the replaced file holds a fresh schema and none of the empty
        // file it replaced.
        QCOMPARE(test::QueryValue(*menu.Database(), "SELECT COUNT(*) FROM sqlite_master"), std::string("11"));
    }

    // Replace on a file the program cannot open (a socket here; an unreadable
    // file for a user who is not root): whether another copy holds it cannot
    // be told, so it is not replaced; the save window stays open and says so.
    void replaceRefusedForAFileThatCannotBeOpened() {
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        const QString name = homeFile("socket");
        // Removes a leftover file, since bind fails if the path already exists.
        QFile::remove(name);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        // The address is zero-initialised and the path is checked to be shorter than sun_path, so
        // the byte after the copied path is still the NUL terminator.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = name.toLocal8Bit();
        QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        bool stayedOpen = false;
        SetModalDriver([&](QDialog* w) {
            auto* dlg = qobject_cast<TFormSaveDlg*>(w);
            QVERIFY(dlg);
            Child<QLineEdit>(*dlg, "edtFname")->setText("socket");
            // OK answers the replace question, so the program goes on to test whether it can open
            // the socket.
            dialogs.answers = {IDOK};
            Child<QPushButton>(*dlg, "btbtnSave")->click();
            stayedOpen = dlg->isVisible();
            w->close();
        });
        menu.MenuNouveauClick();
        ::close(fd);
        // The three texts are the replace question, the cannot-open notice and the cancellation.
        const auto shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(3));
        QVERIFY2(StartsWith(shown[1], "Cannot open \"" + name.toStdString() + "\": ") &&
                     EndsWith(shown[1], "\r\n\r\nThe file is not replaced: the program cannot tell whether another "
                                        "copy has it open."),
                 shown[1].c_str());
        QCOMPARE(shown[2], std::string("New File Cancelled"));
        QVERIFY(stayedOpen);
        // The socket is still there, so nothing was deleted.
        QVERIFY(QFileInfo(name).exists());
        QVERIFY(!menu.Database());
        QFile::remove(name);
    }

    void cancelledFolderChoiceUsesNameAlone() {
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        QTemporaryDir cwd;
        const QString old = QDir::currentPath();
        // The current folder is changed so that a bare file name has a known place to land in; it
        // is restored before the checks below.
        QDir::setCurrent(cwd.path());
        SetModalDriver([&](QDialog* w) {
            if (auto* dlg = qobject_cast<TFormSaveDlg*>(w)) {
                // An empty answer to the folder dialog stands for Cancel, and the folder field is
                // left empty.
                dialogs.fileNames = {""}; // the folder dialog is cancelled
                Child<QPushButton>(*dlg, "btbtnDataDir")->click();
                QCOMPARE(Child<QLineEdit>(*dlg, "edtDir")->text(), QString());
            }
            SaveWindowScript{"relbooks"}(w);
        });
        menu.MenuNouveauClick();
        QDir::setCurrent(old);
        // The only recorded text is the folder prompt; no error is shown.
        QCOMPARE(dialogs.messages(), std::vector<std::string>{"Choose directory"});
        // With an empty folder field, the name alone is used, relative to the current folder.
        QVERIFY(QFile::exists(cwd.path() + "/relbooks"));
    }

    void openAndClose() {
        test::ScriptedDialogs dialogs;
        const QString folder = homeFile("openme");
        QDir().mkpath(folder);
        TFormMenu menu;
        // The file is made without being opened, so the Opens below start from a closed state.
        menu.createDb((folder + "/books.db").toStdString());
        SetModalDriver([](QDialog* w) { w->close(); }); // the Control window
        dialogs.fileNames = {""};
        menu.MenuOuvrirClick();
        QCOMPARE(dialogs.messages(), std::vector<std::string>{"File Open Cancelled"});
        // The text of the open dialog is the folder it starts in.
        QCOMPARE(Q(dialogs.shown[0].text), home_.path() + "/"); // the open dialog starts in the home folder
        QCOMPARE(dialogs.shown[0].kind, std::string("openFile"));
        QCOMPARE(dialogs.shown[0].flags, int(ofFileMustExist));

        dialogs.clear();
        dialogs.fileNames = {(folder + "/books.db").toStdString()};
        menu.MenuOuvrirClick();
        QCOMPARE(Q(dialogs.shown[0].text), home_.path() + "/");
        QVERIFY(menu.Database());
        // The data path becomes the folder of the opened file, with a trailing slash.
        QCOMPARE(Q(menu.Paths().DataPath), folder + "/");
        QVERIFY(QFileInfo(folder + "/tmpVur7").isDir());
        QCOMPARE(Q(menu.StatusBar()->PanelText(0)), QString("books.db"));
        QCOMPARE(EnabledMenus(menu), QString("FOTRTH"));

        // Close deletes the export files and keeps the folder and other files.
        Touch(folder + "/tmpVur7/vur71.csv");
        Touch(folder + "/tmpVur7/vur71.tmp");
        Touch(folder + "/tmpVur7/notes.txt");
        // Close deletes only the export files named vur71; notes.txt and the folder itself stay.
        menu.MenuCloseDbClick();
        QVERIFY(!menu.Database());
        QVERIFY(!QFile::exists(folder + "/tmpVur7/vur71.csv"));
        QVERIFY(!QFile::exists(folder + "/tmpVur7/vur71.tmp"));
        QVERIFY(QFile::exists(folder + "/tmpVur7/notes.txt"));
        QCOMPARE(menu.windowTitle(), QString("***Menu***"));
        QCOMPARE(EnabledMenus(menu), QString("FH"));

        // Opening again finds the folder and leaves it in place.
        dialogs.fileNames = {(folder + "/books.db").toStdString()};
        menu.MenuOuvrirClick();
        QVERIFY(menu.Database());
        // Reopening reuses the existing folder and leaves the files in it alone.
        QVERIFY(QFile::exists(folder + "/tmpVur7/notes.txt"));
    }

    // A second copy of the program (this test started again as a child)
    // holds the books: Open and New in this copy are refused with one message
    // and leave the file as it was; once that copy is killed, Open works.
    void booksOpenInAnotherCopy() {
        const QString name = homeFile("held.db");
        // The books are made before the child starts, so the child can open them.
        MakeBooks(name);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kHolderVariable, name);
        child.setProcessEnvironment(env);
        // The child is this same test program, started with the same platform plugin so that its
        // QApplication can start. The environment variable sends it to HoldBooksUntilKilled.
        child.start(QCoreApplication::applicationFilePath(), {"-platform", QGuiApplication::platformName()});
        // If any check fails and returns early, the guard still kills the child, so it cannot
        // outlive the slot.
        const auto killChild = qScopeGuard([&] {
            child.kill();
            child.waitForFinished();
        });
        // Waits until a whole line is ready. The loop also ends when a 60-second wait passes with
        // nothing read or the child exits; the check below then shows the child's stderr.
        while (!child.canReadLine() && child.waitForReadyRead(60000)) {
        }
        QVERIFY2(child.canReadLine(), child.readAllStandardError().constData());
        QCOMPARE(child.readLine(), QByteArray("holding\n"));
        // Snapshot of the file, compared after each refusal to show it was never written.
        const QByteArray bytes = Bytes(name);

        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        int windows = 0;
        SetModalDriver([&](QDialog* w) {
            ++windows;
            w->close();
        });
        dialogs.fileNames = {name.toStdString()};
        menu.MenuOuvrirClick();
        QCOMPARE(dialogs.messages(), std::vector<std::string>{OpenElsewhere(name)});
        QCOMPARE(windows, 0);
        QVERIFY(!menu.Database());
        QCOMPARE(EnabledMenus(menu), QString("FH"));
        // The refused Open did not change the file.
        QCOMPARE(Bytes(name), bytes);

        // New given the same name and told to replace it: refused before the
        // file is deleted; the save window stays open, as after Cancel.
        dialogs.clear();
        bool stayedOpen = false;
        SetModalDriver([&](QDialog* w) {
            auto* dlg = qobject_cast<TFormSaveDlg*>(w);
            QVERIFY(dlg);
            Child<QLineEdit>(*dlg, "edtFname")->setText("held.db");
            dialogs.answers = {IDOK};
            Child<QPushButton>(*dlg, "btbtnSave")->click();
            stayedOpen = dlg->isVisible();
            w->close();
        });
        menu.MenuNouveauClick();
        // In order: the replace question answered with OK, the refusal, then the cancellation.
        QCOMPARE(dialogs.messages(), (std::vector<std::string>{"File " + name.toStdString() + " exists. Replace?",
                                                               OpenElsewhere(name), "New File Cancelled"}));
        QVERIFY(stayedOpen);
        QVERIFY(!menu.Database());
        QCOMPARE(Bytes(name), bytes);

        // A killed copy leaves no hold behind.
        child.kill();
        QVERIFY(child.waitForFinished());
        dialogs.clear();
        SetModalDriver([](QDialog* w) { w->close(); });
        dialogs.fileNames = {name.toStdString()};
        menu.MenuOuvrirClick();
        // The Open after the kill shows no message at all.
        QCOMPARE(dialogs.messages(), std::vector<std::string>{});
        QVERIFY(menu.Database());
        QCOMPARE(menu.windowTitle(), QString("***Menu***Entity name"));
    }

    // A copy lets its books go whenever it stops working on them, so that
    // it (or another copy) can open them again; opened again, they are held.
    void booksLetGo_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Close, then Open") << "close";
        QTest::newRow("Open of the same books") << "open";
        QTest::newRow("New in their place") << "new";
        QTest::newRow("the window destroyed, then another") << "destroy";
    }
    // Each row ends by opening the same books in some way other than Close, Open, New or
    // destroy-then-open.
    void booksLetGo() {
        QFETCH(QString, how);
        const QString name = homeFile("letgo.db");
        QFile::remove(name);
        MakeBooks(name);
        test::ScriptedDialogs dialogs;
        // A std::optional lets the "destroy" row destroy the window and build a new one in the
        // same place.
        std::optional<TFormMenu> menu;
        menu.emplace();
        SetModalDriver([](QDialog* w) { w->close(); });
        dialogs.fileNames = {name.toStdString()};
        menu->MenuOuvrirClick();
        QVERIFY(menu->Database());

        if (how == "close") menu->MenuCloseDbClick();
        if (how == "destroy") {
            menu.reset();
            menu.emplace();
        }
        if (how == "new") {
            // OK answers the replace question that New asks about the existing file.
            dialogs.answers = {IDOK};
            SetModalDriver(SaveWindowScript{"letgo.db"});
            menu->MenuNouveauClick();
        } else {
            dialogs.fileNames = {name.toStdString()};
            menu->MenuOuvrirClick();
        }
        const std::vector<std::string> replace{"File " + name.toStdString() + " exists. Replace?"};
        // Only New asks a question; the other rows show nothing.
        QCOMPARE(dialogs.messages(), how == "new" ? replace : std::vector<std::string>{});
        QVERIFY(menu->Database());
        QCOMPARE(menu->windowTitle(), QString("***Menu***Entity name"));
        // A new hold taken from this process fails, which shows the reopened window holds the
        // books. The temporary hold is destroyed at the end of the expression.
        QVERIFY(!TBooksHold(name.toStdString()).Held());
    }

    // Another copy opens the new books between their making and their
    // opening: that copy keeps them, and this one says so once.
    void newBooksTakenBeforeTheirOpen() {
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        const QString name = homeFile("taken.db");
        std::optional<TBooksHold> otherCopy;
        int windows = 0;
        // The only call is for the save window. Right after Save is pressed, the file is made and
        // a hold is taken on it, before MenuNouveauClick goes on to open the books.
        SetModalDriver([&](QDialog* w) {
            ++windows;
            SaveWindowScript{"taken.db"}(w);
            Touch(name);
            otherCopy.emplace(name.toStdString());
        });
        menu.MenuNouveauClick();
        // The hold taken inside the driver did succeed, so this window was the one shut out.
        QVERIFY(otherCopy && otherCopy->Held());
        QCOMPARE(dialogs.messages(), std::vector<std::string>{OpenElsewhere(name)});
        // One window means the Control window never appeared for the refused books.
        QCOMPARE(windows, 1);
        QVERIFY(!menu.Database());
        QVERIFY(QFile::exists(name));
    }

    void quitWithoutFileCleansSystemTemp() {
        // In the system temp folder, only the files named vur7 plus more characters and an
        // extension are expected to go; a plain "vur7" and other.csv must stay.
        Touch(temp_.path() + "/vur71.csv");
        Touch(temp_.path() + "/vur72.tmp");
        Touch(temp_.path() + "/vur7");
        Touch(temp_.path() + "/other.csv");
        {
            test::ScriptedDialogs dialogs;
            TFormMenu menu;
            menu.show();
            menu.MenuQuitterClick();
            // Quit hides the window without any prompt.
            QVERIFY(!menu.isVisible());
            QVERIFY(dialogs.shown.empty());
        }
        QVERIFY(!QFile::exists(temp_.path() + "/vur71.csv"));
        QVERIFY(!QFile::exists(temp_.path() + "/vur72.tmp"));
        QVERIFY(QFile::exists(temp_.path() + "/vur7"));
        QVERIFY(QFile::exists(temp_.path() + "/other.csv"));
        QVERIFY(QDir(temp_.path()).exists());
        QCOMPARE(xSqliteRefCount(), 0);
    }

    // Close and Quit take the program's export files ("vur7" names) away, a
    // link among them as a link; Quit then takes the export folder beside the
    // last books opened, once nothing else is left in it: a file the user
    // saved there stays, and so does the folder. Close keeps the folder.
    void exportFolderAtCloseAndQuit_data() {
        // Each row gives Quit or Close, whether the user has a file in the export folder, whether
        // an export file is a link, and whether the folder should remain.
        QTest::addColumn<bool>("quit");
        QTest::addColumn<bool>("usersFile");
        QTest::addColumn<bool>("link"); // an export file that is a link to a file elsewhere
        QTest::addColumn<bool>("folderStays");
        QTest::newRow("close, the user's file") << false << true << false << true;
        QTest::newRow("close, nothing else") << false << false << false << true;
        QTest::newRow("quit, the user's file") << true << true << false << true;
        QTest::newRow("quit, nothing else") << true << false << false << false;
        QTest::newRow("quit, a link") << true << false << true << false;
    }
    void exportFolderAtCloseAndQuit() {
        QFETCH(bool, quit);
        QFETCH(bool, usersFile);
        QFETCH(bool, link);
        QFETCH(bool, folderStays);
        test::ScriptedDialogs dialogs;
        QTemporaryDir a, b, elsewhere;
        TFormMenu menu;
        // Both files are made first, then both opened in turn. fileNames holds the two paths, one
        // for each Open.
        menu.createDb((a.path() + "/x.db").toStdString());
        menu.createDb((b.path() + "/y.db").toStdString());
        SetModalDriver([](QDialog* w) { w->close(); }); // the Control window
        dialogs.fileNames = {(a.path() + "/x.db").toStdString(), (b.path() + "/y.db").toStdString()};
        menu.MenuOuvrirClick();
        menu.MenuOuvrirClick();
        const QString folder = b.path() + "/tmpVur7";
        Touch(folder + "/vur71.csv");
        Touch(folder + "/vur71.tmp");
        if (usersFile) Touch(folder + "/statements.ods");
        // The link target lies in a folder the clean-up never looks at, so its survival shows that
        // the link was removed and not followed.
        const QString target = elsewhere.filePath("vur72.ods");
        Touch(target);
        if (link) QVERIFY(QFile::link(target, folder + "/vur72.ods"));
        if (quit) {
            menu.show();
            menu.MenuQuitterClick();
        } else {
            menu.MenuCloseDbClick();
        }
        QVERIFY(!QFileInfo::exists(folder + "/vur71.csv"));
        QVERIFY(!QFileInfo::exists(folder + "/vur71.tmp"));
        // isSymLink is false because the link itself is gone; a check of exists would follow the
        // link to the target instead.
        QVERIFY(!QFileInfo(folder + "/vur72.ods").isSymLink());
        QVERIFY(QFile::exists(target));
        QCOMPARE(QFile::exists(folder + "/statements.ods"), usersFile);
        QCOMPARE(QFileInfo(folder).isDir(), folderStays);
        QVERIFY(QDir(a.path() + "/tmpVur7").exists()); // only the last books' folder is looked at
        QVERIFY(dialogs.messages().empty());
    }

    // The export folder beside the books is a link to a folder of the user's:
    // the exports went there through it, and Quit takes them away, but
    // neither the link nor the folder it points at, full or left empty, nor
    // the user's file in it.
    void exportFolderLinkAtQuit_data() {
        // Each row lists the files put into the linked folder and the files expected to remain
        // after Quit.
        QTest::addColumn<QStringList>("inFolder"); // what the linked folder holds
        QTest::addColumn<QStringList>("left");
        QTest::newRow("the user's file and an export")
            << QStringList{"mine.ods", "vur71.csv"} << QStringList{"mine.ods"};
        QTest::newRow("an export, the folder then empty")
            << QStringList{"vur71.csv"} << QStringList{};
        QTest::newRow("nothing") << QStringList{} << QStringList{};
    }
    void exportFolderLinkAtQuit() {
        QFETCH(QStringList, inFolder);
        QFETCH(QStringList, left);
        test::ScriptedDialogs dialogs;
        QTemporaryDir books, elsewhere;
        const QString target = elsewhere.filePath("exports");
        QVERIFY(QDir().mkdir(target));
        for (const QString& name : inFolder) Touch(target + "/" + name);
        const QString folder = books.filePath("tmpVur7");
        // The export folder beside the books is made as a link before the window opens the books,
        // so Open finds it already there.
        QVERIFY(QFile::link(target, folder));
        TFormMenu menu;
        menu.createDb(books.filePath("x.db").toStdString());
        SetModalDriver([](QDialog* w) { w->close(); }); // the Control window
        dialogs.fileNames = {books.filePath("x.db").toStdString()};
        menu.MenuOuvrirClick();
        QVERIFY(menu.Database());
        menu.show();
        menu.MenuQuitterClick();
        // The link stays and still points at the user's folder.
        QVERIFY(QFileInfo(folder).isSymLink());
        QCOMPARE(QFileInfo(folder).symLinkTarget(), target);
        QVERIFY(QFileInfo(target).isDir());
        // Hidden and System are included so that no leftover file escapes the comparison.
        QCOMPARE(QDir(target).entryList(QDir::Files | QDir::Hidden | QDir::System), left);
        QVERIFY(dialogs.messages().empty());
    }

    void debugSwitch_data() {
        // The rows cover the modifiers with the K key, the text typed, whether the prompt is
        // closed with the close box, and whether the check box should appear. The expected text
        // matches in any case, and the close box counts as a submission.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("closeBox");
        QTest::addColumn<bool>("revealed");
        QTest::newRow("right") << int(Qt::ControlModifier) << "KDRKDR" << false << true;
        QTest::newRow("lower case") << int(Qt::ControlModifier) << "kdrkdr" << false << true;
        QTest::newRow("close box") << int(Qt::ControlModifier) << "kDrKdR" << true << true;
        QTest::newRow("ctrl shift") << int(Qt::ControlModifier | Qt::ShiftModifier) << "KDRKDR" << false << true;
        QTest::newRow("wrong") << int(Qt::ControlModifier) << "KDRKD" << false << false;
    }
    void debugSwitch() {
        QFETCH(int, modifiers);
        QFETCH(QString, typed);
        QFETCH(bool, closeBox);
        QFETCH(bool, revealed);
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        menu.show();
        QString shownText;
        SetModalDriver([&](QDialog* w) {
            // The prompt is the global FormPasswd window created in initTestCase.
            QCOMPARE(w, static_cast<QDialog*>(FormPasswd));
            // Records the field's text at the moment the prompt appears; it must not be empty, as
            // the check below requires.
            shownText = Child<QLineEdit>(*FormPasswd, "edtPasswd")->text();
            QCOMPARE(Child<QLineEdit>(*FormPasswd, "edtPasswd")->echoMode(), QLineEdit::Password);
            // Besides password echo mode, the style's password character must be '*'.
            QCOMPARE(Child<QLineEdit>(*FormPasswd, "edtPasswd")->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                                      Child<QLineEdit>(*FormPasswd, "edtPasswd")),
                     int('*'));
            Child<QLineEdit>(*FormPasswd, "edtPasswd")->setText(typed);
            if (closeBox)
                w->close();
            else
                Child<QPushButton>(*FormPasswd, "btBtnSubmit")->click();
        });
        // Ctrl+K, with or without Shift, brings up the prompt.
        QTest::keyClick(&menu, Qt::Key_K, Qt::KeyboardModifiers(modifiers));
        QVERIFY(!shownText.isEmpty());
        QCOMPARE(Child<QCheckBox>(menu, "chkbxDebug")->isVisible(), revealed);
        QCOMPARE(Child<QCheckBox>(menu, "chkbxDebug")->isEnabled(), revealed);
        // No message is shown, whether the answer was right or wrong.
        QVERIFY(dialogs.shown.empty()); // a wrong password shows nothing
        if (revealed) {
            // Each click flips wzmDebug: on, then off again.
            Child<QCheckBox>(menu, "chkbxDebug")->click();
            QVERIFY(wzmDebug);
            Child<QCheckBox>(menu, "chkbxDebug")->click();
            QVERIFY(!wzmDebug);
        }
        // The prompt keeps the last answer.
        QCOMPARE(Child<QLineEdit>(*FormPasswd, "edtPasswd")->text(), typed);
    }

    void otherKeysIgnored() {
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        menu.show();
        bool prompted = false;
        SetModalDriver([&](QDialog*) { prompted = true; });
        // Plain K, Alt+K and Ctrl+J must not bring up the password prompt.
        QTest::keyClick(&menu, Qt::Key_K);
        QTest::keyClick(&menu, Qt::Key_K, Qt::AltModifier);
        QTest::keyClick(&menu, Qt::Key_J, Qt::ControlModifier);
        QVERIFY(!prompted);
    }

    void passwordIsASetting() {
        {
            // The settings file lands under XDG_CONFIG_HOME, set in initTestCase. Ending the block
            // destroys the QSettings object, which writes the value out before the window reads
            // it.
            QSettings s(QSettings::IniFormat, QSettings::UserScope, "tavrel", "tavrel");
            s.setValue("debug/password", "OTHER");
        }
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        menu.show();
        // Lower-case text against an upper-case setting shows that the comparison ignores case;
        // the stored value replaces the built-in one.
        SetModalDriver([&](QDialog*) { Child<QLineEdit>(*FormPasswd, "edtPasswd")->setText("other"); });
        QTest::keyClick(&menu, Qt::Key_K, Qt::ControlModifier);
        // The setting is removed before the check, so a failure cannot leave it behind for later
        // slots.
        QSettings(QSettings::IniFormat, QSettings::UserScope, "tavrel", "tavrel").remove("debug/password");
        QVERIFY(Child<QCheckBox>(menu, "chkbxDebug")->isVisible());
    }

    void helpOpensAddressWithOpener() {
        QTemporaryDir bin;
        const QString record = bin.path() + "/args.txt";
        {
            QFile script(bin.path() + "/xdg-open");
            QVERIFY(script.open(QIODevice::WriteOnly));
            // The fake opener writes each of its arguments on its own line into the record file.
            script.write(("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + "'\n").toUtf8());
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QByteArray oldPath = qgetenv("PATH");
        // PATH holds only the fake opener's folder, so it is the one found; PATH is restored right
        // after the call.
        qputenv("PATH", bin.path().toLocal8Bit());
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        menu.MenuAideEnLigneClick();
        qputenv("PATH", oldPath);
        // QTRY_VERIFY keeps polling, since the opener may still be running after the menu call
        // returns.
        QTRY_VERIFY(QFile::exists(record) && QFileInfo(record).size() > 0);
        QFile f(record);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Exactly one argument, the fixed help page, was passed to the opener.
        QCOMPARE(QString::fromUtf8(f.readAll()),
                 QString("http://localhost/education/tavrel/tavrelen/tavrelen_01/tavrelen_01.html\n"));
        QVERIFY(dialogs.shown.empty());
    }

    void aboutWindow() {
        test::ScriptedDialogs dialogs;
        TFormMenu menu;
        QString caption, text;
        SetModalDriver([&](QDialog* w) {
            caption = w->windowTitle();
            text = w->findChild<QTextEdit*>("Memo1")->toPlainText();
            // The About window sits at (50, 50), which is the menu's own start position and not
            // the usual 30-pixel offset.
            QCOMPARE(w->pos(), QPoint(50, 50));
        });
        menu.MenuAProposClick();
        QCOMPARE(caption, QString("About..."));
        const QStringList lines = text.split('\n');
        // The text begins with an empty line, then the program name and version.
        QCOMPARE(lines.value(0), QString());
        QCOMPARE(lines.value(1), QString("tavrel v3.2.9"));
        QVERIFY(lines.contains("See documentation for details."));
        QCOMPARE(EnabledMenus(menu), QString("FH")); // About leaves the menus alone
    }
};

int main(int argc, char** argv) {
    // The QApplication exists before either path below, so the holder child has one too.
    QApplication app(argc, argv);
    // Makes Qt assume 96 DPI, so the pixel sizes checked above do not depend on the screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // The holder returns before the test object is built, so the child never runs any tests.
    if (const char* books = std::getenv(kHolderVariable)) return HoldBooksUntilKilled(books);
    TestFormMenu test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frmmenu.moc"
