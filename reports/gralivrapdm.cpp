#include "gralivrapdm.h"

#include "dialogs.h"
#include "jougenrapdm.h"
#include "unicents.h"
#include "unisqlwork.h"
#include "uniwzmisc.h"

namespace tavrel {

namespace {

const char* const kAmountFormat = "###,###,##0.00";

// Code, comma, date, then the 16 characters of ",%4s,%10d".
constexpr int kKeySize = 20 + 1 + 10 + 16;

const char* const kPeriodLines =
    "SELECT j.jgdate, j.jgtype, j.jgnum, j.jgexplic, g.nom, g.code, ji.montant FROM jougen AS j "
    "LEFT JOIN jougenli AS ji ON j.id=ji.jgid LEFT JOIN comptegl AS g ON ji.glid=g.id WHERE "
    "j.jgdate>='%s' AND j.jgdate<='%s';";
const char* const kAdjustingLines =
    "SELECT j.jgdate, j.jgtype, j.jgnum, j.jgexplic, g.nom, g.code, ji.montant FROM jougen AS j "
    "LEFT JOIN jougenli AS ji ON j.id=ji.jgid LEFT JOIN comptegl AS g ON ji.glid=g.id WHERE "
    "j.jgdate<='%s' AND j.jgtype=\"3\";";

const TRapColumns& GlDebutColumns() {
    static const TRapColumns columns = {
        {"code", ftString, 20, "Code", 0},
        {"nom", ftString, 80, "Name/Explanation", 240},
        {"montant", ftFloat, 0, "Amount", 0, kAmountFormat},
    };
    return columns;
}

// The fields of a line record set, found once for a whole load or build.
struct TLineFields {
    TField& jgdate;
    TField& jgtype;
    TField& jgnum;
    TField* jgexplic; // the work set's only
    TField& nom;
    TField& debit;
    TField& credit;
    TField& solde;
    TField& dtct;
    TField& montant;
    TField& code;
    TField& coddattypnum;

