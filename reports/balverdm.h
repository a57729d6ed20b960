// The trial balance without its window: the column table, the balance query of
// each variant and the building of the report rows. The window binds, shows
// and exports what these routines leave in its report record set.
#pragma once

#include "rapcontrol.h"

#include <memory>
#include <optional>

namespace tavrel {

// The window's caption, which never changes, and the export title each
// Generate button sets.
inline constexpr const char* kBvRapCaption = "Trial Balance(TB)";
inline constexpr const char* kBvTitleNonAdjusted = "Trial Balance, non adjusted(TB)";
inline constexpr const char* kBvTitleAdjusted = "Trial Balance, adjusted(TB)";
inline const char* BvRapTitle(bool nonAdjusted) {
    return nonAdjusted ? kBvTitleNonAdjusted : kBvTitleAdjusted;
}
// Columns 0 to 3 are exported.
inline constexpr int kBvRapExported = 4;

// Code, Name, Debit, Credit and the hidden Amount, which nothing fills.
const TRapColumns& BvRapColumns();

// The report record set (room for 3 indexes). A failure is shown and gives nullptr.
std::unique_ptr<Txbufdataset> createBvRapDefs();
// The balance record set: code, nom, montant (signed balance), room for 3
// indexes. A failure is shown and gives nullptr.
std::unique_ptr<Txbufdataset> createBvFin();

// Empties `ds` and loads one balance per account at the end date of
// `control`; every line up to that date counts, without the adjusting
// entries when `nonAdjusted`. Returns the "*ERROR*" marks set on empty names
// and codes; nothing after a failure, which is shown.
std::optional<int> datarefreshBvFin(TSQLiteDatabase& db, const TDataSet& control, TDataSet& ds,
                                    bool nonAdjusted);

// Builds the whole report into `rap`: one row per account in code order, a
// blank row, the grand total, a blank row. Returns the number of errors
// marked, which the window's error summary uses; nothing when a failure ended
// the build (it has been shown once). Balances that could not be read end it
// before `rap` is touched; a later failure leaves the rows posted before it.
std::optional<int> FillBvRap(TSQLiteDatabase& db, const TDataSet& control, TDataSet& rap,
                             bool nonAdjusted);

} // namespace tavrel
