// The dialog seam: every message, question and file or folder dialog of the
// program goes through one replaceable handler, so tests can stand in for the
// user. Nothing else in the program shows a message box.
#pragma once

#include <exception>
#include <string>

namespace tavrel {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of MessageDlg, combinable.
enum TMsgDlgBtn : int { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };

// Modal results.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// MessageBox flags and results.
enum : int {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNO = 0x4,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Options of the open-file dialog.
enum TOpenOption : int { ofFileMustExist = 1 };

class DialogHandler {
public:
    virtual ~DialogHandler() = default;
    // A plain message dialog without icon.
    virtual void showMessage(const std::string& text) = 0;
    virtual int messageDlg(const std::string& text, TMsgDlgType type, int buttons) = 0;
    // A message box with caption, buttons and icon (MB_ flags); returns an ID value.
    virtual int messageBox(const std::string& text, const std::string& caption, int flags) = 0;
    // On confirmation `folder` becomes the chosen folder (without a trailing "/").
    virtual bool selectDirectory(const std::string& initialDir, std::string& folder) = 0;
    // On confirmation `fileName` becomes the chosen file's full path.
    virtual bool openFile(const std::string& initialDir, std::string& fileName, int options) = 0;
    virtual bool saveFile(const std::string& initialDir, std::string& fileName) = 0;
};

// Installs a handler and returns the previous one (not owned). Without any
// handler installed, messages go to standard error and dialogs are cancelled.
DialogHandler* SetDialogHandler(DialogHandler* handler);
DialogHandler& Dialogs();

void ShowMessage(const std::string& text);
int MessageDlg(const std::string& text, TMsgDlgType type, int buttons);
int MessageBox(const std::string& text, const std::string& caption, int flags);

// Shows the standard failure text in a plain message dialog; an EAbort,
// already shown, is passed over here and in ShowUnhandled.
void ShowFailure(const std::string& label, const std::exception& e);

// What the application shows for a failure that no handler caught: its message.
void ShowUnhandled(const std::exception& e);
// A control showed this failure a moment ago and raises it again where it stops
// the same user action: ShowUnhandled passes over it once. Any other message
// shown first cancels that.
void SkipNextUnhandled(const std::string& message);

// Runs `body`; any failure is shown under `label` and absorbed. Returns false
// when the body failed.
template <class F> bool Guarded(const std::string& label, F&& body) {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        ShowFailure(label, e);
        return false;
    }
}

} // namespace tavrel
