// Building the trial balance, the general journal report, the general ledger
// and the worksheets on large books, each compared with walking its own queries
// bare over the same file in the same run, and the peak memory of each build.
//
//   python3 ../shared/tools/genbooks.py 333000 books.db books.journal
//   bench_reports BOOKS.db [rounds]     (default 3; medians are reported)
#include "benchutil.h"
#include "balverdm.h"
#include "gralivrapdm.h"
#include "jougenrapdm.h"
#include "rapcontrol.h"
#include "sqlite3wz.h"
#include "sqlitetable3wz.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace tavrel;

namespace {





// Walks a query with every column read as the report's load reads it: the
// three columns of a balance query as text, text, number; the seven of a
// journal-line query as date, text, integer, four texts and a number.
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
    const char* target;                  // most the build may take, as a ratio to its bare queries
    std::function<int(TDataSet&)> build; // returns the error count, -1 on failure
    std::function<std::unique_ptr<Txbufdataset>()> create;
};

// A count argument: digits only, within [1, 1000].
bool ParseCount(const char* text, int& value) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 1 || v > 1000) return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    if (argc < 2 || argc > 3 || !std::filesystem::is_regular_file(argv[1]) ||
        (argc == 3 && !ParseCount(argv[2], rounds))) {
        std::fprintf(
            stderr,
            "usage: bench_reports BOOKS.db [rounds 1-1000]  (make BOOKS.db with genbooks.py)\n");
        return 2;
    }
    xInitializeSqlite(TAVREL_SQLITE_LIB);
    int status = 0;
    try {
        TSQLiteDatabase db(argv[1]);
        auto control = CreateRapControl(false);
        LoadRapControl(db, *control, false);
        // The period of the whole journal, so that the journal and the ledger
        // hold every line (in memory only: nothing is written back).
        {
            auto range = db.GetUniTable("SELECT MIN(jgdate), MAX(jgdate) FROM jougen;");
            control->Edit();
            control->FieldByName("datrapdeb").SetAsDateTime(range->FieldAsDateTime(0));
            control->FieldByName("datrapfin").SetAsDateTime(range->FieldAsDateTime(1));
            control->Post();
        }
        std::printf("period %s to %s, %d rounds, RSS at start %.0f MB\n",
                    RapStartDate(*control).c_str(), RapEndDate(*control).c_str(), rounds,
                    StatusKb("VmRSS") / 1024.0);

        const std::vector<Report> reports = {
            {"trial balance, non adjusted", "1.3",
             [&](TDataSet& rap) { return FillBvRap(db, *control, rap, true).value_or(-1); },
             createBvRapDefs},
            {"trial balance, adjusted", "1.3",
             [&](TDataSet& rap) { return FillBvRap(db, *control, rap, false).value_or(-1); },
             createBvRapDefs},
            {"general journal", "3",
             [&](TDataSet& rap) { return FillJgRap(db, *control, rap).value_or(-1); },
             [] { return createJgRapDefs("rap"); }},
            {"general ledger", "3",
             [&](TDataSet& rap) {
                 const TGlRapFill r = FillGlRap(db, *control, rap);
                 return r.completed ? r.errors : -1;
             },
             [] { return createGlRapDefs("rap"); }},
            {"worksheets", "3",
             [&](TDataSet& rap) {
                 const TGlRapFill r = FillFeuillesTravailRap(db, *control, rap);
                 return r.completed ? r.errors : -1;
             },
             [] { return createGlRapDefs("rap"); }},
        };

        int64_t check = 0;
        std::printf("\n%-28s %9s %9s %7s %7s %9s %9s %8s %7s\n", "report", "bare ms", "build ms",
                    "ratio", "target", "+peak MB", "peak MB", "rows", "errors");
        for (const Report& report : reports) {
            // The queries the build sends are the ones walked bare.
            std::vector<std::string> queries;
            db.OnQuery = [&](TSQLiteDatabase&, const std::string& sql) { queries.push_back(sql); };
            {
                auto rap = report.create();
                report.build(*rap); // also warms the page cache
            }
            db.OnQuery = nullptr;

            std::vector<double> bare, built;
            long peakKb = 0, peakAbsKb = 0;
            int rows = 0, errors = 0;
            for (int r = 0; r < rounds; ++r) {
                double t = 0;
                for (const std::string& q : queries)
                    t += WalkBare(db, q, check);
                bare.push_back(t);

                auto rap = report.create();
                const long before = StatusKb("VmRSS");
                ResetPeak();
                const auto start = Clock::now();
                errors = report.build(*rap);
                built.push_back(Seconds(start));
                const long hwm = StatusKb("VmHWM");
                peakKb = std::max(peakKb, hwm - before);
                peakAbsKb = std::max(peakAbsKb, hwm);
                rows = rap->RecordCount();
            }
            const double b = Median(bare), f = Median(built);
            std::printf("%-28s %9.0f %9.0f %7.2f %7s %9.0f %9.0f %8d %7d\n", report.name, b * 1e3,
                        f * 1e3, f / b, report.target, peakKb / 1024.0, peakAbsKb / 1024.0, rows,
                        errors);
            if (errors < 0) status = 1;
        }
        std::printf("\n+peak MB: the highest resident memory during a build above what the process "
                    "held before it;\n"
                    "peak MB: the process's own peak during the build\n");
        std::printf("(check %lld)\n", static_cast<long long>(check));
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        status = 1;
    }
    xReleaseSqlite();
    return status;
}
