#include "qtdialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace tavrel {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Message texts use CR LF between lines; a label shows them as line breaks.
QString MessageText(const std::string& s) {
    QString t = Q(s);
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

QWidget* ActiveParent() { return QApplication::activeWindow(); }

} // namespace

void QtDialogs::showMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), MessageText(text),
                    QMessageBox::Ok, ActiveParent());
    box.exec();
}

int QtDialogs::messageDlg(const std::string& text, TMsgDlgType type, int buttons) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (type) {
    case TMsgDlgType::mtWarning: icon = QMessageBox::Warning; break;
    case TMsgDlgType::mtError: icon = QMessageBox::Critical; break;
    case TMsgDlgType::mtInformation: icon = QMessageBox::Information; break;
    case TMsgDlgType::mtConfirmation: icon = QMessageBox::Question; break;
    case TMsgDlgType::mtCustom: break;
    }
    QMessageBox::StandardButtons qb;
    if (buttons & mbYes) qb |= QMessageBox::Yes;
    if (buttons & mbNo) qb |= QMessageBox::No;
    if (buttons & mbOK) qb |= QMessageBox::Ok;
    if (buttons & mbCancel) qb |= QMessageBox::Cancel;
    if (!qb) qb = QMessageBox::Ok;
    QMessageBox box(icon, QApplication::applicationDisplayName(), MessageText(text), qb, ActiveParent());
    switch (box.exec()) {
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    case QMessageBox::Ok: return mrOk;
    default: return mrCancel;
    }
}

int QtDialogs::messageBox(const std::string& text, const std::string& caption, int flags) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (flags & 0xF0) {
    case MB_ICONSTOP: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    }
    QMessageBox::StandardButtons qb = QMessageBox::Ok;
    if ((flags & 0xF) == MB_OKCANCEL) qb = QMessageBox::Ok | QMessageBox::Cancel;
    if ((flags & 0xF) == MB_YESNO) qb = QMessageBox::Yes | QMessageBox::No;
    QMessageBox box(icon, Q(caption), MessageText(text), qb, ActiveParent());
    switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
    }
}

bool QtDialogs::selectDirectory(const std::string& initialDir, std::string& folder) {
    QFileDialog dlg(ActiveParent(), QString(), Q(initialDir));
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    folder = dlg.selectedFiles().first().toStdString();
    return true;
}

bool QtDialogs::openFile(const std::string& initialDir, std::string& fileName, int options) {
    QFileDialog dlg(ActiveParent(), QString(), Q(initialDir));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode((options & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    fileName = dlg.selectedFiles().first().toStdString();
    return true;
}

bool QtDialogs::saveFile(const std::string& initialDir, std::string& fileName) {
    QFileDialog dlg(ActiveParent(), QString(), Q(initialDir));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    fileName = dlg.selectedFiles().first().toStdString();
    return true;
}

void InstallQtDialogs() {
    static QtDialogs dialogs;
    SetDialogHandler(&dialogs);
}

} // namespace tavrel
