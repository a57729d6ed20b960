// What the four reports share without widgets: the one-row control record set
// (entity name, report period, CSV settings) with its loading and its
// write-backs, the column table each report is laid out from, and the small
// pieces of row building more than one report uses.
#pragma once

#include "sqlitetable3wz.h"
#include "unibufdataset.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// ---------------------------------------------------------------- control record set

// Fields id, cienom (80), datrapdeb, datrapfin (dates), separator (3),
// decimal (1), and idBnr (integer) when `withIdBnr`; created empty and open.
std::unique_ptr<Txbufdataset> CreateRapControl(bool withIdBnr);
// Empties the record set and loads the control row into it, in browse state.
// A date column that is empty reads as the current date. Raises a failure.
void LoadRapControl(TSQLiteDatabase& db, TDataSet& control, bool withIdBnr);

// The start or end date as "yyyy-mm-dd", the way queries and period lines take it.
std::string RapStartDate(const TDataSet& control);
std::string RapEndDate(const TDataSet& control);

// When the control record set holds unposted changes (a date chosen): posts
// them and writes the period in a transaction of its own, both dates or, with
// `endOnly`, the end date. Nothing is written in browse state. Returns true
// when it wrote. A failure is rolled back and raised; the record set keeps
// what was posted.
bool WriteRapPeriod(TSQLiteDatabase& db, TDataSet& control, bool endOnly);
// The same for the CSV settings.
bool WriteRapCsvSettings(TSQLiteDatabase& db, TDataSet& control);

// ---------------------------------------------------------------- column tables

enum class TRapAlign { Default, Left, Right, Center }; // Default: numbers right, texts left

// One field of a report's record set, and the grid column that shows it.
struct TRapColumn {
    const char* field;
    TFieldType type;
    int size;          // characters, for text fields
    const char* title; // grid title; the first ones are the export titles
    int width;         // grid width; 0 hides the column
    const char* format = nullptr;
    TRapAlign align = TRapAlign::Default;
    TRapAlign titleAlign = TRapAlign::Default;
};
using TRapColumns = std::vector<TRapColumn>;

// A record set with one field per column, in order, created empty and open,
// with room for `maxIndexes` indexes.
std::unique_ptr<Txbufdataset> CreateRapDataset(const TRapColumns& columns, int maxIndexes = 2);
// The titles of the first `count` columns: what the exports write as column titles.
std::vector<std::string> RapTitles(const TRapColumns& columns, int count);

// ---------------------------------------------------------------- row building

inline constexpr const char* kErrorMark = "*ERROR*";
inline constexpr const char* kTypeLegend = "Type: 1=Ope;2=gen.j;3=adjus;4=clos.";

// A line's amount rounded to the cent into its two columns: a debit when it
// is not negative (0 included), else a credit; the other column gets 0.
void SplitAmount(double montant, TField& debit, TField& credit);
// "*ERROR*" into an empty field; returns 1 when it marked.
int MarkIfEmpty(TField& field);
// Copies a value that is not null (a null leaves the target as it is).
void CopyValue(TField& to, const TField& from);
// The date as "yyyy-mm-dd", the form the sort keys compare.
std::string YmdText(TDateTime date);
// Appends the type right-aligned in 4 and the number right-aligned in 10, each
// after a comma: text order is then type order, then number order.
void AppendTypNum(std::string& key, const std::string& type, int32_t num);
// The lines of a text, split at CR LF, CR or LF; a break at the end makes no
// further line, and an empty text has none.
std::vector<std::string> TextLines(std::string_view text);

// A report's work set: its columns, and the entry explanation after the
// entry number, with room for the sort index.
std::unique_ptr<Txbufdataset> CreateWorkSet(const TRapColumns& columns);

// The lines a balance counts: dated before the date, or up to it, with the
// adjusting entries or without them. A line whose entry is gone counts (it
// has no date) but in a balance without the adjusting entries (no type).
enum class TBalanceLines { Before, UpTo, UpToNonAdjusted };
// The query of every account's balance, accounts without lines included,
// summed in whole cents: columns code, nom and the balance, or with
// `nameFirst` nom, the balance and code.
std::string BalancesSql(TBalanceLines lines, const std::string& date, bool nameFirst = false);

// Refills `balances` (fields code, nom, montant) from a balance query, one
// row per account of the chart, reading code, name and amount from the given
// cursor columns; an empty name, then an empty code, is marked "*ERROR*" and
// counted in `marks`. A failure cancels the row half read and is raised; the
// rows read before it, and their marks, stay.
void LoadBalances(TSQLiteDatabase& db, const std::string& sql, TDataSet& balances, int codeColumn,
                  int nomColumn, int montantColumn, int& marks);
// The same with its failure shown under `label`: returns the marks, or nothing
// after the failure. A report built on balances it could not read would show
// totals of accounts it never saw, so its build stops there.
std::optional<int> LoadBalancesShown(const std::string& label, TSQLiteDatabase& db,
                                     const std::string& sql, TDataSet& balances, int codeColumn,
                                     int nomColumn, int montantColumn);

} // namespace tavrel
