// The folder services on real folders, and the folder and file dialogs through
// the scripted dialog seam.
#include "dmdirectory.h"

#include "dialogs.h"
#include "fileutil.h"
#include "scripteddialogs.h"
#include "sysutils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tavrel;
using tavrel::test::ScriptedDialogs;

namespace {

// Converts through toStdString, so the expected values below are the UTF-8 form of each Qt path.
std::string S(const QString& s) { return s.toStdString(); }

// Creates the file or empties it, then writes the contents. A failed open is recorded against the
// running test with the path as the message, and this helper returns at that point.
void Touch(const QString& path, const QByteArray& contents = "x") {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(contents);
}

// Lists every entry except . and .., including hidden and system entries, so dangling links are
// listed too. Names are sorted, so results can be compared with literal QStringLists written in
// name order.
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The caption expected on each stop-icon message box that Tdmdir shows for a fatal folder error.
const std::string kFatal = "Fatal Error";

} // namespace

// Runs Tdmdir on folders made under a fresh QTemporaryDir for each slot. Dialogs go to
// ScriptedDialogs, so every box shown can be checked and answers come from a list.
class TestDmdirectory : public QObject {
    Q_OBJECT
private slots:
    // The expected folder always ends in a slash. A path inside B.app/Contents/MacOS gives the
    // folder that holds the bundle. A folder name such as x.application only contains ".app" and
    // is not taken for a bundle. B.app without Contents/MacOS is treated as a plain folder.
    void exeDirOf_data() {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("folder");
        QTest::newRow("inside a bundle") << "/A/B.app/Contents/MacOS/B" << "/A/";
        QTest::newRow("outside a bundle") << "/opt/x/bin/x" << "/opt/x/bin/";
        QTest::newRow("a folder name holding .app before the bundle")
            << "/A/x.application/B.app/Contents/MacOS/B" << "/A/x.application/";
        QTest::newRow(".app without the bundle folders") << "/A/B.app/B" << "/A/B.app/";
    }
    void exeDirOf() {
        QFETCH(QString, exe);
        QFETCH(QString, folder);
        QCOMPARE(ExeDirOf(S(exe)), S(folder));
    }

    // GetExeDir is checked against Qt's own record of where the test program runs, with the
    // trailing slash added.
    void getExeDirIsTheRunningProgramsFolder() {
        Tdmdir dm;
        QCOMPARE(dm.GetExeDir(), S(QCoreApplication::applicationDirPath() + "/"));
    }

    // An existing folder comes back exactly as written, so "x" stays "x". A folder that has to be
    // made gets a slash added, so "y" becomes "y/". An empty result marks failure, which also
    // shows one fatal box.
    void checkMakeDir_data() {
        QTest::addColumn<QString>("folder"); // relative to a temporary folder
        QTest::addColumn<QString>("result"); // relative; "" for an empty result
        QTest::addColumn<bool>("fatal");
        QTest::newRow("existing, kept as written") << "x" << "x" << false;
        QTest::newRow("existing with slash") << "x/" << "x/" << false;
        QTest::newRow("new") << "y" << "y/" << false;
        QTest::newRow("new written with slash") << "y/" << "y/" << false;
        QTest::newRow("parent missing") << "none/y" << "" << true;
        QTest::newRow("a file of that name") << "file" << "" << true;
    }
    void checkMakeDir() {
        QFETCH(QString, folder);
        QFETCH(QString, result);
        QFETCH(bool, fatal);
        // A fresh temporary folder for each row, holding the folder x and a plain file named file,
        // so both the "existing" and the "file in the way" rows have something to meet.
        QTemporaryDir tmp;
        QVERIFY(QDir(tmp.path()).mkdir("x"));
        Touch(tmp.filePath("file"));
        ScriptedDialogs dialogs;
        Tdmdir dm;
        const std::string base = S(tmp.path()) + "/";
        // Both arguments are absolute paths: base plus the row's folder in, base plus the row's
        // result out, or an empty string when the row expects failure.
        QCOMPARE(dm.checkMakeDir(base + S(folder)), result.isEmpty() ? std::string() : base + S(result));
        if (!fatal) {
            QVERIFY(dialogs.shown.empty());
            // On success no box is shown and the folder exists on disk, whether it was already
            // there or had to be made.
            QVERIFY(DirectoryExists(base + S(folder)));
            return;
        }
        // The error number in the message tells the two failures apart. A file already holding the
        // name gives EEXIST; a missing parent folder gives ENOENT.
        const int code = folder == "file" ? EEXIST : ENOENT;
        QCOMPARE(dialogs.shown.size(), size_t(1));
        QCOMPARE(dialogs.shown[0].kind, std::string("messageBox"));
        QCOMPARE(dialogs.shown[0].caption, kFatal);
        QCOMPARE(dialogs.shown[0].flags, int(MB_ICONSTOP));
        QCOMPARE(dialogs.shown[0].text, StrFmt("Fatal Error: %d", code) + "\r\nNew directory  '" + base + S(folder) +
                                            "' failed.\r\nThe software will not function without this directory.");
    }

