// The borderless start-up splash with its progress bar.
#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TFormAboutSplash;
}

namespace tavrel {

class TFormAboutSplash : public QWidget {
    Q_OBJECT
public:
    explicit TFormAboutSplash(QWidget* owner = nullptr);
    ~TFormAboutSplash() override;

    void StepProgress(int by);
    int Progress() const;

private:
    void FormCreate();
    std::unique_ptr<Ui::TFormAboutSplash> ui_;
};

extern TFormAboutSplash* FormAboutSplash;

} // namespace tavrel
