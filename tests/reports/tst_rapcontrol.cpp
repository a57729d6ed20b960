// The report windows' control record set on real files: loading a new file's
// control row (no period yet), a file without one, writing a chosen period or
// CSV setting back, and a write-back refused by a locked file.
#include "booksfixture.h"
#include "jougenfixture.h"
#include "jougenrapdm.h"
#include "rapcontrol.h"

#include <QtTest>

using namespace tavrel;

namespace {

// A file with the schema and the control row the Control window writes: no
// period and no CSV settings. Every statement but the SELECTs is recorded.
struct ControlBooks {
    test::Books books;
    QStringList writes;

    explicit ControlBooks(bool withRow = true) {
        if (withRow)
            books.db->ExecSQL("INSERT INTO control (id, cienom, jgnum, ifrs, idbnr) VALUES (1, "
                              "'Co', 100, 'I', 9);");
        books.db->OnQuery = [this](TSQLiteDatabase&, const std::string& sql) {
            if (!StartsWith(sql, "SELECT")) writes << QString::fromStdString(sql);
        };
    }
    TSQLiteDatabase& db() { return *books.db; }
    QString row() {
        return QString::fromStdString(
            test::QueryValue(db(), "SELECT ifnull(datrapdeb, 'null') || '|' || "
                                   "ifnull(datrapfin, 'null') || '|' || ifnull(separator, "
                                   "'null') || '|' || ifnull(decimal, 'null') FROM control;"));
    }
};

QString Ymd(const TField& f) {
    return QString::fromStdString(YmdText(f.AsDateTime()));
}

} // namespace

class TestRapControl : public QObject {
    Q_OBJECT

private slots:
    // Both dates read as today; a Generate without a chosen date writes nothing.
    void newFile_data() {
        QTest::addColumn<bool>("withIdBnr");
        QTest::newRow("report windows") << false;
        QTest::newRow("financial statements") << true;
    }

    void newFile() {
        QFETCH(bool, withIdBnr);
        ControlBooks b;
        auto control = CreateRapControl(withIdBnr);
        LoadRapControl(b.db(), *control, withIdBnr);
        QCOMPARE(control->RecordCount(), 1);
        QCOMPARE(control->State(), dsBrowse);
        const QString today = QString::fromStdString(YmdText(Today()));
        QCOMPARE(Ymd(control->FieldByName("datrapdeb")), today);
        QCOMPARE(Ymd(control->FieldByName("datrapfin")), today);
        QCOMPARE(QString::fromStdString(RapStartDate(*control)), today);
        QCOMPARE(QString::fromStdString(RapEndDate(*control)), today);
        QCOMPARE(control->FieldByName("cienom").AsString(), std::string("Co"));
        if (withIdBnr) QCOMPARE(control->FieldByName("idBnr").AsInteger(), 9);

        QVERIFY(!WriteRapPeriod(b.db(), *control, false));
        QVERIFY(!WriteRapPeriod(b.db(), *control, true));
        QVERIFY(!WriteRapCsvSettings(b.db(), *control));
        QCOMPARE(b.writes, QStringList{});
        QCOMPARE(b.row(), QString("null|null|null|null"));
    }

    // Without a control row the record still holds a period: today.
    void noControlRow() {
        ControlBooks b(false);
        auto control = CreateRapControl(false);
        LoadRapControl(b.db(), *control, false);
        QCOMPARE(control->RecordCount(), 1);
        QCOMPARE(control->FieldByName("id").AsInteger(), 0);
        QCOMPARE(QString::fromStdString(RapEndDate(*control)),
                 QString::fromStdString(YmdText(Today())));
    }

    void writePeriod_data() {
        QTest::addColumn<bool>("endOnly");
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("row");
        QTest::newRow("start and end")
            << false
            << "UPDATE control SET datrapdeb='2012-01-01',datrapfin='2012-12-31' WHERE id=1;"
            << "2012-01-01|2012-12-31|null|null";
        QTest::newRow("end only") << true << "UPDATE control SET datrapfin='2012-12-31' WHERE id=1;"
                                  << "null|2012-12-31|null|null";
    }

