// The general journal report built without its window from small books,
// compared row by row with what its rules give: the period bounds, entry
// totals and their tolerance, one-line entries, entries without lines or with
// a line whose account is gone, the explanation wrapped at 36 characters, the
// order of entries, the queries as sent, and what a failure leaves.
#include "booksfixture.h"
#include "jougenrapdm.h"
#include "reportrows.h"
#include "scripteddialogs.h"

#include <QtTest>

#include <cmath>

using namespace tavrel;
using test::Entries;
using test::Lines;
using test::Rows;

namespace {

// Books whose report period is January 2012, with three accounts.
struct JgBooks : test::PeriodBooks {
    // Every case gets accounts 1 Cash, 2 Sales and 3 Costs ahead of its own SQL, with the period
    // set to January 2012.
    explicit JgBooks(const QStringList& sql)
        : PeriodBooks("Co", "2012-01-01", "2012-01-31",
                      QStringList{test::Accounts("(1, '10200', 'Cash'), (2, '60200', 'Sales'), (3, '70200', 'Costs')")} +
                          sql) {}
};


// A row of the seven exported columns with every field empty, which makes eight bars.
const QString kBlank = "||||||||";
// The type legend sits in the fourth column, with three empty columns after it.
const QString kLegend = "||||Type: 1=Ope;2=gen.j;3=adjus;4=clos.||||";

// The only query the journal sends, compared as an exact string, with both period bounds included.
const char* const kQuery = "SELECT j.jgdate, j.jgtype, j.jgnum, j.jgexplic, g.nom, g.code, "
                           "ji.montant FROM jougen AS j LEFT JOIN "
                           "jougenli AS ji ON j.id=ji.jgid LEFT JOIN comptegl AS g ON ji.glid=g.id "
                           "WHERE j.jgdate>='2012-01-01' "
                           "AND j.jgdate<='2012-01-31';";

} // namespace

// Each slot makes its own books or loader and its own datasets.
class TestJougenRapDm : public QObject {
    Q_OBJECT

private slots:
    // Checks the titles and the field layouts of the report and work datasets.
    void layout() {
        test::SqliteLoaded loaded;
        QCOMPARE(RapTitles(JgRapColumns(), kJgRapExported),
                 (std::vector<std::string>{"Date", "Ty", "No", "Name/Explanation", "Code", "Debit",
                                           "Credit"}));
        const auto describe = [](Txbufdataset& ds) {
            QStringList out;
            for (int i = 0; i < ds.FieldDefs.Count(); ++i)
                out << QString("%1:%2")
                           .arg(QString::fromStdString(ds.FieldDefs[i].Name))
                           .arg(ds.FieldDefs[i].Size);
            return out.join(" ");
        };
        auto rap = createJgRapDefs("rap");
        auto tmp = createJgRapDefs("tmp");
        // Both datasets are active as soon as they are made.
        QVERIFY(rap && rap->Active() && tmp && tmp->Active());
        QCOMPARE(describe(*rap), QString("jgdate:0 jgtype:4 jgnum:0 nom:80 code:20 debit:0 "
                                         "credit:0 montant:0 dattypnum:26"));
        QCOMPARE(describe(*tmp),
                 QString("jgdate:0 jgtype:4 jgnum:0 jgexplic:0 nom:80 code:20 debit:0 credit:0 "
                         "montant:0 dattypnum:26"));
        // The explanation in the work dataset is a memo, and its size is listed as 0 above.
        QCOMPARE(tmp->FieldByName("jgexplic").DataType(), ftMemo);
        QCOMPARE(tmp->MaxIndexesCount(), 3);
    }

