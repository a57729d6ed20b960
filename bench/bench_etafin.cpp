// The financial statements on large books (both variants: the balance of
// every account up to the end date, then the rows laid out by the default
// layout), against their own queries run in the same run by SQLite with its
// defaults on a connection of their own (what no setting of ours can speed
// up), and against their balance query walked bare on the program's
// connection; the peak memory of each build.
//
//   python3 ../shared/tools/genbooks.py 333000 books.db books.journal   (about 1,000,000 lines)
//   bench_etafin books.db [rounds]   (default 5, at most 100)
//
// The generated books have no layout rows: the bench works on a copy of the
// file and writes the default IFRS layout into it.
#include "benchutil.h"
#include "booksetup.h"
#include "etafinrapdm.h"
#include "rapcontrol.h"
#include "sqlite3wz.h"
#include "sqlitetable3wz.h"
#include "unisqlwork.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace tavrel;

namespace {

// Most a build may take, as a ratio to its queries run with SQLite's defaults,
// on books of at least so many journal lines (on small books fixed costs
// weigh more than reading the file).
constexpr double kTarget = 0.6;
constexpr long long kJudgedFromLines = 500000;

// The balance query walked with the program's cursor, every column read as
// the fill reads it, into nothing.
double WalkBare(TSQLiteDatabase& db, const std::string& endDate, bool nonAdjusted, int64_t& check) {
    const auto start = Clock::now();
    auto t = db.GetUniTable(EfSoldeFinSql(endDate, nonAdjusted));
    while (!t->Eof()) {
        const std::string nom = t->FieldAsString(0);
        const double montant = t->FieldAsDouble(1);
        const std::string code = t->FieldAsString(2);
        check += static_cast<int64_t>(montant) + static_cast<int64_t>(nom.size() + code.size());
        t->Next();
    }
    return Seconds(start);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    if (argc < 2 || argc > 3 || !std::filesystem::is_regular_file(argv[1]) ||
        (argc == 3 && !ParseCount(argv[2], 1, 100, rounds))) {
        std::fprintf(
            stderr,
            "usage: bench_etafin BOOKS.db [rounds 1-100]  (make BOOKS.db with genbooks.py)\n");
        return 2;
    }
    const std::string copy = std::string(argv[1]) + ".etafin-bench";
    std::filesystem::copy_file(argv[1], copy, std::filesystem::copy_options::overwrite_existing);
    xInitializeSqlite(TAVREL_SQLITE_LIB);

    int rows = 0, accounts = 0, errors = 0;
    long long lines = 0;
    int64_t check = 0;
    std::vector<double> defaults[2], bare[2], fill[2];
    double first[2] = {0, 0};
    long peakKb[2] = {0, 0}, peakAbsKb[2] = {0, 0};
    int status = 0;
    try {
        {
            TSQLiteDatabase db(copy);
            InTransaction(db, [&] {
                auto existing = db.GetUniTable("SELECT COUNT(*) FROM etafin");
                if (existing->FieldAsInteger(0) == 0)
                    for (const TLayoutRow& row : DefaultLayout(true))
                        InsertLayoutRow(db, row);
            });
            accounts =
                static_cast<int>(db.GetUniTable("SELECT COUNT(*) FROM comptegl")->FieldAsInteger(0));
            lines = db.GetUniTable("SELECT COUNT(*) FROM jougenli")->FieldAsInteger(0);
        }
        for (int v = 0; v < 2; ++v) {
            const bool nonAdjusted = v == 0;
            TSQLiteDatabase db(copy);
            auto control = CreateRapControl(true);
            LoadRapControl(db, *control, true);
            const std::string endDate = RapEndDate(*control);
            auto rap = createEfRapDefs();

            // The queries the build sends are the ones run with SQLite's defaults.
            std::vector<std::string> queries;
            db.OnQuery = [&](TSQLiteDatabase&, const std::string& sql) { queries.push_back(sql); };
            auto start = Clock::now();
            FillEtafinRap(db, *control, *rap, nonAdjusted);
            first[v] = Seconds(start);
            db.OnQuery = nullptr;

            for (int r = 0; r < rounds; ++r) {
                defaults[v].push_back(WalkOnDefaultConnection(copy, queries, check));
                bare[v].push_back(WalkBare(db, endDate, nonAdjusted, check));
                const long before = StatusKb("VmRSS");
                ResetPeak();
                start = Clock::now();
                errors = FillEtafinRap(db, *control, *rap, nonAdjusted);
                fill[v].push_back(Seconds(start));
                const long hwm = StatusKb("VmHWM");
                peakKb[v] = std::max(peakKb[v], hwm - before);
                peakAbsKb[v] = std::max(peakAbsKb[v], hwm);
                rows = rap->RecordCount();
            }
        }
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        status = 1;
    }
    xReleaseSqlite();
    std::filesystem::remove(copy);
    if (status != 0) return status;

    std::printf("journal lines %lld, accounts %d, report rows %d, errors %d (check %lld), median "
                "of %d rounds\n\n",
                lines, accounts, rows, errors, static_cast<long long>(check), rounds);
    std::printf("%-13s %8s %8s %8s %8s %6s %6s %6s %8s %8s\n", "statements", "sqlite", "bare", "first",
                "build", "ratio", "target", "/bare", "+peak MB", "peak MB");
    for (int v = 0; v < 2; ++v) {
        const double d = Median(defaults[v]), b = Median(bare[v]), f = Median(fill[v]);
        std::printf("%-13s %8.0f %8.0f %8.0f %8.0f %6.2f %6.2f %6.2f %8.0f %8.0f%s\n",
                    v == 0 ? "non adjusted" : "adjusted", d * 1e3, b * 1e3, first[v] * 1e3, f * 1e3, f / d,
                    kTarget, f / b, peakKb[v] / 1024.0, peakAbsKb[v] / 1024.0,
                    lines >= kJudgedFromLines && f / d > kTarget ? "  OVER TARGET" : "");
    }
    std::printf("\nsqlite: the build's queries on a connection opened for them with SQLite's defaults; "
                "bare: the\nbalance query walked on the program's connection; first: the first build on "
                "a connection just\nopened; build: the later builds (ms, medians). ratio: build / sqlite, at "
                "most the target;\n/bare: build / bare. +peak MB: the highest resident memory during a build "
                "above what the\nprocess held before it; peak MB: the process's own peak during the build.\n");
    if (lines < kJudgedFromLines)
        std::printf("(the target is for books of %lld journal lines or more)\n", kJudgedFromLines);
    return 0;
}
