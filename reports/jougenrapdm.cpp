/*
 * Builds the general journal report into a record set in three steps. The period's journal lines
 * are read into a work set, where each is split into debit and credit and given a text key of
 * date, type and number. The work set is then indexed on that key and walked in order. Each line
 * becomes a report row, and when the entry number changes the entry's total row and its wrapped
 * explanation are written. showDtct and showExplic each leave their last appended row open for the
 * caller to post; after the last entry come the grand total and the type legend.
 */
#include "jougenrapdm.h"

#include "dialogs.h"
#include "unisqlwork.h"
#include "uniwzmisc.h"

#include <charconv>

namespace tavrel {

namespace {

const char* const kAmountFormat = "###,###,##0.00";

// Every line of the entries of the period; an entry without lines gives one
// row with empty line columns.
const char* const kPeriodLines =
    "SELECT j.jgdate, j.jgtype, j.jgnum, j.jgexplic, g.nom, g.code, ji.montant FROM jougen AS j "
    "LEFT JOIN jougenli AS ji ON j.id=ji.jgid LEFT JOIN comptegl AS g ON ji.glid=g.id WHERE "
    "j.jgdate>='%s' AND j.jgdate<='%s';";

// The wrap width is counted in characters, not bytes, so text with accents is cut at the same
// visible width as plain text.
constexpr size_t kExplicWidth = 36;

// Bytes taken by the first `characters` characters of UTF-8 text (all of it
// when it is shorter).
size_t Utf8PrefixBytes(std::string_view s, size_t characters) {
    // Characters are counted by their lead bytes, because UTF-8 continuation bytes (10xxxxxx)
    // belong to the character before them. For "héllo" and 2 characters, h and é are counted and 3
    // is returned, the offset of the first l.
    size_t seen = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (seen == characters) return i;
            ++seen;
        }
    }
    // This is also returned when the text has exactly `characters` characters, which the caller
    // reads as "fits".
    return s.size();
}

} // namespace

// ---------------------------------------------------------------- shared helpers

// ---------------------------------------------------------------- the report

const TRapColumns& JgRapColumns() {
    // The table is built once, on the first call. The hidden key is 26 wide: ten for the date, a
    // comma, four for the type, a comma and ten for the number.
    static const TRapColumns columns = {
        {"jgdate", ftDate, 0, "Date", 88},
        {"jgtype", ftString, 4, "Ty", 32, nullptr, TRapAlign::Right, TRapAlign::Center},
        {"jgnum", ftInteger, 0, "No", 56},
        {"nom", ftString, 80, "Name/Explanation", 240},
        {"code", ftString, 20, "Code", 76},
        {"debit", ftFloat, 0, "Debit", 88, kAmountFormat},
        {"credit", ftFloat, 0, "Credit", 88, kAmountFormat},
        {"montant", ftFloat, 0, "Amount", 0, kAmountFormat},
        {"dattypnum", ftString, 26, nullptr, 0}, // no title of its own
    };
    return columns;
}

std::unique_ptr<Txbufdataset> createJgRapDefs(std::string_view kind) {
    std::unique_ptr<Txbufdataset> ds;
    // On a failure `ds` stays empty, and FillJgRap takes that as a build that cannot start.
    Guarded("ERROR(TFormJougenRap.copyJgRapDefs):", [&] {
        // Any kind other than "tmp" gives the report set.
        ds = kind == "tmp" ? CreateWorkSet(JgRapColumns()) : CreateRapDataset(JgRapColumns());
    });
    return ds;
}

