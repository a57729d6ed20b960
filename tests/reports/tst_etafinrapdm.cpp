// The financial statements' rows built from the layout and the balances on
// real books: the default IFRS books with a small balanced ledger, whole
// reports compared row by row ("name|amount|code", "-" for no value), layouts
// that show the title counter's consequences, the balances of both variants,
// the error marks and the failures.
#include "booksfixture.h"
#include "etafinrapdm.h"
#include "ledgerentries.h"
#include "rapcontrol.h"
#include "scripteddialogs.h"
#include "unisqlwork.h"
#include "uniwzmisc.h"

#include <QtTest>

#include <map>

using namespace tavrel;

namespace {

using Rows = std::vector<std::string>;

// The default IFRS books (accounts 1-21 in chart order, 30600 the
// retained-earnings account), one balanced entry of the year and a period
// 2026-01-01 to 2026-12-31.
struct StatementBooks : test::Books {
    // Sets up the default books under the given entity name, then sets the control row's period
    // and posts one entry inside it. The entity name is what every statement's first title row
    // shows, as the "Entity name|-|-" rows of the worked example expect.
    explicit StatementBooks(const std::string& entity = "Entity name") {
        SetUpDefaultBooks(*db, entity, true);
        // The period is written after SetUpDefaultBooks, so these two dates bound the balances and
        // fill the title rows. The worked example's "For the period from 2026-01-01 to 2026-12-31"
        // and "For the period ending 2026-12-31" lines depend on them.
        db->ExecSQL(
            "UPDATE control SET datrapdeb='2026-01-01', datrapfin='2026-12-31' WHERE id=1;");
        // Positive amounts are debits and negative ones credits. The twelve lines balance at 22200
        // on each side (1000+14000+1000+3000+500+2000+700 against 10000+2000+700+500+9000). The
        // entry is of type "2" and dated inside the period, so it counts the same in both
        // variants.
        Entry("2026-06-30", "2",
              {{"20400", 1000},
               {"20800", 14000},
               {"30200", -10000},
               {"30600", -2000},
               {"39000", 1000},
               {"50400", -700},
               {"50600", -500},
               {"60200", -9000},
               {"70200", 3000},
               {"70500", 500},
               {"70600", 2000},
               {"79000", 700}});
    }

    // One entry with its lines, each (account code, amount).
    void Entry(const std::string& date, const std::string& type,
               const std::vector<std::pair<std::string, double>>& lines) {
        // Lets data rows and tests post further entries by account code against this fixture's own
        // database.
        test::AddEntry(*db, date, type, lines);
    }

    // Replaces the layout; each row "section|titre|codemin|codemax|dtct".
    void Layout(const QStringList& rows) {
        // The delete and every insert share one transaction, and Commit comes only after the last
        // row; if InsertLayoutRow throws, Commit is never reached.
        TTransaction transaction(*db);
        // The old layout is cleared first, so an empty list leaves no layout rows at all, which
        // the "empty layout" case relies on.
        db->ExecSQL("DELETE FROM etafin;");
        for (const QString& r : rows) {
            // QStringList::value returns an empty string past the end, so a two-field row such as
            // "1|One" leaves codemin, codemax and dtct empty instead of failing.
            const QStringList f = r.split('|');
            TLayoutRow row;
            row.section = f.value(0).toStdString();
            row.titre = f.value(1).toStdString();
            // A range exists only when a third field is given. "2|Cash|20800|20800|Dt" has five
            // fields, so hasRange is true; "93|Profit" has two, so it is false.
            row.hasRange = f.size() > 2;
            row.codemin = f.value(2).toStdString();
            row.codemax = f.value(3).toStdString();
            row.dtct = f.value(4).toStdString();
            InsertLayoutRow(*db, row);
        }
        transaction.Commit();
    }

