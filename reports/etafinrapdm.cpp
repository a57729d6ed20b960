/*
 * Builds the financial statements report from two record sets: the balances per account in code
 * order, and the layout rows of the etafin table, walked from top to bottom. The section of each
 * layout row picks its branch. "1" starts a statement with three heading lines, "81" writes the
 * total of the previous sub-statement and opens a new one, "91" and above write a computed amount,
 * and anything else is an account range handled by FillRange. TFillState carries totals, signs and
 * the profit from one layout row to the next, so the order of the layout rows decides the results.
 */
#include "etafinrapdm.h"

#include "dialogs.h"
#include "unicents.h"
#include "unisqlwork.h"
#include "uniwzmisc.h"

namespace tavrel {

namespace {

// The balances and the report rows share their fields.
const TRapColumns& SoldeColumns() {
    return EfRapColumns();
}

const TRapColumns& TitreColumns() {
    static const TRapColumns columns = {
        {"section", ftString, 2, "section", 0},  {"titre", ftString, 80, "titre", 0},
        {"codemin", ftString, 20, "codemin", 0}, {"codemax", ftString, 20, "codemax", 0},
        {"dtct", ftString, 4, "dtct", 0},
    };
    return columns;
}

// A row that was begun but not posted. A failure must cancel it so the record set is not left in
// the middle of a row.
bool Unposted(const TDataSet& ds) {
    return ds.State() == dsEdit || ds.State() == dsInsert;
}

// The rows of the report: text (name only), amount (name and amount),
// account (code, name, amount) and blank (no value at all).
class TRapWriter {
public:
    // The three fields are looked up once. Any field a row does not set is left empty.
    explicit TRapWriter(TDataSet& rap)
        : rap_(rap), nom_(rap.FieldByName("nom")), montant_(rap.FieldByName("montant")),
          code_(rap.FieldByName("code")) {}