int dataRefreshJg(TSQLiteDatabase& db, const TDataSet& control, TDataSet& ds) {
    // Close then Open discards the rows of a previous load.
    ds.Close();
    ds.Open();
    const std::string start = wzmSqlQuote(RapStartDate(control));
    const std::string end = wzmSqlQuote(RapEndDate(control));
    auto cursor = db.GetUniTable(StrFmt(kPeriodLines, start.c_str(), end.c_str()));
    TField& jgdate = ds.FieldByName("jgdate");
    TField& jgtype = ds.FieldByName("jgtype");
    TField& jgnum = ds.FieldByName("jgnum");
    TField& nom = ds.FieldByName("nom");
    TField& code = ds.FieldByName("code");
    TField& debit = ds.FieldByName("debit");
    TField& credit = ds.FieldByName("credit");
    TField& montant = ds.FieldByName("montant");
    // The fields are looked up once here rather than for each row the callback handles.
    TField& dattypnum = ds.FieldByName("dattypnum");
    int marks = 0;
    std::string key;
    // The callback runs on each row just read, so the fields above hold that row's values while it
    // splits, marks and keys it.
    FillFromCursor(ds, *cursor,
                   {{"jgdate", 0, TReadAs::Date},
                    {"jgtype", 1, TReadAs::Text},
                    {"jgnum", 2, TReadAs::Integer},
                    {"jgexplic", 3, TReadAs::Text},
                    {"nom", 4, TReadAs::Text},
                    {"code", 5, TReadAs::Text},
                    {"montant", 6, TReadAs::Float}},
                   [&](TDataSet&) {
                       SplitAmount(montant.AsFloat(), debit, credit);
                       marks += MarkIfEmpty(nom);
                       marks += MarkIfEmpty(code);
                       // With type "2" and number 17, the key is the date followed by ",   2,
                       // 17".
                       key = YmdText(jgdate.AsDateTime());
                       AppendTypNum(key, jgtype.AsString(), jgnum.AsInteger());
                       dattypnum.SetAsString(key);
                   });
    return marks;
}

int showDtct(TDataSet& rap, int n, const TCentsTotal& dr, const TCentsTotal& cr) {
    int result = 0;
    Guarded("ERROR(TFormJougenRap.showDtct):", [&] {
        // The row is appended before the line count is tested, so even a one-line entry or an
        // empty period leaves a blank row open for the explanation.
        rap.Append();
        if (n <= 1) return; // a one-line entry is not tested for balance
        TField& code = rap.FieldByName("code");
        // The sums are compared in whole cents: debits of 100.00 against credits of 99.99 leave a
        // difference, so the row gets the mark and 1 is returned.
        if (!(dr - cr).IsZero()) {
            code.SetAsString(kErrorMark);
            result = 1;
        } else {
            code.SetAsString("Total $");
        }
        rap.FieldByName("debit").SetAsFloat(dr.Value());
        rap.FieldByName("credit").SetAsFloat(cr.Value());
    });
    return result;
}

void showExplic(TDataSet& rap, const std::vector<std::string>& lines) {
    Guarded("ERROR(TFormJougenRap.showExplic):", [&] {
        TField& nom = rap.FieldByName("nom");
        // Each piece fills the open row, posts it and opens the next one, so the row appended last
        // stays open and empty.
        const auto put = [&](std::string_view piece) {
            nom.SetAsString(std::string(piece));
            rap.Post();
            rap.Append();
        };
        for (const std::string& whole : lines) {
            std::string_view line = whole;
            for (;;) {
                const size_t width = Utf8PrefixBytes(line, kExplicWidth);
                // A line of exactly 36 characters also fits here and is written whole.
                if (width == line.size()) break; // 36 characters or fewer
                // Cut after the last blank of the first 36 characters, or
                // after the 36th when there is none.
                const size_t blank = line.substr(0, width).rfind(' ');
                // The blank stays at the end of the first piece. A 50-character line whose last
                // blank within the first 36 sits at index 30 is cut after 31 bytes, and its
                // remaining 19 characters fit on the next row. A blank at index 0 still gives a
                // cut of 1, so every pass shortens the line.
                const size_t cut = blank == std::string_view::npos ? width : blank + 1;
                put(line.substr(0, cut));
                line.remove_prefix(cut);
            }
            // An empty line of the explanation still gives a row with an empty name.
            put(line);
        }
    });
}

