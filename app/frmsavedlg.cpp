#include "frmsavedlg.h"

#include "bookshold.h"
#include "dialogs.h"
#include "dmdirectory.h"
#include "fileutil.h"
#include "ui_frmsavedlg.h"
#include "uniwzmisc.h"

#include <QStyle>

namespace tavrel {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
} // namespace

TFormSaveDlg::TFormSaveDlg(QWidget* owner) : TForm(owner), ui_(std::make_unique<Ui::TFormSaveDlg>()) {
    ui_->setupUi(this);
    ui_->btbtnDataDir->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    connect(ui_->btbtnDataDir, &QPushButton::clicked, this, &TFormSaveDlg::btbtnDataDirClick);
    connect(ui_->btbtnSave, &QPushButton::clicked, this, &TFormSaveDlg::btbtnSaveClick);
    FormCreate();
}

TFormSaveDlg::~TFormSaveDlg() = default;

void TFormSaveDlg::FormCreate() {
    Guarded("ERROR(TFormSaveDlg.FormCreate):", [&] {
        setVisible(false);
        QPalette p = ui_->edtDir->palette();
        p.setColor(QPalette::Base, ToQColor(wzmHexToTColor(wzmReadOnlyColor)));
        ui_->edtDir->setPalette(p);
        ui_->edtFname->clear();
        Saved = false;
    });
}

void TFormSaveDlg::Initialize(int left, int top) {
    Guarded("ERROR(TFormSaveDlg.Initialize):", [&] { move(left, top); });
}

void TFormSaveDlg::FormShow() {
    Guarded("ERROR(TFormSaveDlg.FormShow):", [&] { ui_->edtDir->setText(Q(DataDir)); });
}

void TFormSaveDlg::btbtnDataDirClick() {
    Guarded("ERROR(TFormSaveDlg.btbtnDataDirClick):", [&] {
        Tdmdir dir(this);
        ui_->edtDir->setText(Q(dir.dirChoose()));
    });
}

void TFormSaveDlg::btbtnSaveClick() {
    // This handler guards nothing of its own; a failure is shown as an
    // unhandled one.
    try {
        Saved = false;
        if (ui_->edtFname->text().isEmpty()) {
            ShowMessage("A file name must be entered");
            return;
        }
        FileName = ui_->edtDir->text().toStdString() + ui_->edtFname->text().toStdString();
        if (FileExists(FileName)) {
            if (MessageBox(StrFmt("File %s exists. Replace?", FileName.c_str()), "File exists",
                           MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
                return;
            // Checked here, not at the open that follows: by then the file is
            // gone. Held while it is deleted, so that no copy opens it meanwhile;
            // a copy that only reads the books is not to lose them either.
            TBooksHold hold;
            try {
                hold = TBooksHold(FileName);
            } catch (const EInOutError& e) {
                // A file the program cannot open cannot be told free of
                // another copy: it is left as it is.
                ShowMessage(e.Message() + "\r\n\r\nThe file is not replaced: the program cannot tell whether another "
                                          "copy has it open.");
                return;
            }
            if (!hold.Alone()) {
                ShowMessage(BooksOpenElsewhereText(FileName));
                return;
            }
            DeleteFile(FileName);
        }
        Saved = true;
        close();
    } catch (const std::exception& e) {
        ShowUnhandled(e);
    }
}

void TFormSaveDlg::FormClose() {
    Guarded("ERROR(TFormSaveDlg.FormClose):", [&] {
        if (!Saved) FileName.clear();
    });
}

} // namespace tavrel
