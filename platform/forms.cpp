#include "forms.h"

#include <QApplication>
#include <QColor>
#include <QKeyEvent>
#include <QPointer>
#include <QShowEvent>

namespace tavrel {

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

TForm::TForm(QWidget* owner) : QDialog(owner) {}

void TForm::done(int result) {
    // Close box, accept() and close() all end here.
    if (!closing_) {
        closing_ = true;
        FormClose();
        closing_ = false;
    }
    QDialog::done(result);
}

void TForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TForm::keyPressEvent(QKeyEvent* event) {
    // A dialog rejects itself on Escape; here the controls have had their
    // chance to undo with it, and the window stays open.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

namespace {
ModalDriver gModalDriver;
}

ModalDriver SetModalDriver(ModalDriver driver) {
    ModalDriver previous = std::move(gModalDriver);
    gModalDriver = std::move(driver);
    return previous;
}

int ShowModal(QDialog* window) {
    // The window that opened this one takes the keys again once it closes,
    // without waiting for the window system to hand the activation back.
    const QPointer<QWidget> opener = QApplication::activeWindow();
    int result = 0;
    if (!gModalDriver) {
        result = window->exec();
    } else {
        window->setResult(0);
        window->show();
        gModalDriver(window);
        if (window->isVisible()) window->close();
        result = window->result();
    }
    if (opener && opener != window && opener->isVisible()) opener->activateWindow();
    return result;
}

void ProcessMessages() { QCoreApplication::processEvents(); }

TBusyCursor::TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
TBusyCursor::~TBusyCursor() { QApplication::restoreOverrideCursor(); }

} // namespace tavrel