    // In this tree only the direct entries vur71.csv, vur72.tmp, vur710.html and the link
    // vur7link.csv are expected to go. The bare prefix vur7, vur7x, names with the prefix
    // elsewhere, the folder vur7dir.d and files in sub and other all stay.
    void cleanDirDeletesOnlyPrefixedFilesOfTheFolder() {
        QTemporaryDir tmp;
        QDir d(tmp.path());
        QVERIFY(d.mkpath("t/sub") && d.mkpath("other") && d.mkpath("t/vur7dir.d"));
        for (const char* name : {"vur71.csv", "vur72.tmp", "vur710.html", "vur7", "avur71.csv", "vur7x", "x.vur7"})
            Touch(tmp.filePath(QString("t/") + name));
        Touch(tmp.filePath("t/sub/vur71.csv"));
        Touch(tmp.filePath("t/vur7dir.d/keep"));
        Touch(tmp.filePath("other/vur71.csv"));
        // A matching link goes as a link; what it points at stays.
        QVERIFY(QFile::link(tmp.filePath("other/vur71.csv"), tmp.filePath("t/vur7link.csv")));
        // cleanDir is expected to leave the process's current folder as it found it.
        const std::string before = GetCurrentDir();
        Tdmdir dm;
        ScriptedDialogs dialogs;
        dm.cleanDir(S(tmp.filePath("t")), "vur7");
        QCOMPARE(Entries(tmp.filePath("t")),
                 (QStringList{"avur71.csv", "sub", "vur7", "vur7dir.d", "vur7x", "x.vur7"}));
        QCOMPARE(Entries(tmp.filePath("t/sub")), QStringList{"vur71.csv"});
        QCOMPARE(Entries(tmp.filePath("t/vur7dir.d")), QStringList{"keep"});
        QCOMPARE(Entries(tmp.filePath("other")), QStringList{"vur71.csv"});
        QCOMPARE(GetCurrentDir(), before);
        QVERIFY(dialogs.shown.empty());
    }

    // A relative folder is resolved against the current folder, so the test moves there first.
    void cleanDirOfARelativeFolder() {
        QTemporaryDir tmp;
        QVERIFY(QDir(tmp.path()).mkpath("t"));
        Touch(tmp.filePath("t/vur71.csv"));
        const std::string before = GetCurrentDir();
        QVERIFY(SetCurrentDir(S(tmp.path())));
        Tdmdir dm;
        dm.cleanDir("t", "vur7");
        const std::string after = GetCurrentDir();
        // The current folder is put back before any comparison. A failing QCOMPARE returns at
        // once, and would otherwise leave the process inside a temporary folder that is about to
        // be deleted.
        SetCurrentDir(before);
        // Compared with the canonical path because the current folder reads back with any links in
        // the temporary path resolved.
        QCOMPARE(after, S(QDir(tmp.path()).canonicalPath()));
        QVERIFY(Entries(tmp.filePath("t")).isEmpty());
    }

    // Neither a missing folder nor an empty folder name deletes anything, and neither shows a box.
    void cleanDirOfAMissingFolderDeletesNothing() {
        QTemporaryDir tmp;
        Touch(tmp.filePath("vur71.csv"));
        const std::string before = GetCurrentDir();
        QVERIFY(SetCurrentDir(S(tmp.path())));
        Tdmdir dm;
        ScriptedDialogs dialogs;
        dm.cleanDir(S(tmp.filePath("missing")), "vur7");
        // An empty name must not mean the current folder: vur71.csv sits there and has to survive.
        dm.cleanDir("", "vur7");
        const std::string after = GetCurrentDir();
        SetCurrentDir(before);
        QCOMPARE(after, S(QDir(tmp.path()).canonicalPath()));
        QCOMPARE(Entries(tmp.path()), QStringList{"vur71.csv"});
        QVERIFY(dialogs.shown.empty());
    }

