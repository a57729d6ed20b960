// Windows and the modal seam. Every window other than the main one is a TForm:
// a dialog whose close handler runs however it is closed (close box, a button,
// code), shown modally through ShowModal, which tests can replace with a
// driver. Escape closes no TForm: closing writes what the window holds, and a
// key meant to undo typing must not store it.
#pragma once

#include "colors.h"

#include <QDialog>

#include <functional>

namespace tavrel {

QColor ToQColor(TColor c);

class TForm : public QDialog {
    Q_OBJECT
public:
    explicit TForm(QWidget* owner = nullptr);

    int Left() const { return x(); }
    int Top() const { return y(); }
    void SetLeft(int left) { move(left, y()); }
    void SetTop(int top) { move(x(), top); }

    void done(int result) override;

protected:
    // Run on every showing and on every close.
    virtual void FormShow() {}
    virtual void FormClose() {}

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool closing_ = false;
};

// Shows a window modally and returns its modal result. A test can install a
// driver that receives the shown window, works it and closes it; a window the
// driver leaves open is closed afterwards, which runs its close handler.
using ModalDriver = std::function<void(QDialog* window)>;
int ShowModal(QDialog* window);
ModalDriver SetModalDriver(ModalDriver driver);

// Lets the event loop process what is waiting.
void ProcessMessages();

// Shows the busy cursor for its lifetime.
class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

} // namespace tavrel
