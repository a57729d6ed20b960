// Building the trial balance, the general journal report, the general ledger
// and the worksheets on large books, each against its own queries run in the
// same run by SQLite with its defaults on a connection of their own (what no
// setting of ours can speed up), and against the same queries walked bare on
// the program's connection; the peak memory of each build; then the general
// ledger window generated several times over, each Generate's peak and held
// memory against the first's.
//
//   python3 ../shared/tools/genbooks.py 333000 books.db books.journal
//   bench_reports BOOKS.db [rounds] [generates]   (defaults 3 and 3; medians are reported)
//
// It works on a copy of the file whose report period is the whole journal.
#include "benchutil.h"
#include "balverdm.h"
#include "datasource.h"
#include "fileutil.h"
#include "frmgralivrap.h"
#include "gralivrapdm.h"
#include "jougenrapdm.h"
#include "rapcontrol.h"
#include "sqlite3wz.h"
#include "sqlitetable3wz.h"
#include "uniwzmisc.h"

#include <QAbstractButton>
#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tavrel;

namespace {

const char* const kUsage = "bench_reports BOOKS.db [rounds 1-1000] [generates 1-100]";

// Walks a query on the program's connection with every column read as the
// report's load reads it: the three columns of a balance query as text, text,
// number; the seven of a journal-line query as date, text, integer, four texts
// and a number.
double WalkBare(TSQLiteDatabase& db, const std::string& sql, int64_t& check) {
    const auto start = Clock::now();
    auto c = db.GetUniTable(sql);
    const bool lines = c->ColumnCount() == 7;
    while (!c->Eof()) {
        if (lines) {
            const TDateTime date = c->FieldAsDateTime(0);
            const std::string type = c->FieldAsString(1);
            const int64_t num = c->FieldAsInteger(2);
            const std::string explic = c->FieldAsString(3);
            const std::string nom = c->FieldAsString(4);
            const std::string code = c->FieldAsString(5);
            const double amount = c->FieldAsDouble(6);
            check += static_cast<int64_t>(date) + num + static_cast<int64_t>(amount) +
                     static_cast<int64_t>(type.size() + explic.size() + nom.size() + code.size());
        } else {
            const std::string code = c->FieldAsString(0);
            const std::string nom = c->FieldAsString(1);
            const double amount = c->FieldAsDouble(2);
            check += static_cast<int64_t>(code.size() + nom.size()) + static_cast<int64_t>(amount);
        }
        c->Next();
    }
    return Seconds(start);
}

struct Report {
    const char* name;
    double target; // most the build may take, as a ratio to SQLite's defaults
    std::function<int(TSQLiteDatabase&, const TDataSet&, TDataSet&)> build; // errors, -1 on failure
    std::function<std::unique_ptr<Txbufdataset>()> create;
};

const std::vector<Report>& Reports() {
    static const std::vector<Report> reports = {
        {"trial balance, non adjusted", 0.6,
         [](TSQLiteDatabase& db, const TDataSet& control, TDataSet& rap) {
             return FillBvRap(db, control, rap, true).value_or(-1);
         },
         createBvRapDefs},
        {"trial balance, adjusted", 0.6,
         [](TSQLiteDatabase& db, const TDataSet& control, TDataSet& rap) {
             return FillBvRap(db, control, rap, false).value_or(-1);
         },
         createBvRapDefs},
        {"general journal", 0.8,
         [](TSQLiteDatabase& db, const TDataSet& control, TDataSet& rap) {
             return FillJgRap(db, control, rap).value_or(-1);
         },
         [] { return createJgRapDefs("rap"); }},
        {"general ledger", 0.8,
         [](TSQLiteDatabase& db, const TDataSet& control, TDataSet& rap) {
             const TGlRapFill r = FillGlRap(db, control, rap);
             return r.completed ? r.errors : -1;
         },
         [] { return createGlRapDefs("rap"); }},
        {"worksheets", 0.6,
         [](TSQLiteDatabase& db, const TDataSet& control, TDataSet& rap) {
             const TGlRapFill r = FillFeuillesTravailRap(db, control, rap);
             return r.completed ? r.errors : -1;
         },
         [] { return createGlRapDefs("rap"); }},
    };
    return reports;
}

// The targets hold for books of about a million journal lines; on small books
// fixed costs weigh more than reading the file.
constexpr long long kJudgedFromLines = 500000;

// Each report on a connection opened for it: a first build (the page cache
// empty), then rounds of SQLite's defaults, the bare walk and a build; a build
// slower than its target is marked when the books are large enough to judge.
// Returns false when a build failed.
bool BenchReports(const std::string& file, int rounds, bool judged, int64_t& check) {
    bool ok = true;
    std::printf("\n%-28s %8s %8s %8s %8s %6s %6s %6s %8s %8s %8s\n", "report", "sqlite", "bare", "first",
                "build", "ratio", "target", "/bare", "+peak MB", "peak MB", "rows");
    for (const Report& report : Reports()) {
        TSQLiteDatabase db(file);
        auto control = CreateRapControl(false);
        LoadRapControl(db, *control, false);

        // The queries the build sends are the ones walked.
        std::vector<std::string> queries;
        db.OnQuery = [&](TSQLiteDatabase&, const std::string& sql) { queries.push_back(sql); };
        double first = 0;
        {
            auto rap = report.create();
            const auto start = Clock::now();
            report.build(db, *control, *rap);
            first = Seconds(start);
        }
        db.OnQuery = nullptr;

        std::vector<double> defaults, bare, built;
        long peakKb = 0, peakAbsKb = 0;
        int rows = 0, errors = 0;
        for (int r = 0; r < rounds; ++r) {
            defaults.push_back(WalkOnDefaultConnection(file, queries, check));
            double t = 0;
            for (const std::string& q : queries)
                t += WalkBare(db, q, check);
            bare.push_back(t);

            auto rap = report.create();
            const long before = StatusKb("VmRSS");
            ResetPeak();
            const auto start = Clock::now();
            errors = report.build(db, *control, *rap);
            built.push_back(Seconds(start));
            const long hwm = StatusKb("VmHWM");
            peakKb = std::max(peakKb, hwm - before);
            peakAbsKb = std::max(peakAbsKb, hwm);
            rows = rap->RecordCount();
        }
        const double d = Median(defaults), b = Median(bare), f = Median(built);
        std::printf("%-28s %8.0f %8.0f %8.0f %8.0f %6.2f %6.2f %6.2f %8.0f %8.0f %8d%s\n", report.name,
                    d * 1e3, b * 1e3, first * 1e3, f * 1e3, f / d, report.target, f / b, peakKb / 1024.0,
                    peakAbsKb / 1024.0, rows, judged && f / d > report.target ? "  OVER TARGET" : "");
        if (errors < 0) ok = false;
    }
    std::printf("\nsqlite: its queries on a connection opened for them with SQLite's defaults; bare: the "
                "same walked\non the program's connection; first: the first build on a connection just "
                "opened; build: the\nlater builds (ms, medians). ratio: build / sqlite, at most the target; "
                "/bare: build / bare.\n+peak MB: the highest resident memory during a build above what the "
                "process held before it;\npeak MB: the process's own peak during the build.\n");
    if (!judged) std::printf("(the targets are for books of %lld journal lines or more)\n", kJudgedFromLines);
    return ok;
}

// The general ledger window generated `generates` times on one connection, as
// a user regenerates it: each Generate's time, the process's peak during it
// and what it holds afterwards.
bool BenchLedgerWindow(const std::string& file, int generates) {
    TSQLiteDatabase db(file);
    TwzmPaths paths;
    paths.DataPath = ExtractFilePath(file);
    paths.TempPath = paths.DataPath;
    TFormGralivRap window(nullptr);
    window.Initialize(30, 30, paths, db);
    auto* generate = window.findChild<QAbstractButton*>("btbtnRapGraliv");
    auto* shown = window.findChild<TDataSource*>("dsouGlRap");
    if (!generate || !shown) {
        std::printf("the ledger window has no Generate button or report source\n");
        return false;
    }
    std::printf("\ngeneral ledger window, Generate %d times (RSS before: %.0f MB)\n", generates,
                StatusKb("VmRSS") / 1024.0);
    std::printf("%9s %9s %9s %9s %9s %9s %9s\n", "Generate", "ms", "peak MB", "/first", "held MB", "/first",
                "rows");
    double firstPeak = 0, firstHeld = 0, lastPeak = 0, lastHeld = 0;
    for (int i = 1; i <= generates; ++i) {
        ResetPeak();
        const auto start = Clock::now();
        generate->click();
        QCoreApplication::processEvents(); // the grid takes the new rows in
        const double t = Seconds(start);
        const double peak = StatusKb("VmHWM") / 1024.0, held = StatusKb("VmRSS") / 1024.0;
        if (i == 1) {
            firstPeak = peak;
            firstHeld = held;
        }
        lastPeak = peak;
        lastHeld = held;
        const int rows = shown->DataSet() ? shown->DataSet()->RecordCount() : 0;
        std::printf("%9d %9.0f %9.0f %9.2f %9.0f %9.2f %9d\n", i, t * 1e3, peak, peak / firstPeak, held,
                    held / firstHeld, rows);
        if (rows == 0) return false; // the build failed and said why
    }
    const bool flat = lastPeak <= 1.1 * firstPeak;
    std::printf("peak of the last Generate %.2f x the first (at most 1.10)%s; held %.2f x\n",
                lastPeak / firstPeak, flat ? "" : "  OVER TARGET", lastHeld / firstHeld);
    std::printf("peak MB: the process's peak during that Generate; held MB: its resident memory after it.\n");
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4 || !std::filesystem::is_regular_file(argv[1])) {
        std::fprintf(stderr, "usage: %s  (make BOOKS.db with genbooks.py)\n", kUsage);
        return 2;
    }
    const int rounds = CountArgument(argc, argv, 2, 3, 1, kUsage);
    const int generates = CountArgument(argc, argv, 3, 3, 1, kUsage);
    if (rounds > 1000 || generates > 100) {
        std::fprintf(stderr, "usage: %s\n", kUsage);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const std::string copy = std::string(argv[1]) + ".reports-bench";
    std::filesystem::copy_file(argv[1], copy, std::filesystem::copy_options::overwrite_existing);
    xInitializeSqlite(TAVREL_SQLITE_LIB);
    int status = 0;
    try {
        long long lines = 0;
        {
            // The period of the whole journal, so that the journal and the
            // ledger hold every line.
            TSQLiteDatabase db(copy);
            db.ExecSQL("UPDATE control SET datrapdeb=(SELECT MIN(jgdate) FROM jougen), "
                       "datrapfin=(SELECT MAX(jgdate) FROM jougen) WHERE id=1;");
            auto control = CreateRapControl(false);
            LoadRapControl(db, *control, false);
            lines = db.GetUniTable("SELECT COUNT(*) FROM jougenli;")->FieldAsInteger(0);
            std::printf("%lld journal lines, %.0f MB, period %s to %s, %d rounds, RSS at start %.0f MB\n", lines,
                        std::filesystem::file_size(copy) / 1048576.0, RapStartDate(*control).c_str(),
                        RapEndDate(*control).c_str(), rounds, StatusKb("VmRSS") / 1024.0);
        }
        int64_t check = 0;
        if (!BenchReports(copy, rounds, lines >= kJudgedFromLines, check)) status = 1;
        if (!BenchLedgerWindow(copy, generates)) status = 1;
        std::printf("(check %lld)\n", static_cast<long long>(check));
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        status = 1;
    }
    xReleaseSqlite();
    std::filesystem::remove(copy);
    return status;
}