    // Numbers start at 1 and each call takes the first free one. The call reserves the number by
    // creating an empty prefixN.tmp and returns prefixN plus the requested extension. A trailing
    // slash on the folder makes no difference.
    void createTmpFileReservesTheFirstFreeNumber() {
        QTemporaryDir tmp;
        const std::string f = S(tmp.path());
        Tdmdir dm;
        ScriptedDialogs dialogs;
        QCOMPARE(dm.createTmpFile(f, "vur7", ".xls"), f + "/vur71.xls");
        QCOMPARE(dm.createTmpFile(f + "/", "vur7", ".xls"), f + "/vur72.xls");
        // Only the .tmp reservations exist on disk; the .xls names that were returned are not
        // created.
        QCOMPARE(Entries(tmp.path()), (QStringList{"vur71.tmp", "vur72.tmp"}));
        QCOMPARE(QFileInfo(tmp.filePath("vur71.tmp")).size(), 0);
        // A folder, a file and a dangling link each hold their number; the
        // link's target is never created.
        QVERIFY(QDir(tmp.path()).mkdir("vur73.tmp"));
        QVERIFY(QFile::link(tmp.filePath("elsewhere"), tmp.filePath("vur74.tmp")));
        Touch(tmp.filePath("vur75.tmp"));
        // Numbers 1 and 2 are reservations and 3 to 5 are taken by a folder, a link and a file, so
        // the next free number is 6.
        QCOMPARE(dm.createTmpFile(f, "vur7", ".ods"), f + "/vur76.ods");
        QVERIFY(!QFile::exists(tmp.filePath("elsewhere")));
        QVERIFY(dialogs.shown.empty());
    }

    // Even when the folder is given as a relative path, the returned name is absolute and built
    // from the canonical current folder.
    void createTmpFileInARelativeFolder() {
        QTemporaryDir tmp;
        QVERIFY(QDir(tmp.path()).mkdir("t"));
        const std::string before = GetCurrentDir();
        QVERIFY(SetCurrentDir(S(tmp.path())));
        Tdmdir dm;
        const std::string name = dm.createTmpFile("t", "vur7", ".csv");
        // The current folder is restored before comparing, so a failed comparison does not leave
        // the process in the temporary folder.
        SetCurrentDir(before);
        QCOMPARE(name, S(QDir(tmp.path()).canonicalPath()) + "/t/vur71.csv");
        QVERIFY(QFile::exists(tmp.filePath("t/vur71.tmp")));
    }

    // The long prefix is 252 bytes; with the digit 1 and ".tmp" the reservation name comes to 257
    // bytes, over the 255-byte name limit.
    void createTmpFileFailures_data() {
        QTest::addColumn<QString>("folder"); // relative to a temporary folder
        QTest::addColumn<QString>("prefix");
        QTest::newRow("missing folder") << "missing" << "vur7";
        QTest::newRow("name over 255 bytes") << "" << QString(252, 'v');
    }
    void createTmpFileFailures() {
        QFETCH(QString, folder);
        QFETCH(QString, prefix);
        QTemporaryDir tmp;
        Tdmdir dm;
        ScriptedDialogs dialogs;
        // Failure returns an empty string and shows exactly one error box, and no reservation file
        // is left in the folder.
        QCOMPARE(dm.createTmpFile(S(tmp.filePath(folder)), S(prefix), ".xls"), std::string());
        QCOMPARE(dialogs.shown.size(), size_t(1));
        QVERIFY2(StartsWith(dialogs.shown[0].text,
                            "ERROR(Tdmdir.createTmpFile):\r\nEInOutError\r\nCannot create file"),
                 dialogs.shown[0].text.c_str());
        QVERIFY(Entries(tmp.path()).isEmpty());
    }

    // The tree holds a hidden file, nested folders and three kinds of link. delDir is expected to
    // remove all of it, the trailing slash included. Links are removed as links, so
    // outside/keep/precious, reached through both links, stays.
    void delDirRemovesTheTreeButNotWhatLinksPointAt() {
        QTemporaryDir tmp;
        QDir d(tmp.path());
        QVERIFY(d.mkpath("w/tmp/a/b") && d.mkpath("outside/keep"));
        Touch(tmp.filePath("w/f1"));
        Touch(tmp.filePath("w/.hidden"));
        Touch(tmp.filePath("w/tmp/a/b/deep.xml"));
        Touch(tmp.filePath("outside/keep/precious"));
        QVERIFY(QFile::link(tmp.filePath("outside"), tmp.filePath("w/tmp/linkdir")));
        QVERIFY(QFile::link(tmp.filePath("outside/keep/precious"), tmp.filePath("w/linkfile")));
        QVERIFY(QFile::link(tmp.filePath("nowhere"), tmp.filePath("w/dangling")));
        Tdmdir dm;
        ScriptedDialogs dialogs;
        QVERIFY(dm.delDir(S(tmp.filePath("w/"))));
        QVERIFY(!QFileInfo::exists(tmp.filePath("w")));
        QCOMPARE(Entries(tmp.filePath("outside/keep")), QStringList{"precious"});
        QVERIFY(dialogs.shown.empty());
    }

