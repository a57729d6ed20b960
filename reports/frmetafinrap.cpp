/*
 * Puts the financial statements window on the report frame. Its layout names the grid and the
 * three report columns, of which only Name and Amount are exported, along with the record set
 * maker. Each of the two buttons sets the adjusted or non-adjusted export title and then builds
 * the statements through RunFill.
 */
#include "frmetafinrap.h"

#include "etafinrapdm.h"
#include "ui_frmetafinrap.h"

namespace tavrel {

namespace {

TReportLayout EtafinRapLayout() {
    TReportLayout layout;
    layout.className = "TFormEtafinRap";
    layout.gridName = "DBGridGl";
    layout.rapSourceName = "dsouEfRap";
    layout.columns = &EfRapColumns();
    layout.exportedColumns = kEfRapExportedColumns;
    layout.createRapDefs = [] { return createEfRapDefs(); };
    layout.withIdBnr = true;
    layout.period = false;
    layout.templateBase = "etafingab";
    layout.debugWiden = kEfRapDebugCodeWidth;
    // Column 2 is the hidden Code (nom 0, montant 1, code 2). In debug mode it gets
    // kEfRapDebugCodeWidth, the same amount debugWiden adds.
    layout.debugColumns = {{2, kEfRapDebugCodeWidth}};
    return layout;
}

} // namespace

TFormEtafinRap::TFormEtafinRap(QWidget* owner)
    : TReportForm(owner, EtafinRapLayout()), ui_(std::make_unique<Ui::TFormEtafinRap>()) {
    ui_->setupUi(this);
    connect(ui_->btbtnRapEfReg, &QPushButton::clicked, this, &TFormEtafinRap::btbtnRapEfRegClick);
    connect(ui_->btbtnRapEfNonReg, &QPushButton::clicked, this,
            &TFormEtafinRap::btbtnRapEfNonRegClick);
    FormCreate();
}

TFormEtafinRap::~TFormEtafinRap() = default;

void TFormEtafinRap::btbtnRapEfNonRegClick() {
    Generate(Label("btbtnRapEfNonRegClick"), [&] {
        FTitle = EfRapTitle(true);
        FillEtafinRap(true);
    });
}

void TFormEtafinRap::btbtnRapEfRegClick() {
    Generate(Label("btbtnRapEfRegClick"), [&] {
        FTitle = EfRapTitle(false);
        FillEtafinRap(false);
    });
}

void TFormEtafinRap::FillEtafinRap(bool nonAdjusted) {
    RunFill(Label("FillEtafinRap"), [&] {
        const int errors = tavrel::FillEtafinRap(Db(), Control(), Rap(), nonAdjusted);
        // kEfRapFailed is passed on as -1. Any other value is the count of "*ERROR*" marks made
        // while loading the balances.
        return errors == kEfRapFailed ? -1 : errors;
    });
}

} // namespace tavrel
