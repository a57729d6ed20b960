/*
 * Holds what the reports share below their windows. The control record set is created empty and
 * then loaded from control row 1; when that row is missing, it is given a row with id 0 and
 * today's dates. The period it holds is read back as "yyyy-mm-dd" text for queries, and written
 * back only when the set has unposted edits. Report record sets are created from column tables,
 * and the row helpers split amounts, mark empty names and codes, and build sort keys. The balance
 * query and its loaders give each account's balance, summed in cents.
 */
#include "rapcontrol.h"

#include "dialogs.h"
#include "unicents.h"
#include "unisqlwork.h"
#include "uniwzmisc.h"

#include <charconv>

namespace tavrel {

std::unique_ptr<Txbufdataset> CreateRapControl(bool withIdBnr) {
    auto ds = std::make_unique<Txbufdataset>();
    // The loaders reach these fields by name, so only their names and types matter to them.
    ds->FieldDefs.Add("id", ftInteger, 0, false);
    ds->FieldDefs.Add("cienom", ftString, 80, false);
    ds->FieldDefs.Add("datrapdeb", ftDate, 0, false);
    ds->FieldDefs.Add("datrapfin", ftDate, 0, false);
    ds->FieldDefs.Add("separator", ftString, 3, false);
    ds->FieldDefs.Add("decimal", ftString, 1, false);
    if (withIdBnr) ds->FieldDefs.Add("idBnr", ftInteger, 0, false);
    ds->CreateDataset();
    ds->Open();
    return ds;
}

void LoadRapControl(TSQLiteDatabase& db, TDataSet& control, bool withIdBnr) {
    control.Close();
    control.Open();
    // Each column list must match the indexes read below; idbnr is column 6, and only the longer
    // query has it.
    auto cursor = db.GetUniTable(withIdBnr ? "SELECT id, cienom, datrapdeb, datrapfin, separator, "
                                             "decimal, idbnr FROM control WHERE id=1"
                                           : "SELECT id, cienom, datrapdeb, datrapfin, separator, "
                                             "decimal FROM control WHERE id=1");
    if (withIdBnr)
        FillFromCursor(control, *cursor,
                       {{"id", 0, TReadAs::Integer},
                        {"cienom", 1, TReadAs::Text},
                        {"datrapdeb", 2, TReadAs::Date},
                        {"datrapfin", 3, TReadAs::Date},
                        {"separator", 4, TReadAs::Text},
                        {"decimal", 5, TReadAs::Text},
                        {"idBnr", 6, TReadAs::Integer}});
    else
        FillFromCursor(control, *cursor,
                       {{"id", 0, TReadAs::Integer},
                        {"cienom", 1, TReadAs::Text},
                        {"datrapdeb", 2, TReadAs::Date},
                        {"datrapfin", 3, TReadAs::Date},
                        {"separator", 4, TReadAs::Text},
                        {"decimal", 5, TReadAs::Text}});
    if (control.RecordCount() == 0) {
        // Without a control row the record reads as null columns do: id 0
        // and today for both dates, so the reports still get a period.
        control.Append();
        control.FieldByName("id").SetAsInteger(0);
        control.FieldByName("datrapdeb").SetAsDateTime(Now());
        control.FieldByName("datrapfin").SetAsDateTime(Now());
        if (withIdBnr) control.FieldByName("idBnr").SetAsInteger(0);
        control.Post();
    }
    // This leaves the cursor on the single row, which the date and id reads rely on.
    control.First();
}

std::string RapStartDate(const TDataSet& control) {
    // In this form the text sorts in date order, which the queries' text comparisons against
    // jgdate need.
    return FormatDateTime("yyyy-mm-dd", control.FieldByName("datrapdeb").AsDateTime());
}

std::string RapEndDate(const TDataSet& control) {
    return FormatDateTime("yyyy-mm-dd", control.FieldByName("datrapfin").AsDateTime());
}

namespace {

bool Unposted(const TDataSet& ds) {
    // Edit or insert state shows that a chosen value has not been posted yet.
    return ds.State() == dsEdit || ds.State() == dsInsert;
}

} // namespace

bool WriteRapPeriod(TSQLiteDatabase& db, TDataSet& control, bool endOnly) {
    // In browse state nothing has changed, so nothing is written.
    if (!Unposted(control)) return false;
    // Posting ends the edit, so a second call made without new changes writes nothing.
    control.Post();
    // With the fallback row that LoadRapControl adds, this id is 0.
    const int id = control.FieldByName("id").AsInteger();
    const std::string start = wzmSqlQuote(RapStartDate(control));
    const std::string end = wzmSqlQuote(RapEndDate(control));
    InTransaction(db, [&] {
        if (endOnly)
            db.ExecSQL(StrFmt("UPDATE control SET datrapfin='%s' WHERE id=%d;", end.c_str(), id));
        else
            db.ExecSQL(StrFmt("UPDATE control SET datrapdeb='%s',datrapfin='%s' WHERE id=%d;",
                              start.c_str(), end.c_str(), id));
    });
    return true;
}

bool WriteRapCsvSettings(TSQLiteDatabase& db, TDataSet& control) {
    if (!Unposted(control)) return false;
    control.Post();
    const int id = control.FieldByName("id").AsInteger();
    const std::string separator = wzmSqlQuote(control.FieldByName("separator").AsString());
    const std::string decimal = wzmSqlQuote(control.FieldByName("decimal").AsString());
    InTransaction(db, [&] {
        db.ExecSQL(StrFmt("UPDATE control SET separator='%s',decimal='%s' WHERE id=%d;",
                          separator.c_str(), decimal.c_str(), id));
    });
    return true;
}

std::unique_ptr<Txbufdataset> CreateRapDataset(const TRapColumns& columns, int maxIndexes) {
    auto ds = std::make_unique<Txbufdataset>();
    // The index room is set before any field is defined and before the set is created; the work
    // sets ask for 3, and the others pass the default of 2.
    if (maxIndexes != ds->MaxIndexesCount()) ds->SetMaxIndexesCount(maxIndexes);
    for (const TRapColumn& c : columns)
        ds->FieldDefs.Add(c.field, c.type, c.size, false);
    ds->CreateDataset();
    ds->Open();
    return ds;
}

std::vector<std::string> RapTitles(const TRapColumns& columns, int count) {
    std::vector<std::string> titles;
    // The loop stops at `count` or at the last column, whichever comes first; a column without a
    // title gives an empty title, as the key column would.
    for (int i = 0; i < count && i < static_cast<int>(columns.size()); ++i)
        titles.push_back(
            columns[static_cast<size_t>(i)].title ? columns[static_cast<size_t>(i)].title : "");
    return titles;
}

// ---------------------------------------------------------------- row building

void SplitAmount(double montant, TField& debit, TField& credit) {
    // Its value is made once: a report splits every line of the books.
    const double m = TCentsTotal::Of(montant).Value();
    // -25.5 gives a debit of 0 and a credit of 25.5, while exactly 0 goes to the debit side.
    if (m >= 0) {
        debit.SetAsFloat(m);
        credit.SetAsFloat(0);
    } else {
        debit.SetAsFloat(0);
        credit.SetAsFloat(-m);
    }
}

int MarkIfEmpty(TField& field) {
    // A field holding only blanks is not empty by this test and is not marked.
    if (!field.AsString().empty()) return 0;
    field.SetAsString(kErrorMark);
    return 1;
}

void CopyValue(TField& to, const TField& from) {
    if (!from.IsNull()) to.SetValue(from.Value());
}

std::string YmdText(TDateTime date) {
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day); // years 1 to 9999 only, four digits
    // Written by hand: one is made for every row of a large report.
    std::string text = "0000-00-00";
    // The year is written from its last digit back and always fills four places, so year 987 gives
    // "0987".
    for (int i = 3; i >= 0; --i, year /= 10)
        text[static_cast<size_t>(i)] = static_cast<char>('0' + year % 10);
    // Tens, then units: month 3 gives "03".
    text[5] = static_cast<char>('0' + month / 10);
    text[6] = static_cast<char>('0' + month % 10);
    text[8] = static_cast<char>('0' + day / 10);
    text[9] = static_cast<char>('0' + day % 10);
    return text;
}

