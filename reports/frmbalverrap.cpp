/*
 * Wires the trial balance window onto the report frame. A layout names its grid, columns, report
 * record set maker and export template, and each of the two buttons sets the adjusted or
 * non-adjusted title and then builds the rows inside Generate. The build goes through RunFill,
 * which receives the data module's error count.
 */
#include "frmbalverrap.h"

#include "balverdm.h"
#include "ui_frmbalverrap.h"

namespace tavrel {

namespace {

// Debug mode shows the Amount column, which nothing fills.
constexpr int kBvDebugAmountWidth = 88;
constexpr int kBvAmountColumn = 4;

TReportLayout BalverRapLayout() {
    TReportLayout layout;
    layout.className = "TFormBalverRap";
    layout.gridName = "DBGridGl";
    layout.rapSourceName = "dsouGlRap";
    layout.columns = &BvRapColumns();
    layout.exportedColumns = kBvRapExported;
    layout.createRapDefs = [] { return createBvRapDefs(); };
    // Only an end date is asked for, since the trial balance has no start date.
    layout.endDateOnly = true;
    layout.period = false;
    layout.templateBase = "balvergab";
    layout.debugWiden = kBvDebugAmountWidth;
    // The single debug column, Amount, takes exactly the width that debugWiden adds.
    layout.debugColumns = {{kBvAmountColumn, kBvDebugAmountWidth}};
    return layout;
}

} // namespace

TFormBalverRap::TFormBalverRap(QWidget* owner)
    : TReportForm(owner, BalverRapLayout()), ui_(std::make_unique<Ui::TFormBalverRap>()) {
    ui_->setupUi(this);
    connect(ui_->btbtnRapBvReg, &QPushButton::clicked, this, &TFormBalverRap::btbtnRapBvRegClick);
    connect(ui_->btbtnRapBvNonReg, &QPushButton::clicked, this,
            &TFormBalverRap::btbtnRapBvNonRegClick);
    FormCreate();
}

TFormBalverRap::~TFormBalverRap() = default;

// The non-adjusted button reports under the name its handler once had.
void TFormBalverRap::btbtnRapBvNonRegClick() {
    Generate(Label("btbtnRapBalverClick"), [&] {
        FTitle = BvRapTitle(true);
        FillBvRap(true);
    });
}

void TFormBalverRap::btbtnRapBvRegClick() {
    Generate(Label("btbtnRapBvRegClick"), [&] {
        FTitle = BvRapTitle(false);
        FillBvRap(false);
    });
}

void TFormBalverRap::FillBvRap(bool nonAdjusted) {
    RunFill(Label("FillBvRap"), [&] {
        const std::optional<int> errors = tavrel::FillBvRap(Db(), Control(), Rap(), nonAdjusted);
        // An empty optional from the builder becomes -1. Any value is the number of error marks.
        return errors ? *errors : -1;
    });
}

} // namespace tavrel
