// The general ledger and the worksheets built without their window from small
// books, compared row by row with what their rules give: balances before the
// period, lines in and out of it, the "*ERROR*" group, texts cut to the field,
// the worksheets' blocks with and without adjusting lines, balances and totals
// in whole cents, the queries as sent, and what a failure or an empty period leaves.
#include "booksfixture.h"
#include "gralivrapdm.h"
#include "jougenrapdm.h"
#include "reportrows.h"
#include "scripteddialogs.h"

#include <QtTest>

#include <cmath>

using namespace tavrel;
using test::Accounts;
using test::Entries;
using test::Lines;
using test::Rows;

namespace {

// Books whose report period is February 2012.
struct GlBooks : test::PeriodBooks {
    // Each case builds fresh books for February 2012; the company name and the end date come back
    // as the worksheet header rows "Teaching Co" and "For the period ending 2012-02-29", and the
    // start date is the bound of the balance-before query.
    explicit GlBooks(const QStringList& sql) : PeriodBooks("Teaching Co", "2012-02-01", "2012-02-29", sql) {}
};


// An opening before the period, an adjusting entry before it and one on its
// last day, a sale with two lines of explanation, a zero line, an entry after
// the period, and an account without lines.
const QStringList kBooks = {
    Accounts("(1, '10200', 'Cash'), (2, '30000', 'Capital'), (3, '60200', 'Sales'), (4, '70200', "
             "'Unused')"),
    Entries("(1, '2012-01-10', '1', 1, 'Opening'), (2, '2012-01-20', '3', 2, 'Old adjust'), "
            "(3, '2012-02-05', '2', 3, 'Sale' || char(10) || 'second line'), (4, '2012-02-29', "
            "'3', 4, 'Adjust'), "
            "(5, '2012-03-01', '2', 5, 'Late'), (6, '2012-02-10', '2', 6, 'Zero')"),
    Lines("(1, 1, 1000, 1), (2, 2, -1000, 1), (3, 1, 10, 2), (4, 3, -10, 2), (5, 1, 200, 3), (6, "
          "3, -200, 3), "
          "(7, 3, 50, 4), (8, 1, -50, 4), (9, 1, 7, 5), (10, 3, -7, 5), (11, 1, 0, 6)"),
};

// A row of the eight exported columns with every field empty: Rows writes a bar before the first
// field and after each field, so eight empty fields make nine bars.
const QString kBlank = "|||||||||";
// The type legend sits in the fourth column, Name/Explanation: three empty fields before it and
// four after it.
const QString kLegend = "||||Type: 1=Ope;2=gen.j;3=adjus;4=clos.|||||";
// A row with only the Name/Explanation column set, which is where the account headers
// ("code:name"), the "*ERROR*" group header, the worksheet title lines and the "*np*" marker
// appear.
QString Only(const QString& nom) {
    return "||||" + nom + "|||||";
}

// Each line counted by its cent.
const QString kCentsSum = "SUM(ROUND(ji2.montant*100))/100.0";
// The ledger's first query, compared as an exact string, so even the double blank before
// "jougenli" must stay. It sums, per account, the lines dated before the start or whose entry is
// missing (typeof null). For Cash in kBooks that is 1000 + 10 = 1010.00 Dr, which is the "Balance,
// start" row. The "Unused" account matches no line, yet the expected rows still give it a start
// and end of 0.00 Dr.
const QString kBalanceBefore = "SELECT g2.code, g2.nom, " + kCentsSum + " FROM comptegl AS g2 "
                                   "LEFT JOIN (SELECT j.jgdate, ji.glid, "
                                   "ji.montant FROM comptegl AS g LEFT JOIN  jougenli AS ji ON "
                                   "ji.glid=g.id LEFT JOIN jougen AS j ON "
                                   "j.id=ji.jgid WHERE j.jgdate<'2012-02-01' OR "
                                   "typeof(j.jgdate)='null') AS ji2 ON ji2.glid=g2.id GROUP "
                                   "BY g2.code;";
// The ledger's second query covers the period with both bounds included, so the 2012-02-29
// adjustment is in and the 2012-03-01 "Late" entry is out. The LEFT JOINs keep an entry with no
// lines and a line whose account is gone, and these become the "*ERROR*" group.
const char* const kPeriodLines = "SELECT j.jgdate, j.jgtype, j.jgnum, j.jgexplic, g.nom, g.code, "
                                 "ji.montant FROM jougen AS j LEFT JOIN "
                                 "jougenli AS ji ON j.id=ji.jgid LEFT JOIN comptegl AS g ON "
                                 "ji.glid=g.id WHERE j.jgdate>='2012-02-01' "
                                 "AND j.jgdate<='2012-02-29';";
// The worksheets' first query takes everything up to the end date except entries of type "3". For
// Cash that is 1000 + 200 + 0 = 1200; the 10 on January 20 and the -50 on February 29 are both of
// type 3 and are left out. That gives 1200.00 Dr as the block's start, and Sales gives 200.00 Cr.
const QString kBalanceUnadjusted = "SELECT g2.code, g2.nom, " + kCentsSum + " FROM comptegl AS "
                                       "g2 LEFT JOIN (SELECT j.jgdate, ji.glid, "
                                       "ji.montant FROM comptegl AS g LEFT JOIN  jougenli AS ji ON "
                                       "ji.glid=g.id LEFT JOIN jougen AS j ON "
                                       "j.id=ji.jgid WHERE (j.jgdate<='2012-02-29' OR "
                                       "typeof(j.jgdate)='null') AND j.jgtype<>\"3\" ) AS ji2 "
                                       "ON ji2.glid=g2.id GROUP BY g2.code;";
// The adjusting lines have no lower date bound, so the January 20 "Old adjust" appears in the
// worksheet blocks even though it falls before the period.
const char* const kAdjustingLines = "SELECT j.jgdate, j.jgtype, j.jgnum, j.jgexplic, g.nom, "
                                    "g.code, ji.montant FROM jougen AS j LEFT JOIN "
                                    "jougenli AS ji ON j.id=ji.jgid LEFT JOIN comptegl AS g ON "
                                    "ji.glid=g.id WHERE j.jgdate<='2012-02-29' "
                                    "AND j.jgtype=\"3\";";

// Runs either fill on the same books, control and target dataset, which lets every data row test
// both reports.
TGlRapFill Fill(GlBooks& b, TDataSet& rap, bool worksheets) {
    return worksheets ? FillFeuillesTravailRap(b.db(), *b.control, rap)
                      : FillGlRap(b.db(), *b.control, rap);
}

} // namespace

