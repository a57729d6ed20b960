// The report frame on a window made for the test (both dates, or the end date
// only), on real books: the empty period of a new file, a date chosen and
// written back by Generate, a write-back that fails on a locked file and what
// follows it, the CSV options dialog and its write-back, the busy cursor and
// the error summary around a build that ends, marks errors or fails, the
// failure labels, and an export made with a date chosen after the last Generate:
// on the test window, then through the four report windows in every format.
#include "balverdm.h"
#include "booksfixture.h"
#include "datasource.h"
#include "dbctrls.h"
#include "dbgrid.h"
#include "etafinrapdm.h"
#include "fakeopener.h"
#include "frmbalverrap.h"
#include "frmcalendar.h"
#include "frmcsv.h"
#include "frmetafinrap.h"
#include "frmgralivrap.h"
#include "frmjougenrap.h"
#include "gralivrapdm.h"
#include "grids.h"
#include "ledgerentries.h"
#include "reportform.h"
#include "reportwindows.h"
#include "scripteddialogs.h"
#include "stdctrls.h"
#include "unisqlwork.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace tavrel;
using test::Child;
using test::PickDay;

namespace {

// Converts a std::string to a QString; most comparisons below go through it, because the library
// under test returns std::string and QtTest compares QStrings.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Returns a file's text decoded as UTF-8, or "<missing>" when the file cannot be opened. A missing
// export then fails a comparison with a readable value instead of an empty string.
QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<missing>");
}

// The report's columns, held in a static so the pointer Layout stores in layout.columns stays
// valid for every window built from it. "tech" has width 0 and comes fourth; with
// layout.exportedColumns = 3 an export carries only Code, Name and Amount, which is why the CSV
// title lines expected below have three names.
const TRapColumns& TestColumns() {
    static const TRapColumns columns = {
        {"code", ftString, 20, "Code", 80},
        {"nom", ftString, 80, "Name", 200, nullptr, TRapAlign::Default, TRapAlign::Center},
        {"montant", ftFloat, 0, "Amount", 100, "###,###,##0.00"},
        {"tech", ftString, 10, "Tech", 0},
    };
    return columns;
}

// A report window on the frame, its controls made in code under the names the
// frame looks for. Its report lists the accounts; `body` can replace that.
class TTestRap : public TReportForm {
public:
    // Each control is given the object name the frame looks up and a fixed geometry. FormCreate is
    // called last, once every named control exists.
    explicit TTestRap(bool endDateOnly) : TReportForm(nullptr, Layout(endDateOnly)) {
        resize(500, 400);
        auto place = [this](QWidget* w, const char* name, int x, int y, int width, int height) {
            w->setObjectName(name);
            w->setGeometry(x, y, width, height);
        };
        // Only a window with both dates gets the start-date edit and its picker button, matching
        // layout.period = !endDateOnly. The handler-label test clicks btbtnDatRapDeb, so it builds
        // a window with both dates.
        if (!endDateOnly) {
            place(new TDBEdit(this), "dbedtDatRapDeb", 8, 8, 96, 27);
            place(new QPushButton(this), "btbtnDatRapDeb", 104, 8, 25, 25);
        }
        place(new TDBEdit(this), "dbedtDatRapFin", 200, 8, 96, 27);
        place(new QPushButton(this), "btbtnDatRapFin", 296, 8, 25, 25);
        place(new TDBGrid(this), "DBGridTest", 8, 40, 400, 250);
        auto* generate = new QPushButton("Generate", this);
        place(generate, "btbtnRapTest", 8, 300, 120, 25);
        auto* panel = new QWidget(this);
        place(panel, "Panel2", 200, 330, 275, 25);
        int x = 0;
        // The four export buttons sit side by side in Panel2, 68 px apart. Their object names are
        // the ones the frame's export handlers are tied to.
        for (const char* name : {"btbtnLibreO", "btbtnExcel", "btbtnHtml", "btbtnCsv"}) {
            place(new QPushButton(name, panel), name, x, 0, 65, 25);
            x += 68;
        }
        place(new TStatusBar(this), "StatusBar1", 0, 379, 500, 21);
        // Generate and RunFill get the labels "btbtnRapTestClick" and "FillTestRap". Errors raised
        // inside them are shown as "ERROR(TTestRap.<label>)", as failedWriteBack and buildEnd
        // check. The fill counts the build and records the period the control record holds at that
        // moment. It closes and reopens Rap so each build starts from an empty set, then returns
        // body's result, or the accounts' when body is empty.
        connect(generate, &QPushButton::clicked, this, [this] {
            Generate(Label("btbtnRapTestClick"), [this] {
                FTitle = "Test Report(TR)";
                RunFill(Label("FillTestRap"), [this] {
                    ++builds;
                    periods.push_back(Q(RapStartDate(Control()) + " " + RapEndDate(Control())));
                    Rap().Close();
                    Rap().Open();
                    return body ? body(Rap()) : Accounts(Rap());
                });
            });
        });
        FormCreate();
    }

    // Fills rap with code and nom from comptegl, sorted by code. On the default books that gives
    // the 21 rows the tests count. Returning 0 is the clean outcome; buildEnd shows that 2 leads
    // to the error summary and -1 to a failure the build has already shown.
    int Accounts(TDataSet& rap) {
        auto cursor = Db().GetUniTable("SELECT code, nom FROM comptegl ORDER BY code");
        FillFromCursor(rap, *cursor, {{"code", 0, TReadAs::Text}, {"nom", 1, TReadAs::Text}});
        return 0;
    }