    // Each row gives the books after the three accounts, the exported rows expected and the count
    // returned.
    void report_data() {
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("errors");

        // Entries on 2011-12-31 and 2012-02-01 fall outside, yet the report still gets a blank
        // row, a zero grand total and the legend, with no message.
        QTest::newRow("period without entries")
            << QStringList{Entries("(1, '2011-12-31', '2', 1, 'Before'), (2, '2012-02-01', '2', 2, "
                                   "'After')"),
                           Lines("(1, 1, 10, 1), (2, 2, -10, 1), (3, 1, 20, 2), (4, 2, -20, 2)")}
            << QStringList{kBlank, "|||||Total $|0.00|0.00|", kLegend} << 0;
        // Both bound dates are included. The blank row after an entry is the row opened for its
        // explanation. In an entry with a Total row the explanation starts in that row, so "Sale"
        // goes there and a blank follows, while entry 102 with no explanation gets no blank row.
        QTest::newRow("balanced entries on both ends of the period")
            << QStringList{Entries("(1, '2012-01-01', '2', 101, 'Sale'), (2, '2012-01-31', '2', "
                                   "102, NULL)"),
                           Lines("(1, 1, 100, 1), (2, 2, -100, 1), (3, 3, 40, 2), (4, 1, -40, 2)")}
            << QStringList{"|2012-01-01|2|101|Cash|10200|100.00||",
                           "||||Sales|60200||100.00|",
                           "||||Sale|Total $|100.00|100.00|",
                           kBlank,
                           "|2012-01-31|2|102|Costs|70200|40.00||",
                           "||||Cash|10200||40.00|",
                           "|||||Total $|40.00|40.00|",
                           "|||||Total $|140.00|140.00|",
                           kLegend}
            << 0;
        // Not tested for balance; the unbalanced grand total is marked but
        // not counted.
        QTest::newRow("one-line entry")
            << QStringList{Entries("(1, '2012-01-10', '2', 103, 'Alone')"), Lines("(1, 1, 100, 1)")}
            << QStringList{"|2012-01-10|2|103|Cash|10200|100.00||", "||||Alone||||", kBlank,
                           "|||||*ERROR*|100.00|0.00|", kLegend}
            << 0;
        // Type 1 shows. The row without account marks its name and its code, for 2. The grand
        // total is balanced at 0.00.
        QTest::newRow("entry without lines")
            << QStringList{Entries("(1, '2012-01-05', '1', 104, '')")}
            << QStringList{"|2012-01-05|1|104|*ERROR*|*ERROR*|||", kBlank,
                           "|||||Total $|0.00|0.00|", kLegend}
            << 2;
        // 100 against 99.99 is one cent apart, so the entry total and the grand total are both
        // marked. Only the entry counts, which gives 1.
        QTest::newRow("unbalanced entry")
            << QStringList{Entries("(1, '2012-01-06', '2', 105, NULL)"),
                           Lines("(1, 1, 100, 1), (2, 2, -99.99, 1)")}
            << QStringList{"|2012-01-06|2|105|Cash|10200|100.00||", "||||Sales|60200||99.99|",
                           "|||||*ERROR*|100.00|99.99|", "|||||*ERROR*|100.00|99.99|", kLegend}
            << 1;
        // Totals in whole cents: in doubles 0.1 + 0.2 is not 0.3.
        QTest::newRow("lines that cancel in cents")
            << QStringList{Entries("(1, '2012-01-07', '2', 106, NULL), (2, '2012-01-08', '2', 107, NULL)"),
                           Lines("(1, 1, 0.1, 1), (2, 1, 0.2, 1), (3, 2, -0.3, 1), (4, 1, 0.3, 2), (5, 2, -0.1, 2), "
                                 "(6, 2, -0.2, 2)")}
            << QStringList{"|2012-01-07|2|106|Cash|10200|0.10||",
                           "||||Cash|10200|0.20||",
                           "||||Sales|60200||0.30|",
                           "|||||Total $|0.30|0.30|",
                           "|2012-01-08|2|107|Cash|10200|0.30||",
                           "||||Sales|60200||0.10|",
                           "||||Sales|60200||0.20|",
                           "|||||Total $|0.30|0.30|",
                           "|||||Total $|0.60|0.60|",
                           kLegend}
            << 0;
        // A cent is a difference; an amount another program stored below
        // half a cent counts as none, and a zero amount is blank.
        QTest::newRow("difference of a cent")
            << QStringList{Entries("(1, '2012-01-07', '2', 106, NULL)"), Lines("(1, 1, 0.01, 1), (2, 2, 0, 1)")}
            << QStringList{"|2012-01-07|2|106|Cash|10200|0.01||", "||||Sales|60200|||",
                           "|||||*ERROR*|0.01|0.00|", "|||||*ERROR*|0.01|0.00|", kLegend}
            << 1;
        // 0.004 rounds to no cents: the amount is blank and both totals balance at 0.00.
        QTest::newRow("less than half a cent")
            << QStringList{Entries("(1, '2012-01-07', '2', 106, NULL)"), Lines("(1, 1, 0.004, 1), (2, 2, 0, 1)")}
            << QStringList{"|2012-01-07|2|106|Cash|10200|||", "||||Sales|60200|||", "|||||Total $|0.00|0.00|",
                           "|||||Total $|0.00|0.00|", kLegend}
            << 0;
        // "Settlement of the invoice number 12 " is 36 characters and ends on a blank, so the cut
        // falls there. "Supercalifragilisticexpialidocious-a" has no blank and is cut hard at 36.
        // The CR LF starts a new piece. Entry 108 has one zero line, so it has no Total row and no
        // amount.
        QTest::newRow("wrapped explanations")
            << QStringList{Entries("(1, '2012-01-08', '2', 107, 'Settlement of the invoice number "
                                   "12 office "
                                   "supplies'), (2, '2012-01-09', '2', 108, "
                                   "'Supercalifragilisticexpialidocious-"
                                   "and-more' || char(13, 10) || 'second line')"),
                           Lines("(1, 1, 10, 1), (2, 2, -10, 1), (3, 3, 0, 2)")}
            << QStringList{"|2012-01-08|2|107|Cash|10200|10.00||",
                           "||||Sales|60200||10.00|",
                           "||||Settlement of the invoice number 12 |Total $|10.00|10.00|",
                           "||||office supplies||||",
                           kBlank,
                           "|2012-01-09|2|108|Costs|70200|||",
                           "||||Supercalifragilisticexpialidocious-a||||",
                           "||||nd-more||||",
                           "||||second line||||",
                           kBlank,
                           "|||||Total $|10.00|10.00|",
                           kLegend}
            << 0;
        // By date, then type, then number as a number.
        QTest::newRow("order of entries")
            << QStringList{Entries(
                               "(1, '2012-01-12', '2', 10, NULL), (2, '2012-01-12', '2', 9, NULL), "
                               "(3, '2012-01-12', '1', 11, NULL), (4, '2012-01-11', '4', 12, "
                               "NULL)"),
                           Lines("(1, 1, 1, 1), (2, 1, 2, 2), (3, 1, 3, 3), (4, 1, 4, 4)")}
            << QStringList{"|2012-01-11|4|12|Cash|10200|4.00||", kBlank,
                           "|2012-01-12|1|11|Cash|10200|3.00||", kBlank,
                           "|2012-01-12|2|9|Cash|10200|2.00||",  kBlank,
                           "|2012-01-12|2|10|Cash|10200|1.00||", kBlank,
                           "|||||*ERROR*|10.00|0.00|",           kLegend}
            << 0;
        // Account 99 does not exist, so the line shows "*ERROR*" twice, for 2 marks. The entry's
        // 5.00 against 5.00 still balances, so its total is not marked.
        QTest::newRow("line whose account is gone")
            << QStringList{Entries("(1, '2012-01-13', '2', 109, NULL)"),
                           Lines("(1, 99, 5, 1), (2, 2, -5, 1)")}
            << QStringList{"|2012-01-13|2|109|*ERROR*|*ERROR*|5.00||", "||||Sales|60200||5.00|",
                           "|||||Total $|5.00|5.00|", "|||||Total $|5.00|5.00|", kLegend}
            << 2;
    }

