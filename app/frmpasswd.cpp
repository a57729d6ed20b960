/*
 * Builds the password prompt hidden with a masked entry; Submit only closes the window, and since
 * nothing clears the field, Text still returns the typed password afterwards.
 */
#include "frmpasswd.h"

#include "dialogs.h"
#include "ui_frmpasswd.h"

namespace tavrel {

TFormPasswd* FormPasswd = nullptr;

TFormPasswd::TFormPasswd(QWidget* owner) : TForm(owner), ui_(std::make_unique<Ui::TFormPasswd>()) {
    ui_->setupUi(this);
    connect(ui_->btBtnSubmit, &QPushButton::clicked, this, &TFormPasswd::btBtnSubmitClick);
    FormCreate();
}

TFormPasswd::~TFormPasswd() = default;

void TFormPasswd::FormCreate() {
    Guarded("ERROR(TFormPasswd.FormCreate):", [&] {
        setVisible(false);
        ui_->edtPasswd->setEchoMode(QLineEdit::Password);
        // Each character shows as '*', whatever the style's own mark.
        ui_->edtPasswd->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
    });
}

void TFormPasswd::btBtnSubmitClick() {
    // Closing is all Submit does: the caller reads Text once the window has closed.
    Guarded("ERROR(TFormPasswd.btBtnSubmitClick):", [&] { close(); });
}

// Reads the field anew on each call.
std::string TFormPasswd::Text() const { return ui_->edtPasswd->text().toStdString(); }

} // namespace tavrel