    // Set by a test to replace the accounts as the build. The int it returns is the build's
    // outcome, as in Accounts. Setting it back to nullptr restores the accounts.
    std::function<int(TDataSet& rap)> body;
    int builds = 0;
    QStringList periods; // "start end" as each build saw them

private:
    // Gives the grid and data-source names the tests look up (DBGridTest, dsouTestRap) and the
    // template, debug and column settings the frame reads from the layout.
    static TReportLayout Layout(bool endDateOnly) {
        TReportLayout layout;
        layout.className = "TTestRap";
        layout.gridName = "DBGridTest";
        layout.rapSourceName = "dsouTestRap";
        layout.columns = &TestColumns();
        layout.exportedColumns = 3;
        layout.createRapDefs = [] { return CreateRapDataset(TestColumns()); };
        layout.endDateOnly = endDateOnly;
        layout.period = !endDateOnly;
        layout.templateBase = "balvergab";
        layout.debugWiden = 40;
        layout.debugColumns = {{3, 60}};
        return layout;
    }
};

// The scripted user, also noting whether the busy cursor was up when each
// message showed.
class WatchedDialogs final : public DialogHandler {
public:
    // busy gets one entry per message, dialog or box shown, in the order they showed: true when an
    // override cursor was set at that moment.
    test::ScriptedDialogs script;
    std::vector<bool> busy;

    // Installs itself as the dialog handler on construction and puts back the one it replaced on
    // destruction. Setup declares it first, so it is removed only after the books and paths are
    // gone.
    WatchedDialogs() : previous_(SetDialogHandler(this)) {}
    ~WatchedDialogs() override { SetDialogHandler(previous_); }

    std::vector<std::string> messages() const { return script.messages(); }
    // Note runs before the call is forwarded, so busy[i] lines up with messages()[i] even when the
    // scripted reply throws or reenters.
    void showMessage(const std::string& text) override {
        Note();
        script.showMessage(text);
    }
    int messageDlg(const std::string& text, TMsgDlgType type, int buttons) override {
        Note();
        return script.messageDlg(text, type, buttons);
    }
    int messageBox(const std::string& text, const std::string& caption, int flags) override {
        Note();
        return script.messageBox(text, caption, flags);
    }
    // The file and folder choosers are forwarded without Note, so busy counts only the
    // message-type calls.
    bool selectDirectory(const std::string& dir, std::string& folder) override {
        return script.selectDirectory(dir, folder);
    }
    bool openFile(const std::string& dir, std::string& name, int options) override {
        return script.openFile(dir, name, options);
    }
    bool saveFile(const std::string& dir, std::string& name) override {
        return script.saveFile(dir, name);
    }

private:
    // Records whether QApplication has an override cursor set, which the frame's busy cursor would
    // be.
    void Note() { busy.push_back(QApplication::overrideCursor() != nullptr); }
    DialogHandler* previous_;
};

// Default books as a new file has them (no period, no CSV settings), every
// statement written on the connection recorded, exports opened by the fake
// opener.
struct Setup {
    WatchedDialogs dialogs;
    test::FakeOpener opener;
    test::Books books;
    TwzmPaths paths;
    QStringList writes;

    // Makes the default books, then hooks OnQuery so each statement other than a SELECT is
    // appended to writes. The tests can then compare the exact sequence, BEGIN IMMEDIATE
    // TRANSACTION and COMMIT included. The hook is installed after the setup, so those statements
    // are not recorded.
    Setup() {
        SetUpDefaultBooks(*books.db, "Entity name", true);
        paths = books.ExportPaths();
        books.db->OnQuery = [this](TSQLiteDatabase&, const std::string& sql) {
            if (!StartsWith(sql, "SELECT")) writes << Q(sql);
        };
    }
    // Returns a window already initialised on these books and export paths; the caller owns it.
    std::unique_ptr<TTestRap> Open(bool endDateOnly = false) {
        auto window = std::make_unique<TTestRap>(endDateOnly);
        window->Initialize(100, 80, paths, *books.db);
        return window;
    }
    // A column of the control row as text; "<null>" for no value.
    QString Stored(const char* column) {
        // CASE WHEN tells a NULL column from an empty string. The CSV tests need both: a dialog
        // closed without a choice leaves NULL and writes nothing, while a posted record writes ''
        // for the settings.
        const std::string sql = std::string("SELECT CASE WHEN ") + column +
                                " IS NULL THEN '<null>' ELSE " + column +
                                " END FROM control WHERE id=1";
        return Q(test::QueryValue(*books.db, sql));
    }
};

// The dataset bound to the named data source, or nullptr when nothing is bound. newFile and
// buildEnd rely on the nullptr case for "no report yet" and "failed build".
TDataSet* Shown(const QObject& window, const char* source) {
    return Child<TDataSource>(window, source)->DataSet();
}

void Click(const QObject& window, const char* button) {
    Child<QAbstractButton>(window, button)->click();
}

// Today's date in the yyyy-mm-dd form the date edits show and the stored columns hold.
QString TodayText() {
    return Q(FormatDateTime("yyyy-mm-dd", tavrel::Today()));
}

// What one "<<" in the picker shows: day 1 of this month a year earlier.
QString YearEarlier() {
    // Takes day 1 of the current month in the previous year. For example, a run on 2026-03-17
    // gives 2025-03-01, which is what the picker returns after one "<<" with no day clicked.
    int y, m, d;
    DecodeDate(tavrel::Today(), y, m, d);
    return Q(FormatDateTime("yyyy-mm-dd", EncodeDate(y - 1, m, 1)));
}

