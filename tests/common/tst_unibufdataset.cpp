// The record set the editors and reports fill from their queries, on a real
// database file: the fill, refills keeping the definitions, and the index order
// against the database's own text order.
#include "sqlitetable3wz.h"
#include "testutil.h"
#include "unibufdataset.h"

#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace tavrel;

namespace {

void Define(Txbufdataset& ds) {
    ds.FieldDefs.Add("id", ftInteger, 0, false);
    ds.FieldDefs.Add("code", ftString, 20, false);
    ds.FieldDefs.Add("nom", ftString, 80, false);
    ds.FieldDefs.Add("montant", ftFloat, 0, false);
    ds.FieldDefs.Add("jgdate", ftDate, 0, false);
    ds.SetMaxIndexesCount(3);
    ds.CreateDataset();
}

// Close, Open, then one appended and posted row per cursor row.
void Load(TSQLiteDatabase& db, Txbufdataset& ds, const std::string& sql) {
    // Closing and reopening empties the records from any earlier fill while keeping the field
    // definitions and the field objects, so the same dataset can be refilled many times.
    ds.Close();
    ds.Open();
    auto c = db.GetUniTable(sql);
    // Cursor columns are read by position 0 to 4, so every query passed in must select id, code,
    // nom, montant, jgdate in that order.
    while (!c->Eof()) {
        ds.Append();
        ds.FieldByName("id").SetAsInteger(c->FieldAsInteger(0));
        ds.FieldByName("code").SetAsString(c->FieldAsString(1));
        ds.FieldByName("nom").SetAsString(c->FieldAsString(2));
        ds.FieldByName("montant").SetAsFloat(c->FieldAsDouble(3));
        ds.FieldByName("jgdate").SetAsDateTime(c->FieldAsDateTime(4));
        ds.Post();
        c->Next();
    }
}

// Walks the set from First to Eof and turns each record into its display texts joined by "|", e.g.
// "6||empty code|3|2024-01-01" for the empty code; the cursor is left past the last row.
std::vector<std::string> Rows(Txbufdataset& ds) {
    std::vector<std::string> rows;
    ds.First();
    while (!ds.Eof()) {
        std::string row;
        for (int i = 0; i < ds.Fields.Count(); ++i) row += (i ? "|" : "") + ds.Fields[i].DisplayText();
        rows.push_back(row);
        ds.Next();
    }
    return rows;
}

} // namespace

class TestUniBufDataset : public QObject {
    Q_OBJECT
    test::SqliteLoaded sqlite_;
    // One temporary directory for the whole test object, so every test function reuses the same
    // file path.
    QTemporaryDir dir_;
    std::string file_;

private slots:
    void init() {
        // The previous test's file is removed first so CREATE TABLE starts on an empty file; an
        // unlink of a missing file is ignored.
        file_ = (dir_.path() + "/books.db").toStdString();
        ::unlink(file_.c_str());
        TSQLiteDatabase db(file_);
        db.ExecSQL("CREATE TABLE g (id INTEGER PRIMARY KEY, code TEXT, nom TEXT, montant REAL, jgdate DATE)");
        // The codes cover text-order edge cases: 'b' against 'B', a non-ASCII 'É', the empty
        // string, a short '5' among longer codes; row 7 has NULL amount and date.
        const char* rows[] = {
            "(1, '60200', 'Sales', -9000, '2026-12-31')",
            "(2, '10200', 'Owner''s capital', 1500.5, '2026-01-01')",
            "(3, 'b', 'lower', 0, '2025-06-30')",
            "(4, 'B', 'upper', 0.125, '2025-06-30 10:30:00')",
            "(5, 'É', 'accented', 2, '2024-02-29')",
            "(6, '', 'empty code', 3, '2024-01-01')",
            "(7, '5', 'short', NULL, NULL)",
        };
        for (const char* r : rows) db.ExecSQL(std::string("INSERT INTO g VALUES ") + r);
    }

    void fillsLikeTheEditors() {
        TSQLiteDatabase db(file_);
        Txbufdataset ds;
        Define(ds);
        Load(db, ds, "SELECT id, code, nom, montant, jgdate FROM g ORDER BY id;");
        QCOMPARE(ds.RecordCount(), 7);
        QCOMPARE(ds.FieldByName("id").AsInteger(), 7); // left on the last row loaded
        const std::vector<std::string> expected = {
            "1|60200|Sales|-9000|2026-12-31",
            "2|10200|Owner's capital|1500.5|2026-01-01",
            "3|b|lower|0|2025-06-30",
            "4|B|upper|0.125|2025-06-30",
            "5|É|accented|2|2024-02-29",
            "6||empty code|3|2024-01-01",
            // A NULL column reads as 0; an unreadable date as today.
            "7|5|short|0|" + DateToStr(Today()),
        };
        QCOMPARE(Rows(ds), expected);
    }

    void refillKeepsDefinitionsAndStartsEmpty() {
        TSQLiteDatabase db(file_);
        Txbufdataset ds;
        Define(ds);
        // The pointer is taken before any reload so the check below can prove Close and Open keep
        // the same field object.
        TField* code = &ds.FieldByName("code");
        Load(db, ds, "SELECT id, code, nom, montant, jgdate FROM g;");
        Load(db, ds, "SELECT id, code, nom, montant, jgdate FROM g WHERE id<=2;");
        QCOMPARE(ds.RecordCount(), 2);
        QCOMPARE(ds.Fields.Count(), 5);
        QCOMPARE(ds.FieldDefs[1].Size, 20);
        QCOMPARE(&ds.FieldByName("code"), code);
        // A query that returns no rows leaves the set empty, already at Eof.
        Load(db, ds, "SELECT id, code, nom, montant, jgdate FROM g WHERE id<0;");
        QCOMPARE(ds.RecordCount(), 0);
        QVERIFY(ds.Eof());
    }

    void indexOrderMatchesTheDatabaseTextOrder() {
        TSQLiteDatabase db(file_);
        Txbufdataset ds;
        Define(ds);
        Load(db, ds, "SELECT id, code, nom, montant, jgdate FROM g ORDER BY id;");
        // Byte order puts these codes as '', '10200', '5', '60200', 'B', 'b', 'É': digits before
        // capitals before lower case, and the UTF-8 'É' last since its first byte is above 0x7F.
        ds.AddIndex("code__IdxA", "code");
        ds.SetIndexName("code__IdxA");
        std::vector<std::string> codes;
        ds.First();
        while (!ds.Eof()) {
            codes.push_back(ds.FieldByName("code").AsString());
            ds.Next();
        }
        // SQLite compares text byte by byte, as the index must.
        QCOMPARE(codes, test::QueryRows(db, "SELECT code FROM g ORDER BY code;"));
    }

    // A set with no field definitions cannot open: Open raises EDatabaseError and Active stays
    // false.
    void withoutDefinitionsThereIsNothingToOpen() {
        Txbufdataset ds;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.Open());
        QVERIFY(!ds.Active());
    }
};

QTEST_GUILESS_MAIN(TestUniBufDataset)
#include "tst_unibufdataset.moc"