    // Runs the fill twice on the same dataset, checking the rows and the count of marks.
    void report() {
        QFETCH(QStringList, sql);
        QFETCH(QStringList, rows);
        QFETCH(int, errors);
        JgBooks b(sql);
        test::ScriptedDialogs dialogs;
        auto rap = createJgRapDefs("rap");
        for (int run = 0; run < 2; ++run) { // a second Generate starts from an empty report
            // A value means the fill completed; nullopt means it failed, as in queryFails and
            // buildFails.
            const std::optional<int> result = FillJgRap(b.db(), *b.control, *rap);
            QCOMPARE(Rows(*rap, kJgRapExported), rows);
            QVERIFY(result.has_value());
            QCOMPARE(*result, errors);
        }
        QCOMPARE(rap->State(), dsBrowse);
        QCOMPARE(dialogs.messages(), std::vector<std::string>{});
    }

    // Each lines list is passed to showExplic, and rows are the nom values of the rows that
    // result.
    void explanation_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("rows");
        const QString x36 = QString("x").repeated(36);
        const QString e36 = QString::fromUtf8("é").repeated(36);
        // With no piece, only the open row is left, empty.
        QTest::newRow("none") << QStringList{} << QStringList{""};
        // The last row appended stays empty, which is why every expected list ends with "".
        QTest::newRow("short") << QStringList{"Short"} << QStringList{"Short", ""};
        QTest::newRow("36 characters") << QStringList{x36} << QStringList{x36, ""};
        QTest::newRow("36th character a blank")
            << QStringList{"Settlement of the invoice number 12 office supplies"}
            << QStringList{"Settlement of the invoice number 12 ", "office supplies", ""};
        // "one two three four five six seven " is 34 characters. Adding "eight" would pass 36, so
        // the cut falls after the blank at position 34.
        QTest::newRow("cut after the last blank")
            << QStringList{"one two three four five six seven eight nine"}
            << QStringList{"one two three four five six seven ", "eight nine", ""};
        // The first blank is the 37th character, so the cut is hard at 36 and the next piece
        // starts with the blank.
        QTest::newRow("no blank in the first 36")
            << QStringList{x36 + " yz"} << QStringList{x36, " yz", ""};
        QTest::newRow("a long word")
            << QStringList{x36 + x36 + "x"} << QStringList{x36, x36, "x", ""};
        // Each é is two bytes in UTF-8, yet the cut still falls after 36 characters.
        QTest::newRow("characters, not bytes")
            << QStringList{e36 + "e"} << QStringList{e36, "e", ""};
        // An empty line stays a row of its own, and each line is wrapped separately.
        QTest::newRow("lines each wrapped")
            << QStringList{"first", "", x36 + "x"} << QStringList{"first", "", x36, "x", ""};
    }

    // The pieces go into the open row and the rows after it; the last row
    // appended stays open for the caller.
    void explanation() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, rows);
        test::SqliteLoaded loaded;
        auto rap = createJgRapDefs("rap");
        // The open row that the first piece goes into.
        rap->Append();
        std::vector<std::string> list;
        for (const QString& l : lines)
            list.push_back(l.toStdString());
        showExplic(*rap, list);
        // showExplic leaves its last row open for insert.
        QCOMPARE(rap->State(), dsInsert);
        // Posted so that the open row is counted below.
        rap->Post();
        QStringList noms;
        for (int row = 0; row < rap->ShownRowCount(); ++row)
            noms << QString::fromStdString(
                rap->RowValue(row, rap->FieldByName("nom").Index()).String());
        QCOMPARE(noms, rows);
    }

    // text is split into lines, and lines is the result expected.
    void textLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("one") << "one" << QStringList{"one"};
        // "\r\n" counts as one break, a lone "\r" or "\n" counts as one each, and a final break
        // adds no empty line.
        QTest::newRow("every kind of break") << "a\r\nb\rc\nd\n" << QStringList{"a", "b", "c", "d"};
        // Leading empty lines are kept.
        QTest::newRow("empty lines") << "\n\nx" << QStringList{"", "", "x"};
    }

    void textLines() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QStringList got;
        for (const std::string& l : TextLines(text.toStdString()))
            got << QString::fromStdString(l);
        QCOMPARE(got, lines);
    }

    // The work rows: debit and credit split, marks, and the sort key with the
    // type right-aligned in 4 and the number in 10.
    void workRows() {
        // Entry 7 has an empty type and no lines, which gives it a row without account.
        JgBooks b({Entries("(1, '2012-01-15', '2', 15, 'Sale'), (2, '2012-01-16', '', 7, NULL)"),
                   Lines("(1, 1, 100, 1), (2, 2, -100, 1)")});
        auto tmp = createJgRapDefs("tmp");
        // Fills only the work dataset, and its rows are compared below.
        QCOMPARE(dataRefreshJg(b.db(), *b.control, *tmp), 2);
        QCOMPARE(
            Rows(*tmp, tmp->Fields.Count()),
            (QStringList{
                "|2012-01-15|2|15|Sale|Cash|10200|100.00|0.00|100.00|2012-01-15,   2,        15|",
                "|2012-01-15|2|15|Sale|Sales|60200|0.00|100.00|-100.00|2012-01-15,   2,        15|",
                "|2012-01-16||7||*ERROR*|*ERROR*|0.00|0.00|0.00|2012-01-16,    ,         7|"}));
    }

    // Even with no entries the journal sends its query exactly once.
    void query() {
        JgBooks b({});
        QStringList sent;
        b.db().OnQuery = [&](TSQLiteDatabase&, const std::string& sql) {
            sent << QString::fromStdString(sql);
        };
        auto rap = createJgRapDefs("rap");
        QVERIFY(FillJgRap(b.db(), *b.control, *rap).has_value());
        QCOMPARE(sent, QStringList{kQuery});
    }

    // A query that cannot run ends the build under the fill's label; the
    // report built before stays as it was.
    void queryFails() {
        // The first fill succeeds, and dropping jgexplic then breaks the second fill.
        JgBooks b({Entries("(1, '2012-01-15', '2', 15, 'Sale')"),
                   Lines("(1, 1, 100, 1), (2, 2, -100, 1)")});
        auto rap = createJgRapDefs("rap");
        QVERIFY(FillJgRap(b.db(), *b.control, *rap).has_value());
        const QStringList before = Rows(*rap, kJgRapExported);
        b.exec("ALTER TABLE jougen DROP COLUMN jgexplic;");
        test::ScriptedDialogs dialogs;
        // nullopt marks a failed fill.
        QCOMPARE(FillJgRap(b.db(), *b.control, *rap), std::nullopt);
        // The rows of the earlier fill are not cleared.
        QCOMPARE(Rows(*rap, kJgRapExported), before);
        const auto messages = dialogs.messages();
        QCOMPARE(messages.size(), size_t(1));
        // The exception text varies, so only the label and the class are checked.
        QVERIFY2(
            StartsWith(messages[0], "ERROR(TFormJougenRap.FillJgRap):\r\nESQLiteException\r\n"),
            messages[0].c_str());
    }

    // A failure while the rows are built: the rows posted before it stay.
    void buildFails() {
        // One entry with two lines; the second post fails.
        JgBooks b({Entries("(1, '2012-01-15', '2', 15, 'Sale')"),
                   Lines("(1, 1, 100, 1), (2, 2, -100, 1)")});
        test::ScriptedDialogs dialogs;
        auto rap = createJgRapDefs("rap");
        int posts = 0;
        // Throws on the second post, so only the first line's row is posted.
        rap->BeforePost = [&](TDataSet&) {
            if (++posts == 2) throw EDatabaseError("refused");
        };
        QCOMPARE(FillJgRap(b.db(), *b.control, *rap), std::nullopt);
        QCOMPARE(Rows(*rap, kJgRapExported), QStringList{"|2012-01-15|2|15|Cash|10200|100.00||"});
        // The failed row is not left open.
        QCOMPARE(rap->State(), dsBrowse);
        QCOMPARE(dialogs.messages(),
                 std::vector<std::string>{
                     "ERROR(TFormJougenRap.FillJgRap):\r\nEDatabaseError\r\nrefused"});
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestJougenRapDm)
#include "tst_jougenrapdm.moc"
