// The window that names a new database file: a folder and a file name.
#pragma once

#include "forms.h"

#include <memory>
#include <string>

namespace Ui {
class TFormSaveDlg;
}

namespace tavrel {

class TFormSaveDlg : public TForm {
    Q_OBJECT
public:
    explicit TFormSaveDlg(QWidget* owner = nullptr);
    ~TFormSaveDlg() override;

    void Initialize(int left, int top);

    bool Saved = false;
    std::string FileName; // the full name of the new file, empty when given up
    std::string DataDir;  // the folder proposed to the user


protected:
    void FormShow() override;
    void FormClose() override;

private:
    void FormCreate();
    void btbtnDataDirClick();
    void btbtnSaveClick();

    std::unique_ptr<Ui::TFormSaveDlg> ui_;
};

} // namespace tavrel
