// The user at the keyboard and the menu bar, as window tests need them.
#pragma once

#include "frmmenu.h"
#include "testutil.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QString>
#include <QtTest>

namespace tavrel::test {

// Types over what the edit holds, like a keyboard that can write any letter.
inline void Retype(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &release);
    }
}

// Which of the main window's six top-level items are enabled, e.g. "FH" for
// File and Help.
inline QString EnabledMenus(TFormMenu& menu) {
    static const char letters[] = "FOTRTH";
    QString out;
    const QList<QAction*> items = Child<QMenuBar>(menu, "mMenuGl")->actions();
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->isEnabled()) out += QChar(letters[i]);
    return out;
}

} // namespace tavrel::test
