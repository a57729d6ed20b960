// The general ledger and the adjustment worksheets without their window: the
// column table, the balance and journal-line queries, the sort key, and the
// rows of both reports with their running balances, account groups and grand
// totals.
#pragma once

#include "rapcontrol.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

inline constexpr const char* kGlRapCaption = "General Ledger Report(GL)";
inline constexpr const char* kGlWorksheetsCaption = "Worksheets";
inline constexpr const char* kGlNoTransactions = "No transactions in the chosen period.";
// Columns 0 to 7 are exported.
inline constexpr int kGlRapExported = 8;

// Date, Ty, No, Name/Explanation, Debit, Credit, Balance, DrCr, and three
// hidden columns that the report never fills: Amount, Code and the sort key.
const TRapColumns& GlRapColumns();

// kind "rap": the report record set. kind "tmp": the work record set, which
// also holds the explanation (`jgexplic`, after `jgnum`) and has room for 3
// indexes. A failure is shown and gives nullptr.
std::unique_ptr<Txbufdataset> createGlRapDefs(std::string_view kind);
// The balance record set: code, nom, montant (signed balance). A failure is
// shown and gives nullptr.
std::unique_ptr<Txbufdataset> createGlDebut();

// Empties `ds` and loads one balance per account: for the ledger the balance
// before the start date, every entry type; for the worksheets the balance at
// the end date without the adjusting entries. Returns the "*ERROR*" marks set
// on empty names and codes, or nothing after a failure, which is shown: a
// ledger without its opening balances would run wrong balances.
std::optional<int> datarefreshGlDebut(TSQLiteDatabase& db, const TDataSet& control, TDataSet& ds,
                                      bool forWorksheets);
// Appends to the work set `ds` the journal lines of the period (ledger) or the
// lines of the adjusting entries up to the end date (worksheets), each split
// and keyed by DtctIndex. Returns the marks set on them, or nothing after a
// failure, which is shown.
std::optional<int> dataAppendJg(TSQLiteDatabase& db, const TDataSet& control, TDataSet& ds,
                                bool forWorksheets);
// On the row being edited: `montant` split into `debit` and `credit`, an empty
// `nom` or `code` marked "*ERROR*", and the sort key `coddattypnum` (code,
// date, type right-aligned in 4, number right-aligned in 10). Returns the
// marks set (0, 1 or 2). Raises a failure.
int DtctIndex(TDataSet& ds);

// What a build leaves for the window.
struct TGlRapFill {
    std::string caption;    // the window's caption from now on, and the export title
    bool completed = false; // false: a failure ended the build; it has been shown
    bool kept = false;      // no transactions: the message was shown and the report left as it was
    int errors = 0;         // "*ERROR*" marks, for the error summary
};

// The general ledger of the period of `control` into `rap`.
TGlRapFill FillGlRap(TSQLiteDatabase& db, const TDataSet& control, TDataSet& rap);
// The adjustment worksheets up to the end date of `control` into `rap`.
TGlRapFill FillFeuillesTravailRap(TSQLiteDatabase& db, const TDataSet& control, TDataSet& rap);

} // namespace tavrel
