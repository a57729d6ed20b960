/*
 * Builds the About window. After setupUi, FormCreate hides it, writes the fixed lines into Memo1
 * one per row, centres them, returns the caret to the start and paints the read-only background
 * colour.
 */
#include "frmabout.h"

#include "ui_frmabout.h"
#include "uniwzmisc.h"

#include <QTextEdit>

namespace tavrel {

namespace {
const char* const kAboutLines[] = {
    "",
    "tavrel v3.2.9",
    "",
    "Double-entry bookkeeping for teaching and practising accounting:",
    "chart of accounts, general journal, general ledger and worksheets,",
    "trial balance and financial statements.",
    "",
    "See documentation for details.",
};
}

TFormAbout::TFormAbout(QWidget* owner) : TForm(owner), ui_(std::make_unique<Ui::TFormAbout>()) {
    ui_->setupUi(this);
    FormCreate();
}

TFormAbout::~TFormAbout() = default;

// Creation catches nothing: a failure here reaches the caller.
void TFormAbout::FormCreate() {
    setVisible(false);
    move(50, 50);
    QString text;
    for (const char* line : kAboutLines) text += QString::fromUtf8(line) + "\n";
    ui_->Memo1->setPlainText(text);
    // Alignment applies to the selected paragraphs, so all text is selected first; moving the
    // cursor to Start then drops the selection.
    ui_->Memo1->selectAll();
    ui_->Memo1->setAlignment(Qt::AlignCenter);
    QTextCursor c = ui_->Memo1->textCursor();
    c.movePosition(QTextCursor::Start);
    ui_->Memo1->setTextCursor(c);
    QPalette p = ui_->Memo1->palette();
    p.setColor(QPalette::Base, ToQColor(wzmHexToTColor(wzmReadOnlyColor)));
    ui_->Memo1->setPalette(p);
    ui_->Memo1->setFocus();
}

} // namespace tavrel
