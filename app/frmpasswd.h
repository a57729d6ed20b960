// The password prompt of the hidden debug switch; created once at start so that
// its text survives between uses.
#pragma once

#include "forms.h"

#include <memory>

namespace Ui {
class TFormPasswd;
}

namespace tavrel {

class TFormPasswd : public TForm {
    Q_OBJECT
public:
    explicit TFormPasswd(QWidget* owner = nullptr);
    ~TFormPasswd() override;

    std::string Text() const;

private:
    void FormCreate();
    void btBtnSubmitClick();

    std::unique_ptr<Ui::TFormPasswd> ui_;
};

// Created by the main block, kept until the program ends.
extern TFormPasswd* FormPasswd;

} // namespace tavrel
