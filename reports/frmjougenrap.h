// The general journal report window: every entry of the period line by line,
// with its total, its explanation, the grand total and the type legend, shown
// in a grid and exported, on the report frame.
#pragma once

#include "reportform.h"

#include <memory>

namespace Ui {
class TFormJougenRap;
}

namespace tavrel {

class TFormJougenRap : public TReportForm {
    Q_OBJECT
public:
    explicit TFormJougenRap(QWidget* owner);
    ~TFormJougenRap() override;

protected:
    std::string ExportTitle() const override;
    void DebugLayout() override;

private:
    void btbtnRapJougenClick();
    // Builds the journal report into the report record set and shows it.
    void FillJgRap();

    std::unique_ptr<Ui::TFormJougenRap> ui_;
};

} // namespace tavrel