// Each slot makes its own books or loader and its own datasets, so no slot depends on state left
// by another.
class TestGralivRapDm : public QObject {
    Q_OBJECT

private slots:
    // Checks the column titles and the field layouts, and these are what every row comparison
    // below relies on.
    void layout() {
        test::SqliteLoaded loaded;
        // These eight titles match the eight fields of each row that report compares.
        QCOMPARE(RapTitles(GlRapColumns(), kGlRapExported),
                 (std::vector<std::string>{"Date", "Ty", "No", "Name/Explanation", "Debit",
                                           "Credit", "Balance", "DrCr"}));
        // Lists every field as name:size in order, so a change to any width, or to the order of
        // fields, fails the comparison.
        const auto describe = [](Txbufdataset& ds) {
            QStringList out;
            for (int i = 0; i < ds.FieldDefs.Count(); ++i)
                out << QString("%1:%2")
                           .arg(QString::fromStdString(ds.FieldDefs[i].Name))
                           .arg(ds.FieldDefs[i].Size);
            return out.join(" ");
        };
        auto rap = createGlRapDefs("rap");
        auto tmp = createGlRapDefs("tmp");
        auto debut = createGlDebut();
        QVERIFY(rap && tmp && debut);
        // The width 47 of the sort key is code 20 + comma + date 10 + comma + type 4 + comma +
        // number 10, matching "10200,2012-03-15,   2,        17" in dtctIndex.
        QCOMPARE(describe(*rap),
                 QString("jgdate:0 jgtype:4 jgnum:0 nom:80 debit:0 credit:0 solde:0 dtct:4 "
                         "montant:0 code:20 coddattypnum:47"));
        // The "tmp" layout is the "rap" layout plus jgexplic after jgnum.
        QCOMPARE(describe(*tmp),
                 QString("jgdate:0 jgtype:4 jgnum:0 jgexplic:0 nom:80 debit:0 credit:0 solde:0 "
                         "dtct:4 montant:0 code:20 coddattypnum:47"));
        QCOMPARE(describe(*debut), QString("code:20 nom:80 montant:0"));
        // The work dataset holds three indexes.
        QCOMPARE(tmp->MaxIndexesCount(), 3);
    }

