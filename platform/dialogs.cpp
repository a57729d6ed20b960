/*
 * Every message and dialog goes through the installed DialogHandler, or through a fallback that
 * prints to standard error and cancels every dialog when no handler is set. ShowMessage,
 * MessageDlg and MessageBox each clear the one-shot skip flag before showing anything, so any
 * message shown cancels a pending SkipNextUnhandled. SkipNextUnhandled records a message, and the
 * next ShowUnhandled carrying exactly that message is passed over once. ShowFailure and
 * ShowUnhandled both pass over an EAbort.
 */
#include "dialogs.h"

#include "sysutils.h"

#include <cstdio>

namespace tavrel {

namespace {

// The fallback answers every question with cancel (mrCancel, IDCANCEL) and every file or folder
// dialog with false, leaving the output argument as it was.
class StderrDialogs final : public DialogHandler {
public:
    void showMessage(const std::string& text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    int messageDlg(const std::string& text, TMsgDlgType, int) override {
        showMessage(text);
        return mrCancel;
    }
    int messageBox(const std::string& text, const std::string& caption, int) override {
        showMessage(caption + ": " + text);
        return IDCANCEL;
    }
    bool selectDirectory(const std::string&, std::string&) override { return false; }
    bool openFile(const std::string&, std::string&, int) override { return false; }
    bool saveFile(const std::string&, std::string&) override { return false; }
};

StderrDialogs gStderrDialogs;
DialogHandler* gHandler = nullptr;

} // namespace

DialogHandler* SetDialogHandler(DialogHandler* handler) {
    DialogHandler* previous = gHandler;
    gHandler = handler;
    return previous;
}

// Installing nullptr through SetDialogHandler brings the standard-error fallback back.
DialogHandler& Dialogs() { return gHandler ? *gHandler : gStderrDialogs; }

namespace {
// A failure a control has just shown, which the operation it stops raises again.
std::string gJustShown;
bool gSkipNext = false;
} // namespace

void ShowMessage(const std::string& text) {
    gSkipNext = false;
    Dialogs().showMessage(text);
}

int MessageDlg(const std::string& text, TMsgDlgType type, int buttons) {
    gSkipNext = false;
    return Dialogs().messageDlg(text, type, buttons);
}

int MessageBox(const std::string& text, const std::string& caption, int flags) {
    gSkipNext = false;
    return Dialogs().messageBox(text, caption, flags);
}

void ShowFailure(const std::string& label, const std::exception& e) {
    if (dynamic_cast<const EAbort*>(&e)) return; // shown when it was raised
    ShowMessage(FailureText(label, e));
}

void SkipNextUnhandled(const std::string& message) {
    gJustShown = message;
    gSkipNext = true;
}

void ShowUnhandled(const std::exception& e) {
    if (dynamic_cast<const EAbort*>(&e)) return; // shown when it was raised
    const std::string message = ExceptionMessage(e);
    // Only the exact message recorded is passed over; a different one goes on to ShowMessage,
    // which clears the flag, so a later repeat of the recorded message is shown.
    if (gSkipNext && message == gJustShown) {
        gSkipNext = false;
        return;
    }
    ShowMessage(message);
}

} // namespace tavrel
