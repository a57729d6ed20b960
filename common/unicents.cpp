#include "unicents.h"

#include "sysutils.h"

namespace tavrel {

std::string CentsSumSql(const std::string& c) {
    // TOTAL, not SUM: cents summed as doubles stay exact far beyond any real
    // books, where a sum of integers that overflows is an error in SQLite. No
    // abs(): it raises on the smallest integer another program may store.
    const std::string limit = StrFmt("%.0f", TCentsTotal::kCountable);
    return "TOTAL(CASE WHEN " + c + ">-" + limit + " AND " + c + "<" + limit + " THEN ROUND(" + c +
           "*100) END)/100.0+TOTAL(CASE WHEN " + c + "<=-" + limit + " OR " + c + ">=" + limit + " THEN " + c +
           " END)";
}

} // namespace tavrel
