// The program's own message boxes on screen: a text of any length stays
// inside the screen and scrolls, the box opens over the active window, the
// text is shown exactly, and Escape gives the box's usual answer.
#include "qtdialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace tavrel;

namespace {

// Runs `look` on the box once it is shown, then answers it with `key`.
void WhenShown(const std::function<void(QDialog&)>& look, Qt::Key key = Qt::Key_Escape) {
    // A zero-delay timer queues the lambda, which first runs once MessageBox's modal loop is
    // processing events, when activeModalWidget is the box. `look` and `key` are captured by value
    // because WhenShown returns before the lambda runs. A failing QVERIFY here returns only from
    // the lambda.
    QTimer::singleShot(0, [look, key] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(box);
        look(*box);
        QTest::keyClick(box, key);
    });
}

std::string LongStatement() {
    std::string text = "ERROR(TdmJougen.ExecuteSqlJg):\r\nINSERT INTO jougen (id, jgexplic) VALUES (1, '";
    for (int i = 0; i < 300; ++i) text += "explained ";
    return text + "');\r\nESQLiteException\r\ndatabase is locked";
}

} // namespace

class TestQtDialogs : public QObject {
    Q_OBJECT

private slots:
    // Installed once before every test, so MessageBox and MessageDlg open the program's own boxes.
    void initTestCase() { InstallQtDialogs(); }

    // A short line, a long text with line breaks, and a single 4,000-character word that cannot be
    // wrapped.
    void textStaysOnScreen_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("one line") << QString("New File Cancelled");
        QTest::newRow("a 3,000-character statement") << QString::fromStdString(LongStatement());
        QTest::newRow("one word of 4,000 characters") << QString(4000, QChar('x'));
    }
    void textStaysOnScreen() {
        QFETCH(QString, text);
        QWidget window;
        window.setGeometry(420, 260, 300, 200);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        bool looked = false;
        WhenShown([&](QDialog& box) {
            const QRect screen = box.screen()->availableGeometry();
            // frameGeometry includes the title bar, so the whole window, not just its contents,
            // must fit the available area.
            QVERIFY2(screen.contains(box.frameGeometry()),
                     qPrintable(QString("box %1x%2 at %3,%4").arg(box.width()).arg(box.height()).arg(box.x()).arg(box.y())));
            auto* buttons = box.findChild<QDialogButtonBox*>();
            QVERIFY(buttons);
            // The first button must be visible and fully on screen, so long text cannot push the
            // answer buttons out of reach.
            QAbstractButton* ok = buttons->buttons().value(0);
            QVERIFY(ok && ok->isVisible());
            QVERIFY(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
            auto* shown = box.findChild<QTextEdit*>("text");
            QVERIFY(shown);
            QString expected = text;
            expected.replace("\r\n", "\n");
            QCOMPARE(shown->toPlainText(), expected);
            // Over the window that was active, as far as the screen allows.
            if (box.height() < screen.height() / 2)
                QVERIFY((box.frameGeometry().center() - window.frameGeometry().center()).manhattanLength() < 40);
            looked = true;
        });
        // Blocks until the queued lambda presses Escape. `looked` shows that the checks inside it
        // actually ran.
        MessageBox(text.toStdString(), "caption", MB_OK);
        QVERIFY(looked);
    }

    void escapeGivesTheUsualAnswer_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("answer");
        // Escape answers OK on a lone OK box, Cancel on OK/Cancel, and No on Yes/No.
        QTest::newRow("OK") << int(MB_OK) << int(IDOK);
        QTest::newRow("OK, Cancel") << int(MB_OKCANCEL | MB_ICONQUESTION) << int(IDCANCEL);
        QTest::newRow("Yes, No") << int(MB_YESNO) << int(IDNO);
    }
    void escapeGivesTheUsualAnswer() {
        QFETCH(int, flags);
        QFETCH(int, answer);
        // No checks; the box is only answered with Escape.
        WhenShown([](QDialog&) {});
        QCOMPARE(MessageBox("Replace it?", "caption", flags), answer);
    }

    void buttonsAnswer() {
        // Clicks the Yes button, so MessageDlg must turn that standard button into mrYes.
        WhenShown([](QDialog& box) {
            for (QAbstractButton* b : box.findChild<QDialogButtonBox*>()->buttons())
                if (box.findChild<QDialogButtonBox*>()->standardButton(b) == QDialogButtonBox::Yes) b->click();
        });
        QCOMPARE(MessageDlg("Go on?", TMsgDlgType::mtConfirmation, mbYes | mbNo), int(mrYes));
    }
};

QTEST_MAIN(TestQtDialogs)
#include "tst_qtdialogs.moc"
