#include "frmgralivrap.h"

#include "datasource.h"
#include "dbgrid.h"
#include "gralivrapdm.h"
#include "ui_frmgralivrap.h"

namespace tavrel {

namespace {

// Debug mode shows the three columns the report never fills: Amount, Code
// and the sort key, and shortens the grid to make room for the technical
// grid below it.
constexpr int kGlDebugAmountWidth = 76;
constexpr int kGlDebugCodeWidth = 88;
constexpr int kGlDebugKeyWidth = 108;
constexpr int kGlDebugGridHeight = 140;

TReportLayout GralivRapLayout() {
    TReportLayout layout;
    layout.className = "TFormGralivRap";
    layout.gridName = "DBGridGl";
    layout.rapSourceName = "dsouGlRap";
    layout.columns = &GlRapColumns();
    layout.exportedColumns = kGlRapExported;
    layout.createRapDefs = [] { return createGlRapDefs("rap"); };
    layout.templateBase = "gralivgab";
    layout.debugWiden = kGlDebugAmountWidth + kGlDebugCodeWidth + kGlDebugKeyWidth;
    layout.debugColumns = {
        {8, kGlDebugAmountWidth}, {9, kGlDebugCodeWidth}, {10, kGlDebugKeyWidth}};
    return layout;
}

} // namespace

TFormGralivRap::TFormGralivRap(QWidget* owner)
    : TReportForm(owner, GralivRapLayout()), ui_(std::make_unique<Ui::TFormGralivRap>()) {
    ui_->setupUi(this);
    dsouDebug = new TDataSource(this);
    dsouDebug->setObjectName("dsouDebug");
    ui_->dbgridDebug->SetDataSource(dsouDebug);
    ui_->dbgridDebug->SetReadOnly(true);
    connect(ui_->btbtnRapGraliv, &QPushButton::clicked, this, &TFormGralivRap::btbtnRapGralivClick);
    connect(ui_->btbtnFeuillesTravail, &QPushButton::clicked, this,
            &TFormGralivRap::btbtnFeuillesTravailClick);
    FormCreate();
}

TFormGralivRap::~TFormGralivRap() = default;

// The report built last names itself: the caption is the title.
std::string TFormGralivRap::ExportTitle() const {
    return windowTitle().toStdString();
}

void TFormGralivRap::DebugLayout() {
    TDBGrid& grid = *ui_->DBGridGl;
    grid.resize(grid.width(), kGlDebugGridHeight);
    ui_->dbgridDebug->setEnabled(true);
    ui_->dbgridDebug->setVisible(true);
}

void TFormGralivRap::btbtnRapGralivClick() {
    Generate(Label("btbtnRapGralivClick"), [&] { FillGlRap(); });
}

void TFormGralivRap::btbtnFeuillesTravailClick() {
    Generate(Label("btbtnFeuillesTravailClick"), [&] { FillFeuillesTravailRap(); });
}

void TFormGralivRap::FillGlRap() {
    ShowFill(Label("FillGlRap"), &tavrel::FillGlRap);
}

void TFormGralivRap::FillFeuillesTravailRap() {
    ShowFill(Label("FillFeuillesTravailRap"), &tavrel::FillFeuillesTravailRap);
}

void TFormGralivRap::ShowFill(const std::string& label,
                              TGlRapFill (*fill)(TSQLiteDatabase&, const TDataSet&, TDataSet&)) {
    RunFill(label, [&] {
        const TGlRapFill result = fill(Db(), Control(), Rap());
        // The caption changes with every build, also one that kept the
        // previous report or failed on the way.
        setWindowTitle(QString::fromStdString(result.caption));
        if (result.kept) ReportKept();
        return result.completed ? result.errors : -1;
    });
}

} // namespace tavrel