    void writePeriod() {
        QFETCH(bool, endOnly);
        QFETCH(QString, update);
        QFETCH(QString, row);
        ControlBooks b;
        auto control = CreateRapControl(false);
        LoadRapControl(b.db(), *control, false);
        control->Edit();
        control->FieldByName("datrapdeb").SetAsDateTime(EncodeDate(2012, 1, 1));
        control->FieldByName("datrapfin").SetAsDateTime(EncodeDate(2012, 12, 31));
        QVERIFY(WriteRapPeriod(b.db(), *control, endOnly));
        QCOMPARE(control->State(), dsBrowse);
        QCOMPARE(b.writes, (QStringList{"BEGIN IMMEDIATE TRANSACTION", update, "COMMIT"}));
        QCOMPARE(b.row(), row);
        // Reloaded, the record holds what was written (today for a date not written).
        LoadRapControl(b.db(), *control, false);
        QCOMPARE(QString::fromStdString(RapEndDate(*control)), QString("2012-12-31"));
        QCOMPARE(QString::fromStdString(RapStartDate(*control)),
                 endOnly ? QString::fromStdString(YmdText(Today())) : QString("2012-01-01"));
    }

    // Settings go into the statement quoted, whatever was typed.
    void writeCsvSettings_data() {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("update");
        QTest::newRow("semicolon and comma")
            << ";"
            << ","
            << "UPDATE control SET separator=';',decimal=',' WHERE id=1;";
        QTest::newRow("an apostrophe typed")
            << "Tab"
            << "'"
            << "UPDATE control SET separator='Tab',decimal='''' WHERE id=1;";
    }

    void writeCsvSettings() {
        QFETCH(QString, separator);
        QFETCH(QString, decimal);
        QFETCH(QString, update);
        ControlBooks b;
        auto control = CreateRapControl(false);
        LoadRapControl(b.db(), *control, false);
        control->Edit();
        control->FieldByName("separator").SetAsString(separator.toStdString());
        control->FieldByName("decimal").SetAsString(decimal.toStdString());
        QVERIFY(WriteRapCsvSettings(b.db(), *control));
        QCOMPARE(b.writes, (QStringList{"BEGIN IMMEDIATE TRANSACTION", update, "COMMIT"}));
        QCOMPARE(b.row(), "null|null|" + separator + "|" + decimal);
    }

    // A write-back refused by a file another program holds is rolled back and
    // raised; the record keeps what was posted, and the next transaction on
    // the connection begins normally.
    void lockedFile_data() {
        QTest::addColumn<bool>("period");
        QTest::newRow("period") << true;
        QTest::newRow("CSV settings") << false;
    }

    void lockedFile() {
        QFETCH(bool, period);
        ControlBooks b;
        auto control = CreateRapControl(false);
        LoadRapControl(b.db(), *control, false);
        const auto choose = [&](int day) {
            control->Edit();
            control->FieldByName("datrapfin").SetAsDateTime(EncodeDate(2012, 12, day));
            control->FieldByName("separator").SetAsString(day == 30 ? ";" : ",");
        };
        const auto write = [&] {
            return period ? WriteRapPeriod(b.db(), *control, false)
                          : WriteRapCsvSettings(b.db(), *control);
        };
        {
            test::OtherProgram other(b.books.file, "BEGIN EXCLUSIVE");
            choose(30);
            QVERIFY_THROWS_EXCEPTION(ESQLiteException, write());
            QVERIFY(!b.db().IsTransactionOpen());
            // Refused as it begins, for the write lock: nothing to roll back.
            QCOMPARE(b.writes, QStringList{"BEGIN IMMEDIATE TRANSACTION"});
            QCOMPARE(control->State(), dsBrowse);
            QCOMPARE(QString::fromStdString(RapEndDate(*control)), QString("2012-12-30"));
            // Still locked: the next transaction is refused for the lock too,
            // never as one already open.
            try {
                b.db().BeginTransaction();
                QFAIL("a transaction began on a locked file");
            } catch (const ESQLiteException& e) {
                QCOMPARE(e.ErrorCode() & 0xff, int(SQLITE_BUSY));
            }
        }
        QCOMPARE(b.row(), QString("null|null|null|null"));
        choose(31);
        QVERIFY(write());
        QCOMPARE(
            b.row(),
            period
                ? QString("%1|2012-12-31|null|null").arg(QString::fromStdString(YmdText(Today())))
                : QString("null|null|,|"));
    }
};

QTEST_GUILESS_MAIN(TestRapControl)
#include "tst_rapcontrol.moc"
