// What the four report windows share without widgets: the one-row control
// record set (entity name, report period, CSV settings) with its loading and
// its write-backs, and the column table each report is laid out from.
#pragma once

#include "sqlitetable3wz.h"
#include "unibufdataset.h"

#include <memory>
#include <string>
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

} // namespace tavrel