    // Each row gives the books, the fill to run, the rows expected and the number of marks
    // expected.
    void report_data() {
        // SQL run to build the books; the rows use ids to tie lines to entries and accounts.
        QTest::addColumn<QStringList>("sql");
        // False runs the ledger fill and true runs the worksheets fill.
        QTest::addColumn<bool>("worksheets");
        // For "ledger", Cash starts at 1010, the sale adds 200 to make 1210, the zero line leaves
        // 1210 with no amount shown, and the adjustment takes off 50 to make 1160 Dr. The grand
        // total's 250 debits are 200 on Cash plus 50 on Sales, and its 250 credits mirror them.
        QTest::addColumn<QStringList>("rows");
        // Marks counted in the result. In "ledger, error group" the count is 4: two rows have no
        // account, and each marks both its name and its code, as the "no account" case of
        // dtctIndex counts 2.
        QTest::addColumn<int>("errors");

        // Every account, also one without lines; the opening balance holds
        // the earlier adjusting entry; the period's lines of every type, the
        // last day included; a zero line shows no amount.
        QTest::newRow("ledger") << kBooks << false
                                << QStringList{Only("10200:Cash"),
                                               "|2012-02-01|||Balance, start|||1010.00|Dr|",
                                               "|2012-02-05|2|3|Sale|200.00||1210.00|Dr|",
                                               "|2012-02-10|2|6|Zero|||1210.00|Dr|",
                                               "|2012-02-29|3|4|Adjust||50.00|1160.00|Dr|",
                                               "|2012-02-29|||Balance, end|||1160.00|Dr|",
                                               kBlank,
                                               Only("30000:Capital"),
                                               "|2012-02-01|||Balance, start|||1000.00|Cr|",
                                               "|2012-02-29|||Balance, end|||1000.00|Cr|",
                                               kBlank,
                                               Only("60200:Sales"),
                                               "|2012-02-01|||Balance, start|||10.00|Cr|",
                                               "|2012-02-05|2|3|Sale||200.00|210.00|Cr|",
                                               "|2012-02-29|3|4|Adjust|50.00||160.00|Cr|",
                                               "|2012-02-29|||Balance, end|||160.00|Cr|",
                                               kBlank,
                                               Only("70200:Unused"),
                                               "|2012-02-01|||Balance, start|||0.00|Dr|",
                                               "|2012-02-29|||Balance, end|||0.00|Dr|",
                                               kBlank,
                                               "||||Grand Total|250.00|250.00|0.00||",
                                               kBlank,
                                               kLegend}
                                << 0;
        // An entry without lines and a line whose account is gone make one
        // group of marks, first, without a start balance.
        QTest::newRow("ledger, error group")
            << QStringList{Accounts("(1, '10200', 'Cash')"),
                           Entries("(1, '2012-02-05', '2', 3, 'Sale'), (2, '2012-02-15', '2', 7, "
                                   "'No lines')"),
                           Lines("(1, 1, -5, 1), (2, 99, 5, 1)")}
            << false
            << QStringList{Only("*ERROR*:*ERROR*"),
                           "|2012-02-05|2|3|Sale|5.00||5.00|Dr|",
                           "|2012-02-15|2|7|No lines|||5.00|Dr|",
                           "|2012-02-29|||Balance, end|||5.00|Dr|",
                           kBlank,
                           Only("10200:Cash"),
                           "|2012-02-01|||Balance, start|||0.00|Dr|",
                           "|2012-02-05|2|3|Sale||5.00|5.00|Cr|",
                           "|2012-02-29|||Balance, end|||5.00|Cr|",
                           kBlank,
                           "||||Grand Total|5.00|5.00|0.00||",
                           kBlank,
                           kLegend}
            << 4;
        // A line of an entry without type shows as a start balance but still
        // moves the balance; texts are cut to the field.
        const QString longName = QString("N").repeated(78);
        // Texts are cut to the nom field of 80 characters. The header "10200:" takes 6 of them, so
        // 74 of the 78 N are left. The 90 E are cut to 80. The typeless entry adds 20 to the
        // balance but not to the debit total of 30, so 30 - 15 leaves 35, and the grand total is
        // marked yet counts no error.
        QTest::newRow("ledger, texts")
            << QStringList{Accounts("(1, '10200', '" + longName + "')"),
                           Entries("(1, '2012-02-03', '', 1, 'Transfer'), (2, '2012-02-04', '2', "
                                   "2, char(10) || "
                                   "'Second'), (3, '2012-02-06', '2', 3, '" +
                                   QString("E").repeated(90) + "')"),
                           Lines("(1, 1, 20, 1), (2, 1, 30, 2), (3, 1, -15, 3)")}
            << false
            << QStringList{Only("10200:" + longName.left(74)),
                           "|2012-02-01|||Balance, start|||0.00|Dr|",
                           "|2012-02-03|||Balance, start|||20.00|Dr|",
                           "|2012-02-04|2|2||30.00||50.00|Dr|",
                           "|2012-02-06|2|3|" + QString("E").repeated(80) + "||15.00|35.00|Dr|",
                           "|2012-02-29|||Balance, end|||35.00|Dr|",
                           kBlank,
                           "||||Grand Total*ERROR*|30.00|15.00|35.00||",
                           kBlank,
                           kLegend}
            << 0;
        // In doubles 0.3 - 0.1 - 0.2 is a hair below 0, a balance "0.00 Cr",
        // and 0.1 + 0.2 is not 0.3: balances and totals are made in cents.
        const QStringList cents = {
            Accounts("(1, '10200', 'Cash'), (2, '60200', 'Sales'), (3, '70500', 'Publicity')"),
            Entries("(1, '2012-02-03', '2', 1, 'Sale'), (2, '2012-02-04', '3', 2, 'Ads'), "
                    "(3, '2012-02-05', '3', 3, 'More ads')"),
            Lines("(1, 1, 0.3, 1), (2, 2, -0.3, 1), (3, 3, 0.1, 2), (4, 1, -0.1, 2), (5, 3, 0.2, 3), "
                  "(6, 1, -0.2, 3)")};
        // Cash goes 0.30, then 0.20, then 0.00 and stays Dr, because the sums are made in cents.
        // The debit total is 0.30 + 0.10 + 0.20 = 0.60, the same as the credits.
        QTest::newRow("ledger, lines that cancel in cents")
            << cents << false
            << QStringList{Only("10200:Cash"),
                           "|2012-02-01|||Balance, start|||0.00|Dr|",
                           "|2012-02-03|2|1|Sale|0.30||0.30|Dr|",
                           "|2012-02-04|3|2|Ads||0.10|0.20|Dr|",
                           "|2012-02-05|3|3|More ads||0.20|0.00|Dr|",
                           "|2012-02-29|||Balance, end|||0.00|Dr|",
                           kBlank,
                           Only("60200:Sales"),
                           "|2012-02-01|||Balance, start|||0.00|Dr|",
                           "|2012-02-03|2|1|Sale||0.30|0.30|Cr|",
                           "|2012-02-29|||Balance, end|||0.30|Cr|",
                           kBlank,
                           Only("70500:Publicity"),
                           "|2012-02-01|||Balance, start|||0.00|Dr|",
                           "|2012-02-04|3|2|Ads|0.10||0.10|Dr|",
                           "|2012-02-05|3|3|More ads|0.20||0.30|Dr|",
                           "|2012-02-29|||Balance, end|||0.30|Dr|",
                           kBlank,
                           "||||Grand Total|0.60|0.60|0.00||",
                           kBlank,
                           kLegend}
            << 0;
        // A single line of one cent leaves the grand total unbalanced by 0.01. The grand total is
        // marked, but the count of errors stays 0.
        QTest::newRow("ledger, grand balance of a cent")
            << QStringList{Accounts("(1, '10200', 'Cash')"), Entries("(1, '2012-02-03', '2', 1, 'Odd')"),
                           Lines("(1, 1, 0.01, 1)")}
            << false
            << QStringList{Only("10200:Cash"),
                           "|2012-02-01|||Balance, start|||0.00|Dr|",
                           "|2012-02-03|2|1|Odd|0.01||0.01|Dr|",
                           "|2012-02-29|||Balance, end|||0.01|Dr|",
                           kBlank,
                           "||||Grand Total*ERROR*|0.01|0.00|0.01||",
                           kBlank,
                           kLegend}
            << 0;

        // Each block opens with the balance without the adjusting entries,
        // dated with the end date, before every adjusting line, also one
        // dated earlier; blocks without adjusting lines go, their balances
        // stay in the grand total.
        QTest::newRow("worksheets") << kBooks << true
                                    << QStringList{Only("Teaching Co"),
                                                   Only("For the period ending 2012-02-29"),
                                                   Only("10200:Cash"),
                                                   "|2012-02-29|||Balance, start|||1200.00|Dr|",
                                                   "|2012-01-20|3|2|Old adjust|10.00||1210.00|Dr|",
                                                   "|2012-02-29|3|4|Adjust||50.00|1160.00|Dr|",
                                                   "|2012-02-29|||Balance, end|||1160.00|Dr|",
                                                   Only("*np*"),
                                                   Only("Teaching Co"),
                                                   Only("For the period ending 2012-02-29"),
                                                   Only("60200:Sales"),
                                                   "|2012-02-29|||Balance, start|||200.00|Cr|",
                                                   "|2012-01-20|3|2|Old adjust||10.00|210.00|Cr|",
                                                   "|2012-02-29|3|4|Adjust|50.00||160.00|Cr|",
                                                   "|2012-02-29|||Balance, end|||160.00|Cr|",
                                                   Only("*np*"),
                                                   "||||Grand Total|60.00|60.00|0.00||",
                                                   kBlank}
                                    << 0;
        // In the "worksheets" row the grand total of 60.00 is the adjusting debits 10.00 + 50.00.
        // Here no line is of type 3, so every block goes and only the grand total of zeros and a
        // blank row remain.
        QTest::newRow("worksheets without adjusting lines")
            << kBooks + QStringList{"UPDATE jougen SET jgtype='2' WHERE jgtype='3';"} << true
            << QStringList{"||||Grand Total|0.00|0.00|0.00||", kBlank} << 0;
        // A single adjusting line without account makes a block of five
        // rows, which goes; its marks still count.
        QTest::newRow("worksheets, error group")
            << QStringList{Accounts("(1, '10200', 'Cash')"),
                           Entries("(1, '2012-02-20', '3', 8, 'Fix')"), Lines("(1, 99, 5, 1)")}
            << true << QStringList{"||||Grand Total*ERROR*|5.00|0.00|5.00||", kBlank} << 2;
        // Sales has no adjusting line and its block goes. Cash starts from its only unadjusted
        // line, 0.30, and reaches 0.00 Dr after the two adjustments.
        QTest::newRow("worksheets, lines that cancel in cents")
            << cents << true
            << QStringList{Only("Teaching Co"),
                           Only("For the period ending 2012-02-29"),
                           Only("10200:Cash"),
                           "|2012-02-29|||Balance, start|||0.30|Dr|",
                           "|2012-02-04|3|2|Ads||0.10|0.20|Dr|",
                           "|2012-02-05|3|3|More ads||0.20|0.00|Dr|",
                           "|2012-02-29|||Balance, end|||0.00|Dr|",
                           Only("*np*"),
                           Only("Teaching Co"),
                           Only("For the period ending 2012-02-29"),
                           Only("70500:Publicity"),
                           "|2012-02-29|||Balance, start|||0.00|Dr|",
                           "|2012-02-04|3|2|Ads|0.10||0.10|Dr|",
                           "|2012-02-05|3|3|More ads|0.20||0.30|Dr|",
                           "|2012-02-29|||Balance, end|||0.30|Dr|",
                           Only("*np*"),
                           "||||Grand Total|0.30|0.30|0.00||",
                           kBlank}
            << 0;
    }