    explicit TLineFields(TDataSet& ds)
        : jgdate(ds.FieldByName("jgdate")), jgtype(ds.FieldByName("jgtype")),
          jgnum(ds.FieldByName("jgnum")), jgexplic(ds.FindField("jgexplic")),
          nom(ds.FieldByName("nom")), debit(ds.FieldByName("debit")),
          credit(ds.FieldByName("credit")), solde(ds.FieldByName("solde")),
          dtct(ds.FieldByName("dtct")), montant(ds.FieldByName("montant")),
          code(ds.FieldByName("code")), coddattypnum(ds.FieldByName("coddattypnum")) {}
};

int SplitAndKey(TLineFields& f) {
    SplitAmount(f.montant.AsFloat(), f.debit, f.credit);
    int marks = MarkIfEmpty(f.nom);
    marks += MarkIfEmpty(f.code);
    std::string key = f.code.AsString();
    key += ',';
    key += YmdText(f.jgdate.AsDateTime());
    AppendTypNum(key, f.jgtype.AsString(), f.jgnum.AsInteger());
    f.coddattypnum.SetAsString(std::move(key));
    return marks;
}

// The text up to the first line break.
std::string FirstLine(std::string text) {
    const size_t stop = text.find_first_of("\r\n");
    if (stop != std::string::npos) text.resize(stop);
    return text;
}

// The rows of either report from the work set in key order.
void BuildRows(const TDataSet& control, TDataSet& work, TDataSet& rap, bool worksheets) {
    TLineFields w(work);
    TLineFields r(rap);
    const TDateTime endDate = control.FieldByName("datrapfin").AsDateTime();

    // In cents, so that lines that cancel leave a balance of exactly 0 (Dr).
    TCentsTotal debitTotal, creditTotal, running, grand;
    int block = 0; // rows of the current worksheet block
    bool hasPrevious = false;
    std::string previous;

    const auto balanceCells = [&] {
        if (!running.Negative()) {
            r.solde.SetAsFloat(running.Value());
            r.dtct.SetAsString("Dr");
        } else {
            r.solde.SetAsFloat((-running).Value());
            r.dtct.SetAsString("Cr");
        }
    };
    const auto only = [&](const std::string& nom) {
        rap.Append();
        r.nom.SetAsString(nom);
        rap.Post();
    };
    const auto blank = [&] {
        rap.Append();
        rap.Post();
    };
    const auto endRow = [&] {
        rap.Append();
        r.jgdate.SetAsDateTime(endDate);
        r.nom.SetAsString("Balance, end");
        balanceCells();
        rap.Post();
    };
    // A worksheet block without adjusting lines (five rows or fewer) goes.
    const auto blockDecision = [&] {
        if (block <= 5) {
            for (int i = 0; i < block; ++i) {
                rap.Last();
                rap.Delete();
            }
        } else {
            only("*np*");
        }
        block = 0;
    };

    std::string code;
    for (work.First(); !work.Eof(); work.Next()) {
        code = w.code.AsString();
        if (!hasPrevious || code != previous) {
            if (hasPrevious) {
                endRow();
                if (worksheets) {
                    ++block;
                    blockDecision();
                } else {
                    blank();
                }
            }
            if (worksheets) {
                only(control.FieldByName("cienom").AsString());
                only("For the period ending " + RapEndDate(control));
                block += 3;
            }
            only(code + ":" + w.nom.AsString());
            previous = code;
            hasPrevious = true;
            grand += running;
            running = TCentsTotal();
        }
        rap.Append();
        CopyValue(r.jgdate, w.jgdate);
        CopyValue(r.jgtype, w.jgtype);
        if (r.jgtype.AsString().empty()) {
            r.nom.SetAsString("Balance, start");
        } else {
            CopyValue(r.jgnum, w.jgnum);
            r.nom.SetAsString(FirstLine(w.jgexplic->AsString()));
            if (w.debit.AsFloat() > 0) r.debit.SetAsFloat(w.debit.AsFloat());
            if (w.credit.AsFloat() > 0) r.credit.SetAsFloat(w.credit.AsFloat());
            debitTotal += TCentsTotal::Of(r.debit.AsFloat());
            creditTotal += TCentsTotal::Of(r.credit.AsFloat());
        }
        running += TCentsTotal::Of(w.debit.AsFloat()) - TCentsTotal::Of(w.credit.AsFloat());
        balanceCells();
        rap.Post();
        if (worksheets) ++block;
    }

    endRow();
    grand += running;
    if (worksheets) {
        ++block;
        blockDecision();
    } else {
        blank();
    }
    rap.Append();
    r.nom.SetAsString(grand.IsZero() ? "Grand Total" : "Grand Total*ERROR*");
    r.debit.SetAsFloat(debitTotal.Value());
    r.credit.SetAsFloat(creditTotal.Value());
    r.solde.SetAsFloat(grand.Value());
    rap.Post();
    blank();
    if (!worksheets) only(kTypeLegend);
}

TGlRapFill FillGl(TSQLiteDatabase& db, const TDataSet& control, TDataSet& rap, bool worksheets) {
    TGlRapFill result;
    result.caption = worksheets ? kGlWorksheetsCaption : kGlRapCaption;
    std::unique_ptr<Txbufdataset> work = createGlRapDefs("tmp");
    if (!work) return result;
    std::unique_ptr<Txbufdataset> debut = createGlDebut();
    if (!debut) return result;
    try {
        // A build on what could not be read would show balances of nothing:
        // the failure is shown once and the report gets no rows.
        const std::optional<int> balanceMarks = datarefreshGlDebut(db, control, *debut, worksheets);
        if (!balanceMarks) return result;
        result.errors = *balanceMarks;

        // The balances open each account's group, dated with the start date
        // (ledger) or the end date (worksheets); their marks are counted.
        TLineFields w(*work);
        const TDateTime balanceDate =
            control.FieldByName(worksheets ? "datrapfin" : "datrapdeb").AsDateTime();
        TField& code = debut->FieldByName("code");
        TField& nom = debut->FieldByName("nom");
        TField& montant = debut->FieldByName("montant");
        for (debut->First(); !debut->Eof(); debut->Next()) {
            work->Append();
            w.jgdate.SetAsDateTime(balanceDate);
            w.code.SetAsString(code.AsString());
            w.nom.SetAsString(nom.AsString());
            w.montant.SetAsFloat(montant.AsFloat());
            w.jgtype.SetAsString("");
            w.jgnum.SetAsInteger(0);
            SplitAndKey(w);
            // A worksheet opens with the balance before the adjustments, so
            // its start row comes before every adjusting line, whatever their
            // dates: the code and its comma begin every key of that code.
            if (worksheets) w.coddattypnum.SetAsString(w.code.AsString() + ",");
            work->Post();
        }
        debut.reset();

        const std::optional<int> lineMarks = dataAppendJg(db, control, *work, worksheets);
        if (!lineMarks) return result;
        result.errors += *lineMarks;

        if (work->RecordCount() == 0) {
            ShowMessage(kGlNoTransactions);
            result.kept = true;
        } else {
            TControlsOff quiet(rap);
            // The report it replaces goes before the work set is sorted, so
            // that its rows are given back instead of held beside the sort.
            rap.Close();
            rap.Open();
            work->AddIndex("coddattypnum__IdxA", "coddattypnum");
            work->SetIndexName("coddattypnum__IdxA");
            BuildRows(control, *work, rap, worksheets);
        }
        result.completed = true;
    } catch (const std::exception& e) {
        rap.Cancel(); // the rows posted so far stay
        ShowFailure(worksheets ? "ERROR(TFormGralivRap.FillFeuillesTravailRap):"
                               : "ERROR(TFormGralivRap.FillGlRap):",
                    e);
    }
    return result;
}

} // namespace

const TRapColumns& GlRapColumns() {
    static const TRapColumns columns = {
        {"jgdate", ftDate, 0, "Date", 88},
        {"jgtype", ftString, 4, "Ty", 32, nullptr, TRapAlign::Right, TRapAlign::Center},
        {"jgnum", ftInteger, 0, "No", 56},
        {"nom", ftString, 80, "Name/Explanation", 240},
        {"debit", ftFloat, 0, "Debit", 98, kAmountFormat},
        {"credit", ftFloat, 0, "Credit", 98, kAmountFormat},
        {"solde", ftFloat, 0, "Balance", 110, kAmountFormat},
        {"dtct", ftString, 4, "DrCr", 35},
        {"montant", ftFloat, 0, "Amount", 0, kAmountFormat},
        {"code", ftString, 20, "Code", 0},
        {"coddattypnum", ftString, kKeySize, nullptr, 0}, // no title of its own
    };
    return columns;
}

std::unique_ptr<Txbufdataset> createGlRapDefs(std::string_view kind) {
    std::unique_ptr<Txbufdataset> ds;
    Guarded("ERROR(TFormGralivRap.createGlRapDefs):", [&] {
        ds = kind == "tmp" ? CreateWorkSet(GlRapColumns()) : CreateRapDataset(GlRapColumns());
    });
    return ds;
}

std::unique_ptr<Txbufdataset> createGlDebut() {
    std::unique_ptr<Txbufdataset> ds;
    Guarded("ERROR(TFormGralivRap.createGlDebut):",
            [&] { ds = CreateRapDataset(GlDebutColumns()); });
    return ds;
}

std::optional<int> datarefreshGlDebut(TSQLiteDatabase& db, const TDataSet& control, TDataSet& ds,
                                      bool forWorksheets) {
    // The ledger's accounts start from their balance before the period; the
    // worksheets' from the balance without the adjusting entries at its end.
    const std::string sql = forWorksheets ? BalancesSql(TBalanceLines::UpToNonAdjusted, RapEndDate(control))
                                          : BalancesSql(TBalanceLines::Before, RapStartDate(control));
    return LoadBalancesShown("ERROR(TFormGralivRap.datarefreshGlDebut):", db, sql, ds, 0, 1, 2);
}

std::optional<int> dataAppendJg(TSQLiteDatabase& db, const TDataSet& control, TDataSet& ds,
                                bool forWorksheets) {
    int marks = 0;
    try {
        ds.Last();
        const std::string end = wzmSqlQuote(RapEndDate(control));
        std::unique_ptr<TSQLiteUniTable> cursor;
        if (forWorksheets) {
            cursor = db.GetUniTable(StrFmt(kAdjustingLines, end.c_str()));
        } else {
            const std::string start = wzmSqlQuote(RapStartDate(control));
            cursor = db.GetUniTable(StrFmt(kPeriodLines, start.c_str(), end.c_str()));
        }
        TLineFields f(ds);
        FillFromCursor(ds, *cursor,
                       {{"jgdate", 0, TReadAs::Date},
                        {"jgtype", 1, TReadAs::Text},
                        {"jgnum", 2, TReadAs::Integer},
                        {"jgexplic", 3, TReadAs::Text},
                        {"nom", 4, TReadAs::Text},
                        {"code", 5, TReadAs::Text},
                        {"montant", 6, TReadAs::Float}},
                       [&](TDataSet&) { marks += SplitAndKey(f); });
    } catch (const std::exception& e) {
        ds.Cancel(); // a row half read is not one of the rows loaded
        ShowFailure("ERROR(TFormGralivRap.datarefreshJg):", e);
        return std::nullopt;
    }
    return marks;
}

int DtctIndex(TDataSet& ds) {
    TLineFields f(ds);
    return SplitAndKey(f);
}

TGlRapFill FillGlRap(TSQLiteDatabase& db, const TDataSet& control, TDataSet& rap) {
    return FillGl(db, control, rap, false);
}

TGlRapFill FillFeuillesTravailRap(TSQLiteDatabase& db, const TDataSet& control, TDataSet& rap) {
    return FillGl(db, control, rap, true);
}

} // namespace tavrel
