// Money summed in whole cents: the total a window or a report makes, and the
// SQL sum that stores an entry's total by the same rule, agree to the last bit.
#include "unicents.h"

#include "sqlitetable3wz.h"
#include "sysutils.h"
#include "testutil.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace tavrel;

Q_DECLARE_METATYPE(QList<double>)

class TestUniCents : public QObject {
    Q_OBJECT

    test::SqliteLoaded sqlite_;
    QTemporaryDir dir_;

private slots:
    // Each amount is added `times` over.
    void sums_data() {
        QTest::addColumn<QList<double>>("amounts");
        QTest::addColumn<int>("times");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("zero");
        QTest::newRow("nothing") << QList<double>{} << 1 << 0.0 << true;
        QTest::newRow("cents that cancel") << QList<double>{0.3, -0.1, -0.2} << 1 << 0.0 << true;
        QTest::newRow("negatives") << QList<double>{-0.1, -0.2} << 1 << -0.3 << false;
        QTest::newRow("each rounded to its cent") << QList<double>{0.004, 0.004, 0.006} << 1 << 0.01 << false;
        // Times 100 a hair below half a cent, which SQLite's ROUND takes up.
        QTest::newRow("rounded as the file rounds") << QList<double>{0.004999999999999999} << 1 << 0.01 << false;
        // 35 * 0.01 is 0.35000000000000003: the total is the double the
        // file holds, its cents over 100.
        QTest::newRow("cents times 0.01 miss the amount") << QList<double>{0.35} << 1 << 0.35 << false;
        QTest::newRow("many lines that cancel") << QList<double>{0.1, -0.3, 0.2} << 10000 << 0.0 << true;
        // 10,000 lines at the largest amount a line takes: a sum of the
        // doubles is 1.81 off.
        QTest::newRow("10,000 lines at the largest amount")
            << QList<double>{999999999.99} << 10000 << 9999999999900.0 << false;
        QTest::newRow("a cent under the largest total counted")
            << QList<double>{9999999999999.99, -0.01} << 1 << 9999999999999.98 << false;
        // Counted cents and an amount beyond them that cancel: zero both as
        // a value and as IsZero says.
        QTest::newRow("cents up to the boundary, less the boundary")
            << QList<double>{9999999999999.99, 0.01, -1e13} << 1 << 0.0 << true;
        QTest::newRow("beyond the cents, and a cent")
            << QList<double>{1e13, 0.01} << 1 << 10000000000000.01 << false;
        QTest::newRow("beyond amounts that cancel, and a cent")
            << QList<double>{5e16, -5e16, 0.01} << 1 << 0.01 << false;
    }
    void sums() {
        QFETCH(QList<double>, amounts);
        QFETCH(int, times);
        QFETCH(double, value);
        QFETCH(bool, zero);
        TCentsTotal added, summed, debits, credits;
        for (int i = 0; i < times; ++i)
            for (const double a : amounts) {
                added.Add(a);
                summed = summed + TCentsTotal::Of(a);
                (a < 0 ? credits : debits) += TCentsTotal::Of(std::fabs(a));
            }
        for (const TCentsTotal& total : {added, summed, debits - credits, -(credits - debits)}) {
            QVERIFY2(total.Value() == value, StrFmt("%.17g", total.Value()).c_str()); // to the last bit
            QVERIFY(value != 0 || !std::signbit(total.Value())); // never -0
            QCOMPARE(total.IsZero(), zero);
            QCOMPARE(total.Negative(), value < 0);
        }
        QCOMPARE(added.Signed(-1).Value(), value == 0 ? 0.0 : -value);

        // The file's sum of the same amounts by the same rule.
        TSQLiteDatabase db(QString(dir_.path() + "/cents.db").toStdString());
        db.ExecSQL("DROP TABLE IF EXISTS t;");
        db.ExecSQL("CREATE TABLE t (montant REAL);");
        for (const double a : amounts)
            db.ExecSQL(StrFmt("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%d) "
                              "INSERT INTO t SELECT %.17g FROM n;",
                              times, a));
        auto c = db.GetUniTable("SELECT " + CentsSumSql("montant") + " FROM t;");
        QVERIFY(!c->Eof());
        QVERIFY2(c->FieldAsDouble(0) == value, StrFmt("%.17g", c->FieldAsDouble(0)).c_str());
    }
};

QTEST_GUILESS_MAIN(TestUniCents)
#include "tst_unicents.moc"