    // Checks the rows, the caption, the outcome flags and the count of marks.
    void report() {
        QFETCH(QStringList, sql);
        QFETCH(bool, worksheets);
        QFETCH(QStringList, rows);
        QFETCH(int, errors);
        // Fresh books for each data row.
        GlBooks b(sql);
        test::ScriptedDialogs dialogs;
        auto rap = createGlRapDefs("rap");
        for (int run = 0; run < 2; ++run) { // a second Generate starts from an empty report
            // The same dataset is filled on both passes, so rows left over from the first pass
            // would show up in the second comparison.
            const TGlRapFill result = Fill(b, *rap, worksheets);
            QCOMPARE(Rows(*rap, kGlRapExported), rows);
            QCOMPARE(QString::fromStdString(result.caption),
                     QString(worksheets ? "Worksheets" : "General Ledger Report(GL)"));
            QVERIFY(result.completed);
            // The report is not kept as it was, because something was shown (compare
            // noTransactions).
            QVERIFY(!result.kept);
            QCOMPARE(result.errors, errors);
        }
        // The fill leaves no row open for insert or edit.
        QCOMPARE(rap->State(), dsBrowse);
        // No message is shown, even for rows that have marks.
        QCOMPARE(dialogs.messages(), std::vector<std::string>{});
    }