    // delDir refuses each of these rows: a missing path, a link to a folder (with or without a
    // trailing slash) and a plain file. Each returns false without a box.
    void delDirRefusals_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a link to a folder") << "link";
        QTest::newRow("a link to a folder, with slash") << "link/";
        QTest::newRow("a file") << "outside/keep";
    }
    void delDirRefusals() {
        QFETCH(QString, folder);
        QTemporaryDir tmp;
        QVERIFY(QDir(tmp.path()).mkdir("outside"));
        Touch(tmp.filePath("outside/keep"));
        QVERIFY(QFile::link(tmp.filePath("outside"), tmp.filePath("link")));
        Tdmdir dm;
        ScriptedDialogs dialogs;
        QVERIFY(!dm.delDir(S(tmp.filePath(folder))));
        // After the refusal, the real folder behind the link still holds its file.
        QCOMPARE(Entries(tmp.filePath("outside")), QStringList{"keep"});
        QVERIFY(dialogs.shown.empty());
    }

    // Scripted answers are used in order. "/data/books" is accepted and gets a slash added. The
    // empty second answer is a cancel, which returns false and leaves the folder as the first call
    // set it.
    void selDirDlg() {
        Tdmdir dm;
        ScriptedDialogs dialogs;
        dialogs.fileNames = {"/data/books", ""};
        std::string folder = "unchanged";
        QVERIFY(dm.SelDirDlg(folder));
        QCOMPARE(folder, std::string("/data/books/"));
        QCOMPARE(dialogs.shown[0].text, GetCurrentDir()); // starts in the current folder
        QVERIFY(!dm.SelDirDlg(folder));
        QCOMPARE(folder, std::string("/data/books/"));
    }

    // A chosen folder comes back with a slash. Cancelling and choosing the program's own folder
    // both return an empty string, and each adds a fatal box with its own message.
    void dirChoose_data() {
        QTest::addColumn<QString>("answer"); // "<exe>": the program's folder; "": cancel
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("chosen") << "/data/books" << "/data/books/" << "";
        QTest::newRow("cancelled") << "" << "" << "Choose directory";
        QTest::newRow("program folder") << "<exe>" << ""
                                        << "Choose directory other than program directory.";
    }
    void dirChoose() {
        QFETCH(QString, answer);
        QFETCH(QString, result);
        QFETCH(QString, message);
        // The program's folder is only known at run time, so the row carries a marker that is
        // replaced here.
        if (answer == "<exe>") answer = QCoreApplication::applicationDirPath();
        Tdmdir dm;
        ScriptedDialogs dialogs;
        dialogs.fileNames = {S(answer)};
        QCOMPARE(dm.dirChoose(), S(result));
        // The chooser itself is always the first dialog; a refusal adds the message box as a
        // second one.
        QCOMPARE(dialogs.shown.size(), size_t(message.isEmpty() ? 1 : 2));
        if (message.isEmpty()) return;
        QCOMPARE(dialogs.shown[1].kind, std::string("messageBox"));
        QCOMPARE(dialogs.shown[1].text, S(message));
        QCOMPARE(dialogs.shown[1].caption, kFatal);
        QCOMPARE(dialogs.shown[1].flags, int(MB_ICONSTOP));
    }

    // A row where the dialog starts in the current folder, and rows where it is chosen or
    // cancelled.
    void openFileDlg_data() {
        QTest::addColumn<QString>("initialDir"); // "": the current folder is offered
        QTest::addColumn<QString>("answer");     // "": cancel
        QTest::newRow("chosen") << "/data" << "/data/books.db";
        QTest::newRow("cancelled") << "/data" << "";
        QTest::newRow("no initial folder") << "" << "/data/books.db";
    }
    void openFileDlg() {
        QFETCH(QString, initialDir);
        QFETCH(QString, answer);
        Tdmdir dm;
        ScriptedDialogs dialogs;
        dialogs.fileNames = {S(answer)};
        std::string fileName = "before";
        // The call returns true only when a name came back. On cancel the passed name keeps its
        // old value. The flags given are passed to the dialog as they are.
        QCOMPARE(dm.OpenFileDlg(S(initialDir), fileName, ofFileMustExist), !answer.isEmpty());
        QCOMPARE(fileName, answer.isEmpty() ? std::string("before") : S(answer));
        QCOMPARE(dialogs.shown.size(), size_t(1));
        QCOMPARE(dialogs.shown[0].kind, std::string("openFile"));
        QCOMPARE(dialogs.shown[0].text, initialDir.isEmpty() ? GetCurrentDir() : S(initialDir));
        QCOMPARE(dialogs.shown[0].flags, int(ofFileMustExist));
    }
};

QTEST_MAIN(TestDmdirectory)
#include "tst_dmdirectory.moc"
