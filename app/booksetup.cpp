/*
 * Holds the fixed contents of new books and the SQL steps that write them. kSchema builds the
 * tables and indexes. The two charts and kLayout are plain text that DefaultChart and
 * DefaultLayout turn into rows for the chosen norm. SetUpDefaultBooks runs the steps in the order
 * they depend on: the control row, the accounts, the counter row holding their highest id, the
 * retained-earnings link in the control row, the layout rows and the layout counter. BooksState
 * and MissingBooksTables only read, to judge an existing file.
 */
#include "booksetup.h"

#include "unisqlwork.h"
#include "uniwzmisc.h"

#include <algorithm>

namespace tavrel {

namespace {

// The schema of a new database file, in creation order.
const std::vector<const char*> kSchema = {
    "CREATE TABLE control (\nid INTEGER PRIMARY KEY,\ncienom VARCHAR(80),\njgnum INTEGER,\nifrs "
    "CHAR(1),\n"
    "datrapdeb DATE,\ndatrapfin DATE,\nseparator VARCHAR(3),\ndecimal CHAR(1),\nidbnr INTEGER);",
    "CREATE TABLE comptegl (\nid INTEGER PRIMARY KEY,\ncode VARCHAR(20) NOT NULL,\nnom "
    "VARCHAR(60));",
    "CREATE TABLE jougen (\nid INTEGER PRIMARY KEY,\njgdate DATE NOT NULL,\njgtype VARCHAR(4),\n"
    "jgnum INTEGER CHECK (jgnum>0),\njgexplic TEXT,\njgdtct NUMERIC(10,2));",
    "CREATE TABLE jougenli (\nid INTEGER PRIMARY KEY,\nglid INTEGER CHECK (glid>0),\nmontant "
    "NUMERIC(12,2),\n"
    "jgid INTEGER CHECK (jgid>0));",
    "CREATE TABLE gl_sequence (\nid INTEGER PRIMARY KEY,\nidetafin INTEGER,\nidgl "
    "INTEGER,\nidjougen INTEGER,\n"
    "idjougenli INTEGER);",
    "CREATE TABLE etafin (\nid INTEGER PRIMARY KEY,\nsection CHAR(4) NOT NULL,\ntitre "
    "VARCHAR(80),\n"
    "codemin VARCHAR(20),\ncodemax VARCHAR(20),\ndtct CHAR(4))",
    "CREATE INDEX xjgid\nON jougenli (jgid);",
    "CREATE INDEX xglid\nON jougenli (glid);",
    "CREATE UNIQUE INDEX xcode\nON comptegl (code);",
    "CREATE UNIQUE INDEX xjgnum\nON jougen (jgnum);",
    "CREATE INDEX xjgdate\nON jougen (jgdate);",
};

// Default charts: code, colon, name. The blank after the colon of 50400 is
// part of that account's name.
const std::vector<const char*> kChartIfrs = {
    "10200:Machinery",
    "10201:Cumulated depreciation, Machinery",
    "20200:Prepaid Insurance",
    "20400:Inventory",
    "20600:Debitors",
    "20800:Cash",
    "30200:Capital-Shares, Voting",
    "30400:Capital-Shares, Non Voting",
    "30600:Accumulated Profits",
    "39000:Dividends",
    "40200:Machinery Loan",
    "50200:Machinery Loan, Current Portion",
    "50400: Government Debt",
    "50600:Creditors",
    "50800:Bank Loan",
    "60200:Sales",
    "70200:Cost of sales",
    "70500:Publicity",
    "70600:Salaries",
    "78000:Taxes and Permits",
    "79000:Tax Provisions",
};

// The NON IFRS chart also has 21 accounts, with current assets first and equity at 50000.
// DefaultChart picks it when ifrs is false.
const std::vector<const char*> kChartNonIfrs = {
    "10200:Cash",
    "10400:Debitors",
    "10600:Inventory",
    "10800:Prepaid Insurance",
    "20200:Machinery",
    "20201:Cumulated depreciation, Machinery",
    "30200:Bank Loan",
    "30400:Creditors",
    "30600:Government Debt",
    "30800:Machinery Loan, Current Portion",
    "40200:Machinery Loan",
    "50200:Share-Capital, Voting",
    "50400:Share-Capital, Non Voting",
    "50600:Accumulated profits",
    "59000:Dividends",
    "60200:Sales",
    "70200:Cost of sales",
    "70500:Publicity",
    "70600:Salaries",
    "78000:Taxes and Permits",
    "79000:Tax Provisions",
};

// One row of the default statement layout. `titreNonIfrs` is set where the
// title depends on the norm, `codeminNonIfrs` and `codemaxNonIfrs` where the
// range does; a null range means the row has none.
struct LayoutText {
    const char* section;
    const char* titre;
    const char* titreNonIfrs;
    const char* codemin;
    const char* codemax;
    const char* dtct;
    // These default to null so that rows whose range does not depend on the norm may omit them.
    // DefaultLayout tests codeminNonIfrs alone and then takes both ends from the NON IFRS pair.
    const char* codeminNonIfrs = nullptr;
    const char* codemaxNonIfrs = nullptr;
};

// "Current Assets" and its colon are joined by a no-break space.
#define NBSP "\xC2\xA0"

// Under NON IFRS some asset and liability titles trade places while their ranges stay. The
// 10000–19999 row reads "Current Assets" because that chart puts cash at 10200, and the
// 50000–59999 row reads "Equity:". Rows without codemin carry no range.
const LayoutText kLayout[] = {
    {"1", "Statement of Comprehensive Income", nullptr, nullptr, nullptr, nullptr},
    {"2", "Income:", nullptr, "60000", "69999", "Ct"},
    {"2", "Cost of sales", nullptr, "70000", "70499", "Dt"},
    {"91", "Gross Margin", nullptr, nullptr, nullptr, nullptr},
    {"2", "Operating expenses", nullptr, "70500", "78999", "Dt"},
    {"92", "Profits before taxes", nullptr, nullptr, nullptr, nullptr},
    {"3", "Tax Provisions", nullptr, "79000", "79999", "Dt"},
    {"93", "Profits for the period", nullptr, nullptr, nullptr, nullptr},
    {"1", "Statement of Changes in Equity", nullptr, nullptr, nullptr, nullptr},
    // The changes in equity cover each chart's equity and dividends: 30000 and
    // 39000 in the IFRS chart, 50000 and 59000 in the NON IFRS one.
    {"2", "Equity, Beginning:", nullptr, "30000", "38999", "Ct", "50000", "58999"},
    {"93", "Profits for the period", nullptr, nullptr, nullptr, nullptr},
    {"2", "Deductions from profits:", nullptr, "39000", "39999", "Dt", "59000", "59999"},
    {"2", "Equity, ending:", nullptr, "30000", "38999", "Ct", "50000", "58999"},
    {"1", "Statement of Financial Position", nullptr, nullptr, nullptr, nullptr},
    {"81", "ASSETS", nullptr, nullptr, nullptr, nullptr},
    {"2", "Non Current Assets:", "Current Assets" NBSP ":", "10000", "19999", "Dt"},
    {"2", "Current Assets" NBSP ":", "Non Current Assets:", "20000", "29999", "Dt"},
    {"81", "EQUITY AND LIABILITIES", nullptr, nullptr, nullptr, nullptr},
    {"2", "Equity:", "Current Liabilities", "30000", "39999", "Ct"},
    {"2", "Non Current Liabilities:", nullptr, "40000", "49999", "Ct"},
    {"2", "Current Liabilities", "Equity:", "50000", "59999", "Ct"},
};

#undef NBSP

} // namespace

const std::vector<const char*>& BooksSchema() {
    return kSchema;
}

void CreateSchema(TSQLiteDatabase& db) {
    InTransaction(db, [&] {
        // Tables come before the indexes on them in kSchema, so an index never names a table that
        // does not exist yet.
        for (const char* statement : kSchema)
            db.ExecSQL(statement);
    });
}

std::vector<std::string> MissingBooksTables(TSQLiteDatabase& db) {
    static const char* const kTables[] = {"control",     "comptegl", "jougen", "jougenli",
                                          "gl_sequence", "etafin"};
    std::vector<std::string> present;
    // Names are lowered, so a table stored in another case still counts as present, and tables not
    // in kTables are ignored. The result keeps kTables' order, and an empty vector means all six
    // exist.
    for (auto cursor = db.GetUniTable("SELECT lower(name) FROM sqlite_master WHERE type='table';");
         !cursor->Eof(); cursor->Next())
        present.push_back(cursor->FieldAsString(0));
    std::vector<std::string> missing;
    for (const char* table : kTables)
        if (std::find(present.begin(), present.end(), table) == present.end())
            missing.push_back(table);
    return missing;
}

const std::vector<const char*>& DefaultChart(bool ifrs) {
    return ifrs ? kChartIfrs : kChartNonIfrs;
}

std::vector<TLayoutRow> DefaultLayout(bool ifrs) {
    std::vector<TLayoutRow> rows;
    for (const LayoutText& t : kLayout) {
        TLayoutRow row;
        row.section = t.section;
        // A title is swapped only under NON IFRS and only where a NON IFRS title is given.
        row.titre = t.titreNonIfrs && !ifrs ? t.titreNonIfrs : t.titre;
        if (t.codemin) {
            row.hasRange = true;
            // For example, the "Equity, Beginning:" row gets 50000–58999 with dtct "Ct" under NON
            // IFRS and keeps 30000–38999 under IFRS. Rows without a NON IFRS range keep codemin
            // and codemax under both norms.
            const bool ownRange = t.codeminNonIfrs && !ifrs;
            row.codemin = ownRange ? t.codeminNonIfrs : t.codemin;
            row.codemax = ownRange ? t.codemaxNonIfrs : t.codemax;
            row.dtct = t.dtct;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Splits at the first colon. "50400: Government Debt" gives code "50400" and name " Government
// Debt", and "a:b:c" gives "a" and "b:c". A row with no colon becomes all code with an empty name.
void SplitChartRow(const std::string& row, std::string& code, std::string& nom) {
    const size_t colon = row.find(':');
    code = row.substr(0, colon);
    nom = colon == std::string::npos ? std::string() : row.substr(colon + 1);
}

void InsertChartAccount(TSQLiteDatabase& db, const std::string& code, const std::string& nom) {
    db.ExecSQL(StrFmt("INSERT INTO comptegl (code,nom) VALUES ('%s', '%s');",
                      wzmSqlQuote(code).c_str(), wzmSqlQuote(nom).c_str()));
}

// Reads the highest account id, so it must run after the accounts are inserted. It adds the
// counter row that SetLayoutCounter later updates.
void InsertCounterRow(TSQLiteDatabase& db) {
    auto cursor = db.GetUniTable("SELECT MAX(id) AS maxid FROM comptegl;");
    const int32_t n = static_cast<int32_t>(cursor->FieldAsInteger(cursor->GetFieldIndex("maxid")));
    db.ExecSQL(StrFmt("INSERT INTO gl_sequence (idgl) VALUES (%d)", n));
}

void SetRetainedEarningsAccount(TSQLiteDatabase& db) {
    // Without its first and last letters the name matches the account of
    // either chart ("Accumulated Profits", "Accumulated profits").
    const std::string name = "Accumulated Profits";
    // For example, the 19-letter name gives "ccumulated Profit". The LIKE pattern below finds this
    // anywhere inside both "Accumulated Profits" and "Accumulated profits".
    const std::string search = name.substr(1, name.size() - 2);
    auto cursor = db.GetUniTable(
        StrFmt("SELECT id FROM comptegl WHERE nom LIKE '%%%s%%';", wzmSqlQuote(search).c_str()));
    // When several accounts match, the first row returned is taken; no match stores 0.
    const int32_t n =
        cursor->Eof() ? 0
                      : static_cast<int32_t>(cursor->FieldAsInteger(cursor->GetFieldIndex("id")));
    db.ExecSQL(StrFmt("UPDATE control SET idbnr=%d WHERE id=1;", n));
}

void InsertLayoutRow(TSQLiteDatabase& db, const TLayoutRow& row) {
    // A row without a range inserts only section and title, leaving codemin, codemax and dtct
    // null.
    if (!row.hasRange)
        db.ExecSQL(StrFmt("INSERT INTO etafin (section,titre) VALUES ('%s', '%s');",
                          wzmSqlQuote(row.section).c_str(), wzmSqlQuote(row.titre).c_str()));
    else
        db.ExecSQL(StrFmt("INSERT INTO etafin (section,titre,codemin,codemax,dtct) VALUES ('%s', "
                          "'%s', '%s', '%s', '%s');",
                          wzmSqlQuote(row.section).c_str(), wzmSqlQuote(row.titre).c_str(),
                          wzmSqlQuote(row.codemin).c_str(), wzmSqlQuote(row.codemax).c_str(),
                          wzmSqlQuote(row.dtct).c_str()));
}

// Updates counter row id 1, so InsertCounterRow must have run first, and the layout rows must
// already be in place for the maximum.
void SetLayoutCounter(TSQLiteDatabase& db) {
    auto cursor = db.GetUniTable("SELECT MAX(id) AS maxid FROM etafin;");
    const int32_t n = static_cast<int32_t>(cursor->FieldAsInteger(0));
    db.ExecSQL(StrFmt("UPDATE gl_sequence SET idetafin=%d WHERE id=1;", n));
}

void SetUpDefaultBooks(TSQLiteDatabase& db, const std::string& entityName, bool ifrs,
                       int32_t jgnum) {
    // Commit is reached only when every step returns. A step that raises leaves the scope without
    // it, and the rollback removes what was already written. idbnr and idetafin are written into
    // rows with id 1, the first rows of the empty control and gl_sequence tables, so these inserts
    // must come first.
    TTransaction transaction(db);
    db.ExecSQL(StrFmt("INSERT INTO control (cienom,jgnum,ifrs) VALUES ('%s', %d, '%s');",
                      wzmSqlQuote(entityName).c_str(), jgnum, ifrs ? "I" : "N"));
    for (const char* row : DefaultChart(ifrs)) {
        std::string code, nom;
        SplitChartRow(row, code, nom);
        InsertChartAccount(db, code, nom);
    }
    InsertCounterRow(db);
    SetRetainedEarningsAccount(db);
    for (const TLayoutRow& row : DefaultLayout(ifrs))
        InsertLayoutRow(db, row);
    SetLayoutCounter(db);
    transaction.Commit();
}

TBooksState BooksState(TSQLiteDatabase& db) {
    try {
        auto cursor = db.GetUniTable(
            "SELECT (SELECT COUNT(*) FROM control), (SELECT COUNT(*) FROM gl_sequence), "
            "(SELECT COUNT(*) FROM comptegl) + (SELECT COUNT(*) FROM etafin) + "
            "(SELECT COUNT(*) FROM jougen) + (SELECT COUNT(*) FROM jougenli);");
        const int64_t control = cursor->FieldAsInteger(0);
        const int64_t counter = cursor->FieldAsInteger(1);
        const int64_t others = cursor->FieldAsInteger(2);
        // A control row without a counter row gives NoCounterRow. No control row but three
        // accounts gives NoControlRow, and no row in any table gives Empty. Any std::exception
        // from the query or the reads becomes Unknown.
        if (control > 0) return counter > 0 ? TBooksState::SetUp : TBooksState::NoCounterRow;
        return counter + others == 0 ? TBooksState::Empty : TBooksState::NoControlRow;
    } catch (const std::exception&) {
        return TBooksState::Unknown;
    }
}

} // namespace tavrel
