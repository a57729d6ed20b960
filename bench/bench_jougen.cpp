// Opening the journal window on large books (every entry loaded by date, the
// lines of the last one), compared with walking the same two queries bare on
// the same file, and the cost of moving from entry to entry.
//
//   python3 ../shared/tools/genbooks.py 100000 books.db books.journal
//   QT_QPA_PLATFORM=offscreen bench_jougen books.db [moves]   (default 1000)
#include "benchutil.h"
#include "dbctrls.h"
#include "dbgrid.h"
#include "frmjougen.h"
#include "sqlite3wz.h"
#include "sqlitetable3wz.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace tavrel;

namespace {


TDataSet& RecordSetOf(TFormJougen& window, const char* grid) {
    return *window.findChild<TDBGrid*>(grid)->DataSource()->DataSet();
}


// The two queries the window runs when it opens, walked with the cursor and
// every column read as the journal reads it, into nothing.
double WalkBare(TSQLiteDatabase& db, int64_t& check) {
    const auto start = Clock::now();
    int64_t last = 0;
    {
        auto t = db.GetUniTable("SELECT id, jgdate, jgtype, jgnum, jgexplic, jgdtct FROM jougen ORDER BY jgdate;");
        while (!t->Eof()) {
            last = t->FieldAsInteger(0);
            const TDateTime date = t->FieldAsDateTime(1);
            const std::string type = t->FieldAsString(2);
            const int64_t num = t->FieldAsInteger(3);
            const std::string explic = t->FieldAsString(4);
            const double total = t->FieldAsDouble(5);
            check += static_cast<int64_t>(date) + static_cast<int64_t>(type.size() + explic.size()) + num +
                     static_cast<int64_t>(total);
            t->Next();
        }
    }
    auto t = db.GetUniTable(StrFmt("SELECT j.id, glid, code, nom, montant, jgid FROM jougenli AS j LEFT JOIN "
                                   "comptegl ON j.glid=comptegl.id WHERE j.jgid=%d;",
                                   static_cast<int>(last)));
    while (!t->Eof()) {
        check += t->FieldAsInteger(0) + t->FieldAsInteger(1) + static_cast<int64_t>(t->FieldAsString(2).size()) +
                 static_cast<int64_t>(t->FieldAsString(3).size()) + static_cast<int64_t>(t->FieldAsDouble(4)) +
                 t->FieldAsInteger(5);
        t->Next();
    }
    return Seconds(start);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !std::filesystem::exists(argv[1])) {
        std::fprintf(stderr, "usage: bench_jougen BOOKS.db [moves]  (make BOOKS.db with genbooks.py)\n");
        return 2;
    }
    const std::string file = argv[1];
    const int moves = CountArgument(argc, argv, 2, 1000, 1, "bench_jougen BOOKS.db [moves]");
    QApplication app(argc, argv);
    xInitializeSqlite(TAVREL_SQLITE_LIB);

    // The bench writes nothing but may post the current entry on close; work
    // on a copy.
    const std::string copy = file + ".bench";
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);

    const int rounds = 5;
    std::vector<double> bare, open, shown;
    int64_t check = 0;
    int rows = 0, lines = 0;
    for (int r = 0; r < rounds; ++r) {
        {
            TSQLiteDatabase db(copy);
            bare.push_back(WalkBare(db, check));
        }
        TSQLiteDatabase db(copy);
        TFormJougen window(nullptr);
        window.Initialize(30, 30, db);
        // Showing loads the entries and the last entry's lines; the grids
        // follow once the events are processed.
        const auto start = Clock::now();
        window.show();
        const double loaded = Seconds(start);
        QCoreApplication::processEvents();
        open.push_back(loaded);
        shown.push_back(Seconds(start));
        rows = RecordSetOf(window, "DbGridJg").RecordCount();
        lines = RecordSetOf(window, "DBGridJgli").RecordCount();
        window.hide();
    }

    // Moving: each move writes the (empty) queues and loads the new entry's
    // lines, and the grids repaint.
    std::vector<double> perMove;
    {
        TSQLiteDatabase db(copy);
        TFormJougen window(nullptr);
        window.Initialize(30, 30, db);
        window.show();
        QCoreApplication::processEvents();
        TDataSet& jg = RecordSetOf(window, "DbGridJg");
        for (int r = 0; r < rounds; ++r) {
            const auto start = Clock::now();
            for (int i = 0; i < moves; ++i) {
                jg.MoveBy(r % 2 == 0 ? -1 : 1);
                QCoreApplication::processEvents();
            }
            perMove.push_back(Seconds(start) / moves);
        }
        window.hide();
    }
    std::filesystem::remove(copy);

    const double b = Median(bare), o = Median(open), s = Median(shown);
    std::printf("entries %d, lines of the last entry %d (check %lld)\n", rows, lines, static_cast<long long>(check));
    std::printf("bare queries            %8.1f ms\n", b * 1000);
    std::printf("window load (show)      %8.1f ms   ratio %.2f\n", o * 1000, o / b);
    std::printf("load and first paint    %8.1f ms   ratio %.2f\n", s * 1000, s / b);
    std::printf("move to next entry      %8.3f ms   (median of %d rounds of %d moves)\n", Median(perMove) * 1000,
                rounds, moves);
    return 0;
}
