#include "frmjougenrap.h"

#include "jougenrapdm.h"
#include "ui_frmjougenrap.h"

namespace tavrel {

namespace {

// Debug mode shows the Amount column and the sort key, which the report
// never fills.
constexpr int kJgDebugColumnWidth = 88;

TReportLayout JougenRapLayout() {
    TReportLayout layout;
    layout.className = "TFormJougenRap";
    layout.gridName = "DBGridJg";
    layout.rapSourceName = "dsouJgRap";
    layout.columns = &JgRapColumns();
    layout.exportedColumns = kJgRapExported;
    layout.createRapDefs = [] { return createJgRapDefs("rap"); };
    layout.templateBase = "jougengab";
    layout.debugWiden = 2 * kJgDebugColumnWidth;
    layout.debugColumns = {{7, kJgDebugColumnWidth}, {8, kJgDebugColumnWidth}};
    return layout;
}

} // namespace

TFormJougenRap::TFormJougenRap(QWidget* owner)
    : TReportForm(owner, JougenRapLayout()), ui_(std::make_unique<Ui::TFormJougenRap>()) {
    ui_->setupUi(this);
    connect(ui_->btbtnRapJougen, &QPushButton::clicked, this, &TFormJougenRap::btbtnRapJougenClick);
    FormCreate();
}

TFormJougenRap::~TFormJougenRap() = default;

// The same title whatever was built, also before the first Generate.
std::string TFormJougenRap::ExportTitle() const {
    return kJgRapTitle;
}

// The orphan lines' grid is shown in debug mode; nothing fills it.
void TFormJougenRap::DebugLayout() {
    ui_->DBGridOrphans->setEnabled(true);
    ui_->DBGridOrphans->setVisible(true);
}

void TFormJougenRap::btbtnRapJougenClick() {
    Generate(Label("btbtnRapJougenClick"), [&] { FillJgRap(); });
}

void TFormJougenRap::FillJgRap() {
    RunFill(Label("FillJgRap"), [&] {
        const std::optional<int> errors = tavrel::FillJgRap(Db(), Control(), Rap());
        return errors ? *errors : -1;
    });
}

} // namespace tavrel
