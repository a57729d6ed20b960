// Number and date conversion and formatting with the process-wide settings.
#include "sysutils.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace tavrel;

class TestSysutils : public QObject {
    Q_OBJECT
private slots:
    // The rows show that '#' places left unused are dropped, but blank group separators are still
    // written. Leading commas, by contrast, are not ("commas small" gives "12.00"). A zero that
    // comes from −0.0 or from rounding gets no sign. A digit added by a carry, as in "carry",
    // starts a new group. Digits beyond the mask's places are still printed, with the extra ones
    // ungrouped ("12345 678 901.00").
    void formatFloat_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Blanks between the groups are always written; the sign takes a place.
        const QString spaced = "### ### ##0.00";
        QTest::newRow("grouped") << spaced << 1234.5 << " 1 234.50";
        QTest::newRow("small") << spaced << 5.0 << "  5.00";
        QTest::newRow("zero") << spaced << 0.0 << "  0.00";
        QTest::newRow("negative zero") << spaced << -0.0 << "  0.00";
        QTest::newRow("rounds to zero") << spaced << -0.004 << "  0.00";
        QTest::newRow("full") << spaced << 1234567.891 << "1 234 567.89";
        QTest::newRow("negative") << spaced << -1234567.891 << "-1 234 567.89";
        // As a double, 2.675 lies slightly below 2.675, yet the expected text is 2.68.
        QTest::newRow("half up") << spaced << 2.675 << "  2.68";
        QTest::newRow("carry") << spaced << 999999.999 << "1 000 000.00";
        QTest::newRow("beyond mask") << spaced << 12345678901.0 << "12345 678 901.00";
        const QString wide = "### ### ### ##0.00";
        QTest::newRow("wide zero") << wide << 0.0 << "   0.00";
        QTest::newRow("wide 5.25") << wide << 5.25 << "   5.25";
        QTest::newRow("wide -12.5") << wide << -12.5 << "   -12.50";
        QTest::newRow("wide 1234.5") << wide << 1234.5 << "  1 234.50";
        QTest::newRow("wide -1234.5") << wide << -1234.5 << "  -1 234.50";
        QTest::newRow("wide 1234567.89") << wide << 1234567.89 << " 1 234 567.89";
        QTest::newRow("wide full") << wide << 1234567890.12 << "1 234 567 890.12";
        QTest::newRow("wide beyond") << wide << 12345678901.0 << "12 345 678 901.00";
        QTest::newRow("commas") << "###,###,##0.00" << 1234567.5 << "1,234,567.50";
        QTest::newRow("commas negative") << "###,###,##0.00" << -1234.5 << "-1,234.50";
        QTest::newRow("commas small") << "###,###,##0.00" << 12.0 << "12.00";
        QTest::newRow("plain") << "###########0.00" << -1234.5 << "-1234.50";
        QTest::newRow("plain zero") << "###########0.00" << 0.0 << "0.00";
        QTest::newRow("fraction only") << "###########0.00" << 0.5 << "0.50";
    }
    void formatFloat() {
        QFETCH(QString, mask);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(FormatFloat(mask.toStdString(), value)), text);
    }

    // FloatToFixed rounds −40.005 away from zero and drops the sign of −0.0. 1e308 prints all 309
    // integer digits, plus the point and two decimals, 312 characters. FloatToStr prints 0.1 + 0.2
    // as 0.3, keeps 1000 plain, and writes 1e20 in exponent form.
    void fixedAndGeneral() {
        QCOMPARE(FloatToFixed(100, 2), std::string("100.00"));
        QCOMPARE(FloatToFixed(-40.005, 2), std::string("-40.01"));
        QCOMPARE(FloatToFixed(-0.0, 2), std::string("0.00"));
        const std::string huge = FloatToFixed(1e308, 2);
        QCOMPARE(huge.size(), size_t(309 + 3));
        QVERIFY(StartsWith(huge, "1000000000000000"));
        QCOMPARE(FloatToStr(12.5), std::string("12.5"));
        QCOMPARE(FloatToStr(1000), std::string("1000"));
        QCOMPARE(FloatToStr(1e20), std::string("1E20"));
        QCOMPARE(FloatToStr(0.1 + 0.2), std::string("0.3"));
    }

    // Only a dot is taken as the decimal mark, and surrounding blanks are allowed. Commas, "inf",
    // hexadecimal and values too large for a double are refused. Values too near zero are accepted
    // as 0, while a subnormal such as 1e-310 is kept as it is.
    void strToFloat_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("decimal") << "12.50" << true << 12.5;
        QTest::newRow("blanks") << " 7 " << true << 7.0;
        QTest::newRow("exponent") << "1e3" << true << 1000.0;
        QTest::newRow("negative") << "-0.5" << true << -0.5;
        QTest::newRow("comma") << "1,5" << false << 0.0;
        QTest::newRow("thousands") << "1,000.5" << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("inf") << "inf" << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
        QTest::newRow("overflow") << "1e999" << false << 0.0;
        // A number all the same: 0, as the cent it rounds to.
        QTest::newRow("underflow") << "1e-400" << true << 0.0;
        QTest::newRow("negative underflow") << "-1000e-403" << true << 0.0;
        QTest::newRow("subnormal") << "1e-310" << true << 1e-310;
        QTest::newRow("dot alone") << "." << false << 0.0;
    }
    void strToFloat() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // Preset to −1 so that a successful parse must visibly overwrite it.
        double v = -1;
        QCOMPARE(TryStrToFloat(text.toStdString(), v), ok);
        if (ok) QCOMPARE(v, value);
    }

    // A number in the notation TryStrToFloat takes, beyond a double: too
    // large, not malformed. A value too near 0 (taken as 0), and what is no
    // number, are not.
    void floatTextOverflows_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("overflows");
        // 0.001e312 is 1e309 and 99999e305 is about 1e310, so both lie beyond the largest double
        // (about 1.8e308).
        QTest::newRow("1e400") << "1e400" << true;
        QTest::newRow("-1e400") << "-1e400" << true;
        QTest::newRow("1.5E309") << "1.5E309" << true;
        QTest::newRow("99999e305") << "99999e305" << true;
        QTest::newRow("0.001e312") << "0.001e312" << true;
        QTest::newRow("1e20, a double") << "1e20" << false;
        QTest::newRow("largest double") << "1.7976931348623157e308" << false;
        QTest::newRow("1e-400, too near 0") << "1e-400" << false;
        QTest::newRow("1000e-403, too near 0") << "1000e-403" << false;
        QTest::newRow("abc") << "abc" << false;
        QTest::newRow("1e") << "1e" << false;
        QTest::newRow("--1") << "--1" << false;
        // A trailing letter makes the text malformed, so it is not counted as an overflow.
        QTest::newRow("1e400 and a letter") << "1e400x" << false;
        QTest::newRow("1,5e400") << "1,5e400" << false;
    }
    void floatTextOverflows() {
        QFETCH(QString, text);
        QFETCH(bool, overflows);
        QCOMPARE(FloatTextOverflows(text.toStdString()), overflows);
        double v = -1;
        // Any text that counts as an overflow must also be refused by TryStrToFloat.
        QVERIFY(!TryStrToFloat(text.toStdString(), v) || !overflows); // refused there
    }

    void integers() {
        int64_t v = 0;
        // The 64-bit minimum is accepted. One past the maximum, trailing letters and empty text
        // are refused, and StrToInt throws EConvertError instead of returning false.
        QVERIFY(TryStrToInt("-9223372036854775808", v));
        QCOMPARE(v, std::numeric_limits<int64_t>::min());
        QVERIFY(!TryStrToInt("9223372036854775808", v));
        QVERIFY(!TryStrToInt("12a", v));
        QVERIFY(!TryStrToInt("", v));
        QVERIFY_THROWS_EXCEPTION(EConvertError, StrToInt("x"));
    }

    void dates() {
        // Day 0 is 1899-12-30, and 2012-03-15 is day 40983. Years below 1000 are padded to four
        // digits. DayOfTheWeek counts Monday as 1 through Sunday as 7. Years 1 and 9999 round-trip
        // through EncodeDate and DecodeDate.
        QCOMPARE(EncodeDate(1899, 12, 30), 0.0);
        QCOMPARE(EncodeDate(2012, 3, 15), 40983.0);
        QCOMPARE(DateToStr(EncodeDate(2012, 3, 15)), std::string("2012-03-15"));
        QCOMPARE(DateToStr(EncodeDate(999, 12, 1)), std::string("0999-12-01"));
        QCOMPARE(FormatDateTime("yyyy-mm-dd hh:nn:ss", EncodeDate(2012, 3, 15) + EncodeTime(10, 30, 5, 0)),
                 std::string("2012-03-15 10:30:05"));
        QCOMPARE(DayOfTheWeek(EncodeDate(2010, 2, 1)), 1);  // a Monday
        QCOMPARE(DayOfTheWeek(EncodeDate(2010, 8, 1)), 7);  // a Sunday
        QCOMPARE(DayOfTheWeek(EncodeDate(1000, 1, 1)), 3);  // proleptic Gregorian Wednesday
        int y, m, d;
        DecodeDate(EncodeDate(1, 1, 1), y, m, d);
        QCOMPARE(QList<int>({y, m, d}), QList<int>({1, 1, 1}));
        DecodeDate(EncodeDate(9999, 12, 31), y, m, d);
        QCOMPARE(QList<int>({y, m, d}), QList<int>({9999, 12, 31}));
        QCOMPARE(StrToDate("2012-01-31"), EncodeDate(2012, 1, 31));
        // February 2012 has 29 days, so the 30th is refused with EConvertError.
        QVERIFY_THROWS_EXCEPTION(EConvertError, StrToDate("2012-02-30"));
    }

    // A value outside the years 1 to 9999 (a number read where a date was
    // expected) is decoded, formatted and given a weekday as the nearest end
    // of that range, never as a day count the calendar arithmetic overflows on.
    void datesOutsideTheCalendar_data() {
        // NaN is shown as the first moment. The last row expects −693593.5, half a day before
        // EncodeDate(1, 1, 1), to read as noon on that first day.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        const double inf = std::numeric_limits<double>::infinity();
        const QString first = "0001-01-01 00:00:00.000", last = "9999-12-31 23:59:59.999";
        QTest::newRow("1e300") << 1e300 << last;
        QTest::newRow("-1e300") << -1e300 << first;
        QTest::newRow("beyond 64-bit days") << 1e19 << last;
        QTest::newRow("at the 64-bit limit") << -9.3e18 << first;
        QTest::newRow("year 10000") << EncodeDate(9999, 12, 31) + 1 << last;
        QTest::newRow("year 0") << EncodeDate(1, 1, 1) - 1 << first;
        QTest::newRow("infinite") << inf << last;
        QTest::newRow("minus infinite") << -inf << first;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << first;
        QTest::newRow("last moment kept") << EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 999) << last;
        QTest::newRow("first day's noon kept") << EncodeDate(1, 1, 1) - 0.5 << "0001-01-01 12:00:00.000";
    }
    void datesOutsideTheCalendar() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value)), text);
        int y, m, d;
        DecodeDate(value, y, m, d);
        // The decoded date must be the range end that the value was moved to, and the weekday of
        // the raw value must match that end's weekday.
        QCOMPARE(QString::fromStdString(DateToStr(EncodeDate(y, m, d))), text.left(10));
        QCOMPARE(DayOfTheWeek(value), DayOfTheWeek(EncodeDate(y, m, d)));
    }

    // The message repeats the numbers as given, unpadded, as "y-m-d".
    void invalidDateText_data() {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("d");
        QTest::addColumn<QString>("message");
        QTest::newRow("after 9999") << 10000 << 1 << 1 << "10000-1-1 is not a valid date specification";
        QTest::newRow("year 0") << 0 << 12 << 1 << "0-12-1 is not a valid date specification";
        QTest::newRow("29 Feb 2011") << 2011 << 2 << 29 << "2011-2-29 is not a valid date specification";
    }
    void invalidDateText() {
        QFETCH(int, y);
        QFETCH(int, m);
        QFETCH(int, d);
        QFETCH(QString, message);
        try {
            EncodeDate(y, m, d);
            QFAIL("no exception");
        } catch (const EConvertError& e) {
            QCOMPARE(QString::fromStdString(e.Message()), message);
        }
    }

    // FailureText joins the label, the exception's class name and its message with CRLF. An
    // exception from outside the program's own classes is named plain "Exception".
    void failureText() {
        const EInOutError e("cannot");
        QCOMPARE(FailureText("ERROR(X.Y):", e), std::string("ERROR(X.Y):\r\nEInOutError\r\ncannot"));
        const std::runtime_error other("boom");
        QCOMPARE(FailureText("L", other), std::string("L\r\nException\r\nboom"));
    }

    void utf8Cut() {
        // É, é and the no-break space take two bytes each, so the 9 bytes hold 6 code points.
        // Utf8Left counts code points, so it never splits a character. UpperCaseAZ changes only
        // the letters a to z.
        const std::string s = "Été\xC2\xA0:x"; // É, t, é, NBSP, :, x
        QCOMPARE(Utf8Length(s), size_t(6));
        QCOMPARE(Utf8Left(s, 4), std::string("Été\xC2\xA0"));
        QCOMPARE(UpperCaseAZ("abcé"), std::string("ABCé"));
    }
};

QTEST_GUILESS_MAIN(TestSysutils)
#include "tst_sysutils.moc"