    // Each call creates and loads a fresh control dataset, so a change a test makes to the control
    // row (idbnr, the dates) before building is seen by that build.
    std::unique_ptr<Txbufdataset> Control() {
        auto control = CreateRapControl(true);
        LoadRapControl(*db, *control, true);
        return control;
    }
};

// A null field shows as "-", an amount is fixed to two decimals, and anything else is shown as its
// string. A blank report row therefore reads "-|-|-".
std::string Cell(const TField& f, bool amount) {
    if (f.IsNull()) return "-";
    return amount ? FloatToFixed(f.AsFloat(), 2) : f.AsString();
}

// Walks the report from First to Eof, which leaves the cursor past the last row. Each row becomes
// "nom|montant|code", the form used by kWorkedExample and the layout expectations.
Rows Render(TDataSet& rap) {
    Rows out;
    for (rap.First(); !rap.Eof(); rap.Next())
        out.push_back(Cell(rap.FieldByName("nom"), false) + "|" +
                      Cell(rap.FieldByName("montant"), true) + "|" +
                      Cell(rap.FieldByName("code"), false));
    return out;
}

// Builds the report as a Generate button does and returns its rows.
Rows Build(StatementBooks& books, bool nonAdjusted, int* errors = nullptr) {
    // A new control and a new report are made for each build, so successive Build calls share only
    // the database.
    auto control = books.Control();
    auto rap = createEfRapDefs();
    // The return value is the count of error marks; failures() shows that a failed build returns
    // kEfRapFailed instead.
    const int n = FillEtafinRap(*books.db, *control, *rap, nonAdjusted);
    if (errors) *errors = n;
    return Render(*rap);
}

// Turns a data table's QStringList into the std::string rows that Build returns, so that QCOMPARE
// compares like types.
Rows ToRows(const QStringList& list) {
    Rows out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

// The worked example: the default layout on the books above.
const Rows kWorkedExample = {
    "Entity name|-|-",
    "Statement of Comprehensive Income|-|-",
    "For the period from 2026-01-01 to 2026-12-31|-|-",
    "Income:|-|-",
    "Sales|9000.00|60200",
    "-|-|-",
    "Cost of sales|-|-",
    "Cost of sales|3000.00|70200",
    "-|-|-",
    "Gross Margin|6000.00|-",
    "-|-|-",
    "Operating expenses|-|-",
    "Publicity|500.00|70500",
    "Salaries|2000.00|70600",
    "Taxes and Permits|0.00|78000",
    "Total Operating expenses|2500.00|-",
    "-|-|-",
    "Profits before taxes|3500.00|-",
    "-|-|-",
    "Tax Provisions|-|-",
    "Tax Provisions|-700.00|79000",
    "-|-|-",
    "Profits for the period|2800.00|-",
    "-|-|-",
    "Entity name|-|-", // 25
    "Statement of Changes in Equity|-|-",
    "For the period from 2026-01-01 to 2026-12-31|-|-",
    "Equity, Beginning:|-|-",
    "Capital-Shares, Voting|10000.00|30200",
    "Capital-Shares, Non Voting|0.00|30400",
    "Accumulated Profits|2000.00|30600",
    "Total Equity, Beginning:|12000.00|-",
    "-|-|-",
    "Profits for the period|2800.00|-",
    "-|-|-",
    "Deductions from profits:|-|-",
    "Dividends|1000.00|39000",
    "-|-|-",
    "Equity, ending:|-|-",
    "Capital-Shares, Voting|10000.00|30200",
    "Capital-Shares, Non Voting|0.00|30400",
    "Accumulated Profits|3800.00|30600",
    "Total Equity, ending:|13800.00|-",
    "-|-|-",
    "Entity name|-|-", // 45
    "Statement of Financial Position|-|-",
    "For the period ending 2026-12-31|-|-",
    "ASSETS|-|-",
    "Non Current Assets:|-|-",
    "Machinery|0.00|10200",
    "Cumulated depreciation, Machinery|0.00|10201",
    "Total Non Current Assets:|0.00|-",
    "-|-|-",
    "Current Assets\u00a0:|-|-",
    "Prepaid Insurance|0.00|20200",
    "Inventory|1000.00|20400",
    "Debitors|0.00|20600",
    "Cash|14000.00|20800",
    "Total Current Assets\u00a0:|15000.00|-",
    "-|-|-",
    "Total ASSETS|15000.00|-", // 61
    "-|-|-",
    "EQUITY AND LIABILITIES|-|-",
    "Equity:|-|-",
    "Capital-Shares, Voting|10000.00|30200",
    "Capital-Shares, Non Voting|0.00|30400",
    "Accumulated Profits|3800.00|30600",
    "Total Equity:|13800.00|-",
    "-|-|-",
    "Non Current Liabilities:|-|-",
    "Machinery Loan|0.00|40200",
    "-|-|-",
    "Current Liabilities|-|-",
    "Machinery Loan, Current Portion|0.00|50200",
    " Government Debt|700.00|50400",
    "Creditors|500.00|50600",
    "Bank Loan|0.00|50800",
    "Total Current Liabilities|1200.00|-",
    "-|-|-",
    "Total EQUITY AND LIABILITIES|15000.00|-",
    "-|-|-",
};

// The balances as "code|montant", in code order.
Rows Balances(StatementBooks& books, bool nonAdjusted, int* errors = nullptr) {
    auto control = books.Control();
    auto solde = createEfSoldeFin();
    // A refresh that returns no value is recorded as -1 errors. The rows read after it are
    // whatever the dataset then holds.
    const int n = datarefreshEfSoldeFin(*books.db, *control, *solde, nonAdjusted).value_or(-1);
    if (errors) *errors = n;
    // The index on code puts the walk below in code order, the order the comment above promises.
    solde->AddIndex("code__IdxA", "code");
    solde->SetIndexName("code__IdxA");
    Rows out;
    for (solde->First(); !solde->Eof(); solde->Next())
        out.push_back(solde->FieldByName("code").AsString() + "|" +
                      FloatToFixed(solde->FieldByName("montant").AsFloat(), 2));
    return out;
}

// rfind at position 0 is a prefix test on code followed by '|', so "2060" never matches "20600|…".
// The function returns the amount text after the bar, or "none" when no such code is listed.
std::string BalanceOf(const Rows& balances, const std::string& code) {
    for (const std::string& r : balances)
        if (r.rfind(code + "|", 0) == 0) return r.substr(code.size() + 1);
    return "none";
}

} // namespace

// Every test slot builds its own StatementBooks and ScriptedDialogs, so no state passes between
// tests. Most slots end by checking that no dialog was shown.
class TestEtafinRapDm : public QObject {
    Q_OBJECT

private slots:
    // Both variants must give the same worked example, because the books hold only the one type
    // "2" entry: no adjusting entry, no line without its entry.
    void workedExample_data() {
        QTest::addColumn<bool>("nonAdjusted");
        QTest::newRow("Generate Non Adjusted FS") << true;
        QTest::newRow("Generate Adjusted FS") << false;
    }
    void workedExample() {
        QFETCH(bool, nonAdjusted);
        test::ScriptedDialogs dialogs;
        StatementBooks books;
        // Starts at a value other than 0, so the comparison below proves that Build actually
        // stored the count.
        int errors = -2;
        const Rows rows = Build(books, nonAdjusted, &errors);
        QCOMPARE(errors, 0);
        // The sizes are compared first, so the loop never indexes kWorkedExample past its end, and
        // any mismatch is then reported for the single row that differs.
        QCOMPARE(rows.size(), kWorkedExample.size());
        for (size_t i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i], kWorkedExample[i]);
        QVERIFY(dialogs.shown.empty());
    }

