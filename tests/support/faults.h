// Faults as users meet them, injected into real books, and the check that the
// books stayed whole afterwards.
#pragma once

#include "sqlitetable3wz.h"
#include "testutil.h"

#include <QStringList>

#include <string>

namespace tavrel::test {

// A full disk without root: the connection may not grow the file by one more
// page, so the next write that needs one is refused with SQLITE_FULL.
inline void FillDisk(TSQLiteDatabase& db) {
    const std::string pages = QueryValue(db, "PRAGMA page_count;");
    QueryRows(db, "PRAGMA max_page_count=" + pages + ";");
}

// Space again, as after the user freed some.
inline void FreeDisk(TSQLiteDatabase& db) { QueryRows(db, "PRAGMA max_page_count=1073741823;"); }

// A step that fails: every INSERT into `table` is refused by the file
// (a constraint raised by a trigger), until DropFailingStep.
inline void FailInsertsInto(TSQLiteDatabase& db, const std::string& table) {
    db.ExecSQL("CREATE TRIGGER fail_" + table + " BEFORE INSERT ON " + table +
               " BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
}
inline void FailUpdatesOf(TSQLiteDatabase& db, const std::string& table) {
    db.ExecSQL("CREATE TRIGGER failupd_" + table + " BEFORE UPDATE ON " + table +
               " BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
}
inline void DropFailingSteps(TSQLiteDatabase& db, const std::string& table) {
    db.ExecSQL("DROP TRIGGER IF EXISTS fail_" + table + ";");
    db.ExecSQL("DROP TRIGGER IF EXISTS failupd_" + table + ";");
}

// What is wrong with the books in `file`, read on a connection of its own:
// an empty list when they are whole. Whole means: SQLite finds the file
// sound, no journal line is without its entry or its account, no row has id
// 0 or less, every entry's total is the total of the lines the file holds
// (the exact sum of their cents, as the window makes it),
// and (unless a case damages them on purpose) no counter is behind its table.
inline QStringList BooksProblems(const std::string& file, bool counters = true) {
    QStringList problems;
    TSQLiteDatabase db(file);
    const std::string integrity = QueryValue(db, "PRAGMA integrity_check;");
    if (integrity != "ok") problems << QString::fromStdString("integrity: " + integrity);
    for (const std::string& id :
         QueryRows(db, "SELECT id FROM jougenli WHERE jgid NOT IN (SELECT id FROM jougen);"))
        problems << QString::fromStdString("line without its entry: " + id);
    for (const std::string& id :
         QueryRows(db, "SELECT id FROM jougenli WHERE glid NOT IN (SELECT id FROM comptegl);"))
        problems << QString::fromStdString("line without its account: " + id);
    if (counters)
        for (const auto& [counter, table] : {std::pair{"idgl", "comptegl"}, {"idjougen", "jougen"},
                                             {"idjougenli", "jougenli"}, {"idetafin", "etafin"}})
            for (const std::string& row :
                 QueryRows(db, std::string("SELECT COALESCE((SELECT ") + counter + " FROM gl_sequence WHERE id=1), 0), " +
                                   "MAX(id) FROM " + table + " HAVING MAX(id) > COALESCE((SELECT " + counter +
                                   " FROM gl_sequence WHERE id=1), 0);"))
                problems << QString::fromStdString(std::string("counter behind its table (") + counter +
                                                   "|highest id): " + row);
    for (const char* table : {"comptegl", "jougen", "jougenli", "etafin"})
        for (const std::string& row :
             QueryRows(db, std::string("SELECT * FROM ") + table + " WHERE id<=0;"))
            problems << QString::fromStdString(std::string(table) + " row without an id: " + row);
    // Where every line is counted in cents, the total is the exact sum of
    // their cents (the double nearest it); amounts beyond them another
    // program stored are added as they are, within half a cent.
    for (const std::string& row :
         QueryRows(db, "SELECT j.id, j.jgdtct, l.cents, l.plain FROM jougen AS j LEFT JOIN (SELECT jgid, "
                       "SUM(CASE WHEN montant>-1e13 AND montant<1e13 THEN CAST(ROUND(montant*100) AS INTEGER) END) "
                       "AS cents, TOTAL(montant) AS plain, MIN(montant) AS low, MAX(montant) AS high FROM jougenli "
                       "GROUP BY jgid) AS l ON l.jgid=j.id WHERE CASE WHEN l.jgid IS NULL THEN j.jgdtct<>0 "
                       "WHEN l.low>-1e13 AND l.high<1e13 THEN j.jgdtct<>l.cents/100.0 "
                       "ELSE abs(j.jgdtct-l.plain)>0.005 END;"))
        problems << QString::fromStdString("entry total is not its lines' (id|total|cents|sum): " + row);
    return problems;
}

} // namespace tavrel::test
