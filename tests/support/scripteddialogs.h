// Test stand-in for the user at the dialog seam: records every text shown and
// answers questions and file dialogs from a script.
#pragma once

#include "dialogs.h"

#include <deque>
#include <string>
#include <vector>

namespace tavrel::test {

struct ShownDialog {
    std::string kind; // "message", "messageDlg", "messageBox", "selectDirectory", "openFile", "saveFile"
    std::string text;
    std::string caption;
    int flags = 0;
};

class ScriptedDialogs final : public DialogHandler {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    std::vector<ShownDialog> shown;
    // Answers, consumed in order by the calls that need one.
    std::deque<int> answers;           // messageDlg / messageBox results
    std::deque<std::string> fileNames; // dialogs; an empty text cancels

    std::vector<std::string> messages() const; // texts of messages and questions, in order
    void clear() { shown.clear(); }

    void showMessage(const std::string& text) override;
    int messageDlg(const std::string& text, TMsgDlgType type, int buttons) override;
    int messageBox(const std::string& text, const std::string& caption, int flags) override;
    bool selectDirectory(const std::string& initialDir, std::string& folder) override;
    bool openFile(const std::string& initialDir, std::string& fileName, int options) override;
    bool saveFile(const std::string& initialDir, std::string& fileName) override;

private:
    bool nextFile(std::string& out);
    DialogHandler* previous_;
};

} // namespace tavrel::test
