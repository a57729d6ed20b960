#include "forms.h"

#include <QApplication>
#include <QColor>
#include <QKeyEvent>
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
    if (!gModalDriver) return window->exec();
    window->setResult(0);
    window->show();
    gModalDriver(window);
    if (window->isVisible()) window->close();
    return window->result();
}

void ProcessMessages() { QCoreApplication::processEvents(); }

TBusyCursor::TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
TBusyCursor::~TBusyCursor() { QApplication::restoreOverrideCursor(); }

} // namespace tavrel
