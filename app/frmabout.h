// The About window.
#pragma once

#include "forms.h"

#include <memory>

namespace Ui {
class TFormAbout;
}

namespace tavrel {

class TFormAbout : public TForm {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* owner = nullptr);
    ~TFormAbout() override;

private:
    // Runs once at the end of the constructor, after setupUi has built Memo1.
    void FormCreate();
    std::unique_ptr<Ui::TFormAbout> ui_;
};

} // namespace tavrel
