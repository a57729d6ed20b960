#include "dialogs.h"

#include "sysutils.h"

#include <cstdio>

namespace tavrel {

namespace {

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

DialogHandler& Dialogs() { return gHandler ? *gHandler : gStderrDialogs; }

void ShowMessage(const std::string& text) { Dialogs().showMessage(text); }

int MessageDlg(const std::string& text, TMsgDlgType type, int buttons) {
    return Dialogs().messageDlg(text, type, buttons);
}

int MessageBox(const std::string& text, const std::string& caption, int flags) {
    return Dialogs().messageBox(text, caption, flags);
}

void ShowFailure(const std::string& label, const std::exception& e) {
    ShowMessage(FailureText(label, e));
}

void ShowUnhandled(const std::exception& e) {
    if (dynamic_cast<const EReported*>(&e)) return; // shown a moment ago
    ShowMessage(ExceptionMessage(e));
}

} // namespace tavrel
