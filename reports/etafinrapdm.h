// The financial statements without widgets: the balance of every account up
// to the report end date, the statement-layout rows, and the report rows built
// from both (titles, account ranges with their totals, the computed lines and
// the profit folded into the retained-earnings account).
//
// The window (frmetafinrap) owns the report record set made by
// createEfRapDefs, lays its grid out from EfRapColumns, and around a fill
// shows the busy cursor, binds the grid and reports the error count.
#pragma once

#include "rapcontrol.h"
#include "sqlitetable3wz.h"
#include "unibufdataset.h"

#include <memory>
#include <optional>
#include <string>

namespace tavrel {

// The report's fields and grid columns: "Name" nom, "Amount" montant,
// "Code" code (hidden; the window shows it in debug mode). The first two
// titles are the export titles.
const TRapColumns& EfRapColumns();
inline constexpr int kEfRapExportedColumns = 2;
inline constexpr int kEfRapDebugCodeWidth = 88;

// The title the exporter receives after a Generate.
inline constexpr const char* kEfRapTitleNonAdjusted = "Financial Statements, non adjusted(FS)";
inline constexpr const char* kEfRapTitleAdjusted = "Financial Statements(FS)";
inline const char* EfRapTitle(bool nonAdjusted) {
    return nonAdjusted ? kEfRapTitleNonAdjusted : kEfRapTitleAdjusted;
}

// The report rows (nom, montant, code), open and empty, room for 3 indexes.
// Each of the three creators shows its own failure and then gives nullptr.
std::unique_ptr<Txbufdataset> createEfRapDefs();
// The balances: the same fields, room for the code index.
std::unique_ptr<Txbufdataset> createEfSoldeFin();
// The layout rows: section, titre, codemin, codemax, dtct.
std::unique_ptr<Txbufdataset> createEfTitre();

// The balance query for the end date ("yyyy-mm-dd"), with or without the
// adjusting entries (journal entry type 3).
std::string EfSoldeFinSql(const std::string& endDate, bool nonAdjusted);

// Refills the balances: one row per account of the chart, its journal lines
// summed from the first entry to the control record set's end date (without
// the adjusting entries when `nonAdjusted`). An empty name or code is marked
// "*ERROR*". Returns the number of marks; nothing after a failure, which is
// shown.
std::optional<int> datarefreshEfSoldeFin(TSQLiteDatabase& db, const TDataSet& control,
                                         TDataSet& solde, bool nonAdjusted);
// Refills the layout rows in the table's stored order; a failure is shown and
// gives false.
bool dataRefreshEFTitre(TSQLiteDatabase& db, TDataSet& titre);
// Positions the balances, in their current (code) order, on the first account
// whose code is not less than `codeMin`; past the end (Eof) when there is none.
// A failure is shown.
void LocateCodeMin(TDataSet& solde, const std::string& codeMin);

// What FillEtafinRap returns when the build stopped on a failure (already
// shown): the window then neither rebinds its grid nor sums up the errors.
inline constexpr int kEfRapFailed = -1;

// Empties `rap` and builds the statements into it from the layout rows, the
// balances and the control record set (entity name, period, idBnr). Returns
// the number of "*ERROR*" marks made while loading the balances, or
// kEfRapFailed after showing the failure once. What it reads is read before
// `rap` is emptied, so a read that fails leaves `rap` as it was; a later
// failure leaves the rows written so far.
int FillEtafinRap(TSQLiteDatabase& db, const TDataSet& control, TDataSet& rap, bool nonAdjusted);

} // namespace tavrel
