// The trial balance built without its window from small books, compared row by
// row with what its rules give: both variants, accounts without lines, zero
// balances, lines whose entry or account is gone, empty names and codes, the
// sums in whole cents, the queries as sent, and what a failure leaves.
#include "balverdm.h"
#include "booksfixture.h"
#include "jougenrapdm.h"
#include "reportrows.h"
#include "scripteddialogs.h"

#include <QtTest>

#include <cmath>

using namespace tavrel;
using test::Rows;

namespace {

// Books with a control row whose period ends on `end` (the start date is
// there to show that the trial balance ignores it).
struct TbBooks : test::PeriodBooks {
    explicit TbBooks(const QStringList& sql, const QString& end = "2012-03-31")
        : PeriodBooks("Co", "2012-02-15", end, sql) {}
};

// Accounts, entries of both sides of the end date and of every type, a zero
// balance, an account without lines, a pair of lines whose entry is gone and a
// line whose account is gone.
const QStringList kBooks = {
    "INSERT INTO comptegl (id, code, nom) VALUES (1, '10200', 'Cash'), (2, '1000', 'Land'), "
    "(3, '200', 'Sales'), (4, '30000', 'Capital'), (5, '50000', 'Unused');",
    "INSERT INTO jougen (id, jgdate, jgtype, jgnum, jgexplic) VALUES (1, '2011-06-30', '1', 1, "
    "'Opening'), "
    "(2, '2012-01-15', '2', 2, 'Sale'), (3, '2012-03-31', '3', 3, 'Adjust'), (4, '2012-04-01', "
    "'2', 4, 'Late'), "
    "(5, '2012-02-01', '2', 5, 'Cancelled');",
    "INSERT INTO jougenli (id, glid, montant, jgid) VALUES (1, 1, 1000, 1), (2, 4, -1000, 1), (3, "
    "1, 250, 2), "
    "(4, 3, -250, 2), (5, 2, 40, 3), (6, 3, -40, 3), (7, 1, 70, 4), (8, 3, -70, 4), (9, 2, 30, 5), "
    "(10, 2, -30, 5), (11, 1, 5, 99), (12, 4, -5, 99), (13, 77, 9, 2);",
};

// Each line counted by its cent.
const QString kCentsSum = "SUM(ROUND(ji2.montant*100))/100.0";
const QString kNonAdjustedQuery = "SELECT g2.code, g2.nom, " + kCentsSum +
                                  " FROM comptegl AS "
                                  "g2 LEFT JOIN (SELECT j.jgdate, ji.glid, "
                                  "ji.montant FROM comptegl AS g LEFT JOIN  jougenli AS ji ON "
                                  "ji.glid=g.id LEFT JOIN jougen AS j ON "
                                  "j.id=ji.jgid WHERE (j.jgdate<='2012-03-31' OR "
                                  "typeof(j.jgdate)='null') AND j.jgtype<>\"3\" ) AS ji2 "
                                  "ON ji2.glid=g2.id GROUP BY g2.code;";
const QString kAdjustedQuery = "SELECT g2.code, g2.nom, " + kCentsSum +
                               " FROM comptegl AS g2 "
                               "LEFT JOIN (SELECT j.jgdate, ji.glid, "
                               "ji.montant FROM comptegl AS g LEFT JOIN  jougenli AS ji ON "
                               "ji.glid=g.id LEFT JOIN jougen AS j ON "
                               "j.id=ji.jgid WHERE j.jgdate<='2012-03-31' OR "
                               "typeof(j.jgdate)='null') AS ji2 ON ji2.glid=g2.id "
                               "GROUP BY g2.code;";

const QString kBlank = "|||||";

} // namespace

class TestBalverDm : public QObject {
    Q_OBJECT

private slots:
    void layout() {
        test::SqliteLoaded loaded;
        QCOMPARE(RapTitles(BvRapColumns(), kBvRapExported),
                 (std::vector<std::string>{"Code", "Name", "Debit", "Credit"}));
        const auto describe = [](Txbufdataset& ds) {
            QStringList out;
            for (int i = 0; i < ds.FieldDefs.Count(); ++i)
                out << QString("%1:%2:%3")
                           .arg(QString::fromStdString(ds.FieldDefs[i].Name))
                           .arg(ds.FieldDefs[i].DataType)
                           .arg(ds.FieldDefs[i].Size);
            return out;
        };
        auto rap = createBvRapDefs();
        QVERIFY(rap && rap->Active());
        QCOMPARE(
            describe(*rap),
            (QStringList{QString("code:%1:20").arg(ftString), QString("nom:%1:80").arg(ftString),
                         QString("debit:%1:0").arg(ftFloat), QString("credit:%1:0").arg(ftFloat),
                         QString("montant:%1:0").arg(ftFloat)}));
        QCOMPARE(rap->MaxIndexesCount(), 3);
        auto fin = createBvFin();
        QVERIFY(fin && fin->Active());
        QCOMPARE(describe(*fin), (QStringList{QString("code:%1:20").arg(ftString),
                                              QString("nom:%1:80").arg(ftString),
                                              QString("montant:%1:0").arg(ftFloat)}));
        QCOMPARE(fin->MaxIndexesCount(), 3);
        QCOMPARE(QString(BvRapTitle(true)), QString("Trial Balance, non adjusted(TB)"));
        QCOMPARE(QString(BvRapTitle(false)), QString("Trial Balance, adjusted(TB)"));
    }

