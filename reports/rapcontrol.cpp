#include "rapcontrol.h"

#include "unisqlwork.h"
#include "uniwzmisc.h"

namespace tavrel {

std::unique_ptr<Txbufdataset> CreateRapControl(bool withIdBnr) {
    auto ds = std::make_unique<Txbufdataset>();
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
    control.First();
}

std::string RapStartDate(const TDataSet& control) {
    return FormatDateTime("yyyy-mm-dd", control.FieldByName("datrapdeb").AsDateTime());
}

std::string RapEndDate(const TDataSet& control) {
    return FormatDateTime("yyyy-mm-dd", control.FieldByName("datrapfin").AsDateTime());
}

namespace {

bool Unposted(const TDataSet& ds) {
    return ds.State() == dsEdit || ds.State() == dsInsert;
}

} // namespace

bool WriteRapPeriod(TSQLiteDatabase& db, TDataSet& control, bool endOnly) {
    if (!Unposted(control)) return false;
    control.Post();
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
    if (maxIndexes != ds->MaxIndexesCount()) ds->SetMaxIndexesCount(maxIndexes);
    for (const TRapColumn& c : columns)
        ds->FieldDefs.Add(c.field, c.type, c.size, false);
    ds->CreateDataset();
    ds->Open();
    return ds;
}

std::vector<std::string> RapTitles(const TRapColumns& columns, int count) {
    std::vector<std::string> titles;
    for (int i = 0; i < count && i < static_cast<int>(columns.size()); ++i)
        titles.push_back(
            columns[static_cast<size_t>(i)].title ? columns[static_cast<size_t>(i)].title : "");
    return titles;
}

} // namespace tavrel
