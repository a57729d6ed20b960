// The status bar: numbered panels, and its place at the bottom of a window.
#include "stdctrls.h"

#include <QtTest>

using namespace tavrel;

class TestStdCtrls : public QObject {
    Q_OBJECT
private slots:
    // Panel 1 was never set and reads empty. Index 5 is out of range, so setting it changes
    // nothing and reading it gives an empty string.
    void panels() {
        TStatusBar bar;
        bar.SetPanels({300, 50});
        bar.SetPanelText(0, "12,5 is not a number");
        bar.SetPanelText(5, "ignored");
        QCOMPARE(bar.PanelCount(), 2);
        QCOMPARE(bar.PanelText(0), std::string("12,5 is not a number"));
        QCOMPARE(bar.PanelText(1), std::string());
        QCOMPARE(bar.PanelText(5), std::string());
    }

    void keepsToTheBottomEdge() {
        QWidget window;
        window.resize(300, 200);
        auto* bar = new TStatusBar(&window);
        bar->setFixedHeight(21);
        window.show();
        // The window is shown before this resize, so the bar must follow it: full width at y = 310
        // − 21 = 289.
        window.resize(420, 310);
        QCOMPARE(bar->geometry(), QRect(0, 310 - 21, 420, 21));
    }
};

QTEST_MAIN(TestStdCtrls)
#include "tst_stdctrls.moc"