    void report_data() {
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<bool>("nonAdjusted");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("errors");

        QTest::newRow("empty chart")
            << QStringList{} << true << QStringList{kBlank, "||Grand Total|0.00|0.00|", kBlank}
            << 0;
        // Codes sort as text; every line up to the end date counts, also of
        // earlier years; the entry after it never; the lines whose entry is
        // gone only in the adjusted variant; the line without account in neither.
        QTest::newRow("non adjusted") << kBooks << true
                                      << QStringList{"|1000|Land|0.00||",
                                                     "|10200|Cash|1250.00||",
                                                     "|200|Sales||250.00|",
                                                     "|30000|Capital||1000.00|",
                                                     "|50000|Unused|0.00||",
                                                     kBlank,
                                                     "||Grand Total|1250.00|1250.00|",
                                                     kBlank}
                                      << 0;
        QTest::newRow("adjusted") << kBooks << false
                                  << QStringList{"|1000|Land|40.00||",
                                                 "|10200|Cash|1255.00||",
                                                 "|200|Sales||290.00|",
                                                 "|30000|Capital||1005.00|",
                                                 "|50000|Unused|0.00||",
                                                 kBlank,
                                                 "||Grand Total|1295.00|1295.00|",
                                                 kBlank}
                                  << 0;
        QTest::newRow("empty name and empty code")
            << kBooks +
                   QStringList{"INSERT INTO comptegl (id, code, nom) VALUES (6, '60000', NULL), "
                               "(7, '', 'No code'), (8, 'A100', '');"}
            << true
            << QStringList{"|*ERROR*|No code|0.00||",
                           "|1000|Land|0.00||",
                           "|10200|Cash|1250.00||",
                           "|200|Sales||250.00|",
                           "|30000|Capital||1000.00|",
                           "|50000|Unused|0.00||",
                           "|60000|*ERROR*|0.00||",
                           "|A100|*ERROR*|0.00||",
                           kBlank,
                           "||Grand Total|1250.00|1250.00|",
                           kBlank}
            << 3;
        const QStringList odd = {
            "INSERT INTO comptegl (id, code, nom) VALUES (1, '90000', 'Odd');",
            "INSERT INTO jougen (id, jgdate, jgtype, jgnum) VALUES (1, '2012-01-02', '2', 1);"};
        // Summed in doubles, 0.3 - 0.1 - 0.2 is a hair below 0: a credit.
        QTest::newRow("lines that cancel in cents")
            << odd + QStringList{"INSERT INTO jougenli (id, glid, montant, jgid) VALUES (1, 1, 0.3, 1), "
                                 "(2, 1, -0.1, 1), (3, 1, -0.2, 1);"}
            << true << QStringList{"|90000|Odd|0.00||", kBlank, "||Grand Total|0.00|0.00|", kBlank} << 0;
        QTest::newRow("totals off by a cent")
            << odd + QStringList{"INSERT INTO jougenli (id, glid, montant, jgid) VALUES (1, 1, 0.01, 1);"}
            << true << QStringList{"|90000|Odd|0.01||", kBlank, "||Grand Total *ERROR*|0.01|0.00|", kBlank}
            << 1;
        // Another program's amounts count by their cent: 0.004 is none.
        QTest::newRow("less than half a cent")
            << odd + QStringList{"INSERT INTO jougenli (id, glid, montant, jgid) VALUES (1, 1, 0.004, 1), "
                                 "(2, 1, -0.015, 1);"}
            << true << QStringList{"|90000|Odd||0.02|", kBlank, "||Grand Total *ERROR*|0.00|0.02|", kBlank}
            << 1;
    }