// Works the date picker like a user: "<<", then the close box.
void PickYearEarlier(QDialog* w) {
    // QVERIFY can fail only from a function returning void, so this modal driver checks the
    // dialog's type before using it. If the dialog is not the picker, the test fails and returns
    // before clicking anything.
    auto* picker = qobject_cast<TFormCalendar*>(w);
    QVERIFY(picker);
    Child<QPushButton>(*picker, "btnPrevYear")->click();
    w->close();
}

// Works the CSV dialog: `separator` chosen from the list with the keyboard
// (skipped when empty), `decimal` typed into the decimal box (skipped when
// empty), then the close box.
struct CsvChoice {
    QString separator;
    QString decimal;
    // A separator is picked as a user picks it from a non-editable list: Down is pressed until the
    // text matches. The QVERIFY inside the loop fails the test if Down stops moving, so a
    // separator missing from the list cannot loop forever. The decimal text is selected first so
    // that typed keys replace it rather than append.
    void operator()(QDialog* w) const {
        auto* dialog = qobject_cast<TFormCsv*>(w);
        QVERIFY(dialog);
        if (!separator.isEmpty()) {
            auto* box = Child<TDBComboBox>(*dialog, "DBComBoxSeparator");
            box->setFocus();
            while (box->currentText() != separator) {
                const int before = box->currentIndex();
                QTest::keyClick(box, Qt::Key_Down);
                QVERIFY(box->currentIndex() != before);
            }
        }
        if (!decimal.isEmpty()) {
            auto* box = Child<TDBComboBox>(*dialog, "DBComBoxDecimal");
            box->setFocus();
            box->lineEdit()->selectAll();
            QTest::keyClicks(box->lineEdit(), decimal);
        }
        w->close();
    }
};

// The message shown when a build returns 2. buildEnd checks its caption "*ERROR*", its MB_ICONSTOP
// flag, and that the busy cursor is already gone when it shows.
const char* const kSummary =
    "Correct the *ERROR*.\nOtherwise transactions and reports will not be correct.";

// Default IFRS books with the period 2026-01-01 to 2026-12-14: ten sales on
// 2026-10-15, ten adjusting entries of publicity on 2026-12-14.
struct YearBooks {
    // Unlike Setup, no statements are recorded here and the dialogs are not watched for the
    // cursor. These books serve the four real report windows.
    test::ScriptedDialogs dialogs;
    test::FakeOpener opener;
    test::Books books;
    TwzmPaths paths;

    YearBooks() {
        SetUpDefaultBooks(*books.db, "Entity name", true);
        books.db->ExecSQL(
            "UPDATE control SET datrapdeb='2026-01-01', datrapfin='2026-12-14' WHERE id=1;");
        // Each AddEntry call posts two lines that cancel out, for example 100.0 + i against -100.0
        // - i. The sales fall before the stored end date and the adjustments on it.
        for (int i = 0; i < 10; ++i) {
            test::AddEntry(*books.db, "2026-10-15", "2", {{"20600", 100.0 + i}, {"60200", -100.0 - i}},
                           "Sale " + std::to_string(i));
            test::AddEntry(*books.db, "2026-12-14", "3", {{"70500", 10.0 + i}, {"20800", -10.0 - i}},
                           "Publicity " + std::to_string(i));
        }
        paths = books.ExportPaths();
    }
    // Reads the column without NULL handling, since both period dates are set by the constructor
    // and the tests here only read those.
    QString Stored(const char* column) {
        return Q(test::QueryValue(*books.db, std::string("SELECT ") + column + " FROM control"));
    }
};

// A report window of the kind named, opened on the books.
std::unique_ptr<TReportForm> OpenReport(const QString& kind, YearBooks& b) {
    // Returns nullptr for a kind not listed. Initialize runs only when a window was made, so a
    // misspelt kind fails in the test rather than here.
    std::unique_ptr<TReportForm> w;
    if (kind == "journal") w = std::make_unique<TFormJougenRap>(nullptr);
    if (kind == "ledger") w = std::make_unique<TFormGralivRap>(nullptr);
    if (kind == "trial balance") w = std::make_unique<TFormBalverRap>(nullptr);
    if (kind == "statements") w = std::make_unique<TFormEtafinRap>(nullptr);
    if (w) w->Initialize(40, 40, b.paths, *b.books.db);
    return w;
}

// The first `columns` fields of every row of the report a window's data source
// shows, as ExportedLines writes an export's rows.
QStringList ShownLines(const QObject& window, const char* source, int columns) {
    // Formats each row as "|v1|v2|...|" over the first columns fields, for up to ShownRowCount
    // rows. These lines are compared with ExportedLines, so the two must share a format. "<nothing
    // bound>" makes an empty data source fail the comparison visibly.
    const TDataSet* shown = Child<TDataSource>(window, source)->DataSet();
    if (!shown) return {"<nothing bound>"};
    QStringList lines;
    for (int row = 0; row < shown->ShownRowCount(); ++row) {
        QString line = "|";
        for (int f = 0; f < columns; ++f)
            line += test::CellText(shown->RowValue(row, f)) + "|";
        lines << line;
    }
    return lines;
}

} // namespace