    // A second build starts from nothing: the working values and the rows of
    // the first are gone.
    void everyBuildStartsAfresh() {
        test::ScriptedDialogs dialogs;
        StatementBooks books;
        auto control = books.Control();
        auto rap = createEfRapDefs();
        // The first build is non adjusted and the second adjusted, on the same report and control.
        // The rows must equal one worked example, not two in a row.
        QCOMPARE(FillEtafinRap(*books.db, *control, *rap, true), 0);
        QCOMPARE(FillEtafinRap(*books.db, *control, *rap, false), 0);
        QCOMPARE(rap->RecNo(), 1); // on the first row
        QCOMPARE(Render(*rap), kWorkedExample);
    }

    // Layouts that show what the title counter, the profit rows and the ranges
    // do; each layout row "section|titre|codemin|codemax|dtct".
    void layouts_data() {
        QTest::addColumn<QStringList>("layout");
        QTest::addColumn<QStringList>("expected");
        const QString blank = "-|-|-";
        // Even with no layout rows, the expected output closes with a "Total " row of 0.00
        // followed by a blank row.
        QTest::newRow("empty layout") << QStringList{} << QStringList{"Total |0.00|-", blank};
        // 80000–89999 lies above 79000, the highest code (see locateCodeMin). The range therefore
        // writes neither a heading nor account rows, and only the closing total remains.
        QTest::newRow("range above every code")
            << QStringList{"2|Above|80000|89999|Dt"} << QStringList{"Total |0.00|-", blank};
        // With codemin above codemax no account falls between them, so the output is the same as
        // for a range that matches nothing.
        QTest::newRow("reversed range")
            << QStringList{"2|Reversed|69999|60000|Ct"} << QStringList{"Total |0.00|-", blank};
        // Both machinery accounts have no lines, yet each gets a 0.00 row and a total. A range
        // lists every account it covers, not only those with a balance.
        QTest::newRow("range of accounts without a balance only")
            << QStringList{"2|Machines|10000|19999|Dt"}
            << QStringList{"Machines|-|-",
                           "Machinery|0.00|10200",
                           "Cumulated depreciation, Machinery|0.00|10201",
                           "Total Machines|0.00|-",
                           blank,
                           "Total |0.00|-",
                           blank};
        // A single account gets a heading and its row but no "Total Cash only" line. The closing
        // total is -14000.00, the opposite sign of cash's raw debit of 14000.
        QTest::newRow("one-account range has no total")
            << QStringList{"2|Cash only|20800|20800|Dt"}
            << QStringList{"Cash only|-|-", "Cash|14000.00|20800", blank, "Total |-14000.00|-",
                           blank};
        // Two accounts are enough for a range total: 0.00 + 14000.00 gives "Total Debitors and
        // cash|14000.00". The closing total again carries the opposite sign.
        QTest::newRow("two-account range has its total")
            << QStringList{"2|Debitors and cash|20600|20800|Dt"}
            << QStringList{"Debitors and cash|-|-",
                           "Debitors|0.00|20600",
                           "Cash|14000.00|20800",
                           "Total Debitors and cash|14000.00|-",
                           blank,
                           "Total |-14000.00|-",
                           blank};
        // The liabilities' raw balances are the credits -700 and -500 from the entry. A Ct range
        // shows them as 700.00 and 500.00, totals 1200.00, and the closing total keeps that sign.
        QTest::newRow("credit side shows credits positive")
            << QStringList{"2|Liabilities|50400|50600|Ct"}
            << QStringList{"Liabilities|-|-",
                           " Government Debt|700.00|50400",
                           "Creditors|500.00|50600",
                           "Total Liabilities|1200.00|-",
                           blank,
                           "Total |1200.00|-",
                           blank};
        // The side is compared case by case: "dt" is not taken as a debit side, so cash's debit of
        // 14000 shows as -14000.00, as it would under Ct.
        QTest::newRow("any side but exactly Dt is a credit")
            << QStringList{"2|Cash|20800|20800|dt"}
            << QStringList{"Cash|-|-", "Cash|-14000.00|20800", blank, "Total |-14000.00|-", blank};
        // In section 3, the tax provision (a debit of 700 in the entry) shows as -700.00 under
        // side Ct. The worked example's "Tax Provisions|-700.00" row matches this.
        QTest::newRow("section 3 with side Ct still negates")
            << QStringList{"3|Tax|79000|79999|Ct"}
            << QStringList{"Tax|-|-", "Tax Provisions|-700.00|79000", blank, "Total |-700.00|-",
                           blank};
        // In section 3 with side Dt, sales credited -9000 in the entry show as 9000.00. The side
        // given does not decide the sign in this section.
        QTest::newRow("section 3 with side Dt negates a credit too")
            << QStringList{"3|Sales deducted|60000|69999|Dt"}
            << QStringList{"Sales deducted|-|-", "Sales|9000.00|60200", blank, "Total |9000.00|-",
                           blank};
        // Cash lies in both 20400–20800 and 20800–20800 and is listed in each. The margin row,
        // -29000.00, is minus the sum 15000 + 14000 of the two ranges. The second range, having
        // one account, gets no total line.
        QTest::newRow("an account in two ranges counts in both")
            << QStringList{"1|Both", "2|First|20400|20800|Dt", "2|Second|20800|20800|Dt",
                           "91|Margin"}
            << QStringList{"Entity name|-|-",
                           "Both|-|-",
                           "For the period from 2026-01-01 to 2026-12-31|-|-",
                           "First|-|-",
                           "Inventory|1000.00|20400",
                           "Debitors|0.00|20600",
                           "Cash|14000.00|20800",
                           "Total First|15000.00|-",
                           blank,
                           "Second|-|-",
                           "Cash|14000.00|20800",
                           blank,
                           "Margin|-29000.00|-",
                           blank,
                           "Total |-29000.00|-",
                           blank};
        // The sub-title moves the counter: the second title gets the "ending"
        // line, the first statement's profit row folds (stored profit 0), the
        // range after it becomes the folded deductions and the excluded range,
        // and from the third title or sub-title on its accounts are left out.
        QTest::newRow("sub-title in the first statement")
            << QStringList{"1|First",
                           "81|Sub",
                           "2|Income:|60000|69999|Ct",
                           "93|Profit",
                           "2|Equity|30000|38999|Ct",
                           "1|Second",
                           "2|Equity again|30000|39999|Ct"}
            << QStringList{"Entity name|-|-",
                           "First|-|-",
                           "For the period from 2026-01-01 to 2026-12-31|-|-",
                           "Total |0.00|-",
                           blank,
                           "Sub|-|-",
                           "Income:|-|-",
                           "Sales|9000.00|60200",
                           blank,
                           "Profit|0.00|-",
                           blank,
                           "Equity|-|-",
                           "Capital-Shares, Voting|10000.00|30200",
                           "Capital-Shares, Non Voting|0.00|30400",
                           "Accumulated Profits|2000.00|30600",
                           "Total Equity|12000.00|-",
                           blank,
                           "Entity name|-|-",
                           "Second|-|-",
                           "For the period ending 2026-12-31|-|-",
                           "Equity again|-|-",
                           "Dividends|-1000.00|39000",
                           blank,
                           "Total Sub|-1000.00|-",
                           blank};
        // Folding is on before any title: the first range that ends becomes
        // the deductions; the profit is stored at the later row.
        QTest::newRow("profit row before any title")
            << QStringList{"93|Early profit", "1|Title", "2|Income:|60000|69999|Ct", "93|Profit",
                           "2|Equity|30600|30600|Ct"}
            << QStringList{"Early profit|0.00|-",
                           blank,
                           "Entity name|-|-",
                           "Title|-|-",
                           "For the period from 2026-01-01 to 2026-12-31|-|-",
                           "Income:|-|-",
                           "Sales|9000.00|60200",
                           blank,
                           "Profit|9000.00|-",
                           blank,
                           "Equity|-|-",
                           "Accumulated Profits|20000.00|30600",
                           blank,
                           "Total |29000.00|-",
                           blank};
        // The range after a later profit row holds the deductions even when
        // it writes nothing: it folds 0 (not the total a headingless range
        // carries on from the range before) and the equity after it is shown
        // in full, as often as the layout asks.
        QTest::newRow("empty deductions range")
            << QStringList{"1|One",   "2|Income:|60000|69999|Ct",  "93|Profit",
                           "1|Two",   "93|Profit again",           "4|Nothing|39500|39999|Dt",
                           "1|Three", "2|Equity|30000|38999|Ct",   "2|Equity again|30000|38999|Ct"}
            << QStringList{"Entity name|-|-",
                           "One|-|-",
                           "For the period from 2026-01-01 to 2026-12-31|-|-",
                           "Income:|-|-",
                           "Sales|9000.00|60200",
                           blank,
                           "Profit|9000.00|-",
                           blank,
                           "Entity name|-|-",
                           "Two|-|-",
                           "For the period from 2026-01-01 to 2026-12-31|-|-",
                           "Profit again|9000.00|-",
                           blank,
                           "Entity name|-|-",
                           "Three|-|-",
                           "For the period ending 2026-12-31|-|-",
                           "Equity|-|-",
                           "Capital-Shares, Voting|10000.00|30200",
                           "Capital-Shares, Non Voting|0.00|30400",
                           "Accumulated Profits|11000.00|30600",
                           "Total Equity|21000.00|-",
                           blank,
                           "Equity again|-|-",
                           "Capital-Shares, Voting|10000.00|30200",
                           "Capital-Shares, Non Voting|0.00|30400",
                           "Accumulated Profits|11000.00|30600",
                           "Total Equity again|21000.00|-",
                           blank,
                           "Total |42000.00|-",
                           blank};
        // The "Total " row of 0.00 comes first, before "Top". Each sub-title is then closed after
        // its range: Top shows +9000.00 from a Ct range, while Next shows -6200.00 although its Dt
        // range totals 3000+500+2000+0+700 = 6200.00.
        QTest::newRow("sub-title closing totals take the last range's sign")
            << QStringList{"81|Top", "2|Sales|60000|69999|Ct", "81|Next", "2|Costs|70000|79999|Dt"}
            << QStringList{"Total |0.00|-",
                           blank,
                           "Top|-|-",
                           "Sales|-|-",
                           "Sales|9000.00|60200",
                           blank,
                           "Total Top|9000.00|-",
                           blank,
                           "Next|-|-",
                           "Costs|-|-",
                           "Cost of sales|3000.00|70200",
                           "Publicity|500.00|70500",
                           "Salaries|2000.00|70600",
                           "Taxes and Permits|0.00|78000",
                           "Tax Provisions|700.00|79000",
                           "Total Costs|6200.00|-",
                           blank,
                           "Total Next|-6200.00|-",
                           blank};
        // Margin and Before carry one running total across the ranges: 9000.00 after sales, then
        // 9000 - 3000 = 6000.00 once the range 70000–70499 adds cost of sales alone. The closing
        // total repeats 6000.00.
        QTest::newRow("gross margin and profit before taxes are running totals")
            << QStringList{"1|T", "2|Sales|60000|69999|Ct", "91|Margin", "2|Costs|70000|70499|Dt",
                           "92|Before"}
            << QStringList{"Entity name|-|-",
                           "T|-|-",
                           "For the period from 2026-01-01 to 2026-12-31|-|-",
                           "Sales|-|-",
                           "Sales|9000.00|60200",
                           blank,
                           "Margin|9000.00|-",
                           blank,
                           "Costs|-|-",
                           "Cost of sales|3000.00|70200",
                           blank,
                           "Before|6000.00|-",
                           blank,
                           "Total |6000.00|-",
                           blank};
        // Unknown codes: from "91" on like a computed line, others like a
        // range without heading.
        QTest::newRow("unknown sections")
            << QStringList{"99|Odd total", "4|No heading|20800|20800|Dt", "4|Empty|90000|90000|Dt"}
            << QStringList{"Odd total|0.00|-",   blank, "Cash|14000.00|20800", blank,
                           "Total |-14000.00|-", blank};
    }
    // Each case replaces the default layout and builds the adjusted variant. The books hold no
    // adjusting entry and no line without its entry, so the variant does not change any balance
    // here.
    void layouts() {
        QFETCH(QStringList, layout);
        QFETCH(QStringList, expected);
        test::ScriptedDialogs dialogs;
        StatementBooks books;
        books.Layout(layout);
        QCOMPARE(Build(books, false), ToRows(expected));
        QVERIFY(dialogs.shown.empty());
    }

