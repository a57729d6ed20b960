// Filling the in-memory record set from a query, compared with walking the same
// query bare, and the cost of ordering it by an index at several sizes.
//
//   bench_dataset [rows]      (default 500000)
#include "benchutil.h"
#include "sqlite3wz.h"
#include "sqlitetable3wz.h"
#include "unibufdataset.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

using namespace tavrel;

namespace {



std::string Query(int rows) {
    return StrFmt("SELECT id, code, nom, montant, jgdate, n FROM t WHERE id<=%d ORDER BY id;", rows);
}

void MakeBooks(const std::string& file, int rows) {
    TSQLiteDatabase db(file);
    db.ExecSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, code TEXT, nom TEXT, montant REAL, "
               "jgdate TEXT, n INTEGER);");
    db.BeginTransaction();
    // Codes in scrambled order so that the index has real work to do.
    db.ExecSQL(StrFmt("INSERT INTO t (id, code, nom, montant, jgdate, n) "
                      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<%d) "
                      "SELECT x, printf('%%07d', (x*7919) %% 1000003), 'Account name number ' || x, "
                      "((x*37) %% 100000)/100.0 - 500.0, date('2020-01-01', '+' || (x %% 2000) || ' days'), "
                      "x %% 4 + 1 FROM c;",
                      rows));
    db.Commit();
}

// Reads all six columns of every row, keeping the values from being optimised away.
double WalkBare(TSQLiteDatabase& db, int rows, int64_t& check) {
    const auto start = Clock::now();
    auto c = db.GetUniTable(Query(rows));
    while (!c->Eof()) {
        const int64_t id = c->FieldAsInteger(0);
        const std::string code = c->FieldAsString(1);
        const std::string nom = c->FieldAsString(2);
        const double montant = c->FieldAsDouble(3);
        const TDateTime date = c->FieldAsDateTime(4);
        const int64_t n = c->FieldAsInteger(5);
        check += id + static_cast<int64_t>(code.size() + nom.size()) + static_cast<int64_t>(montant) +
                 static_cast<int64_t>(date) + n;
        c->Next();
    }
    return Seconds(start);
}

void Define(Txbufdataset& ds) {
    ds.FieldDefs.Add("id", ftInteger, 0, false);
    ds.FieldDefs.Add("code", ftString, 20, false);
    ds.FieldDefs.Add("nom", ftString, 80, false);
    ds.FieldDefs.Add("montant", ftFloat, 0, false);
    ds.FieldDefs.Add("jgdate", ftDate, 0, false);
    ds.FieldDefs.Add("n", ftInteger, 0, false);
    ds.SetMaxIndexesCount(3);
    ds.CreateDataset();
}

// The editors' way: Close, Open, then Append, set by name, Post, Next.
double Fill(TSQLiteDatabase& db, Txbufdataset& ds, int rows) {
    const auto start = Clock::now();
    ds.Close();
    ds.Open();
    auto c = db.GetUniTable(Query(rows));
    while (!c->Eof()) {
        ds.Append();
        ds.FieldByName("id").SetAsInteger(c->FieldAsInteger(0));
        ds.FieldByName("code").SetAsString(c->FieldAsString(1));
        ds.FieldByName("nom").SetAsString(c->FieldAsString(2));
        ds.FieldByName("montant").SetAsFloat(c->FieldAsDouble(3));
        ds.FieldByName("jgdate").SetAsDateTime(c->FieldAsDateTime(4));
        ds.FieldByName("n").SetAsInteger(c->FieldAsInteger(5));
        ds.Post();
        c->Next();
    }
    return Seconds(start);
}

} // namespace

int main(int argc, char** argv) {
    // The scaling table starts at an eighth of the rows.
    const int rows = CountArgument(argc, argv, 1, 500000, 8, "bench_dataset [rows]   (at least 8; default 500000)");
    xInitializeSqlite(TAVREL_SQLITE_LIB);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bench_dataset_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "books.db").string();
    int status = 0;
    try {
        auto start = Clock::now();
        MakeBooks(file, rows);
        std::printf("made %d rows of 6 columns in %.2f s\n", rows, Seconds(start));

        TSQLiteDatabase db(file);
        int64_t check = 0;
        WalkBare(db, rows, check); // warm the page cache
        Txbufdataset ds;
        Define(ds);
        Fill(db, ds, rows);

        // Refill: Close, Open and fill again, as the editors do on every
        // refresh. First fill: a new record set each time, as the reports do.
        std::vector<double> bare, fill, first;
        for (int run = 0; run < 5; ++run) {
            bare.push_back(WalkBare(db, rows, check));
            fill.push_back(Fill(db, ds, rows));
            Txbufdataset fresh;
            Define(fresh);
            first.push_back(Fill(db, fresh, rows));
        }
        const double b = Median(bare), f = Median(fill), f1 = Median(first);
        std::printf("bare cursor walk      %8.1f ms  (median of 5)\n", b * 1e3);
        std::printf("refill Txbufdataset   %8.1f ms  (median of 5)\n", f * 1e3);
        std::printf("first fill            %8.1f ms  (median of 5, a new record set each time)\n", f1 * 1e3);
        std::printf("ratio fill/bare       %8.2f     refill (target at most 1.5)\n", f / b);
        std::printf("ratio fill/bare       %8.2f     first fill\n", f1 / b);
        if (ds.RecordCount() != rows) {
            std::printf("ERROR: %d rows filled, %d expected\n", ds.RecordCount(), rows);
            status = 1;
        }

        // Order by the text field and walk in that order.
        ds.AddIndex("code__IdxA", "code");
        start = Clock::now();
        ds.SetIndexName("code__IdxA");
        const double sortTime = Seconds(start);
        start = Clock::now();
        std::string previous;
        int walked = 0;
        bool ordered = true;
        ds.First();
        while (!ds.Eof()) {
            const std::string code = ds.FieldByName("code").AsString();
            if (code < previous) ordered = false;
            previous = code;
            ++walked;
            ds.Next();
        }
        const double walkTime = Seconds(start);
        std::printf("index on code         %8.1f ms\n", sortTime * 1e3);
        std::printf("walk in index order   %8.1f ms  (%d rows, %s)\n", walkTime * 1e3, walked,
                    ordered ? "ascending" : "NOT ASCENDING");
        if (!ordered || walked != rows) status = 1;

        // Scaling of the index build: time / (n log2 n) should stay flat.
        std::printf("\n%10s %12s %18s\n", "rows", "index ms", "ns / (n log2 n)");
        for (int n = rows / 8; n <= rows; n *= 2) {
            Txbufdataset part;
            Define(part);
            part.AddIndex("code__IdxA", "code");
            Fill(db, part, n);
            std::vector<double> times;
            for (int run = 0; run < 5; ++run) {
                part.SetIndexName("");
                start = Clock::now();
                part.SetIndexName("code__IdxA");
                times.push_back(Seconds(start));
            }
            const double t = Median(times);
            std::printf("%10d %12.1f %18.2f\n", n, t * 1e3, t * 1e9 / (n * std::log2(double(n))));
        }
        std::printf("\n(check %lld)\n", static_cast<long long>(check));
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        status = 1;
    }
    std::filesystem::remove_all(dir);
    xReleaseSqlite();
    return status;
}