    void Text(const std::string& nom) {
        rap_.Append();
        nom_.SetAsString(nom);
        rap_.Post();
    }
    void WithAmount(const std::string& nom, const TCentsTotal& amount) {
        rap_.Append();
        nom_.SetAsString(nom);
        montant_.SetAsFloat(amount.Value());
        rap_.Post();
    }
    void Account(const std::string& code, const std::string& nom, const TCentsTotal& amount) {
        rap_.Append();
        code_.SetAsString(code);
        nom_.SetAsString(nom);
        montant_.SetAsFloat(amount.Value());
        rap_.Post();
    }
    void Blank() {
        rap_.Append();
        rap_.Post();
    }

private:
    TDataSet& rap_;
    TField& nom_;
    TField& montant_;
    TField& code_;
};

// The working values of one build, at their start values; amounts in cents,
// so that a profit folded into equity and every total stay exact.
struct TFillState {
    // Sum of the ranges since the last "1" or "81" row, which both reset it. The computed rows
    // write its negation.
    TCentsTotal statementTotal;
    TCentsTotal rangeTotal;
    // 1 for a debit range and -1 for a credit range or section 3. The total that an "81" row
    // writes uses the sign of the last range.
    int sign = 1;
    // Counts the "1" and "81" rows passed so far. It selects the period line, the "81" total, the
    // first "93" row and whether exclusions apply.
    int titleCounter = 0;
    TCentsTotal storedProfit;
    TCentsTotal foldedDeductions;
    bool profitFolded = false;
    // Set by a later "93" row. The next range records its codes as the excluded range and its
    // total as foldedDeductions.
    bool exclusionPending = false;
    std::string excludedMin;
    std::string excludedMax;
    std::string previousSubTitle;
    std::string retainedCode;
};

// Looks up the code of the account that idBnr in control names. When no row matches, the code is
// empty and FillRange never treats any account as retained earnings.
std::string RetainedEarningsCode(TSQLiteDatabase& db, const TDataSet& control) {
    const int32_t idBnr = control.FieldByName("idBnr").AsInteger(); // 0 when empty
    auto cursor = db.GetUniTable(StrFmt("SELECT code FROM comptegl WHERE id=%d", idBnr));
    return cursor->Eof() ? std::string() : cursor->FieldAsString(0);
}

// One account range of the layout: its heading (sections 2 and 3), the
// accounts from codemin to codemax and its total. A range that writes no
// account leaves nothing behind, its heading included.
void FillRange(TFillState& st, TRapWriter& out, TDataSet& solde, const std::string& section,
               const std::string& titre, const std::string& codemin, const std::string& codemax,
               const std::string& dtct) {
    // Only sections 2 and 3 restart the range total. Other ranges add onto the running total.
    const bool withHeading = section == "2" || section == "3";
    if (withHeading) st.rangeTotal = TCentsTotal();
    if (section == "3")
        st.sign = -1;
    else
        st.sign = dtct == "Dt" ? 1 : -1;

    // Codes compare as text, so "10" sorts before "9". The loop stops at the first code above
    // codemax.
    LocateCodeMin(solde, codemin);
    TField& code = solde.FieldByName("code");
    TField& nom = solde.FieldByName("nom");
    TField& montant = solde.FieldByName("montant");
    int accounts = 0;
    while (!solde.Eof()) {
        const std::string c = code.AsString();
        if (c > codemax) break;
        // Once titleCounter reaches 3, accounts inside the range recorded as deductions are
        // skipped, because their total is folded into retained earnings instead.
        const bool excluded = st.titleCounter >= 3 && c >= st.excludedMin && c <= st.excludedMax;
        if (!excluded) {
            // The heading is written with the range's first account, so that an
            // empty range leaves no row to take back.
            if (accounts == 0 && withHeading) out.Text(titre);
            TCentsTotal v = TCentsTotal::Of(montant.AsFloat());
            TCentsTotal amount;
            // The retained earnings account: once the profit is folded, it shows its balance plus
            // the stored profit and the deductions, with the range's sign. Before that, it shows
            // its balance negated, whatever the sign.
            if (!st.retainedCode.empty() && c == st.retainedCode) {
                if (st.profitFolded) {
                    v = v + st.storedProfit + st.foldedDeductions;
                    amount = v.Signed(st.sign);
                } else {
                    amount = -v;
                }
            } else {
                amount = v.Signed(st.sign);
            }
            out.Account(c, nom.AsString(), amount);
            st.rangeTotal += v;
            st.statementTotal += v;
            ++accounts;
        }
        solde.Next();
    }
    // The range after a later profit row holds the deductions, also when it
    // writes nothing (books without a dividends account): otherwise the next
    // range, the equity itself, would be taken for them and left out.
    if (st.exclusionPending) {
        st.excludedMin = codemin;
        st.excludedMax = codemax;
        st.foldedDeductions = accounts == 0 ? TCentsTotal() : st.rangeTotal;
        st.exclusionPending = false;
    }
    // A range with a single account gets no total row, only the blank row after it.
    if (accounts == 0) return;
    if (accounts > 1) out.WithAmount("Total " + titre, st.rangeTotal.Signed(st.sign));
    out.Blank();
}

} // namespace

std::string EfSoldeFinSql(const std::string& endDate, bool nonAdjusted) {
    return BalancesSql(nonAdjusted ? TBalanceLines::UpToNonAdjusted : TBalanceLines::UpTo, endDate, true);
}

const TRapColumns& EfRapColumns() {
    static const TRapColumns columns = {
        {"nom", ftString, 80, "Name", 350},
        {"montant", ftFloat, 0, "Amount", 100, "### ### ##0.00"},
        {"code", ftString, 20, "Code", 0},
    };
    return columns;
}

std::unique_ptr<Txbufdataset> createEfRapDefs() {
    std::unique_ptr<Txbufdataset> ds;
    Guarded("ERROR(TFormEtafinRap.createEfRapDefs):",
            [&] { ds = CreateRapDataset(EfRapColumns(), 3); });
    return ds;
}

std::unique_ptr<Txbufdataset> createEfSoldeFin() {
    std::unique_ptr<Txbufdataset> ds;
    Guarded("ERROR(TFormEtafinRap.createEfSoldeFin):",
            [&] { ds = CreateRapDataset(SoldeColumns(), 3); });
    return ds;
}

std::unique_ptr<Txbufdataset> createEfTitre() {
    std::unique_ptr<Txbufdataset> ds;
    Guarded("ERROR(TFormEtafinRap.createEfTitre):", [&] { ds = CreateRapDataset(TitreColumns()); });
    return ds;
}

std::optional<int> datarefreshEfSoldeFin(TSQLiteDatabase& db, const TDataSet& control,
                                         TDataSet& solde, bool nonAdjusted) {
    return LoadBalancesShown("ERROR(TFormEtafinRap.datarefreshEfSoldeFin):", db,
                             EfSoldeFinSql(RapEndDate(control), nonAdjusted), solde, 2, 0, 1);
}

bool dataRefreshEFTitre(TSQLiteDatabase& db, TDataSet& titre) {
    return Guarded("ERROR(TFormEtafinRap.dataRefreshEFTitre):", [&] {
        try {
            titre.Close();
            titre.Open();
            auto cursor =
                db.GetUniTable("SELECT section, titre, codemin, codemax, dtct FROM etafin");
            FillFromCursor(titre, *cursor,
                           {{"section", 0, TReadAs::Text},
                            {"titre", 1, TReadAs::Text},
                            {"codemin", 2, TReadAs::Text},
                            {"codemax", 3, TReadAs::Text},
                            {"dtct", 4, TReadAs::Text}});
        } catch (...) {
            if (Unposted(titre)) titre.Cancel();
            throw;
        }
    });
}

void LocateCodeMin(TDataSet& solde, const std::string& codeMin) {
    Guarded("ERROR(TFormEtafinRap.LocateCodeMin):", [&] {
        // The rows are in code order: the first code not below codeMin is
        // found by halving.
        const int codeField = solde.FieldByName("code").Index();
        // Example: with codes 1000, 2000 and 3000 and codeMin 1500, mid 1 (2000) sets hi to 1,
        // then mid 0 (1000) sets lo to 1, so the cursor goes to 2000. With codeMin 4000, lo ends
        // at 3, the record count.
        int lo = 0, hi = solde.RecordCount();
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (solde.RowValue(mid, codeField).String() < codeMin)
                lo = mid + 1;
            else
                hi = mid;
        }
        solde.First();
        if (lo < solde.RecordCount()) {
            solde.MoveTo(lo);
        } else if (!solde.Eof()) {
            solde.Last();
            solde.Next(); // past the end
        }
    });
}

