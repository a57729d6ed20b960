// The general journal report without its window: the column table, the
// period query, and the rows of each entry with its total, its explanation
// wrapped at 36 characters, the grand total and the legend. Also the small
// row helpers the ledger shares with it.
#pragma once

#include "rapcontrol.h"
#include "unicents.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

inline constexpr const char* kJgRapCaption = "General Journal Report(GJ)";
inline constexpr const char* kJgRapTitle = "General Journal(GJ)"; // the export title
// Columns 0 to 6 are exported.
inline constexpr int kJgRapExported = 7;

// Date, Ty, No, Name/Explanation, Code, Debit, Credit, and two hidden
// columns that nothing fills: Amount and the sort key.
const TRapColumns& JgRapColumns();

// kind "rap": the report record set, one field per column. kind "tmp": the
// work record set, which also holds the explanation (`jgexplic`, after
// `jgnum`) and has room for 3 indexes. A failure is shown and gives nullptr.
std::unique_ptr<Txbufdataset> createJgRapDefs(std::string_view kind);

// Empties the work set `ds` and loads every line of the entries dated within
// the period of `control` (both ends included), an entry without lines as one
// row; splits the amount into debit and credit and builds the sort key
// `dattypnum`. Returns the "*ERROR*" marks set on empty names and codes.
// Raises a failure.
int dataRefreshJg(TSQLiteDatabase& db, const TDataSet& control, TDataSet& ds);

// Appends an entry's total row to `rap` and leaves it open: for an entry of
// two or more lines "Total $", or "*ERROR*" when the sums differ (then the
// result is 1), with the sums; otherwise an empty row.
int showDtct(TDataSet& rap, int n, const TCentsTotal& dr, const TCentsTotal& cr);
// Writes the explanation's lines, wrapped at 36 characters, into the open
// row and the rows after it; the last row appended stays open.
void showExplic(TDataSet& rap, const std::vector<std::string>& lines);

// Builds the whole report into `rap`. Returns the number of errors marked
// (the grand total's mark is not one); nothing when a failure ended the build
// (it has been shown).
std::optional<int> FillJgRap(TSQLiteDatabase& db, const TDataSet& control, TDataSet& rap);

} // namespace tavrel
