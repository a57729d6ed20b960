// The financial statements window: the statements built from the layout rows
// and the account balances at the end date, adjusted or not, shown in a grid
// and exported, on the report frame.
#pragma once

#include "reportform.h"

#include <memory>

namespace Ui {
class TFormEtafinRap;
}

namespace tavrel {

class TFormEtafinRap : public TReportForm {
    Q_OBJECT
public:
    explicit TFormEtafinRap(QWidget* owner);
    ~TFormEtafinRap() override;

private:
    void btbtnRapEfNonRegClick();
    void btbtnRapEfRegClick();
    // Builds the statements into the report record set and shows them.
    void FillEtafinRap(bool nonAdjusted);

    std::unique_ptr<Ui::TFormEtafinRap> ui_;
};

} // namespace tavrel