    // The retained-earnings account as control.idbnr names it: without one
    // the profit is not folded into equity, although the deductions are still
    // left out of the statement of financial position, whose totals then
    // differ. Changed rows of the worked example, by number from 1.
    void retainedEarnings_data() {
        QTest::addColumn<QString>("idbnr");
        QTest::addColumn<QStringList>("changed");
        // Naming the accumulated profits account changes no row. The worked example already folds
        // the profit of 2800 and the 1000 of dividends into 30600: 2000 + 2800 - 1000 = 3800.
        QTest::newRow("the accumulated profits account") << "9" << QStringList{};
        // Without a fold, 30600 stays at its raw 2000.00 in rows 42 and 67, and both equity totals
        // drop to 12000.00. Total equity and liabilities becomes 12000 + 1200 = 13200.00, while
        // total assets stays at 15000.00.
        QTest::newRow("no account")
            << "0"
            << QStringList{"42=Accumulated Profits|2000.00|30600",
                           "43=Total Equity, ending:|12000.00|-",
                           "67=Accumulated Profits|2000.00|30600", "68=Total Equity:|12000.00|-",
                           "80=Total EQUITY AND LIABILITIES|13200.00|-"};
        // An id that no account has gives the same five changed rows as 0, so an unknown id is
        // treated as no account.
        QTest::newRow("an id no account has")
            << "999"
            << QStringList{"42=Accumulated Profits|2000.00|30600",
                           "43=Total Equity, ending:|12000.00|-",
                           "67=Accumulated Profits|2000.00|30600", "68=Total Equity:|12000.00|-",
                           "80=Total EQUITY AND LIABILITIES|13200.00|-"};
        // Capital shown as the retained-earnings account: -raw before the
        // fold, sign x (raw + profit + deductions) after it.
        QTest::newRow("another account") << "7"
                                         << QStringList{"42=Accumulated Profits|2000.00|30600",
                                                        "43=Total Equity, ending:|13800.00|-",
                                                        "40=Capital-Shares, Voting|11800.00|30200",
                                                        "65=Capital-Shares, Voting|11800.00|30200",
                                                        "67=Accumulated Profits|2000.00|30600"};
    }
    void retainedEarnings() {
        QFETCH(QString, idbnr);
        QFETCH(QStringList, changed);
        test::ScriptedDialogs dialogs;
        StatementBooks books;
        // idbnr is joined into the SQL without quotes, so each data value must be a numeric
        // literal.
        books.db->ExecSQL("UPDATE control SET idbnr=" + idbnr.toStdString() + " WHERE id=1;");
        // The expected rows start as the worked example, and only the listed rows are replaced.
        // Entries are numbered from 1, hence the index at - 1.
        Rows expected = kWorkedExample;
        for (const QString& c : changed) {
            // section('=', 0, 0) takes the text before the first '='. section('=', 1) takes
            // everything after that '=', so a bar-separated row is kept whole.
            const int at = c.section('=', 0, 0).toInt();
            expected[static_cast<size_t>(at - 1)] = c.section('=', 1).toStdString();
        }
        // Built non adjusted; with no adjusting entry in these books, the variant does not change
        // the result.
        QCOMPARE(Build(books, true), expected);
        QVERIFY(dialogs.shown.empty());
    }