class TestReportForm : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function. A modal driver left set would work the next test's dialogs,
    // and a debug flag left on would change its layout, so both are reset here.
    void cleanup() {
        SetModalDriver(nullptr);
        wzmDebug = false;
    }

    // ---------------------------------------------------------------- the period

    void newFileShowsTodayAndWritesNothing() {
        // On new books, Generate builds with today for both dates yet stores nothing. The stored
        // dates stay NULL and writes stays empty because no date was chosen.
        Setup s;
        auto w = s.Open();
        QCOMPARE(Child<TDBEdit>(*w, "dbedtDatRapDeb")->text(), TodayText());
        QCOMPARE(Child<TDBEdit>(*w, "dbedtDatRapFin")->text(), TodayText());
        QVERIFY(Child<TDBEdit>(*w, "dbedtDatRapFin")->ReadOnly());
        QCOMPARE(Shown(*w, "dsouTestRap"), nullptr); // an empty grid until a Generate

        Click(*w, "btbtnRapTest");
        QCOMPARE(w->periods, QStringList{TodayText() + " " + TodayText()});
        QCOMPARE(s.writes, QStringList());
        QCOMPARE(s.Stored("datrapdeb"), QString("<null>"));
        QCOMPARE(s.Stored("datrapfin"), QString("<null>"));
        QCOMPARE(s.dialogs.messages(), std::vector<std::string>());
        QCOMPARE(Shown(*w, "dsouTestRap")->RecordCount(), 21);
    }

    // The expected UPDATE names the columns the window keeps. A both-dates window writes both
    // columns, the unpicked one as today. An end-date-only window writes datrapfin alone.
    void chosenDateIsWrittenBackByGenerate_data() {
        QTest::addColumn<bool>("endDateOnly");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("statement");
        const QString picked = YearEarlier();
        QTest::newRow("start date") << false << "btbtnDatRapDeb"
                                    << "UPDATE control SET datrapdeb='" + picked + "',datrapfin='" +
                                           TodayText() + "' WHERE id=1;";
        QTest::newRow("end date") << false << "btbtnDatRapFin"
                                  << "UPDATE control SET datrapdeb='" + TodayText() +
                                         "',datrapfin='" + picked + "' WHERE id=1;";
        QTest::newRow("end date only")
            << true << "btbtnDatRapFin"
            << "UPDATE control SET datrapfin='" + picked + "' WHERE id=1;";
    }
    // The modal driver is set only around the picker click, so no later dialog is worked by it.
    // Picking leaves the control set in dsEdit. Generate posts and writes it in one transaction
    // and returns it to dsBrowse. The second Generate, with nothing changed, writes nothing.
    void chosenDateIsWrittenBackByGenerate() {
        QFETCH(bool, endDateOnly);
        QFETCH(QString, button);
        QFETCH(QString, statement);
        Setup s;
        auto w = s.Open(endDateOnly);
        const bool start = button == "btbtnDatRapDeb";
        SetModalDriver(PickYearEarlier);
        Click(*w, button.toLatin1().constData());
        SetModalDriver(nullptr);
        const char* edit = start ? "dbedtDatRapDeb" : "dbedtDatRapFin";
        QCOMPARE(Child<TDBEdit>(*w, edit)->text(), YearEarlier());
        QCOMPARE(Shown(*w, "dsouControl")->State(), dsEdit);
        QCOMPARE(s.writes, QStringList()); // nothing stored before a Generate

        Click(*w, "btbtnRapTest");
        QCOMPARE(s.writes, (QStringList{"BEGIN IMMEDIATE TRANSACTION", statement, "COMMIT"}));
        QCOMPARE(s.Stored(start ? "datrapdeb" : "datrapfin"), YearEarlier());
        QCOMPARE(w->periods.back(),
                 start ? YearEarlier() + " " + TodayText() : TodayText() + " " + YearEarlier());
        QCOMPARE(Shown(*w, "dsouControl")->State(), dsBrowse);

        // Nothing changed since: the next Generate writes nothing.
        s.writes.clear();
        Click(*w, "btbtnRapTest");
        QCOMPARE(s.writes, QStringList());
        QCOMPARE(w->builds, 2);
        QCOMPARE(s.dialogs.messages(), std::vector<std::string>());
    }

    // The other connection holds the write lock, so each Generate's BEGIN IMMEDIATE is refused as
    // "database is locked". The window shows it under its Generate label and builds nothing. The
    // second click proves the refused begin left no transaction open on the connection.
    void failedWriteBackIsRolledBackAndWrittenLater() {
        Setup s;
        auto w = s.Open();
        SetModalDriver(PickYearEarlier);
        Click(*w, "btbtnDatRapFin");
        SetModalDriver(nullptr);
        {
            test::OtherConnection other(s.books.file, "BEGIN IMMEDIATE");
            Click(*w, "btbtnRapTest");
            // Pressed again while the file is still locked: the same refusal,
            // never "Transaction already open".
            Click(*w, "btbtnRapTest");
            const auto messages = s.dialogs.messages();
            QCOMPARE(messages.size(), size_t(2));
            for (const std::string& m : messages) {
                QVERIFY2(
                    StartsWith(m, "ERROR(TTestRap.btbtnRapTestClick):\r\nESQLiteException\r\n"),
                    m.c_str());
                QVERIFY2(m.find("database is locked") != std::string::npos, m.c_str());
            }
            QVERIFY(!s.books.db->IsTransactionOpen());
            // Refused as they begin, for the write lock: nothing to roll back.
            QCOMPARE(s.writes, QStringList({"BEGIN IMMEDIATE TRANSACTION", "BEGIN IMMEDIATE TRANSACTION"}));
            QCOMPARE(w->builds, 0); // no report after a failed write-back
            QCOMPARE(Shown(*w, "dsouTestRap"), nullptr);
            other.letGo();
        }
        QCOMPARE(s.Stored("datrapfin"), QString("<null>"));

        // Another window's transaction begins normally.
        s.dialogs.script.clear();
        // NextId opens and ends its own transaction on the same connection, so a positive id shows
        // the failed begins left it usable.
        QVERIFY(NextId(*s.books.db, TCounter::idjougen) > 0);
        // The date the failed write-back posted is written by the next Generate.
        Click(*w, "btbtnRapTest");
        QCOMPARE(s.dialogs.messages(), std::vector<std::string>());
        QCOMPARE(s.Stored("datrapfin"), YearEarlier());
        QCOMPARE(w->builds, 1);
        QCOMPARE(w->periods.back(), TodayText() + " " + YearEarlier());
    }

    // The control row could not be read when the window opened: Generate
    // reads it then, and builds nothing while it still cannot.
    void controlRowUnreadAtOpeningIsReadByGenerate() {
        // The stored 2012 period lets the test tell a row read at Generate from today's default.
        // An exclusive lock blocks reads, so opening fails under dataRefreshControl. While locked,
        // Generate retries the read, fails under the same label and builds nothing.
        Setup s;
        s.books.db->ExecSQL("UPDATE control SET datrapdeb='2012-01-01', datrapfin='2012-12-31' WHERE id=1;");
        std::unique_ptr<TTestRap> w;
        {
            test::OtherConnection other(s.books.file, "BEGIN EXCLUSIVE");
            w = s.Open();
            QCOMPARE(s.dialogs.messages().size(), size_t(1));
            QVERIFY(StartsWith(s.dialogs.messages()[0], "ERROR(TTestRap.dataRefreshControl):\r\nESQLiteException\r\n"));
            Click(*w, "btbtnRapTest");
            QCOMPARE(s.dialogs.messages().size(), size_t(2));
            QVERIFY(StartsWith(s.dialogs.messages()[1], "ERROR(TTestRap.dataRefreshControl):\r\nESQLiteException\r\n"));
            QCOMPARE(w->builds, 0);
            other.letGo();
        }
        // Lock gone: this Generate reads the row and builds with 2012-01-01 to 2012-12-31. The end
        // edit then shows the read date, and no new message appears.
        Click(*w, "btbtnRapTest");
        QCOMPARE(s.dialogs.messages().size(), size_t(2));
        QCOMPARE(w->builds, 1);
        QCOMPARE(w->periods.back(), QString("2012-01-01 2012-12-31"));
        QCOMPARE(Child<TDBEdit>(*w, "dbedtDatRapFin")->text(), QString("2012-12-31"));
    }

    // ---------------------------------------------------------------- CSV options

    void csvDialogWritesTheChoiceBack_data() {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("storedSeparator");
        QTest::addColumn<QString>("storedDecimal");
        QTest::addColumn<QString>("titleLine"); // the export's column titles
        QTest::newRow("separator chosen") << ";"
                                          << ""
                                          << ";"
                                          << ""
                                          << "Code;Name;Amount";
        QTest::newRow("tab chosen") << "Tab"
                                    << ""
                                    << "Tab"
                                    << ""
                                    << "Code\tName\tAmount";
        QTest::newRow("decimal typed, first character kept") << ""
                                                             << ",x"
                                                             << ""
                                                             << ","
                                                             << "Code,Name,Amount";
        QTest::newRow("apostrophe typed") << ""
                                          << "'"
                                          << ""
                                          << "'"
                                          << "Code,Name,Amount";
        QTest::newRow("closed without a choice") << ""
                                                 << ""
                                                 << "<null>"
                                                 << "<null>"
                                                 << "Code,Name,Amount";
    }
    // Generate runs first so the export has rows, and writes is cleared after it so only the
    // dialog's write-back is compared. The driver records the dialog's position, title, size,
    // lists and which box is editable, then makes the row's choice.
    void csvDialogWritesTheChoiceBack() {
        QFETCH(QString, separator);
        QFETCH(QString, decimal);
        QFETCH(QString, storedSeparator);
        QFETCH(QString, storedDecimal);
        QFETCH(QString, titleLine);
        Setup s;
        auto w = s.Open();
        Click(*w, "btbtnRapTest");
        s.writes.clear();
        QPoint at;
        QStringList separators, decimals;
        bool decimalEditable = false, separatorEditable = true;
        SetModalDriver([&](QDialog* dialog) {
            at = dialog->pos();
            QCOMPARE(dialog->windowTitle(), QString("Csv Variables"));
            QCOMPARE(dialog->size(), QSize(275, 150));
            auto* sep = Child<TDBComboBox>(*dialog, "DBComBoxSeparator");
            auto* dec = Child<TDBComboBox>(*dialog, "DBComBoxDecimal");
            for (int i = 0; i < sep->count(); ++i)
                separators << sep->itemText(i);
            for (int i = 0; i < dec->count(); ++i)
                decimals << dec->itemText(i);
            separatorEditable = sep->isEditable();
            decimalEditable = dec->isEditable();
            CsvChoice{separator, decimal}(dialog);
        });
        Click(*w, "btbtnCsv");
        // The CSV options dialog opens 50 pixels right of and below the window's own position.
        QCOMPARE(at, QPoint(w->Left() + 50, w->Top() + 50));
        QCOMPARE(separators, (QStringList{",", ";", "Tab"}));
        QCOMPARE(decimals, (QStringList{".", ","}));
        QVERIFY(!separatorEditable);
        QVERIFY(decimalEditable);

        QCOMPARE(s.Stored("separator"), storedSeparator);
        QCOMPARE(s.Stored("decimal"), storedDecimal);
        // A write happens exactly when something was chosen. A dialog closed without a choice on
        // an unedited record writes nothing and leaves both columns NULL.
        QCOMPARE(s.writes.isEmpty(), storedSeparator == "<null>");
        QCOMPARE(s.dialogs.messages(), std::vector<std::string>());
        // WaitFor waits until the opener has received one export, and the status panel then reads
        // "Report generated:".
        const QStringList opened = s.opener.WaitFor(1);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(ReadText(opened[0]).split('\n').value(3), titleLine);
        QCOMPARE(Q(Child<TStatusBar>(*w, "StatusBar1")->PanelText(0)),
                 QString("Report generated:"));
    }

    // With no Generate yet, the export is refused with "Please, generate the report". The
    // separator chosen in the dialog is stored all the same.
    void csvChoiceIsWrittenEvenWhenTheExportRefuses() {
        Setup s;
        auto w = s.Open();
        SetModalDriver(CsvChoice{";", ""});
        Click(*w, "btbtnCsv");
        QCOMPARE(s.dialogs.messages(), std::vector<std::string>{"Please, generate the report"});
        QCOMPARE(s.Stored("separator"), QString(";"));
    }

    // With the write lock held, the CSV write-back is refused under btbtnCsvClick. No transaction
    // stays open, nothing is exported, and the status panel is left empty.
    void failedCsvWriteBackMakesNoExportAndIsWrittenLater() {
        Setup s;
        auto w = s.Open();
        Click(*w, "btbtnRapTest");
        {
            test::OtherConnection other(s.books.file, "BEGIN IMMEDIATE");
            SetModalDriver(CsvChoice{";", ""});
            Click(*w, "btbtnCsv");
            const auto messages = s.dialogs.messages();
            QCOMPARE(messages.size(), size_t(1));
            QVERIFY2(
                StartsWith(messages[0], "ERROR(TTestRap.btbtnCsvClick):\r\nESQLiteException\r\n"),
                messages[0].c_str());
            QVERIFY(!s.books.db->IsTransactionOpen());
            QVERIFY(s.opener.NothingOpened());
            QCOMPARE(Q(Child<TStatusBar>(*w, "StatusBar1")->PanelText(0)), QString());
            other.letGo();
        }
        QCOMPARE(s.Stored("separator"), QString("<null>"));
        // Closed without a choice the next time: the choice the failure kept is written.
        s.dialogs.script.clear();
        // The ";" kept from the failed attempt is written when the dialog next closes, even
        // without a new choice, and this time the export goes out.
        SetModalDriver(CsvChoice{});
        Click(*w, "btbtnCsv");
        QCOMPARE(s.dialogs.messages(), std::vector<std::string>());
        QCOMPARE(s.Stored("separator"), QString(";"));
        QCOMPARE(s.opener.WaitFor(1).size(), 1);
    }

    // The picked start date puts the control record in dsEdit before the dialog opens. Closing the
    // dialog posts the record and writes the two settings as empty strings, but not the date. The
    // date stays marked for the next Generate, which stores it and builds with it.
    void dateChosenBeforeTheCsvDialogIsStoredByTheNextGenerate() {
        Setup s;
        auto w = s.Open();
        Click(*w, "btbtnRapTest");
        SetModalDriver(PickYearEarlier);
        Click(*w, "btbtnDatRapDeb");
        // Closed without a choice: the record being edited is posted and the
        // settings are written unchanged; the date is not written with them.
        SetModalDriver(CsvChoice{});
        s.writes.clear();
        Click(*w, "btbtnCsv");
        QCOMPARE(s.writes,
                 (QStringList{"BEGIN IMMEDIATE TRANSACTION",
                              "UPDATE control SET separator='',decimal='' WHERE id=1;", "COMMIT"}));
        QCOMPARE(s.Stored("datrapdeb"), QString("<null>"));
        QCOMPARE(Shown(*w, "dsouControl")->State(), dsBrowse);
        // The next Generate builds with the date and stores it.
        Click(*w, "btbtnRapTest");
        QCOMPARE(w->periods.back(), YearEarlier() + " " + TodayText());
        QCOMPARE(s.Stored("datrapdeb"), YearEarlier());
    }

    // ---------------------------------------------------------------- around a build

    void buildEnd_data() {
        // Per outcome: clean gives no message and an empty panel. Errors gives the summary and
        // "There are errors." with the cursor already restored. A failure the build shows itself
        // appears while the cursor is still up, and nothing is bound. A raised failure is reported
        // under FillTestRap after the cursor is restored, and nothing is bound.
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("bound");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QList<bool>>("busyAtMessages");
        QTest::newRow("clean") << "clean" << true << "" << QStringList() << QList<bool>();
        QTest::newRow("errors marked") << "errors" << true << "There are errors."
                                       << QStringList{kSummary} << QList<bool>{false};
        QTest::newRow("failure shown by the build")
            << "shown" << false << "" << QStringList{"the build's own message"}
            << QList<bool>{true};
        QTest::newRow("failure raised midway")
            << "raised" << false << ""
            << QStringList{"ERROR(TTestRap.FillTestRap):\r\nEInOutError\r\ndisk gone"}
            << QList<bool>{false};
    }
    // The panel is set beforehand so the test can see the frame clear it when the build starts.
    // For every outcome, no override cursor may be left after the click.
    void buildEnd() {
        QFETCH(QString, outcome);
        QFETCH(bool, bound);
        QFETCH(QString, panel);
        QFETCH(QStringList, messages);
        QFETCH(QList<bool>, busyAtMessages);
        Setup s;
        auto w = s.Open();
        auto* status = Child<TStatusBar>(*w, "StatusBar1");
        status->SetPanelText(0, "Report generated:");
        w->body = [&](TDataSet& rap) {
            w->Accounts(rap);
            if (outcome == "errors") return 2;
            if (outcome == "shown") {
                ShowMessage("the build's own message");
                return -1;
            }
            if (outcome == "raised") throw EInOutError("disk gone");
            return 0;
        };
        Click(*w, "btbtnRapTest");
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QStringList shown;
        for (const std::string& m : s.dialogs.messages())
            shown << Q(m);
        QCOMPARE(shown, messages);
        QCOMPARE(QList<bool>(s.dialogs.busy.begin(), s.dialogs.busy.end()), busyAtMessages);
        if (outcome == "errors") {
            QCOMPARE(s.dialogs.script.shown[0].caption, std::string("*ERROR*"));
            QCOMPARE(s.dialogs.script.shown[0].flags, int(MB_ICONSTOP));
        }
        QCOMPARE(Q(status->PanelText(0)), panel); // cleared at the start
        TDataSet* shownRap = Shown(*w, "dsouTestRap");
        QCOMPARE(shownRap != nullptr, bound);
        // When a report is bound, its cursor sits on the first row and the grid model shows all 21
        // accounts.
        if (bound) {
            QCOMPARE(shownRap->CurrentRow(), 0);
            QCOMPARE(Child<TDBGrid>(*w, "DBGridTest")->model()->rowCount(), 21);
        }
    }

    // The inner click is passed over while a build runs, so builds stays 1 rather than rising
    // through a nested build. Once body is cleared and the build has ended, the button builds
    // again.
    void clickDuringABuildIsPassedOver() {
        Setup s;
        auto w = s.Open();
        // A second click reaches the window while pending events are let through.
        w->body = [&](TDataSet& rap) {
            Click(*w, "btbtnRapTest");
            return w->Accounts(rap);
        };
        Click(*w, "btbtnRapTest");
        QCOMPARE(w->builds, 1);
        QCOMPARE(Shown(*w, "dsouTestRap")->RecordCount(), 21);
        // Once it has ended the button builds again.
        w->body = nullptr;
        Click(*w, "btbtnRapTest");
        QCOMPARE(w->builds, 2);
    }

    // ---------------------------------------------------------------- labels, exports

    void handlersReportUnderTheirLabels_data() {
        // Each export or picker button reports under its own handler label. btbtnLibreO reports as
        // btbtnOOfficeClick, not under its object name.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("label");
        QTest::newRow("csv") << "btbtnCsv"
                             << "ERROR(TTestRap.btbtnCsvClick):";
        QTest::newRow("excel") << "btbtnExcel"
                               << "ERROR(TTestRap.btbtnExcelClick):";
        QTest::newRow("html") << "btbtnHtml"
                              << "ERROR(TTestRap.btbtnHtmlClick):";
        QTest::newRow("libreO") << "btbtnLibreO"
                                << "ERROR(TTestRap.btbtnOOfficeClick):";
        QTest::newRow("start date") << "btbtnDatRapDeb"
                                    << "ERROR(TTestRap.btbtnDatRapDebClick):";
        QTest::newRow("end date") << "btbtnDatRapFin"
                                  << "ERROR(TTestRap.btbtnDatRapFinClick):";
    }
    // Without Initialize the window has no control record set and no books, so each handler fails.
    // The test checks that exactly one message appears, headed by that handler's label.
    void handlersReportUnderTheirLabels() {
        QFETCH(QString, button);
        QFETCH(QString, label);
        test::ScriptedDialogs dialogs;
        TTestRap w(false); // never initialised: no control record set, no picker
        Click(w, button.toLatin1().constData());
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QVERIFY2(StartsWith(dialogs.messages()[0], label.toStdString() + "\r\n"),
                 dialogs.messages()[0].c_str());
    }

    // A date chosen after the last Generate is not that of the rows: the
    // export's period line keeps the dates they were built for (today's, the
    // file holding none) until a Generate stores the new one and builds with it.
    void exportAfterADateChosenNamesThePeriodOfItsRows() {
        Setup s;
        auto w = s.Open();
        Click(*w, "btbtnRapTest");
        SetModalDriver(PickYearEarlier);
        Click(*w, "btbtnDatRapDeb");
        auto periodLine = [&](int count) {
            Click(*w, "btbtnHtml");
            const QStringList opened = s.opener.WaitFor(count);
            return opened.size() == count ? test::ReadExport(opened.back()).heading.value(2)
                                          : QString("<no export>");
        };
        // The first export, made after the start date was picked, still names today to today. The
        // status panel, the edit and the stored NULL show the pick changed only the box.
        QCOMPARE(periodLine(1), "For the period from " + TodayText() + " to " + TodayText());
        QCOMPARE(Q(Child<TStatusBar>(*w, "StatusBar1")->PanelText(0)),
                 QString("Report generated:"));
        QCOMPARE(Child<TDBEdit>(*w, "dbedtDatRapDeb")->text(), YearEarlier());
        // The date is still to be stored by a Generate.
        QCOMPARE(s.Stored("datrapdeb"), QString("<null>"));
        QCOMPARE(s.writes, QStringList());

        Click(*w, "btbtnRapTest");
        QCOMPARE(s.Stored("datrapdeb"), YearEarlier());
        QCOMPARE(w->periods.back(), YearEarlier() + " " + TodayText());
        QCOMPARE(periodLine(2), "For the period from " + YearEarlier() + " to " + TodayText());

        // A build that fails leaves no report to export, whatever it was built for.
        w->body = [](TDataSet&) -> int { throw EInOutError("disk gone"); };
        Click(*w, "btbtnRapTest");
        s.dialogs.script.clear();
        Click(*w, "btbtnHtml");
        QCOMPARE(s.dialogs.messages(), std::vector<std::string>{"Please, generate the report"});
        QTest::qWait(300); // an opener started would have written by now
        QCOMPARE(s.opener.Opened().size(), 2);
    }

    // Through each report window and each export: right after Generate the
    // period line names the dates shown; dates picked since, without a
    // Generate, stay in their boxes, are not stored and do not reach the
    // export, whose rows and period line are still those of the last
    // Generate; the next Generate stores them (also after the CSV options'
    // write-back has posted them) and builds and exports with them.
    void exportNamesThePeriodItsRowsWereBuiltFor_data() {
        // Rows are each report kind times each export button times that kind's picks. The trial
        // balance has no start date, so it is tried with the end picked alone. The others are
        // tried with the start alone and with both dates.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("button"); // the export's
        QTest::addColumn<QString>("generate");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("period");
        QTest::addColumn<QString>("picked"); // "start", "end" or "both"
        struct Kind {
            const char* kind;
            const char* generate;
            const char* source;
            int columns;
            bool period;
            QStringList picks;
        };
        const Kind kinds[] = {
            {"journal", "btbtnRapJougen", "dsouJgRap", kJgRapExported, true, {"start", "both"}},
            {"ledger", "btbtnRapGraliv", "dsouGlRap", kGlRapExported, true, {"start", "both"}},
            {"trial balance", "btbtnRapBvReg", "dsouGlRap", kBvRapExported, false, {"end"}},
            {"statements", "btbtnRapEfReg", "dsouEfRap", kEfRapExportedColumns, false,
             {"start", "both"}},
        };
        for (const Kind& k : kinds)
            for (const char* button : test::kExportButtons)
                for (const QString& picked : k.picks)
                    QTest::addRow("%s, %s, %s picked", k.kind, button, qPrintable(picked))
                        << k.kind << button << k.generate << k.source << k.columns << k.period
                        << picked;
    }
    // YearBooks stores 2026-01-01 to 2026-12-14. exportNow closes any CSV options dialog without a
    // choice and waits for the next file. It returns an empty TExported when no file arrived, so
    // the checks after it fail.
    void exportNamesThePeriodItsRowsWereBuiltFor() {
        QFETCH(QString, kind);
        QFETCH(QString, button);
        QFETCH(QString, generate);
        QFETCH(QString, source);
        QFETCH(int, columns);
        QFETCH(bool, period);
        QFETCH(QString, picked);
        YearBooks b;
        std::unique_ptr<TReportForm> w = OpenReport(kind, b);
        const QByteArray exportButton = button.toLatin1(), sourceName = source.toLatin1();
        auto shownLines = [&] { return ShownLines(*w, sourceName.constData(), columns); };
        auto exportedLines = [&](const test::TExported& exported) {
            return test::ExportedLines(exported, *Shown(*w, sourceName.constData()));
        };
        auto periodLine = [&](const QString& start, const QString& end) {
            return period ? "For the period from " + start + " to " + end : "As at " + end;
        };
        int exports = 0;
        auto exportNow = [&] {
            SetModalDriver([](QDialog* dialog) { dialog->close(); }); // the CSV options
            Click(*w, exportButton.constData());
            SetModalDriver(nullptr);
            const QStringList opened = b.opener.WaitFor(++exports);
            return opened.size() == exports ? test::ReadExport(opened.back()) : test::TExported{};
        };

        Click(*w, generate.toLatin1().constData());
        const QStringList built = shownLines();
        test::TExported exported = exportNow();
        QCOMPARE(exported.heading.value(2), periodLine("2026-01-01", "2026-12-14"));
        QCOMPARE(exportedLines(exported), built);

        // start is set for "start" and "both", end for "end" and "both". The new dates fall back
        // to the stored ones for a date not picked.
        const bool start = picked != "end", end = picked != "start";
        if (start) {
            SetModalDriver(PickDay{10, 0}); // 2026-11-01
            Click(*w, "btbtnDatRapDeb");
        }
        if (end) {
            SetModalDriver(PickDay{-1, 15}); // 2026-11-15
            Click(*w, "btbtnDatRapFin");
        }
        SetModalDriver(nullptr);
        const QString newStart = start ? "2026-11-01" : "2026-01-01";
        const QString newEnd = end ? "2026-11-15" : "2026-12-14";
        // After the picks but before a Generate, the export's rows and period line are still those
        // of the first build, and so is the grid.
        exported = exportNow();
        QCOMPARE(exported.heading.value(2), periodLine("2026-01-01", "2026-12-14"));
        QCOMPARE(exportedLines(exported), built);
        QCOMPARE(shownLines(), built);
        QCOMPARE(Q(Child<TStatusBar>(*w, "StatusBar1")->PanelText(0)),
                 QString("Report generated:"));
        // Checked only when a start date was picked, which never happens for the trial balance,
        // whose window has no start-date edit.
        if (start) QCOMPARE(Child<TDBEdit>(*w, "dbedtDatRapDeb")->text(), newStart);
        QCOMPARE(Child<TDBEdit>(*w, "dbedtDatRapFin")->text(), newEnd);
        // Picking alone stores nothing: both columns keep the period YearBooks set.
        QCOMPARE(b.Stored("datrapdeb"), QString("2026-01-01"));
        QCOMPARE(b.Stored("datrapfin"), QString("2026-12-14"));

        Click(*w, generate.toLatin1().constData());
        QCOMPARE(b.Stored("datrapdeb"), newStart);
        QCOMPARE(b.Stored("datrapfin"), newEnd);
        const QStringList rebuilt = shownLines();
        // The statements and the trial balance add up to the end date only.
        if (period || end) QVERIFY(rebuilt != built);
        exported = exportNow();
        QCOMPARE(exported.heading.value(2), periodLine(newStart, newEnd));
        QCOMPARE(exportedLines(exported), rebuilt);
        QCOMPARE(b.dialogs.messages(), std::vector<std::string>());
    }
};

// QTEST_MAIN creates a full QApplication, which the widgets, dialogs and override cursor used here
// need.
QTEST_MAIN(TestReportForm)
#include "tst_reportform.moc"