void AppendTypNum(std::string& key, const std::string& type, int32_t num) {
    // As ",%4s,%10d" would write it, without parsing a format for every row.
    key += ',';
    // Type "2" gets three blanks, and a type of 4 or more characters gets none.
    if (type.size() < 4) key.append(4 - type.size(), ' ');
    key += type;
    key += ',';
    char digits[16];
    // The 16 bytes hold any int32_t, whose longest text, "-2147483648", has 11 characters;
    // to_chars writes no terminator, so the length is taken from the end pointer.
    const auto end = std::to_chars(digits, digits + sizeof digits, num).ptr;
    const size_t length = static_cast<size_t>(end - digits);
    // Number 17 gets eight blanks before "17", so numbers of equal width compare as text in the
    // same order as their values.
    if (length < 10) key.append(10 - length, ' ');
    key.append(digits, length);
}

std::vector<std::string> TextLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        // A CR and an LF each end a line, and the step below takes CR followed by LF as one break.
        // "a\r\nb\n" gives "a" and "b", while "a\n\nb" gives "a", an empty line and "b".
        const size_t stop = text.find_first_of("\r\n", from);
        if (stop == std::string_view::npos) {
            lines.emplace_back(text.substr(from));
            break;
        }
        lines.emplace_back(text.substr(from, stop - from));
        from = stop + 1;
        if (text[stop] == '\r' && from < text.size() && text[from] == '\n') ++from;
    }
    return lines;
}

