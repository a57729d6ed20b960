// The shared helpers: colours and grid colouring, month captions, text
// replacement (against a literal model of the right-to-left scan), decimal
// input, file copy, list search and the desktop opener through a fake on PATH.
#include "uniwzmiscui.h"

#include "grids.h"
#include "scripteddialogs.h"
#include "testutil.h"
#include "stdctrls.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace tavrel;
using test::Child;
using tavrel::test::ScriptedDialogs;

namespace {

// Converts a QString to the UTF-8 std::string that the wzm helpers take, so the tables can hold
// plain QString literals.
std::string S(const QString& s) { return s.toStdString(); }

// The scan exactly as described, with in-place delete and insert: the model
// the fast routine must agree with.
std::string ReplaceAllModel(std::string s, const std::string& search, const std::string& repl) {
    // Traced with "aaa", "aa", "b": L is 2 and the first window starts at i-1 = 1. It matches
    // "aa", which becomes "ab". The next window at 0 reads "ab" and does not match, so the result
    // is "ab". With an empty search L is 0, every window matches and the replacement goes in at
    // each of the size+1 positions.
    const long L = static_cast<long>(search.size());
    // A search longer than the text makes i zero or negative, so the loop never runs and the text
    // comes back unchanged.
    long i = static_cast<long>(s.size()) - L + 1;
    while (i > 0) {
        bool found = false;
        do {
            // The window is read from the current string, so after an insert it can take in the
            // first characters of the replacement just put to its right.
            found = s.compare(static_cast<size_t>(i - 1), static_cast<size_t>(L), search) == 0;
            // The decrement comes after the test, so on a match i is already the 0-based start of
            // the matched window.
            --i;
        } while (!found && i != 0);
        if (found) {
            const size_t p = static_cast<size_t>(i); // 0-based position of the match
            s.erase(p, static_cast<size_t>(L));
            if (!repl.empty()) s.insert(p, repl);
        }
    }
    return s;
}

// The length is uniform in 0..maxLen inclusive, so empty strings come up too. Each character is
// drawn uniformly from the alphabet, which must not be empty.
std::string RandomText(QRandomGenerator& rng, const char* alphabet, int maxLen) {
    const int n = static_cast<int>(rng.bounded(maxLen + 1));
    const int k = static_cast<int>(std::strlen(alphabet));
    std::string out;
    for (int i = 0; i < n; ++i) out += alphabet[rng.bounded(k)];
    return out;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    // An unreadable file yields the "<missing>" marker instead of an empty array, so a missing
    // file cannot pass for an empty copy.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed open or a short write is recorded as a test failure. Truncate makes a shorter write
    // replace older, longer contents.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Sets PATH for its lifetime.
class PathOverride {
public:
    // The previous PATH is saved first and put back by the destructor, so PATH changes only for
    // the scope of the object.
    explicit PathOverride(const QByteArray& path) : saved_(qgetenv("PATH")) { qputenv("PATH", path); }
    ~PathOverride() { qputenv("PATH", saved_); }

private:
    // This holds the PATH value read at construction.
    QByteArray saved_;
};

// An executable script called `name` in `folder` that writes its arguments,
// one a line, into `record`.
void WriteRecordingOpener(const QString& folder, const QString& name, const QString& record) {
    const QString path = folder + "/" + name;
    // The redirect covers the whole loop, so the record file is created only when the script runs.
    // This is how the tests tell which fake ran. Each argument goes on its own line with no shell
    // reinterpretation.
    WriteAll(path, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n")
                       .arg(record)
                       .toUtf8());
    // The owner needs execute permission for a PATH lookup to find and start the script.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

// QtTest runs these private slots in declaration order. Several of them read or overwrite the
// shared wzmCl colour globals, so their order matters.
class TestUniwzmisc : public QObject {
    Q_OBJECT
private slots:
    // Must run before anything calls wzmColorsDbGrid.
    void colourVariablesStartValues() {
        // These are the values before any grid colouring. The first wzmColorsDbGrid call changes
        // wzmClReadOnlyColor to 0x7AA0FF, so this slot is declared first.
        QCOMPARE(wzmClReadOnlyColor, TColor(0x800080));
        QCOMPARE(wzmClFontColor, TColor(0));
        for (TColor c : {wzmClGridColor, wzmClRoGridColor, wzmClGridAlternateColor, wzmClRoGridAlternateColor})
            QCOMPARE(c, TColor(0xFFFFFF));
        QVERIFY(!wzmDebug);
    }

    void hexToTColor_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("colour");
        // Pairs are read as red, green, blue, and red goes into the lowest byte. "FFA07A" gives
        // R=FF, G=A0, B=7A, which is 0x7AA0FF.
        QTest::newRow("light salmon") << "FFA07A" << 0x7AA0FFu;
        QTest::newRow("lower case") << "ffa07a" << 0x7AA0FFu;
        QTest::newRow("blue pair read last") << "0000FF" << 0xFF0000u;
        // Only the first six characters are read, so the trailing "zz" never reaches the
        // hexadecimal conversion.
        QTest::newRow("characters after the sixth ignored") << "C0DCC0zz" << 0xC0DCC0u;
        // "12345" splits into "12", "34" and "5". The short third pair still converts, giving blue
        // 0x05.
        QTest::newRow("one-digit blue pair") << "12345" << (0x05u << 16 | 0x34u << 8 | 0x12u);
    }
    void hexToTColor() {
        QFETCH(QString, text);
        QFETCH(uint, colour);
        ScriptedDialogs dialogs;
        // No dialog shown is the proof that the conversion took the success path.
        QCOMPARE(wzmHexToTColor(S(text)), TColor(colour));
        QVERIFY(dialogs.shown.empty());
    }

    void hexToTColorFailure_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pair");
        // With "FFA0" the third pair is empty, and the message quotes that empty pair.
        QTest::newRow("empty blue pair") << "FFA0" << "";
        // The bad first pair is quoted alone, so conversion stops at the first failing pair.
        QTest::newRow("not hexadecimal") << "GGA07A" << "GG";
        QTest::newRow("empty text") << "" << "";
    }
    void hexToTColorFailure() {
        QFETCH(QString, text);
        QFETCH(QString, pair);
        ScriptedDialogs dialogs;
        wzmHexToTColor(S(text));
        // Exactly one message is expected, made of the routine name, the exception class and the
        // quoted pair, joined by CRLF.
        QCOMPARE(dialogs.messages(), std::vector<std::string>{"ERROR(wzmHexToTColor):\r\nEConvertError\r\n\"" +
                                                               S(pair) + "\" is not a hexadecimal number"});
        QCOMPARE(dialogs.shown[0].kind, std::string("message"));
    }

    void colorsDbGridReadOnlyThenEditable() {
        TCustomGrid grid;
        // The read-only call sets all six globals and returns the white canvas brush.
        QCOMPARE(wzmColorsDbGrid(&grid, true), TColor(0xFFFFFF));
        const std::vector<TColor> afterReadOnly{wzmClReadOnlyColor, wzmClRoGridAlternateColor, wzmClRoGridColor,
                                                wzmClGridAlternateColor, wzmClGridColor, wzmClFontColor};
        // After the read-only call, wzmClReadOnlyColor equals wzmClRoGridColor, 0x7AA0FF, the
        // value of "FFA07A" above.
        QCOMPARE(afterReadOnly, (std::vector<TColor>{0x7AA0FF, 0x5C5CCD, 0x7AA0FF, 0xD4FF7F, 0xFFFFFF, 0}));
        // A read-only grid takes the Ro colours and silver fixed cells.
        QCOMPARE(grid.Color(), TColor(0x7AA0FF));
        QCOMPARE(grid.AlternateColor(), TColor(0x5C5CCD));
        QCOMPARE(grid.FixedColor(), TColor(0xC0C0C0));
        QCOMPARE(grid.CanvasBrushColor(), TColor(0xFFFFFF));

        QCOMPARE(wzmColorsDbGrid(&grid, false), TColor(0xFFFFFF));
        const std::vector<TColor> afterEditable{wzmClReadOnlyColor, wzmClRoGridAlternateColor, wzmClRoGridColor,
                                                wzmClGridAlternateColor, wzmClGridColor, wzmClFontColor};
        // The editable call recomputes the globals to the same values. Only the colours put on the
        // grid change.
        QCOMPARE(afterEditable, afterReadOnly);
        // An editable grid takes wzmClGridColor and wzmClGridAlternateColor, and its fixed cells
        // stay silver.
        QCOMPARE(grid.Color(), TColor(0xFFFFFF));
        QCOMPARE(grid.AlternateColor(), TColor(0xD4FF7F));
        QCOMPARE(grid.FixedColor(), TColor(0xC0C0C0));
    }

    void colorsDbGridFollowsTheGridColourText() {
        const std::string saved = wzmGridColor;
        // "102030" gives R=10, G=20, B=30, which is TColor 0x302010.
        wzmGridColor = "102030";
        TCustomGrid grid;
        const TColor brush = wzmColorsDbGrid(&grid, false);
        // The text is restored before any QCOMPARE, because a failing compare returns early and
        // would otherwise leave the changed global for later slots.
        wzmGridColor = saved;
        QCOMPARE(brush, TColor(0x302010));
        QCOMPARE(wzmClGridColor, TColor(0x302010));
        QCOMPARE(grid.Color(), TColor(0x302010));
    }

    void colorsDbGridWithoutGridKeepsTheVariables() {
        // The variable is spoiled first so the check below shows it is recomputed.
        wzmClRoGridAlternateColor = 0;
        ScriptedDialogs dialogs;
        // A null grid still has the globals recomputed, and the call ends in one error dialog.
        wzmColorsDbGrid(nullptr, true);
        QCOMPARE(wzmClRoGridAlternateColor, TColor(0x5C5CCD));
        QCOMPARE(dialogs.shown.size(), size_t(1));
        QVERIFY(StartsWith(dialogs.shown[0].text, "ERROR(wzmColorsDbGrid):\r\n"));
    }

    void colorsStrGrid() {
        TStringGrid grid;
        const TColor gridColour = wzmClGridColor;
        // A string grid gets 0xC0DCC0 alternate rows and silver for both the body and the fixed
        // cells.
        QCOMPARE(wzmColorsStrGrid(&grid), TColor(0xFFFFFF));
        QCOMPARE(grid.AlternateColor(), TColor(0xC0DCC0));
        QCOMPARE(grid.Color(), TColor(0xC0C0C0)); // silver like the fixed cells
        QCOMPARE(grid.FixedColor(), TColor(0xC0C0C0));
        QCOMPARE(grid.CanvasBrushColor(), TColor(0xFFFFFF));
        // wzmColorsStrGrid leaves the shared grid colour global as it was.
        QCOMPARE(wzmClGridColor, gridColour);
    }

    void dateToMY_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<double>("time");
        QTest::addColumn<QString>("caption");
        // The caption is the three-letter month name and the unpadded year, as "Dec 999" and "Jan
        // 1" show. The day and the time play no part.
        QTest::newRow("March 2012") << 2012 << 3 << 5 << 0.0 << "Mar 2012";
        QTest::newRow("three-digit year") << 999 << 12 << 1 << 0.0 << "Dec 999";
        QTest::newRow("first day of the calendar") << 1 << 1 << 1 << 0.0 << "Jan 1";
        QTest::newRow("last day, late evening") << 9999 << 12 << 31 << 0.99 << "Dec 9999";
        QTest::newRow("before 1899 with a time") << 1850 << 6 << 30 << 0.5 << "Jun 1850";
    }
    void dateToMY() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(double, time);
        QFETCH(QString, caption);
        // TDateTime counts days from 1899-12-30, so dates before that day are negative. For those
        // the time of day is subtracted instead of added.
        const TDateTime date = EncodeDate(year, month, day);
        // A time of day moves a date before 1899-12-30 towards zero.
        QCOMPARE(wzmDateToMY(date < 0 ? date - time : date + time), S(caption));
    }

    void dateToMYOutsideTheCalendar() {
        ScriptedDialogs dialogs;
        // NaN and a value far past year 9999 each return an empty string and show their own error,
        // which makes two dialogs.
        QCOMPARE(wzmDateToMY(std::nan("")), std::string());
        QCOMPARE(wzmDateToMY(1e12), std::string());
        QCOMPARE(dialogs.shown.size(), size_t(2));
        QVERIFY(StartsWith(dialogs.shown[0].text, "ERROR(wzmDateToMY):\r\nEConvertError\r\n"));
    }

    void replace_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("result");
        // wzmReplace changes only the first occurrence from the left, as both the apostrophe row
        // and the "bc" removal row show.
        QTest::newRow("first of two apostrophes") << "l'a'b" << "'" << "`" << "l`a'b";
        QTest::newRow("removal") << "abcabc" << "bc" << "" << "aabc";
        QTest::newRow("placeholder") << "<td>$V$</td>" << "$V$" << "12.5" << "<td>12.5</td>";
        QTest::newRow("not found") << "abc" << "x" << "y" << "abc";
        // An empty search leaves the text unchanged here, unlike wzmReplaceAll, which inserts at
        // every position.
        QTest::newRow("empty search") << "abc" << "" << "X" << "abc";
        QTest::newRow("case-sensitive") << "ABC abc" << "abc" << "x" << "ABC x";
    }
    void replace() {
        QFETCH(QString, text);
        QFETCH(QString, search);
        QFETCH(QString, replacement);
        QFETCH(QString, result);
        QCOMPARE(wzmReplace(S(text), S(search), S(replacement)), S(result));
    }

    void replaceAll_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("result");
        QTest::newRow("one apostrophe") << "l'actif" << "'" << "''" << "l''actif";
        // The search is one character long, so inserted apostrophes are never rescanned and each
        // original apostrophe doubles exactly once.
        QTest::newRow("two apostrophes") << "''" << "'" << "''" << "''''";
        QTest::newRow("apostrophes at both ends") << "'a'" << "'" << "''" << "''a''";
        QTest::newRow("none") << "actif" << "'" << "''" << "actif";
        QTest::newRow("empty text") << "" << "'" << "''" << "";
        // "ab" has three insertion points, so "X" goes in three times.
        QTest::newRow("empty search") << "ab" << "" << "X" << "XaXbX";
        QTest::newRow("empty search and replacement") << "ab" << "" << "" << "ab";
        // An empty text still has one position, so the result is just the replacement.
        QTest::newRow("empty search, empty text") << "" << "" << "X" << "X";
        QTest::newRow("removal") << "a--b--" << "--" << "" << "ab";
        QTest::newRow("search longer than text") << "ab" << "abc" << "x" << "ab";
        // The window left of a replacement takes in its first characters.
        QTest::newRow("match reaching into a replacement") << "aab" << "ab" << "b" << "b";
        // The rightmost "aa" is replaced first, leaving "ab", in which no window matches.
        QTest::newRow("overlapping from the right") << "aaa" << "aa" << "b" << "ab";
        QTest::newRow("UTF-8 text kept") << "l'été" << "'" << "''" << "l''été";
    }
    void replaceAll() {
        QFETCH(QString, text);
        QFETCH(QString, search);
        QFETCH(QString, replacement);
        QFETCH(QString, result);
        QCOMPARE(wzmReplaceAll(S(text), S(search), S(replacement)), S(result));
        // The model is held to the same table, so the randomized comparison below checks against a
        // reference that has known answers.
        QCOMPARE(ReplaceAllModel(S(text), S(search), S(replacement)), S(result));
    }

    void replaceAllAgreesWithTheScanOnRandomTexts() {
        // A fixed seed makes every run draw the same 20000 cases, so a reported failure can be
        // replayed.
        QRandomGenerator rng(20240611);
        for (int n = 0; n < 20000; ++n) {
            // A three-letter alphabet with the apostrophe makes matches, overlaps and matches
            // reaching into replacements frequent. Search lengths of 0 to 3 also cover the
            // empty-search case.
            const std::string text = RandomText(rng, "ab'", 12);
            const std::string search = RandomText(rng, "ab'", 3);
            const std::string repl = RandomText(rng, "ab'", 4);
            const std::string expected = ReplaceAllModel(text, search, repl);
            const std::string got = wzmReplaceAll(text, search, repl);
            // The failure message gives the full triple with both outputs, so the case can go
            // straight into the table.
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("text \"%1\" search \"%2\" replacement \"%3\": \"%4\", expected \"%5\"")
                                     .arg(QString::fromStdString(text), QString::fromStdString(search),
                                          QString::fromStdString(repl), QString::fromStdString(got),
                                          QString::fromStdString(expected))));
        }
    }

    void replaceAllStaysLinearOnLongTexts() {
        // Quadratic in-place inserts would take minutes on this text.
        std::string text;
        // The text is 1.2 million characters holding 400000 apostrophes.
        for (int i = 0; i < 400000; ++i) text += "d'a";
        QElapsedTimer timer;
        timer.start();
        const std::string out = wzmReplaceAll(text, "'", "''");
        // On failure the elapsed milliseconds are printed.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        // Each apostrophe becomes two, so the output grows by exactly one character per
        // apostrophe.
        QCOMPARE(out.size(), text.size() + 400000);
        QCOMPARE(out.substr(0, 8), std::string("d''ad''a"));
    }

    void toFloat_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("status");
        const QString kept = "previous";
        // A valid number is rewritten in shortest form, and the status panel keeps its previous
        // text.
        QTest::newRow("trailing zero dropped") << "12.50" << "12.5" << kept;
        QTest::newRow("blanks around") << " 7 " << "7" << kept;
        QTest::newRow("exponent") << "1e3" << "1000" << kept;
        QTest::newRow("negative") << "-0.25" << "-0.25" << kept;
        // The output is rounded to 15 significant digits, so the trailing "456" becomes "46".
        QTest::newRow("15 significant digits") << "0.1234567890123456" << "0.123456789012346" << kept;
        // Any text that does not parse yields "0.00", and the panel shows the quoted input with an
        // example of the accepted form. A comma, whether decimal or thousands separator, is
        // rejected.
        QTest::newRow("decimal comma") << "1,5" << "0.00" << "\"1,5\" is not a decimal number. Ex: 123.45";
        QTest::newRow("letters") << "abc" << "0.00" << "\"abc\" is not a decimal number. Ex: 123.45";
        QTest::newRow("empty") << "" << "0.00" << "\"\" is not a decimal number. Ex: 123.45";
        QTest::newRow("thousands separator") << "1,234.50" << "0.00"
                                             << "\"1,234.50\" is not a decimal number. Ex: 123.45";
    }
    void toFloat() {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QFETCH(QString, status);
        TStatusBar bar;
        // Panel 0 is set to a known text so the test can tell whether the call wrote to it.
        bar.SetPanels({200, 100});
        bar.SetPanelText(0, "previous");
        ScriptedDialogs dialogs;
        QCOMPARE(wzmToFloat(S(text), &bar), S(result));
        QCOMPARE(bar.PanelText(0), S(status));
        // Bad input is reported only in the status bar, never through a dialog.
        QVERIFY(dialogs.shown.empty());
        // A null status bar is accepted and gives the same result.
        QCOMPARE(wzmToFloat(S(text), nullptr), S(result));
    }

    void inList_data() {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::newRow("empty list") << QStringList{} << "abc" << -1;
        // The index of the first match is returned, and -1 when no item matches exactly.
        QTest::newRow("twice") << QStringList{"x", "abc", "abc"} << "abc" << 1;
        QTest::newRow("case-sensitive") << QStringList{"ABC"} << "abc" << -1;
        QTest::newRow("first item") << QStringList{"abc", "y"} << "abc" << 0;
        QTest::newRow("empty text") << QStringList{"a", ""} << "" << 1;
    }
    void inList() {
        QFETCH(QStringList, list);
        QFETCH(QString, text);
        QFETCH(int, index);
        std::vector<std::string> items;
        for (const QString& s : list) items.push_back(S(s));
        QCOMPARE(wzminList(items, S(text)), index);
    }

    void fileCopy_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("destination"); // "<none>": no destination file yet
        QTest::newRow("empty into new") << QByteArray() << QByteArray("<none>");
        QTest::newRow("empty over existing") << QByteArray() << QByteArray("old contents");
        QTest::newRow("shorter over longer") << QByteArray("new") << QByteArray(10000, 'o');
        QByteArray binary;
        // Since 7 is odd, i*7 % 256 runs through every byte value, zero included, in each block of
        // 256.
        for (int i = 0; i < 5000; ++i) binary.append(char(i * 7 % 256));
        QTest::newRow("several chunks, binary") << binary << QByteArray("<none>");
        QTest::newRow("exactly one chunk") << QByteArray(2048, 'x') << QByteArray("<none>");
    }
    void fileCopy() {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, destination);
        QTemporaryDir dir;
        // The source name contains a space, so the copy must handle such names.
        const QString src = dir.filePath("a b.src"), dst = dir.filePath("copy.dst");
        WriteAll(src, source);
        if (destination != "<none>") WriteAll(dst, destination);
        ScriptedDialogs dialogs;
        wzmFileCopy(S(src), S(dst));
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(ReadAll(dst), source);
        // The source must be unchanged after the copy.
        QCOMPARE(ReadAll(src), source);
    }

    void fileCopyFailures_data() {
        QTest::addColumn<QString>("source");      // relative to the temporary folder
        QTest::addColumn<QString>("destination"); // relative, or absolute
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("destinationCreated");
        // Each row gives the text its single error must contain and whether the destination exists
        // afterwards.
        QTest::newRow("missing source") << "missing" << "out" << "Cannot open file" << false;
        QTest::newRow("destination folder missing") << "src" << "no/out" << "Cannot create file" << false;
        // A folder opens but fails on reading, after the destination has already been created.
        QTest::newRow("source is a folder") << "sub" << "out" << "Cannot read file" << true;
        // /dev/full refuses every write: the copy must not end as a success.
        QTest::newRow("write fails") << "src" << "/dev/full" << "Cannot write file" << true;
        // Copying onto itself must fail and leave "contents" intact, which the last check of the
        // test verifies.
        QTest::newRow("onto itself") << "src" << "src" << "onto itself" << true;
    }
    void fileCopyFailures() {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(QString, message);
        QFETCH(bool, destinationCreated);
        QTemporaryDir dir;
        WriteAll(dir.filePath("src"), "contents");
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        // Absolute destinations such as /dev/full are used as they are. Others are placed in the
        // temporary folder.
        const QString dst = destination.startsWith('/') ? destination : dir.filePath(destination);
        ScriptedDialogs dialogs;
        wzmFileCopy(S(dir.filePath(source)), S(dst));
        QCOMPARE(dialogs.shown.size(), size_t(1));
        const std::string& text = dialogs.shown[0].text;
        QVERIFY2(StartsWith(text, "ERROR(wzmFileCopy):\r\nEInOutError\r\n"), text.c_str());
        QVERIFY2(text.find(S(message)) != std::string::npos, text.c_str());
        QCOMPARE(QFile::exists(dst), destinationCreated);
        // Every failure, copying onto itself included, must leave the source bytes untouched.
        QCOMPARE(ReadAll(dir.filePath("src")), QByteArray("contents"));
    }

    void callBrowserSearchOrder_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("runs");
        // i % 2 puts index 0 and 2 in "second" and index 1 in "first". Here "open" sits in the
        // later folder but still runs before "xdg-open".
        QTest::newRow("open comes first") << QStringList{"firefox", "xdg-open", "open"} << "open";
        QTest::newRow("then xdg-open") << QStringList{"firefox", "xdg-open"} << "xdg-open";
        QTest::newRow("a browser when no opener") << QStringList{"opera", "konqueror"} << "konqueror";
    }
    void callBrowserSearchOrder() {
        QFETCH(QStringList, present);
        QFETCH(QString, runs);
        QTemporaryDir dir;
        // The fakes spread over two PATH folders: the name order wins over the folder order.
        QVERIFY(QDir(dir.path()).mkpath("first") && QDir(dir.path()).mkpath("second"));
        for (int i = 0; i < present.size(); ++i)
            WriteRecordingOpener(dir.filePath(i % 2 ? "first" : "second"), present[i],
                                 dir.filePath(present[i] + ".args"));
        ScriptedDialogs dialogs;
        {
            // PATH lists "first" before "second". It is restored at the end of this block, once
            // the lookup is done.
            PathOverride path((dir.filePath("first") + ":" + dir.filePath("second")).toUtf8());
            wzmCallBrowser("/data/report.html");
        }
        // This polls until the record appears, since the script may still be running after
        // wzmCallBrowser returns.
        QTRY_COMPARE(ReadAll(dir.filePath(runs + ".args")), QByteArray("/data/report.html\n"));
        // The short wait gives any other fake time to run and leave a record before its absence is
        // checked.
        QTest::qWait(100);
        for (const QString& name : present)
            if (name != runs) QVERIFY2(!QFile::exists(dir.filePath(name + ".args")), qPrintable(name));
        QVERIFY(dialogs.shown.empty());
    }

    void callBrowserPassesTheNameAsOneArgument() {
        QTemporaryDir dir;
        WriteRecordingOpener(dir.path(), "xdg-open", dir.filePath("args"));
        // The name holds spaces, quotes, a command substitution and a semicolon. The exact
        // single-line record proves it arrives as one argument, with no shell splitting or
        // expansion.
        const std::string name = S(dir.path()) + "/my report $(touch x) 'it''s' \"q\"; rm -rf ~.csv";
        ScriptedDialogs dialogs;
        {
            PathOverride path(dir.path().toUtf8());
            wzmCallBrowser(name);
        }
        QTRY_COMPARE(ReadAll(dir.filePath("args")), QByteArray::fromStdString(name + "\n"));
        QVERIFY(dialogs.shown.empty());
    }

    void callBrowserWithoutOpener() {
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        {
            // PATH points at an empty folder, so no opener or browser can be found.
            PathOverride path(dir.path().toUtf8());
            wzmCallBrowser("/data/report.html");
        }
        // The whole message is compared exactly, and a missing opener must produce exactly one
        // message.
        QCOMPARE(dialogs.messages(),
                 std::vector<std::string>{"ERROR(wzmCallBrowser):\r\nEInOutError\r\nCannot open "
                                          "\"/data/report.html\": no opener program found in PATH"});
    }
};

// QTEST_MAIN supplies main, creates the application object and runs the slots. The moc include is
// needed because Q_OBJECT sits in a .cpp file.
QTEST_MAIN(TestUniwzmisc)
#include "tst_uniwzmisc.moc"
