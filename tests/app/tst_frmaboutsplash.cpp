// The start-up splash: borderless, its caption and product line, and a bar
// that shows only its filling, four steps of 25.
#include "frmaboutsplash.h"

#include <QLabel>
#include <QProgressBar>
#include <QtTest>

using namespace tavrel;

class TestFrmAboutSplash : public QObject {
    Q_OBJECT

private slots:
    void layoutAndSteps() {
        TFormAboutSplash splash;
        QVERIFY(!splash.isVisible());
        QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(splash.windowTitle(), QString("TAVREL"));
        QCOMPARE(splash.findChild<QLabel*>("Label1")->text(), QString("tavrel v3.2.9"));
        auto* bar = splash.findChild<QProgressBar*>("ProgressBar1");
        QVERIFY(bar);
        QVERIFY(!bar->isTextVisible());
        QCOMPARE(bar->geometry(), QRect(73, 179, 375, 20));
        QStringList shown;
        for (int i = 0; i < 4; ++i) {
            splash.StepProgress(25);
            shown << QString::number(bar->value());
        }
        QCOMPARE(shown.join(' '), QString("25 50 75 100"));
    }
};

QTEST_MAIN(TestFrmAboutSplash)
#include "tst_frmaboutsplash.moc"