    // Nothing to show: the message, and the report stays as it was.
    void noTransactions_data() {
        QTest::addColumn<bool>("worksheets");
        QTest::newRow("ledger") << false;
        QTest::newRow("worksheets") << true;
    }

    // Books without entries: both fills report no transactions and leave the report as it was.
    void noTransactions() {
        QFETCH(bool, worksheets);
        GlBooks b({});
        test::ScriptedDialogs dialogs;
        auto rap = createGlRapDefs("rap");
        // A row from a previous report, used to show that the fill does not clear it.
        rap->Append();
        rap->FieldByName("nom").SetAsString("previous report");
        rap->Post();
        const TGlRapFill result = Fill(b, *rap, worksheets);
        QVERIFY(result.completed);
        // Kept: the earlier row is still there and nothing was added.
        QVERIFY(result.kept);
        QCOMPARE(result.errors, 0);
        QCOMPARE(QString::fromStdString(result.caption),
                 QString(worksheets ? "Worksheets" : "General Ledger Report(GL)"));
        QCOMPARE(Rows(*rap, kGlRapExported), QStringList{Only("previous report")});
        QCOMPARE(dialogs.messages(),
                 std::vector<std::string>{"No transactions in the chosen period."});
    }

    // The queries in the order they are sent: balances first, then lines.
    void queries_data() {
        QTest::addColumn<bool>("worksheets");
        QTest::addColumn<QStringList>("queries");
        QTest::newRow("ledger") << false << QStringList{kBalanceBefore, kPeriodLines};
        QTest::newRow("worksheets") << true << QStringList{kBalanceUnadjusted, kAdjustingLines};
    }

