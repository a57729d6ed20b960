// The financial statements on large books (both variants: the balance of
// every account up to the end date, then the rows laid out by the default
// layout), compared with walking their balance query bare on the same file in
// the same run.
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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace tavrel;

namespace {



// The balance query walked with the cursor, every column read as the fill
// reads it, into nothing.
double WalkBare(TSQLiteDatabase& db, const std::string& endDate, bool nonAdjusted, double& check) {
    const auto start = Clock::now();
    auto t = db.GetUniTable(EfSoldeFinSql(endDate, nonAdjusted));
    while (!t->Eof()) {
        const std::string nom = t->FieldAsString(0);
        const double montant = t->FieldAsDouble(1);
        const std::string code = t->FieldAsString(2);
        check += montant + static_cast<double>(nom.size() + code.size());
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
    double check = 0;
    std::vector<double> bare[2], fill[2];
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
        auto control = CreateRapControl(true);
        LoadRapControl(db, *control, true);
        const std::string endDate = RapEndDate(*control);
        auto rap = createEfRapDefs();
        // One warm-up of each, so that both sides start from the same cache.
        WalkBare(db, endDate, true, check);
        FillEtafinRap(db, *control, *rap, true);
        for (int r = 0; r < rounds; ++r)
            for (int v = 0; v < 2; ++v) {
                const bool nonAdjusted = v == 0;
                bare[v].push_back(WalkBare(db, endDate, nonAdjusted, check));
                const auto start = Clock::now();
                errors = FillEtafinRap(db, *control, *rap, nonAdjusted);
                fill[v].push_back(Seconds(start));
                rows = rap->RecordCount();
            }
    }
    xReleaseSqlite();
    std::filesystem::remove(copy);

    std::printf("journal lines %lld, accounts %d, report rows %d, errors %d (check %.0f), median "
                "of %d rounds\n",
                lines, accounts, rows, errors, check, rounds);
    for (int v = 0; v < 2; ++v) {
        const double b = Median(bare[v]), f = Median(fill[v]);
        std::printf("%-13s bare query %8.1f ms   statements %8.1f ms   ratio %.3f\n",
                    v == 0 ? "non adjusted" : "adjusted", b * 1000, f * 1000, f / b);
    }
    return 0;
}