int FillEtafinRap(TSQLiteDatabase& db, const TDataSet& control, TDataSet& rap, bool nonAdjusted) {
    int errors = 0;
    // A read that failed has been shown: the statements are not built on
    // what could not be read (totals of nothing), and not shown twice.
    bool readFailed = false;
    const bool built = Guarded("ERROR(TFormEtafinRap.FillEtafinRap):", [&] {
        std::unique_ptr<Txbufdataset> solde = createEfSoldeFin();
        if (!solde) throw EDatabaseError("The balances could not be created");
        const std::optional<int> marks = datarefreshEfSoldeFin(db, control, *solde, nonAdjusted);
        if (!marks) {
            readFailed = true;
            return;
        }
        errors = *marks;
        solde->AddIndex("code__IdxA", "code");
        solde->SetIndexName("code__IdxA");

        TFillState st;
        st.retainedCode = RetainedEarningsCode(db, control);

        std::unique_ptr<Txbufdataset> titre = createEfTitre();
        if (!titre) throw EDatabaseError("The layout rows could not be created");
        if (!dataRefreshEFTitre(db, *titre)) {
            readFailed = true;
            return;
        }

        rap.Close();
        rap.Open();
        TRapWriter out(rap);

        const std::string entity = control.FieldByName("cienom").AsString();
        const std::string start = RapStartDate(control);
        const std::string end = RapEndDate(control);
        TField& fSection = titre->FieldByName("section");
        TField& fTitre = titre->FieldByName("titre");
        TField& fCodemin = titre->FieldByName("codemin");
        TField& fCodemax = titre->FieldByName("codemax");
        TField& fDtct = titre->FieldByName("dtct");

        for (titre->First(); !titre->Eof(); titre->Next()) {
            const std::string section = fSection.AsString();
            const std::string text = fTitre.AsString();
            if (section == "1") {
                st.statementTotal = TCentsTotal();
                out.Text(entity);
                out.Text(text);
                // The first two heading rows met (titleCounter 0 or 1) read "from start to end".
                // Later ones read "ending end".
                out.Text(st.titleCounter < 2 ? "For the period from " + start + " to " + end
                                             : "For the period ending " + end);
                ++st.titleCounter;
            } else if (section == "81") {
                // An "81" row met when titleCounter is 3 writes no total for what came before.
                if (st.titleCounter != 3) {
                    out.WithAmount("Total " + st.previousSubTitle, st.statementTotal.Signed(st.sign));
                    out.Blank();
                }
                ++st.titleCounter;
                st.statementTotal = TCentsTotal();
                out.Text(text);
                st.previousSubTitle = text;
            } else if (section >= "91") {
                TCentsTotal amount;
                // The first "93" row, met when titleCounter is 1, keeps the statement total as the
                // profit. A later "93" row writes that same profit and sets it up to be folded
                // into retained earnings, with the next range as the deductions.
                if (section == "93" && st.titleCounter == 1) {
                    st.storedProfit = st.statementTotal;
                    amount = -st.statementTotal;
                } else if (section == "93") {
                    amount = -st.storedProfit;
                    st.profitFolded = true;
                    st.exclusionPending = true;
                } else {
                    amount = -st.statementTotal;
                }
                out.WithAmount(text, amount);
                out.Blank();
            } else {
                FillRange(st, out, *solde, section, text, fCodemin.AsString(), fCodemax.AsString(),
                          fDtct.AsString());
            }
        }
        // The last sub-statement has no "81" row after it, so its total is written here. It is
        // negated whatever the current sign.
        out.WithAmount("Total " + st.previousSubTitle, -st.statementTotal);
        out.Blank();
        rap.First();
    });
    // Returns kEfRapFailed when Guarded reports a failure or a read failed. Otherwise it returns
    // the marks set while loading the balances.
    return built && !readFailed ? errors : kEfRapFailed;
}

} // namespace tavrel