    void report() {
        QFETCH(QStringList, sql);
        QFETCH(bool, nonAdjusted);
        QFETCH(QStringList, rows);
        QFETCH(int, errors);
        TbBooks b(sql);
        test::ScriptedDialogs dialogs;
        auto rap = createBvRapDefs();
        // Twice: a second Generate starts again from an empty report.
        for (int run = 0; run < 2; ++run) {
            const std::optional<int> result = FillBvRap(b.db(), *b.control, *rap, nonAdjusted);
            QCOMPARE(Rows(*rap, kBvRapExported), rows);
            QVERIFY(result.has_value());
            QCOMPARE(*result, errors);
        }
        QCOMPARE(rap->State(), dsBrowse);
        // The window shows the error summary; the build itself shows nothing.
        QCOMPARE(dialogs.messages(), std::vector<std::string>{});
        QVERIFY(!b.db().IsTransactionOpen());
    }

    void queries_data() {
        QTest::addColumn<bool>("nonAdjusted");
        QTest::addColumn<QString>("query");
        QTest::newRow("non adjusted") << true << QString(kNonAdjustedQuery);
        QTest::newRow("adjusted") << false << QString(kAdjustedQuery);
    }

    void queries() {
        QFETCH(bool, nonAdjusted);
        QFETCH(QString, query);
        TbBooks b(kBooks);
        QStringList sent;
        b.db().OnQuery = [&](TSQLiteDatabase&, const std::string& sql) {
            sent << QString::fromStdString(sql);
        };
        auto rap = createBvRapDefs();
        QVERIFY(FillBvRap(b.db(), *b.control, *rap, nonAdjusted).has_value());
        QCOMPARE(sent, QStringList{query});
    }

    // A new file's control row has no period: the end date is today.
    void endDateOfNewBooks() {
        TbBooks b(QStringList{
            "UPDATE control SET datrapfin=NULL;",
            "INSERT INTO comptegl (id, code, nom) VALUES (1, '10200', 'Cash'), (2, '60200', "
            "'Sales');",
            "INSERT INTO jougen (id, jgdate, jgtype, jgnum) VALUES (1, '" +
                QString::fromStdString(YmdText(Today())) + "', '2', 1), (2, '" +
                QString::fromStdString(YmdText(Today() + 1)) + "', '2', 2);",
            "INSERT INTO jougenli (id, glid, montant, jgid) VALUES (1, 1, 10, 1), (2, 2, -10, 1), "
            "(3, 1, 20, 2), (4, 2, -20, 2);"});
        auto rap = createBvRapDefs();
        QCOMPARE(FillBvRap(b.db(), *b.control, *rap, true), std::optional<int>(0));
        QCOMPARE(Rows(*rap, kBvRapExported).mid(0, 2),
                 (QStringList{"|10200|Cash|10.00||", "|60200|Sales||10.00|"}));
    }

    // A balance query that cannot run is reported once, by the load, and
    // ends the build before the report is touched: no grand total of nothing.
    void balanceQueryFails() {
        TbBooks b(kBooks + QStringList{"ALTER TABLE jougenli RENAME TO lines;"});
        test::ScriptedDialogs dialogs;
        auto rap = createBvRapDefs();
        rap->Append();
        rap->FieldByName("nom").SetAsString("earlier report");
        rap->Post();
        const std::optional<int> result = FillBvRap(b.db(), *b.control, *rap, false);
        QCOMPARE(result, std::nullopt);
        QCOMPARE(Rows(*rap, kBvRapExported), QStringList{"||earlier report|||"});
        const auto messages = dialogs.messages();
        QCOMPARE(messages.size(), size_t(1));
        QVERIFY2(StartsWith(messages[0],
                            "ERROR(TFormBalverRap.datarefreshBvFin):\r\nESQLiteException\r\n"),
                 messages[0].c_str());
        QVERIFY(messages[0].find("no such table: jougenli") != std::string::npos);
    }

    // A failure while the rows are built ends the build under the fill's label;
    // the rows posted before it stay, the row being made does not.
    void buildFails() {
        TbBooks b(kBooks);
        test::ScriptedDialogs dialogs;
        auto rap = createBvRapDefs();
        int posts = 0;
        rap->BeforePost = [&](TDataSet&) {
            if (++posts == 3) throw EDatabaseError("refused");
        };
        QCOMPARE(FillBvRap(b.db(), *b.control, *rap, true), std::nullopt);
        QCOMPARE(Rows(*rap, kBvRapExported),
                 (QStringList{"|1000|Land|0.00||", "|10200|Cash|1250.00||"}));
        QCOMPARE(rap->State(), dsBrowse);
        QCOMPARE(dialogs.messages(),
                 std::vector<std::string>{
                     "ERROR(TFormBalverRap.FillBvRap):\r\nEDatabaseError\r\nrefused"});
    }
};

QTEST_GUILESS_MAIN(TestBalverDm)
#include "tst_balverdm.moc"
