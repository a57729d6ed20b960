/*
 * Gives a derived report window its shared frame. FormCreate finds the named controls under the
 * form, binds the date edits to the control record set and the grid to the report record set, and
 * wires the date and export buttons. Initialize keeps the database and paths, copies the exported
 * grid titles and creates and loads the control row. A build runs through Generate, which writes a
 * changed period back before the window's fill, and RunFill, which records the dates the build
 * read. ExportControl later hands those dates to the TxmlZip exports.
 */
#include "reportform.h"

#include "datasource.h"
#include "dbctrls.h"
#include "dbgrid.h"
#include "dialogs.h"
#include "dmdirectory.h"
#include "frmcalendar.h"
#include "frmcsv.h"
#include "stdctrls.h"
#include "unisqlwork.h"
#include "uniwzmiscui.h"
#include "unixmlzip2.h"

#include <QAbstractButton>
#include <QStyle>

#include <exception>
#include <tuple>

namespace tavrel {

namespace {

// Shown in status panel 0 after an export wrote its file; Generated clears the panel when nothing
// was written.
const char* const kReportGenerated = "Report generated:";

// A record set in edit or insert state already holds unposted changes, so the write-backs call
// Edit() only when this is false and never restart a pending edit.
bool Unposted(const TDataSet& ds) {
    return ds.State() == dsEdit || ds.State() == dsInsert;
}

// True only for a non-null, open set with at least one record; the Remember and Unstored helpers
// test it so that a missing or empty control set never has its fields read.
bool HasRecord(const TDataSet* ds) {
    return ds && ds->Active() && ds->RecordCount() > 0;
}

// TRapAlign::Default and any value not listed map to left justification; LayOutGrid calls this
// only for non-default values, so default columns keep the grid's own alignment.
TAlignment ToAlignment(TRapAlign align) {
    switch (align) {
    case TRapAlign::Right:
        return taRightJustify;
    case TRapAlign::Center:
        return taCenter;
    default:
        return taLeftJustify;
    }
}

// The grid's columns from the report's column table, all read-only.
void LayOutGrid(TDBGrid& grid, const TRapColumns& columns) {
    // Each entry adds one column through AddColumns and then adjusts the column just appended,
    // found at the last index, so the loop relies on each call appending exactly one column.
    for (const TRapColumn& c : columns) {
        // A null title becomes an empty caption, and the true flag makes the column read-only.
        AddColumns(grid, {{c.field, c.title ? c.title : "", c.width, true, c.format}});
        TColumn& column = grid.Columns()[grid.Columns().Count() - 1];
        if (c.align != TRapAlign::Default) column.SetAlignment(ToAlignment(c.align));
        if (c.titleAlign != TRapAlign::Default)
            column.Title().SetAlignment(ToAlignment(c.titleAlign));
    }
}

} // namespace

// Only keeps the layout; controls and record sets come from FormCreate, which the derived
// constructor runs after its setupUi.
TReportForm::TReportForm(QWidget* owner, TReportLayout layout)
    : TForm(owner), layout_(std::move(layout)) {}

// FormDestroy copes with a FormCreate that stopped part way: each member it frees is either tested
// for null or safe to free when null.
TReportForm::~TReportForm() {
    FormDestroy();
}

// For className "TFormEtafinRap" and method "Generate" this yields
// "ERROR(TFormEtafinRap.Generate):", the label Guarded shows with a failure.
std::string TReportForm::Label(const std::string& method) const {
    return "ERROR(" + layout_.className + "." + method + "):";
}

// Searches the whole widget tree under the form by object name. A missing required control raises,
// which the Guarded block in FormCreate shows; a missing optional one returns null.
template <class T> T* TReportForm::Find(const std::string& name, bool required) const {
    T* child = findChild<T*>(QString::fromStdString(name));
    if (!child && required) throw Exception("The window has no control named " + name);
    return child;
}

// ---------------------------------------------------------------- creation, destruction

void TReportForm::FormCreate() {
    // The sources first: the handlers and the destructor rely on them.
    dsouControl = new TDataSource(this);
    // Both data sources are created before the Guarded block, so they exist even when a control
    // lookup below fails, and FormDestroy and the handlers can rely on them.
    dsouControl->setObjectName("dsouControl");
    dsouRap = new TDataSource(this);
    dsouRap->setObjectName(QString::fromStdString(layout_.rapSourceName));
    // A failure here stops the remaining steps, leaving the later pointers null; the accessors
    // then raise instead of dereferencing them.
    Guarded(Label("FormCreate"), [&] {
        setVisible(false);
        grid_ = Find<TDBGrid>(layout_.gridName, true);
        statusBar_ = Find<TStatusBar>("StatusBar1", true);
        dbedtDatRapFin = Find<TDBEdit>("dbedtDatRapFin", true);
        btbtnDatRapFin = Find<QAbstractButton>("btbtnDatRapFin", true);
        // The start-date edit and button are required unless the layout shows only the end date,
        // in which case they may be absent and stay null.
        dbedtDatRapDeb = Find<TDBEdit>("dbedtDatRapDeb", !layout_.endDateOnly);
        btbtnDatRapDeb = Find<QAbstractButton>("btbtnDatRapDeb", !layout_.endDateOnly);
        auto* csv = Find<QAbstractButton>("btbtnCsv", true);
        auto* excel = Find<QAbstractButton>("btbtnExcel", true);
        auto* html = Find<QAbstractButton>("btbtnHtml", true);
        auto* libreO = Find<QAbstractButton>("btbtnLibreO", true);

        // Two panels, 350 and 50 wide; panel 0 carries the build and export messages.
        statusBar_->SetPanels({350, 50});
        grid_->SetReadOnly(true);
        // The grid gets its source now, but dsouRap receives a record set only in RunFill after a
        // build succeeds, so the grid stays empty until then.
        grid_->SetDataSource(dsouRap);
        if (layout_.columns) LayOutGrid(*grid_, *layout_.columns);

        const QIcon calendar = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
        // Each pair binds an edit to its control-row field through dsouControl; the edits are
        // read-only, so the dates change only through the calendar buttons.
        for (auto [edit, button, field] :
             {std::tuple{dbedtDatRapDeb, btbtnDatRapDeb, "datrapdeb"},
              std::tuple{dbedtDatRapFin, btbtnDatRapFin, "datrapfin"}}) {
            // Skips the start pair when its edit was not found.
            if (!edit) continue;
            edit->SetDataSource(dsouControl);
            edit->SetDataField(field);
            edit->SetReadOnly(true);
            button->setIcon(calendar);
        }
        // Only the start button can be missing; the end button and the four export buttons were
        // looked up as required, so past this point they are non-null.
        if (btbtnDatRapDeb)
            connect(btbtnDatRapDeb, &QAbstractButton::clicked, this,
                    &TReportForm::btbtnDatRapDebClick);
        connect(btbtnDatRapFin, &QAbstractButton::clicked, this, &TReportForm::btbtnDatRapFinClick);
        connect(csv, &QAbstractButton::clicked, this, &TReportForm::btbtnCsvClick);
        connect(excel, &QAbstractButton::clicked, this, &TReportForm::btbtnExcelClick);
        connect(html, &QAbstractButton::clicked, this, &TReportForm::btbtnHtmlClick);
        connect(libreO, &QAbstractButton::clicked, this, &TReportForm::btbtnLibreOClick);

        // An empty createRapDefs leaves bDsetRap null, and Rap() then raises on every use.
        if (layout_.createRapDefs) bDsetRap = layout_.createRapDefs();
        FDmDir = new Tdmdir(this);
        FTitles.clear();
    });
}

void TReportForm::FormDestroy() {
    Guarded(Label("FormDestroy"), [&] {
        // The controls let go of the record sets before these go.
        if (dsouRap) dsouRap->SetDataSet(nullptr);
        if (dsouControl) dsouControl->SetDataSet(nullptr);
        delete FCalendar;
        FCalendar = nullptr;
        bDsetRap.reset();
        bDsetControl.reset();
        FTitles.clear();
        delete FDmDir;
        FDmDir = nullptr;
    });
}

// ---------------------------------------------------------------- Initialize, control row

void TReportForm::Initialize(int left, int top, TwzmPaths& paths, TSQLiteDatabase& db) {
    // The steps depend on each other: the grid must exist before its titles are read, and the
    // control set is loaded before dsouControl shows it. A failure stops the rest, and the
    // accessors report whatever stayed unset.
    Guarded(Label("Initialize"), [&] {
        move(left, top);
        FDb = &db;
        FPathsRef = &paths;
        TDBGrid& grid = ReportGrid();
        wzmColorsDbGrid(&grid, true);
        for (TDBEdit* edit : {dbedtDatRapDeb, dbedtDatRapFin})
            if (edit) edit->SetColor(wzmClReadOnlyColor);
        if (wzmDebug) {
            resize(width() + layout_.debugWiden, height());
            grid.resize(grid.width() + layout_.debugWiden, grid.height());
            // Each pair sets the width of the grid column at that index.
            for (const auto& [column, columnWidth] : layout_.debugColumns)
                grid.Columns()[column].SetWidth(columnWidth);
            DebugLayout();
        }
        // FTitles holds the captions of columns 0 to exportedColumns-1: with exportedColumns 5,
        // LastColumn() is 4 and the exports cover fields 0 to 4.
        FTitles.clear();
        for (int i = 0; i < layout_.exportedColumns; ++i)
            FTitles.push_back(grid.Columns()[i].Title().Caption());
        bDsetControl = createControl();
        dataRefreshControl();
        dsouControl->SetDataSet(bDsetControl.get());
    });
}

// Replaces any earlier calendar with one tied to the new control set. If creation fails, Guarded
// shows it and a null pointer is returned, so later Control() calls raise.
std::unique_ptr<Txbufdataset> TReportForm::createControl() {
    std::unique_ptr<Txbufdataset> control;
    Guarded(Label("createControl"), [&] {
        delete FCalendar;
        FCalendar = new TFormCalendar(this);
        control = CreateRapControl(layout_.withIdBnr);
        FCalendar->Initialize(control.get());
    });
    return control;
}

// After loading, the Remember calls record what the row holds in the database, the baseline that
// PeriodUnstored and CsvUnstored compare against.
void TReportForm::dataRefreshControl() {
    Guarded(Label("dataRefreshControl"), [&] {
        LoadRapControl(Db(), Control(), layout_.withIdBnr);
        RememberPeriod();
        RememberCsv();
    });
}

// Focus starts on the start-date button, or on the end-date button when only the end date is
// shown.
void TReportForm::FormShow() {
    QAbstractButton* first = btbtnDatRapDeb ? btbtnDatRapDeb : btbtnDatRapFin;
    if (first) first->setFocus();
}

// ---------------------------------------------------------------- accessors

TDataSet& TReportForm::Rap() const {
    // Each accessor turns a missing member into an exception, which the caller's Guarded block
    // shows, instead of a null dereference.
    if (!bDsetRap) throw EDatabaseError("The report record set was not created");
    return *bDsetRap;
}

TDataSet& TReportForm::Control() const {
    if (!bDsetControl) throw EDatabaseError("The control record set was not created");
    return *bDsetControl;
}

TSQLiteDatabase& TReportForm::Db() const {
    if (!FDb) throw EDatabaseError("No database file is open");
    return *FDb;
}

TDBGrid& TReportForm::ReportGrid() const {
    if (!grid_) throw Exception("The window has no report grid");
    return *grid_;
}

TStatusBar& TReportForm::StatusBar() const {
    if (!statusBar_) throw Exception("The window has no status bar");
    return *statusBar_;
}

Tdmdir& TReportForm::Dir() const {
    if (!FDmDir) throw EInOutError("The folder services were not created");
    return *FDmDir;
}

// The export folder is the TempPath of the paths record Initialize kept; the record is not owned.
const std::string& TReportForm::TempPath() const {
    if (!FPathsRef) throw EInOutError("The report window has no export folder");
    return FPathsRef->TempPath;
}

// ---------------------------------------------------------------- what the control row holds

void TReportForm::RememberPeriod() {
    // With no control row, the remembered values stay as they were.
    if (!HasRecord(bDsetControl.get())) return;
    storedStart_ = bDsetControl->FieldByName("datrapdeb").AsDateTime();
    storedEnd_ = bDsetControl->FieldByName("datrapfin").AsDateTime();
}

void TReportForm::RememberCsv() {
    if (!HasRecord(bDsetControl.get())) return;
    storedSeparator_ = bDsetControl->FieldByName("separator").AsString();
    storedDecimal_ = bDsetControl->FieldByName("decimal").AsString();
}

// With no row there is nothing to write, so the period counts as stored. Under endDateOnly only
// datrapfin is compared, the one date that is written back.
bool TReportForm::PeriodUnstored() const {
    if (!HasRecord(bDsetControl.get())) return false;
    const bool start =
        !layout_.endDateOnly && bDsetControl->FieldByName("datrapdeb").AsDateTime() != storedStart_;
    return start || bDsetControl->FieldByName("datrapfin").AsDateTime() != storedEnd_;
}

// Either setting differing from the value last loaded or written makes the CSV settings due for
// writing.
bool TReportForm::CsvUnstored() const {
    if (!HasRecord(bDsetControl.get())) return false;
    return bDsetControl->FieldByName("separator").AsString() != storedSeparator_ ||
           bDsetControl->FieldByName("decimal").AsString() != storedDecimal_;
}

// ---------------------------------------------------------------- date buttons

void TReportForm::btbtnDatRapDebClick() {
    PickDate(btbtnDatRapDeb, "datrapdeb", "btbtnDatRapDebClick");
}

void TReportForm::btbtnDatRapFinClick() {
    PickDate(btbtnDatRapFin, "datrapfin", "btbtnDatRapFinClick");
}

// The calendar is placed at the form's position plus the button's offset. An empty date field
// opens the picker at Now(). FocusAfter runs outside Guarded, so focus moves on even after a
// failure.
void TReportForm::PickDate(QAbstractButton* button, const char* field, const char* method) {
    Guarded(Label(method), [&] {
        if (!FCalendar) throw Exception("The date picker was not created");
        const TField& f = Control().FieldByName(field);
        const TDateTime date = f.AsString().empty() ? Now() : f.AsDateTime();
        FCalendar->FillWDates(Left() + button->x(), Top() + button->y(), field, date);
        FCalendar->setVisible(false);
        ShowModal(FCalendar);
    });
    FocusAfter(button);
}

void TReportForm::FocusAfter(QWidget* from) {
    // Walks the focus chain from `from` and focuses the first widget that takes tab focus, is
    // enabled, visible within the form and lies inside it. The walk stops on coming back to
    // `from`, so it makes at most one full turn.
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this) &&
            isAncestorOf(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// ---------------------------------------------------------------- Generate, fill

void TReportForm::Generate(const std::string& label, const std::function<void()>& fill) {
    // Pending events are let through while a build starts: a second click
    // then must not start a build inside the first.
    if (building_) return;
    TFlagScope<bool> building(building_);
    Guarded(label, [&] {
        // The control row could not be read when the window opened (another
        // program held the file): read it now, or build nothing, rather than
        // build for a period nobody chose.
        if (bDsetControl && bDsetControl->RecordCount() == 0) {
            dataRefreshControl();
            // If the reload still finds no row, the build is skipped without a message.
            if (bDsetControl->RecordCount() == 0) return;
        }
        if (bDsetControl) {
            TDataSet& control = *bDsetControl;
            // A period posted by an earlier write-back that failed, or by the
            // CSV settings' write-back, is written now.
            if (!Unposted(control) && PeriodUnstored()) control.Edit();
            // The period is remembered only when WriteRapPeriod reports success; otherwise it
            // stays unstored and the next Generate tries again.
            if (WriteRapPeriod(Db(), control, layout_.endDateOnly)) RememberPeriod();
        }
        // Runs inside the same Guarded block, so a write-back that raises keeps fill from running.
        fill();
    });
}

// The build's result picks the outcome. A negative count means the build showed its own failure:
// the report is emptied and the grid is not rebound. Zero rebinds the grid at the first record,
// and a positive count also sets the status text and shows the message box.
void TReportForm::RunFill(const std::string& label, const std::function<int()>& build) {
    int errors = 0;
    try {
        TBusyCursor busy;
        ProcessMessages();
        StatusBar().SetPanelText(0, std::string());
        {
            // The grid takes the rebuilt report in once, not row by row.
            TControlsOff quiet(Rap());
            // Read right before the build: a date picked while pending events
            // ran is one the build takes.
            std::optional<TBuiltPeriod> period;
            // Without a control row no period is recorded, so builtPeriod_ becomes empty unless
            // the build keeps its rows.
            if (HasRecord(bDsetControl.get()))
                period = TBuiltPeriod{bDsetControl->FieldByName("datrapdeb").Value(),
                                      bDsetControl->FieldByName("datrapfin").Value()};
            // Cleared before each build, so only a ReportKept() call made by this build keeps the
            // earlier period.
            kept_ = false;
            errors = build();
            if (errors < 0) {
                EmptyReport(); // the build has shown why
            } else if (!kept_) {
                // A kept build leaves builtPeriod_ as it was, so the exports still name the dates
                // the unchanged rows were built for.
                builtPeriod_ = std::move(period);
            }
        }
        if (errors < 0) return; // the grid is not bound anew
        dsouRap->SetDataSet(&Rap());
        Rap().First();
        // The new report is read from its top: the grid does not keep where
        // the user had scrolled the earlier one to.
        ReportGrid().scrollToTop();
    } catch (const std::exception& e) {
        // Any exception, whether from the build or from rebinding, empties the report and clears
        // builtPeriod_, so no export takes partial rows.
        EmptyReport();
        // The busy cursor has ended before the message shows.
        ShowFailure(label, e);
        return;
    }
    if (errors > 0) {
        StatusBar().SetPanelText(0, "There are errors.");
        MessageBox("Correct the *ERROR*.\nOtherwise transactions and reports will not be correct.",
                   "*ERROR*", MB_ICONSTOP);
    }
}

// Closing and reopening drops the rows but keeps the set open, which is the empty report that the
// exports refuse with "Please, generate the report".
void TReportForm::EmptyReport() {
    builtPeriod_.reset();
    if (!bDsetRap) return;
    try {
        bDsetRap->Close();
        bDsetRap->Open();
    } catch (const std::exception&) {
        // Closing an in-memory record set does not fail; the build's own
        // failure is the one to show.
    }
}

// ---------------------------------------------------------------- exports

std::unique_ptr<Txbufdataset> TReportForm::ExportControl() const {
    // Builds a fresh heading set for the exporters, made by CreateRapControl with the same
    // withIdBnr so that fields copied by index line up. With no control row, the heading is
    // returned empty.
    const TDataSet& control = Control();
    std::unique_ptr<Txbufdataset> heading = CreateRapControl(layout_.withIdBnr);
    if (!HasRecord(&control)) return heading;
    heading->Append();
    for (int i = 0; i < control.Fields.Count(); ++i)
        heading->Fields[i].SetValue(control.Fields[i].Value());
    // The dates are replaced by those the shown rows were built for, so a date picked after the
    // build does not reach the period line.
    if (builtPeriod_) {
        heading->FieldByName("datrapdeb").SetValue(builtPeriod_->start);
        heading->FieldByName("datrapfin").SetValue(builtPeriod_->end);
    }
    heading->Post();
    return heading;
}

void TReportForm::Generated(bool written) {
    // A failed export has shown why; the status line must not claim the report.
    StatusBar().SetPanelText(0, written ? kReportGenerated : "");
}

void TReportForm::btbtnCsvClick() {
    Guarded(Label("btbtnCsvClick"), [&] {
        TDataSet& control = Control();
        {
            std::unique_ptr<TFormCsv> dialog;
            std::exception_ptr showing;
            try {
                // A failure while creating or showing the dialog is held until the write-back has
                // run, so settings entered before it still reach the database.
                dialog = std::make_unique<TFormCsv>(nullptr);
                dialog->Initialize(Left() + 50, Top() + 50, control);
                dialog->setVisible(false);
                ShowModal(dialog.get());
            } catch (...) {
                showing = std::current_exception();
            }
            // While the dialog lives: posting writes a decimal still being typed.
            if (!Unposted(control) && CsvUnstored()) control.Edit();
            if (WriteRapCsvSettings(Db(), control)) RememberCsv();
            dialog.reset();
            // The held failure is raised only after the dialog has been destroyed, and Guarded
            // then shows it.
            if (showing) std::rethrow_exception(showing);
        }
        // Exports columns 0 to LastColumn(), one per title in FTitles.
        const bool written = TxmlZip::csvReport(TempPath(), ExportTitle(), *ExportControl(),
                                                Rap(), 0, LastColumn(), layout_.period, FTitles);
        Generated(written);
    });
}

void TReportForm::btbtnExcelClick() {
    Guarded(Label("btbtnExcelClick"), [&] {
        // The Excel export reads templateBase with ".xml"; the LibreOffice one uses ".zip".
        const bool written =
            TxmlZip::xlsReport(Dir(), TempPath(), layout_.templateBase + ".xml", ExportTitle(),
                               *ExportControl(), Rap(), layout_.period, LastColumn(), FTitles);
        Generated(written);
    });
}

void TReportForm::btbtnHtmlClick() {
    Guarded(Label("btbtnHtmlClick"), [&] {
        const bool written = TxmlZip::htmlReport(TempPath(), ExportTitle(), *ExportControl(),
                                                 Rap(), 0, LastColumn(), layout_.period, FTitles);
        Generated(written);
    });
}

void TReportForm::btbtnLibreOClick() {
    // The ODS export takes the same heading, rows and titles as the Excel one, only from the
    // ".zip" template.
    Guarded(Label("btbtnOOfficeClick"), [&] {
        const bool written =
            TxmlZip::odsReport(Dir(), TempPath(), layout_.templateBase + ".zip", ExportTitle(),
                               *ExportControl(), Rap(), layout_.period, LastColumn(), FTitles);
        Generated(written);
    });
}

} // namespace tavrel