    // The entity name and the period as the control row holds them; a row
    // without dates shows today in both places.
    void titleRowsFromTheControlRow() {
        test::ScriptedDialogs dialogs;
        // A name with a quote, an ampersand and angle brackets checks that the entity name reaches
        // every title row as it is stored.
        StatementBooks books("O'Brien & <Sons>");
        books.db->ExecSQL("UPDATE control SET datrapdeb=NULL, datrapfin=NULL WHERE id=1;");
        // Three titles and no ranges: the first two get the "from … to" line and the third the
        // "ending" line, the same pattern as the worked example's three statements.
        books.Layout({"1|One", "1|Two", "1|Three"});
        // Formatted as yyyy-mm-dd, the form the title rows use for their dates.
        const std::string today = FormatDateTime("yyyy-mm-dd", Now());
        const Rows rows = Build(books, false);
        QCOMPARE(rows, (Rows{"O'Brien & <Sons>|-|-", "One|-|-",
                             "For the period from " + today + " to " + today + "|-|-",
                             "O'Brien & <Sons>|-|-", "Two|-|-",
                             "For the period from " + today + " to " + today + "|-|-",
                             "O'Brien & <Sons>|-|-", "Three|-|-",
                             "For the period ending " + today + "|-|-", "Total |0.00|-", "-|-|-"}));
    }