std::unique_ptr<Txbufdataset> CreateWorkSet(const TRapColumns& columns) {
    TRapColumns work = columns;
    auto after = work.begin();
    // The column is found by name, so the explanation lands right after jgnum wherever that column
    // sits; without jgnum it goes last.
    while (after != work.end() && std::string_view(after->field) != "jgnum")
        ++after;
    work.insert(after == work.end() ? after : after + 1, {"jgexplic", ftMemo, 0, nullptr, 0});
    // The 3 indexes leave room for the sort index the reports add.
    return CreateRapDataset(work, 3);
}

std::string BalancesSql(TBalanceLines lines, const std::string& date, bool nameFirst) {
    // Each line by its cent, summed exactly (whole numbers in a double) up to
    // balances of 90 trillion. CentsSumSql keeps an amount beyond the cents
    // apart, as an entry's total must to equal the window's to the last bit,
    // at a cost per line that the largest reports would feel.
    const std::string balance = "SUM(ROUND(ji2.montant*100))/100.0";
    // Lines of 0.1 and 0.2 are summed as 10 + 20 cents and come back as 30/100.0.
    const std::string d = wzmSqlQuote(date);
    std::string where;
    // Each condition ends with the parenthesis that closes the joined subquery. A line whose entry
    // is gone, or an account without lines, has a null date and passes the date test. In the
    // non-adjusted case, the type test on a null type is not true, so those rows drop out.
    switch (lines) {
    case TBalanceLines::Before:
        where = "j.jgdate<'" + d + "' OR typeof(j.jgdate)='null')";
        break;
    case TBalanceLines::UpTo:
        where = "j.jgdate<='" + d + "' OR typeof(j.jgdate)='null')";
        break;
    case TBalanceLines::UpToNonAdjusted:
        where = "(j.jgdate<='" + d + "' OR typeof(j.jgdate)='null') AND j.jgtype<>\"3\" )";
        break;
    }
    // The outer LEFT JOIN from the chart keeps accounts that no counted line reaches, and their
    // SUM is null. Grouping by code gives one row per code, so accounts sharing a code also share
    // a row.
    return "SELECT " + (nameFirst ? "g2.nom, " + balance + ", g2.code" : "g2.code, g2.nom, " + balance) +
           " FROM comptegl AS g2 LEFT JOIN (SELECT j.jgdate, ji.glid, ji.montant FROM comptegl AS g LEFT JOIN  "
           "jougenli AS ji ON ji.glid=g.id LEFT JOIN jougen AS j ON j.id=ji.jgid WHERE " +
           where + " AS ji2 ON ji2.glid=g2.id GROUP BY g2.code;";
}

void LoadBalances(TSQLiteDatabase& db, const std::string& sql, TDataSet& balances, int codeColumn,
                  int nomColumn, int montantColumn, int& marks) {
    try {
        // The set is emptied before the reload.
        balances.Close();
        balances.Open();
        auto cursor = db.GetUniTable(sql);
        TField& nom = balances.FieldByName("nom");
        TField& code = balances.FieldByName("code");
        FillFromCursor(balances, *cursor,
                       {{"code", codeColumn, TReadAs::Text},
                        {"nom", nomColumn, TReadAs::Text},
                        {"montant", montantColumn, TReadAs::Float}},
                       [&](TDataSet&) {
                           // The name is marked before the code, so a row missing both counts 2.
                           marks += MarkIfEmpty(nom);
                           marks += MarkIfEmpty(code);
                       });
    } catch (...) {
        // The rows read so far stay; a row half read is not one of them.
        if (balances.State() == dsInsert) balances.Cancel();
        throw;
    }
}

std::optional<int> LoadBalancesShown(const std::string& label, TSQLiteDatabase& db,
                                     const std::string& sql, TDataSet& balances, int codeColumn,
                                     int nomColumn, int montantColumn) {
    int marks = 0;
    try {
        LoadBalances(db, sql, balances, codeColumn, nomColumn, montantColumn, marks);
    } catch (const std::exception& e) {
        ShowFailure(label, e);
        return std::nullopt;
    }
    return marks;
}

} // namespace tavrel
