/*
 * Builds the trial balance report. createBvFin and datarefreshBvFin load one signed balance per
 * account. FillBvRap then puts each balance into the Debit or Credit column of the report record
 * set and ends with grand totals that must be equal. The column tables are function statics, built
 * on first use and shared by every caller.
 */
#include "balverdm.h"

#include "dialogs.h"
#include "jougenrapdm.h"
#include "unicents.h"
#include "unisqlwork.h"
#include "uniwzmisc.h"

namespace tavrel {

namespace {

const char* const kAmountFormat = "###,###,##0.00";

const TRapColumns& BvFinColumns() {
    static const TRapColumns columns = {
        {"code", ftString, 20, "Code", 76},
        {"nom", ftString, 80, "Name", 240},
        {"montant", ftFloat, 0, "Amount", 0, kAmountFormat},
    };
    return columns;
}

} // namespace

const TRapColumns& BvRapColumns() {
    static const TRapColumns columns = {
        {"code", ftString, 20, "Code", 76},
        {"nom", ftString, 80, "Name", 240},
        {"debit", ftFloat, 0, "Debit", 98, kAmountFormat},
        {"credit", ftFloat, 0, "Credit", 98, kAmountFormat},
        {"montant", ftFloat, 0, "Amount", 0, kAmountFormat},
    };
    return columns;
}

std::unique_ptr<Txbufdataset> createBvRapDefs() {
    std::unique_ptr<Txbufdataset> ds;
    Guarded("ERROR(TFormBalverRap.createGlRapDefs):",
            [&] { ds = CreateRapDataset(BvRapColumns(), 3); });
    return ds;
}

std::unique_ptr<Txbufdataset> createBvFin() {
    std::unique_ptr<Txbufdataset> ds;
    Guarded("ERROR(TFormBalverRap.createBvFin):",
            [&] { ds = CreateRapDataset(BvFinColumns(), 3); });
    return ds;
}

std::optional<int> datarefreshBvFin(TSQLiteDatabase& db, const TDataSet& control, TDataSet& ds,
                                    bool nonAdjusted) {
    // 0, 1 and 2 are the positions of code, nom and montant in BvFinColumns. The financial
    // statements pass 2, 0, 1 for their own column order.
    return LoadBalancesShown(
        "ERROR(TFormBalverRap.datarefreshBvFin):", db,
        BalancesSql(nonAdjusted ? TBalanceLines::UpToNonAdjusted : TBalanceLines::UpTo, RapEndDate(control)),
        ds, 0, 1, 2);
}

std::optional<int> FillBvRap(TSQLiteDatabase& db, const TDataSet& control, TDataSet& rap,
                             bool nonAdjusted) {
    std::unique_ptr<Txbufdataset> fin = createBvFin();
    if (!fin) return std::nullopt;
    const std::optional<int> marks = datarefreshBvFin(db, control, *fin, nonAdjusted);
    if (!marks) return std::nullopt;
    // Marks set while loading count as errors, and so does a grand total that does not balance.
    int errors = *marks;
    try {
        TControlsOff quiet(rap);
        // The code index makes the loop below visit the accounts in code order.
        fin->AddIndex("code__IdxA", "code");
        fin->SetIndexName("code__IdxA");

        rap.Close();
        rap.Open();
        // The fields are looked up once, and the references stay valid across each Append and
        // Post.
        TField& finCode = fin->FieldByName("code");
        TField& finNom = fin->FieldByName("nom");
        TField& finMontant = fin->FieldByName("montant");
        TField& code = rap.FieldByName("code");
        TField& nom = rap.FieldByName("nom");
        TField& debit = rap.FieldByName("debit");
        TField& credit = rap.FieldByName("credit");
        TCentsTotal debitTotal, creditTotal;
        for (fin->First(); !fin->Eof(); fin->Next()) {
            rap.Append();
            code.SetAsString(finCode.AsString());
            nom.SetAsString(finNom.AsString());
            // In cents: lines that cancel leave 0, which is a debit.
            const TCentsTotal balance = TCentsTotal::Of(finMontant.AsFloat());
            // A balance of -25.00 goes to Credit as 25.00. Subtracting the negative balance adds
            // 25.00 to creditTotal.
            if (!balance.Negative()) {
                debit.SetAsFloat(balance.Value());
                debitTotal += balance;
            } else {
                credit.SetAsFloat((-balance).Value());
                creditTotal -= balance;
            }
            rap.Post();
        }
        // A blank row comes first, then the grand total, then another blank row.
        rap.Append();
        rap.Post();
        rap.Append();
        // Debits of 150.00 against credits of 149.99 leave 0.01, so the row is marked and counted
        // as one more error.
        if (!(debitTotal - creditTotal).IsZero()) {
            nom.SetAsString("Grand Total *ERROR*");
            ++errors;
        } else {
            nom.SetAsString("Grand Total");
        }
        debit.SetAsFloat(debitTotal.Value());
        credit.SetAsFloat(creditTotal.Value());
        rap.Post();
        rap.Append();
        rap.Post();
    } catch (const std::exception& e) {
        rap.Cancel(); // the rows posted so far stay
        ShowFailure("ERROR(TFormBalverRap.FillBvRap):", e);
        return std::nullopt;
    }
    return errors;
}

} // namespace tavrel
