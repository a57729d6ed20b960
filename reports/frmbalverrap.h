// The trial balance window: every account's balance at the end date, adjusted
// or not, in a Debit or a Credit column with the grand total, shown in a grid
// and exported, on the report frame. It has no start date.
#pragma once

#include "reportform.h"

#include <memory>

namespace Ui {
class TFormBalverRap;
}

namespace tavrel {

class TFormBalverRap : public TReportForm {
    Q_OBJECT
public:
    explicit TFormBalverRap(QWidget* owner);
    ~TFormBalverRap() override;

private:
    void btbtnRapBvNonRegClick();
    void btbtnRapBvRegClick();
    // Builds the trial balance into the report record set and shows it.
    void FillBvRap(bool nonAdjusted);

    std::unique_ptr<Ui::TFormBalverRap> ui_;
};

} // namespace tavrel
