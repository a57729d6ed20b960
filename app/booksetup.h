// What a new database file holds before anyone types: the schema, the two
// default charts of accounts and the default statement layout, and the steps
// that write them. The Control window runs these steps when it sets books up;
// tests and benchmarks run them to get books without a window.
#pragma once

#include "sqlitetable3wz.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavrel {

// The statements that make an empty database file, in creation order.
const std::vector<const char*>& BooksSchema();
// Runs them on an empty file, in one transaction: a failure (a full disk)
// leaves no part of the schema behind, and is raised.
void CreateSchema(TSQLiteDatabase& db);
// The tables of the books that the file lacks, in creation order; none for
// books of this program. Raises when the file cannot be read.
std::vector<std::string> MissingBooksTables(TSQLiteDatabase& db);

// The default chart of a norm, one "code:name" row per account.
const std::vector<const char*>& DefaultChart(bool ifrs);

// One row of the statement layout as the set-up writes it; a row without a
// range leaves codemin, codemax and dtct unwritten (null).
struct TLayoutRow {
    std::string section;
    std::string titre;
    bool hasRange = false;
    std::string codemin;
    std::string codemax;
    std::string dtct;
};
// The 21 default rows; four titles and the ranges of the statement of changes
// in equity depend on the norm.
std::vector<TLayoutRow> DefaultLayout(bool ifrs);

// The set-up steps, each one statement or query; they run inside the caller's
// transaction and raise their failure.
// The code and name of a "code:name" row (the name keeps a blank after the colon).
void SplitChartRow(const std::string& row, std::string& code, std::string& nom);
void InsertChartAccount(TSQLiteDatabase& db, const std::string& code, const std::string& nom);
// The counter row, with idgl at the highest account id.
void InsertCounterRow(TSQLiteDatabase& db);
// control.idbnr := the id of the accumulated-profits account of either chart,
// 0 when the chart has none.
void SetRetainedEarningsAccount(TSQLiteDatabase& db);
void InsertLayoutRow(TSQLiteDatabase& db, const TLayoutRow& row);
// idetafin := the highest layout id.
void SetLayoutCounter(TSQLiteDatabase& db);

// The whole set-up in one transaction, as the Control window writes it when it
// closes on a new file with the whole default chart: control row, accounts,
// counter row, retained-earnings account, layout.
void SetUpDefaultBooks(TSQLiteDatabase& db, const std::string& entityName, bool ifrs,
                       int32_t jgnum = 100);

// Whether a file's books are set up, read in one query: `SetUp` with the
// control row and the counter row, `Empty` when no table of the books holds a
// row (nothing of a set-up was stored), `NoControlRow` when rows are there but
// not the control row (the Control window offers the set-up again),
// `NoCounterRow` with the control row but not the counter row (the Control
// window shows the row and sets nothing up), `Unknown` when the file could not
// be read. Never raises.
enum class TBooksState { SetUp, Empty, NoControlRow, NoCounterRow, Unknown };
TBooksState BooksState(TSQLiteDatabase& db);

} // namespace tavrel