    void queries() {
        QFETCH(bool, worksheets);
        QFETCH(QStringList, queries);
        GlBooks b(kBooks);
        QStringList sent;
        // Records every SQL string the fill sends, in order.
        b.db().OnQuery = [&](TSQLiteDatabase&, const std::string& sql) {
            sent << QString::fromStdString(sql);
        };
        auto rap = createGlRapDefs("rap");
        QVERIFY(Fill(b, *rap, worksheets).completed);
        // Compared exactly, so a change in the query text or its spacing fails here.
        QCOMPARE(sent, queries);
    }

    // The split of the amount, the marks and the sort key of one row.
    void dtctIndex_data() {
        // Each row gives the account code and name, the amount, the row of all fields after Post,
        // and the marks that DtctIndex returns.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<double>("montant");
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("marks");
        // A negative amount goes to credit (12.50) and debit shows 0.00; balance and DrCr stay
        // blank.
        QTest::newRow("credit")
            << "10200"
            << "Cash" << -12.5
            << "|2012-03-15|2|17|Cash|0.00|12.50|||-12.50|10200|10200,2012-03-15,   2,        17|"
            << 0;
        // A zero amount counts as a debit of 0.00.
        QTest::newRow("debit")
            << "10200"
            << "Cash" << 0.0
            << "|2012-03-15|2|17|Cash|0.00|0.00|||0.00|10200|10200,2012-03-15,   2,        17|"
            << 0;
        // An empty code and an empty name each become "*ERROR*", in the sort key as well, for 2
        // marks.
        QTest::newRow("no account") << ""
                                    << "" << 3.0
                                    << "|2012-03-15|2|17|*ERROR*|3.00|0.00|||3.00|*ERROR*|*ERROR*,"
                                       "2012-03-15,   2,        17|"
                                    << 2;
    }

