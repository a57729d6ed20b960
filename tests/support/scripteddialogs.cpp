/*
 * Stands in for the user by recording each dialog call in `shown` and answering from the scripted
 * queues. Questions take the front of `answers`, and file and folder dialogs take the front of
 * `fileNames`. The constructor installs the instance as the dialog handler and the destructor puts
 * back the one it replaced.
 */
#include "scripteddialogs.h"

namespace tavrel::test {

// Keeps the handler that SetDialogHandler hands back so the destructor can reinstall it, so nested
// instances must end in reverse order.
ScriptedDialogs::ScriptedDialogs() : previous_(SetDialogHandler(this)) {}
ScriptedDialogs::~ScriptedDialogs() { SetDialogHandler(previous_); }

std::vector<std::string> ScriptedDialogs::messages() const {
    std::vector<std::string> out;
    // Folder and file dialogs are left out, since their recorded text is only the initial
    // directory.
    for (const auto& s : shown)
        if (s.kind == "message" || s.kind == "messageDlg" || s.kind == "messageBox") out.push_back(s.text);
    return out;
}

void ScriptedDialogs::showMessage(const std::string& text) { shown.push_back({"message", text, "", 0}); }

int ScriptedDialogs::messageDlg(const std::string& text, TMsgDlgType, int buttons) {
    shown.push_back({"messageDlg", text, "", buttons});
    // With no scripted answer left, the question is reported as cancelled rather than failing the
    // call.
    if (answers.empty()) return mrCancel;
    const int a = answers.front();
    answers.pop_front();
    return a;
}

int ScriptedDialogs::messageBox(const std::string& text, const std::string& caption, int flags) {
    shown.push_back({"messageBox", text, caption, flags});
    if (answers.empty()) return IDCANCEL;
    const int a = answers.front();
    answers.pop_front();
    return a;
}

bool ScriptedDialogs::nextFile(std::string& out) {
    if (fileNames.empty()) return false;
    const std::string f = fileNames.front();
    fileNames.pop_front();
    // An empty entry is still consumed, so the next dialog gets the following name, and `out`
    // keeps its old value.
    if (f.empty()) return false;
    out = f;
    return true;
}

bool ScriptedDialogs::selectDirectory(const std::string& initialDir, std::string& folder) {
    shown.push_back({"selectDirectory", initialDir, "", 0});
    return nextFile(folder);
}

bool ScriptedDialogs::openFile(const std::string& initialDir, std::string& fileName, int options) {
    shown.push_back({"openFile", initialDir, "", options});
    return nextFile(fileName);
}

bool ScriptedDialogs::saveFile(const std::string& initialDir, std::string& fileName) {
    shown.push_back({"saveFile", initialDir, "", 0});
    return nextFile(fileName);
}

} // namespace tavrel::test