    // What each variant adds up: every entry up to the end date, of any
    // earlier year; the adjusting ones only in the adjusted variant; a line
    // without its entry only there too; a line of an unknown account nowhere.
    void balances_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("nonAdjusted");
        QTest::addColumn<QString>("adjusted");
        QTest::newRow("worked example") << ""
                                        << "20800"
                                        << "14000.00"
                                        << "14000.00";
        QTest::newRow("account without lines") << ""
                                               << "10200"
                                               << "0.00"
                                               << "0.00";
        // A type "3" entry counts only in the adjusted variant: prepaid insurance goes from 0 to
        // 300.00, and cash from 14000 to 14000 - 300 = 13700.00.
        QTest::newRow("adjusting entry") << "adjusting"
                                         << "20200"
                                         << "0.00"
                                         << "300.00";
        QTest::newRow("adjusting entry, other side") << "adjusting"
                                                     << "20800"
                                                     << "14000.00"
                                                     << "13700.00";
        // The end date is inclusive: an entry dated 2026-12-31 adds 50.00 in both variants.
        QTest::newRow("entry on the end date") << "on end"
                                               << "20600"
                                               << "50.00"
                                               << "50.00";
        QTest::newRow("entry after the end date") << "after end"
                                                  << "20600"
                                                  << "0.00"
                                                  << "0.00";
        // The start date does not bound the balances: an entry from 2019 still adds 25.00 in both
        // variants.
        QTest::newRow("entry of an earlier year") << "earlier"
                                                  << "20600"
                                                  << "25.00"
                                                  << "25.00";
        // The orphan line uses glid 5, the fifth account in chart order (20600), and entry 999,
        // which does not exist. Its 80.00 shows up only in the adjusted variant.
        QTest::newRow("line without its entry") << "orphan"
                                                << "20600"
                                                << "0.00"
                                                << "80.00";
        // glid 99 lies beyond the chart's accounts. Cash keeps 14000.00, and the count check below
        // shows that no extra balance row appears.
        QTest::newRow("line of an unknown account") << "unknown"
                                                    << "20800"
                                                    << "14000.00"
                                                    << "14000.00";
    }
    void balances() {
        QFETCH(QString, setup);
        QFETCH(QString, code);
        QFETCH(QString, nonAdjusted);
        QFETCH(QString, adjusted);
        test::ScriptedDialogs dialogs;
        StatementBooks books;
        if (setup == "adjusting") books.Entry("2026-12-31", "3", {{"20200", 300}, {"20800", -300}});
        if (setup == "on end") books.Entry("2026-12-31", "2", {{"20600", 50}, {"60200", -50}});
        if (setup == "after end") books.Entry("2027-01-01", "2", {{"20600", 50}, {"60200", -50}});
        if (setup == "earlier") books.Entry("2019-03-01", "1", {{"20600", 25}, {"60200", -25}});
        if (setup == "orphan")
            books.db->ExecSQL("INSERT INTO jougenli (glid,montant,jgid) VALUES (5, 80.00, 999);");
        if (setup == "unknown")
            books.db->ExecSQL("INSERT INTO jougenli (glid,montant,jgid) VALUES (99, 70.00, 1);");
        // Both variants are read from the same books, each through its own control and dataset
        // built by Balances.
        const Rows non = Balances(books, true);
        const Rows adj = Balances(books, false);
        // 21 rows: one per chart account, whether or not it has lines, and none for the unknown
        // account's line.
        QCOMPARE(non.size(), size_t(21));
        QCOMPARE(QString::fromStdString(BalanceOf(non, code.toStdString())), nonAdjusted);
        QCOMPARE(QString::fromStdString(BalanceOf(adj, code.toStdString())), adjusted);
        QVERIFY(dialogs.shown.empty());
    }

    // An account without a name or a code is listed with "*ERROR*" in its
    // place, and each mark counts.
    void errorMarks() {
        test::ScriptedDialogs dialogs;
        StatementBooks books;
        // An account with an empty code and an empty name, then one with a code but no name: three
        // marks in all, two for the first and one for the second.
        books.db->ExecSQL("INSERT INTO comptegl (code,nom) VALUES ('', '');");
        books.db->ExecSQL("INSERT INTO comptegl (code,nom) VALUES ('20900', '');");
        // The range from "*" up to 20999 takes in the empty-code account, the default accounts up
        // to 20800, and the new 20900.
        books.Layout({"2|Marked|*|20999|Dt"});
        int errors = 0;
        const Rows rows = Build(books, true, &errors);
        QCOMPARE(errors, 3);
        // 13 rows: the heading, eight accounts (the marked one, six default accounts from 10200 to
        // 20800, and 20900), the range total, a blank, the closing total and a blank.
        QCOMPARE(rows.size(), size_t(13));
        QCOMPARE(rows[1], std::string("*ERROR*|0.00|*ERROR*")); // "*" sorts before the digits
        QCOMPARE(rows[8], std::string("*ERROR*|0.00|20900"));
        QVERIFY(dialogs.shown.empty());
    }

    // A read that fails (the layout, the balances, the retained-earnings
    // account) is shown once under its own label and ends the build before
    // the report is touched: no statements over rows that were never read.
    void failures_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("label");
        QTest::newRow("layout") << "etafin"
                                << "ERROR(TFormEtafinRap.dataRefreshEFTitre):";
        QTest::newRow("balances") << "jougenli"
                                  << "ERROR(TFormEtafinRap.datarefreshEfSoldeFin):";
        QTest::newRow("chart") << "comptegl"
                               << "ERROR(TFormEtafinRap.datarefreshEfSoldeFin):";
    }
    void failures() {
        QFETCH(QString, table);
        QFETCH(QString, label);
        test::ScriptedDialogs dialogs;
        StatementBooks books;
        // The rename makes the read of that table fail with SQLite's "no such table" error. As the
        // data rows expect, the chart's failure is reported under the balances label.
        books.db->ExecSQL("ALTER TABLE " + table.toStdString() + " RENAME TO gone;");
        auto control = books.Control();
        auto rap = createEfRapDefs();
        // A row posted beforehand shows whether the failed build emptied the report; it must still
        // be there afterwards.
        rap->Append();
        rap->FieldByName("nom").SetAsString("earlier report");
        rap->Post();
        QCOMPARE(FillEtafinRap(*books.db, *control, *rap, true), kEfRapFailed);
        const Rows messages = dialogs.messages();
        QCOMPARE(messages.size(), size_t(1));
        QVERIFY2(StartsWith(messages[0], label.toStdString() + "\r\nESQLiteException\r\n"),
                 messages[0].c_str());
        QCOMPARE(Render(*rap), Rows{"earlier report|-|-"}); // stopped before emptying
        // No transaction may be left open after the failure.
        QVERIFY(!books.db->IsTransactionOpen());
    }

    // Positioning on the first code not below the given text, by character.
    void locateCodeMin_data() {
        QTest::addColumn<QString>("codeMin");
        QTest::addColumn<QString>("found"); // "eof" when past the end
        QTest::newRow("exact code") << "30600"
                                    << "30600";
        // 30601 is not a code, so the cursor lands on the next one, 39000.
        QTest::newRow("between codes") << "30601"
                                       << "39000";
        QTest::newRow("empty text") << ""
                                    << "10200";
        // "7" compares below "70200" because it is a prefix of it, so the first code starting with
        // 7 is found.
        QTest::newRow("prefix") << "7"
                                << "70200";
        QTest::newRow("above every code") << "8"
                                          << "eof";
        // "A" sorts after every digit, so no code is at or above it and the cursor ends on Eof.
        QTest::newRow("letters sort after digits") << "A"
                                                   << "eof";
        QTest::newRow("last code") << "79000"
                                   << "79000";
    }
    void locateCodeMin() {
        QFETCH(QString, codeMin);
        QFETCH(QString, found);
        test::ScriptedDialogs dialogs;
        StatementBooks books;
        auto control = books.Control();
        auto solde = createEfSoldeFin();
        // The adjusted balances are used; the refresh's optional result must hold a value.
        QVERIFY(datarefreshEfSoldeFin(*books.db, *control, *solde, false));
        // The same code index as in Balances, so LocateCodeMin is checked in code order.
        solde->AddIndex("code__IdxA", "code");
        solde->SetIndexName("code__IdxA");
        // From any position, also from past the end.
        for (int from : {0, 20, 21}) {
            // From 21 steps, the cursor sits past the 21st and last row, on Eof. Starting at 20
            // (on 79000) it must still find 30600, so the search does not run only forward from
            // the cursor.
            solde->First();
            for (int i = 0; i < from; ++i)
                solde->Next();
            LocateCodeMin(*solde, codeMin.toStdString());
            QCOMPARE(solde->Eof() ? QString("eof")
                                  : QString::fromStdString(solde->FieldByName("code").AsString()),
                     found);
        }
        QVERIFY(dialogs.shown.empty());
    }
};

// QTEST_MAIN creates the application object that Qt Test picks for the linked modules, unlike
// QTEST_GUILESS_MAIN, which makes only a core application.
QTEST_MAIN(TestEtafinRapDm)
#include "tst_etafinrapdm.moc"