    // Fills one row by hand and runs DtctIndex before Post, while the row is still being inserted.
    void dtctIndex() {
        QFETCH(QString, code);
        QFETCH(QString, nom);
        QFETCH(double, montant);
        QFETCH(QString, row);
        QFETCH(int, marks);
        test::SqliteLoaded loaded;
        auto rap = createGlRapDefs("rap");
        rap->Append();
        rap->FieldByName("jgdate").SetAsDateTime(EncodeDate(2012, 3, 15));
        rap->FieldByName("jgtype").SetAsString("2");
        rap->FieldByName("jgnum").SetAsInteger(17);
        rap->FieldByName("nom").SetAsString(nom.toStdString());
        rap->FieldByName("code").SetAsString(code.toStdString());
        rap->FieldByName("montant").SetAsFloat(montant);
        // DtctIndex fills debit, credit, the marks and the sort key of the open row, and returns
        // its marks.
        QCOMPARE(DtctIndex(*rap), marks);
        rap->Post();
        // Shows every field, including montant, code and the sort key.
        QCOMPARE(Rows(*rap, rap->Fields.Count()), QStringList{row});
    }

    // A load that fails ends the build there, shown once under its own
    // label: no balances of accounts it never read, no report of nothing.
    void queryFails_data() {
        // Each fault breaks one of the two loads; label is the start expected for the single
        // message.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("label");
        // Renaming jougenli makes the first query, for the balances, fail.
        QTest::newRow("the balances") << "ALTER TABLE jougenli RENAME TO lines;"
                                      << "ERROR(TFormGralivRap.datarefreshGlDebut):";
        // The balances read, the lines not: no ledger of balances alone.
        QTest::newRow("the lines") << "ALTER TABLE jougen DROP COLUMN jgexplic;"
                                   << "ERROR(TFormGralivRap.datarefreshJg):";
    }
    void queryFails() {
        QFETCH(QString, fault);
        QFETCH(QString, label);
        // Each fault is one statement ending in ";" with no "; " inside it, so the split keeps it
        // whole.
        GlBooks b(kBooks + fault.split("; "));
        test::ScriptedDialogs dialogs;
        auto rap = createGlRapDefs("rap");
        // Both fills run on the same broken books and dataset; clearing the messages before each
        // pass keeps the count at one per pass.
        for (bool worksheets : {false, true}) {
            dialogs.clear();
            const TGlRapFill result = Fill(b, *rap, worksheets);
            QVERIFY(!result.completed);
            // Nothing is posted when a load fails.
            QCOMPARE(rap->RecordCount(), 0);
            const auto messages = dialogs.messages();
            QCOMPARE(messages.size(), size_t(1));
            // The exception text varies, so only the label and the exception class, joined by
            // "\r\n", are checked.
            QVERIFY2(StartsWith(messages[0], label.toStdString() + "\r\nESQLiteException\r\n"),
                     messages[0].c_str());
        }
    }

    // A failure while the rows are built: the fill's label, the rows posted
    // before it stay, and the window is told not to bind.
    void buildFails_data() {
        // The label is that of the fill that builds the rows, not of a load.
        QTest::addColumn<bool>("worksheets");
        QTest::addColumn<QString>("label");
        QTest::newRow("ledger") << false << "ERROR(TFormGralivRap.FillGlRap):";
        QTest::newRow("worksheets") << true << "ERROR(TFormGralivRap.FillFeuillesTravailRap):";
    }

    // Makes the second post fail partway through the build.
    void buildFails() {
        QFETCH(bool, worksheets);
        QFETCH(QString, label);
        GlBooks b(kBooks);
        test::ScriptedDialogs dialogs;
        auto rap = createGlRapDefs("rap");
        int posts = 0;
        // Throws on the second post, so exactly one row is posted before the failure.
        rap->BeforePost = [&](TDataSet&) {
            if (++posts == 2) throw EDatabaseError("refused");
        };
        const TGlRapFill result = Fill(b, *rap, worksheets);
        QVERIFY(!result.completed);
        QCOMPARE(QString::fromStdString(result.caption),
                 QString(worksheets ? "Worksheets" : "General Ledger Report(GL)"));
        // The row posted before the failure stays.
        QCOMPARE(rap->RecordCount(), 1);
        // The failed row is not left open.
        QCOMPARE(rap->State(), dsBrowse);
        // The message is the label, the exception class and its text, joined by "\r\n".
        QCOMPARE(dialogs.messages(),
                 std::vector<std::string>{label.toStdString() + "\r\nEDatabaseError\r\nrefused"});
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestGralivRapDm)
#include "tst_gralivrapdm.moc"
