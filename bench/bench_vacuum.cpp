// The vacuum tool on large books, against the same work done bare on a copy
// of the same file: the lines of deleted entries removed, VACUUM, the five
// maxima and the counter writes. Before the run some entries are deleted
// without their lines, so that the tool has lines to remove. Both copies must
// end with the same rows, and the tool's copy must keep every other row.
// The peak memory of each run is printed beside its time: VACUUM's copy of the
// file goes to a temporary file through a small page cache, so the VACUUM's
// share of the peak does not grow with the books.
//
//   python3 ../shared/tools/genbooks.py 333000 books.db books.journal
//   QT_QPA_PLATFORM=offscreen bench_vacuum books.db [deleted entries]  (default 1 in 10)
#include "benchutil.h"
#include "frmvacuum.h"
#include "sqlite3wz.h"
#include "sqlitetable3wz.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <string>

using namespace tavrel;

namespace {


std::string Value(TSQLiteDatabase& db, const std::string& sql) {
    auto t = db.GetUniTable(sql);
    return t->FieldAsString(0);
}

// Row count and SHA-256 of the rows of a query, every column as text.
std::string RowsDigest(TSQLiteDatabase& db, const std::string& sql) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    long long count = 0;
    auto t = db.GetUniTable(sql);
    std::string row;
    for (; !t->Eof(); t->Next(), ++count) {
        row.clear();
        for (int i = 0; i < t->ColumnCount(); ++i) {
            row += t->FieldAsString(static_cast<uint32_t>(i));
            row += '\x1f';
        }
        row += '\n';
        hash.addData(QByteArrayView(row.data(), static_cast<qsizetype>(row.size())));
    }
    return StrFmt("%9lld rows %s", count, hash.result().toHex().left(16).constData());
}

// The digest of every table's rows in id order.
std::string Digest(TSQLiteDatabase& db) {
    std::string out;
    for (const char* table : {"control", "comptegl", "jougen", "jougenli", "gl_sequence", "etafin"})
        out += StrFmt("  %-12s %s\n", table,
                      RowsDigest(db, StrFmt("SELECT * FROM %s ORDER BY id", table)).c_str());
    return out;
}

double Bare(TSQLiteDatabase& db) {
    const auto start = Clock::now();
    db.ExecSQL("BEGIN TRANSACTION");
    db.ExecSQL("DELETE FROM jougenli WHERE jgid NOT IN (SELECT id FROM jougen);");
    db.ExecSQL("COMMIT");
    // As the tool compacts: the copy in a temporary file, a small cache.
    VacuumThroughFile(db);
    db.ExecSQL("BEGIN TRANSACTION");
    db.ExecSQL("UPDATE gl_sequence SET idgl=(SELECT MAX(id) FROM comptegl), "
               "idjougen=ifnull((SELECT MAX(id) FROM jougen), 0), "
               "idjougenli=ifnull((SELECT MAX(id) FROM jougenli), 0), "
               "idetafin=ifnull((SELECT MAX(id) FROM etafin), 0) WHERE id=1;");
    db.ExecSQL("UPDATE control SET jgnum=ifnull((SELECT MAX(jgnum) FROM jougen), 100) WHERE id=1;");
    db.ExecSQL("COMMIT");
    return Seconds(start);
}

