// The general ledger and worksheets window: one grid for both reports, the
// caption naming the one built last, which is also the export title, on the
// report frame.
#pragma once

#include "reportform.h"

#include <memory>

namespace Ui {
class TFormGralivRap;
}

namespace tavrel {

struct TGlRapFill;

class TFormGralivRap : public TReportForm {
    Q_OBJECT
public:
    explicit TFormGralivRap(QWidget* owner);
    ~TFormGralivRap() override;

protected:
    std::string ExportTitle() const override;
    void DebugLayout() override;

private:
    void btbtnRapGralivClick();
    void btbtnFeuillesTravailClick();
    // Build the general ledger or the worksheets into the report record set
    // and show it; a period without transactions keeps the report shown.
    void FillGlRap();
    void FillFeuillesTravailRap();
    void ShowFill(const std::string& label,
                  TGlRapFill (*fill)(TSQLiteDatabase&, const TDataSet&, TDataSet&));

    std::unique_ptr<Ui::TFormGralivRap> ui_;
    TDataSource* dsouDebug = nullptr; // never given a record set
};

} // namespace tavrel
