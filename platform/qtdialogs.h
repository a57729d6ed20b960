// The default dialog handler: Qt message boxes and non-native file dialogs.
#pragma once

#include "dialogs.h"

namespace tavrel {

class QtDialogs final : public DialogHandler {
public:
    void showMessage(const std::string& text) override;
    int messageDlg(const std::string& text, TMsgDlgType type, int buttons) override;
    int messageBox(const std::string& text, const std::string& caption, int flags) override;
    bool selectDirectory(const std::string& initialDir, std::string& folder) override;
    bool openFile(const std::string& initialDir, std::string& fileName, int options) override;
    bool saveFile(const std::string& initialDir, std::string& fileName) override;
};

// Installs one process-wide QtDialogs as the dialog handler.
void InstallQtDialogs();

} // namespace tavrel