// The memory a run took at its peak above what the process held when it
// started, in MB. What earlier steps freed is handed back to the system
// first: a run that only reused it would show no peak at all.
struct TPeak {
    long startKb = 0;
    TPeak() {
        malloc_trim(0);
        ResetPeak();
        startKb = StatusKb("VmRSS");
    }
    double AboveStartMb() const { return (StatusKb("VmHWM") - startKb) / 1024.0; }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !std::filesystem::exists(argv[1])) {
        std::fprintf(stderr, "usage: bench_vacuum BOOKS.db [deleted entries]  (make BOOKS.db with "
                             "genbooks.py)\n");
        return 2;
    }
    const std::string file = argv[1];
    // -1: a tenth of the entries.
    const int asked = CountArgument(argc, argv, 2, -1, 0, "bench_vacuum BOOKS.db [deleted entries]");
    QApplication app(argc, argv);
    xInitializeSqlite(TAVREL_SQLITE_LIB);

    const auto fileBytes = std::filesystem::file_size(file);
    const std::string bare = file + ".bare", tool = file + ".tool";
    for (const std::string& copy : {bare, tool})
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);

    long long entries = 0, lines = 0, orphans = 0;
    std::string before;
    for (const std::string& copy : {bare, tool}) {
        TSQLiteDatabase db(copy);
        entries = std::stoll(Value(db, "SELECT count(*) FROM jougen"));
        lines = std::stoll(Value(db, "SELECT count(*) FROM jougenli"));
        const long long deleted = asked >= 0 ? asked : entries / 10;
        // The entries with the highest ids, so that the maxima change too.
        db.ExecSQL(StrFmt("DELETE FROM jougen WHERE id IN (SELECT id FROM jougen ORDER BY id DESC "
                          "LIMIT %lld);",
                          deleted));
        orphans = std::stoll(Value(db, "SELECT count(*) FROM jougenli WHERE jgid NOT IN (SELECT id "
                                       "FROM jougen)"));
        // What the tool must keep: everything but the orphan lines.
        db.ExecSQL("CREATE TEMP TABLE keep AS SELECT * FROM jougenli WHERE jgid IN (SELECT id FROM "
                   "jougen)");
        before = RowsDigest(db, "SELECT * FROM temp.keep ORDER BY id");
    }

    double bareSeconds = 0, barePeak = 0;
    std::string bareDigest;
    {
        TSQLiteDatabase db(bare);
        const TPeak peak;
        bareSeconds = Bare(db);
        barePeak = peak.AboveStartMb();
        bareDigest = Digest(db);
    }

    double toolSeconds = 0, toolPeak = 0, vacuumPeak = -1;
    std::string toolDigest, after, memo;
    {
        TSQLiteDatabase db(tool);
        TFormVacuum window(nullptr);
        window.Initialize(30, 30, db);
        window.show();
        QCoreApplication::processEvents();
        const TPeak peak;
        // The VACUUM's own peak: from the statement to the one after it. The
        // run's peak until then is kept, since measuring starts anew there.
        long highBeforeKb = 0, vacuumStartKb = -1;
        db.OnQuery = [&](TSQLiteDatabase&, const std::string& sql) {
            if (sql == "VACUUM") {
                highBeforeKb = StatusKb("VmHWM");
                malloc_trim(0);
                ResetPeak();
                vacuumStartKb = StatusKb("VmRSS");
            } else if (vacuumStartKb >= 0 && vacuumPeak < 0) {
                vacuumPeak = (StatusKb("VmHWM") - vacuumStartKb) / 1024.0;
            }
        };
        const auto start = Clock::now();
        window.findChild<QPushButton*>("btnVacuum")->click();
        toolSeconds = Seconds(start);
        toolPeak = std::max(peak.AboveStartMb(), (highBeforeKb - peak.startKb) / 1024.0);
        db.OnQuery = nullptr;
        memo = window.findChild<QPlainTextEdit*>("Memo1")->toPlainText().toStdString();
        toolDigest = Digest(db);
        after = RowsDigest(db, "SELECT * FROM jougenli ORDER BY id");
    }
    for (const std::string& copy : {bare, tool})
        std::filesystem::remove(copy);

    const bool same = bareDigest == toolDigest && before == after &&
                      memo.find("End. Close the window...") != std::string::npos;
    std::printf("%lld entries, %lld lines, %lld lines of deleted entries, file %.1f MB\n", entries,
                lines, orphans, static_cast<double>(fileBytes) / (1024.0 * 1024.0));
    std::printf("lines to keep before: %s\nlines after the tool: %s\n", before.c_str(),
                after.c_str());
    std::printf("tables after the tool:\n%s", toolDigest.c_str());
    std::printf("bare statements   %8.2f s                peak memory %8.1f MB\n", bareSeconds,
                barePeak);
    std::printf("vacuum tool       %8.2f s   ratio %.2f   peak memory %8.1f MB\n", toolSeconds,
                toolSeconds / bareSeconds, toolPeak);
    std::printf("  its VACUUM                               peak memory %8.1f MB\n", vacuumPeak);
    std::printf("%s\n", same ? "same rows as the bare run, every other line kept"
                             : "MISMATCH with the bare run");
    return same ? 0 : 1;
}