std::optional<int> FillJgRap(TSQLiteDatabase& db, const TDataSet& control, TDataSet& rap) {
    std::unique_ptr<Txbufdataset> work = createJgRapDefs("tmp");
    // A null set means the failure has already been shown.
    if (!work) return std::nullopt;
    int errors = 0;
    try {
        errors = dataRefreshJg(db, control, *work);

        TControlsOff quiet(rap);
        // The report it replaces goes before the work set is sorted, so that
        // its rows are given back instead of held beside the sort.
        rap.Close();
        rap.Open();
        // Sorting on the key groups each entry's lines together and orders the entries by date,
        // then type, then number.
        work->AddIndex("dattypnum__IdxA", "dattypnum");
        work->SetIndexName("dattypnum__IdxA");
        TField& wDate = work->FieldByName("jgdate");
        TField& wType = work->FieldByName("jgtype");
        TField& wNum = work->FieldByName("jgnum");
        TField& wExplic = work->FieldByName("jgexplic");
        TField& wNom = work->FieldByName("nom");
        TField& wCode = work->FieldByName("code");
        TField& wDebit = work->FieldByName("debit");
        TField& wCredit = work->FieldByName("credit");
        TField& date = rap.FieldByName("jgdate");
        TField& type = rap.FieldByName("jgtype");
        TField& num = rap.FieldByName("jgnum");
        TField& nom = rap.FieldByName("nom");
        TField& code = rap.FieldByName("code");
        TField& debit = rap.FieldByName("debit");
        TField& credit = rap.FieldByName("credit");

        std::string explic; // of the entry's last line read
        int n = 0;
        TCentsTotal entryDebit, entryCredit, grandDebit, grandCredit;
        work->First();
        int32_t current = wNum.AsInteger();
        while (!work->Eof()) {
            rap.Append();
            // Only an entry's first line shows its date, type and number.
            if (n == 0) {
                CopyValue(date, wDate);
                CopyValue(type, wType);
                CopyValue(num, wNum);
            }
            nom.SetAsString(wNom.AsString());
            code.SetAsString(wCode.AsString());
            // Zero amounts are not copied, so those cells stay empty in the report.
            if (wDebit.AsFloat() > 0) debit.SetAsFloat(wDebit.AsFloat());
            if (wCredit.AsFloat() > 0) credit.SetAsFloat(wCredit.AsFloat());
            explic = wExplic.AsString();
            const TCentsTotal lineDebit = TCentsTotal::Of(debit.AsFloat()); // an empty cell reads as 0
            const TCentsTotal lineCredit = TCentsTotal::Of(credit.AsFloat());
            // The entry sums are reset at each new entry, while the grand sums run over the whole
            // report.
            entryDebit += lineDebit;
            entryCredit += lineCredit;
            grandDebit += lineDebit;
            grandCredit += lineCredit;
            rap.Post();
            ++n;
            work->Next();
            // The loop stops here so that the last entry's total is written once, after the loop.
            if (work->Eof()) break;
            // A change of number closes the previous entry, whose explanation is the one read with
            // its last line.
            if (wNum.AsInteger() != current) {
                errors += showDtct(rap, n, entryDebit, entryCredit);
                showExplic(rap, TextLines(explic));
                // This posts the empty row that showExplic left open, which leaves a blank row
                // between entries.
                rap.Post();
                current = wNum.AsInteger();
                n = 0;
                entryDebit = entryCredit = TCentsTotal();
            }
        }
        // Also when the period holds no line: a blank row then.
        errors += showDtct(rap, n, entryDebit, entryCredit);
        showExplic(rap, TextLines(explic));
        rap.Post();
        // Passing 2 forces the balance test on the grand sums, and the result is dropped so it is
        // not counted as an error.
        showDtct(rap, 2, grandDebit, grandCredit); // its mark is not an error of an entry
        rap.Post();
        rap.Append();
        nom.SetAsString(kTypeLegend);
        rap.Post();
    } catch (const std::exception& e) {
        // Only the row still open is dropped.
        rap.Cancel(); // the rows posted so far stay
        ShowFailure("ERROR(TFormJougenRap.FillJgRap):", e);
        return std::nullopt;
    }
    return errors;
}

} // namespace tavrel
