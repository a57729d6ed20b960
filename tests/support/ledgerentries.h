// Journal entries written straight into test books: one entry and its lines,
// each line an account code and a signed amount (debit positive).
#pragma once

#include "sqlitetable3wz.h"
#include "sysutils.h"
#include "testutil.h"
#include "unisqlwork.h"
#include "uniwzmisc.h"

#include <string>
#include <utility>
#include <vector>

namespace tavrel::test {

// Entries are numbered from 101 in the order they are written; a line whose
// code is not in the chart is left out. The counters move past the new rows,
// as the program's own would.
inline void AddEntry(TSQLiteDatabase& db, const std::string& date, const std::string& type,
                     const std::vector<std::pair<std::string, double>>& lines,
                     const std::string& explanation = std::string()) {
    static int number = 100;
    TTransaction transaction(db);
    db.ExecSQL(StrFmt(
        "INSERT INTO jougen (jgdate,jgtype,jgnum,jgexplic,jgdtct) VALUES ('%s','%s',%d,'%s',0);",
        date.c_str(), type.c_str(), ++number, wzmSqlQuote(explanation).c_str()));
    const std::string jgid = QueryValue(db, "SELECT MAX(id) FROM jougen");
    for (const auto& [code, amount] : lines)
        db.ExecSQL(
            StrFmt("INSERT INTO jougenli (glid,montant,jgid) SELECT id, %s, %s FROM comptegl "
                   "WHERE code='%s';",
                   FloatToFixed(amount, 2).c_str(), jgid.c_str(), code.c_str()));
    db.ExecSQL("UPDATE gl_sequence SET idjougen=MAX(COALESCE(idjougen, 0), (SELECT MAX(id) FROM jougen)), "
               "idjougenli=MAX(COALESCE(idjougenli, 0), (SELECT COALESCE(MAX(id), 0) FROM jougenli)) WHERE id=1;");
    transaction.Commit();
}

} // namespace tavrel::test
