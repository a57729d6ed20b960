/*
 * The general-journal window's controls: the constructor lays out and binds them to two data
 * sources, one for the entries and one for the current entry's lines. Initialize then hands the
 * database to the data module, points both sources at the module's record sets and creates the
 * date picker; it must run before the window is shown, because FormShow reloads through the
 * module. The buttons and the lines grid's double-click and column exit forward to the module, and
 * FormClose has the module store what was typed and reports what it could not store.
 */
#include "frmjougen.h"

#include "dbctrls.h"
#include "dbgrid.h"
#include "dialogs.h"
#include "frmcalendar.h"
#include "frmjougendm.h"
#include "ui_frmjougen.h"
#include "uniwzmiscui.h"

#include <QStyle>

#include <initializer_list>

namespace tavrel {

// One flag for every journal window: the first Initialize of any of them turns it off for all.
bool bSuppressEvents = true;

namespace {

// The total box and the amount columns of both grids share this pattern, so one amount reads the
// same in each place.
const char* const kAmountFormat = "### ### ##0.00";
const QColor kMediumGrey(0xA0, 0xA0, 0xA4);

// Without auto-fill, a child widget such as a label draws no background of its own, and the
// palette's Window colour would not show.
void PaintBackground(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

// The position set here holds only until Initialize moves the window to the caller's place;
// FormCreate runs last because it colours controls that setupUi has just built.
TFormJougen::TFormJougen(QWidget* owner) : TForm(owner), ui_(std::make_unique<Ui::TFormJougen>()) {
    ui_->setupUi(this);
    move(280, 198);
    dsoujg = new TDataSource(this);
    dsoujgli = new TDataSource(this);

    ui_->DBNavigator1->SetDataSource(dsoujg);
    ui_->DBNavigator1->SetShowHint(true);
    ui_->DBNavJgli->SetDataSource(dsoujgli);

    ui_->dbedtJgDate->SetDataSource(dsoujg);
    ui_->dbedtJgDate->SetDataField("jgdate");
    ui_->dbedtJgDate->SetReadOnly(true);
    ui_->dbedtNum->SetDataSource(dsoujg);
    ui_->dbedtNum->SetDataField("jgnum");
    ui_->dbedtDtCt->SetDataSource(dsoujg);
    ui_->dbedtDtCt->SetDataField("jgdtct");
    ui_->dbedtDtCt->SetReadOnly(true);
    // The total as the lists show it.
    ui_->dbedtDtCt->SetDisplayFormat(kAmountFormat);
    ui_->dbMemoExplic->SetDataSource(dsoujg);
    ui_->dbMemoExplic->SetDataField("jgexplic");
    TDBRadioGroup& type = *ui_->DBRadgrpJgType;
    type.SetDataSource(dsoujg);
    type.SetDataField("jgtype");
    type.SetItems({"Open.", "Gen.j.", "Adju.", "close"});
    type.SetValues({"1", "2", "3", "4"});

    PaintBackground(ui_->lblJgDate, kMediumGrey);
    PaintBackground(ui_->lblNo, kMediumGrey);
    PaintBackground(ui_->PanelExplic, kMediumGrey);

    // The user only reads this grid; the id and jgexplic columns keep their fields at zero width,
    // and Initialize widens them in debug mode.
    TDBGrid& entries = *ui_->DbGridJg;
    entries.SetDataSource(dsoujg);
    entries.SetReadOnly(true);
    // RoBug matches no field: a narrow empty last column.
    AddColumns(entries, {{"id", "id", 0, false, nullptr},
                         {"jgdate", "Date", 96, false, nullptr},
                         {"jgtype", "Ty", 32, false, nullptr},
                         {"jgnum", "No", 60, false, nullptr},
                         {"jgexplic", "jgexplic", 0, false, nullptr},
                         {"jgdtct", "Dr(+)/Cr(-)", 96, false, kAmountFormat},
                         {"RoBug", "D", 15, false, nullptr}});
    entries.OnPrepareCanvas = [this](int dataCol, int row, TGridCanvas& canvas) {
        DbGridJgPrepareCanvas(dataCol, row, canvas);
    };

    TDBGrid& lines = *ui_->DBGridJgli;
    lines.SetDataSource(dsoujgli);
    // The fourth value of each column makes it read-only: only code, debit and credit (indexes 2,
    // 6 and 7) take typing, and DBGridJgliPrepareCanvas colours exactly those indexes.
    AddColumns(lines, {{"id", "id", 0, true, nullptr},
                       {"glid", "glid", 0, true, nullptr},
                       {"code", "Code**", 96, false, nullptr},
                       {"nom", "Name", 200, true, nullptr},
                       {"montant", "montant", 0, true, kAmountFormat},
                       {"jgid", "jgid", 0, true, nullptr},
                       {"debit", "Debit", 96, false, kAmountFormat},
                       {"credit", "Credit", 96, false, kAmountFormat},
                       {"RoBug", "D", 15, false, nullptr}});
    // Indexes 6 and 7 are the Debit and Credit columns of the list above.
    lines.Columns()[6].Title().SetAlignment(taCenter);
    lines.Columns()[7].Title().SetAlignment(taCenter);
    lines.OnPrepareCanvas = [this](int dataCol, int row, TGridCanvas& canvas) {
        DBGridJgliPrepareCanvas(dataCol, row, canvas);
    };
    lines.OnDblClick = [this] { DBGridJgliDblClick(); };

    // The module writes its status and refusal texts into panel 0, the wide one.
    ui_->StatusBar1->SetPanels({400, 50});

    QStyle* s = style();
    ui_->spdbtnAppendJg->setIcon(s->standardIcon(QStyle::SP_FileDialogNewFolder));
    ui_->spdbtnDeleteJg->setIcon(s->standardIcon(QStyle::SP_TrashIcon));
    ui_->spdbtnAppendJgli->setIcon(s->standardIcon(QStyle::SP_FileDialogNewFolder));
    ui_->spdbtnJgliDel->setIcon(s->standardIcon(QStyle::SP_TrashIcon));
    ui_->btbtnJgdate->setIcon(s->standardIcon(QStyle::SP_FileDialogDetailedView));

    connect(ui_->spdbtnAppendJg, &QToolButton::clicked, this, &TFormJougen::spdbtnAppendJgClick);
    connect(ui_->spdbtnDeleteJg, &QToolButton::clicked, this, &TFormJougen::spdbtnDeleteJgClick);
    connect(ui_->spdbtnAppendJgli, &QToolButton::clicked, this, &TFormJougen::spdbtnAppendJgliClick);
    connect(ui_->spdbtnJgliDel, &QToolButton::clicked, this, &TFormJougen::spdbtnJgliDelClick);
    connect(ui_->btnTotal, &QPushButton::clicked, this, &TFormJougen::btnTotalClick);
    connect(ui_->btbtnJgdate, &QPushButton::clicked, this, &TFormJougen::btbtnJgdateClick);

    // The window opens with the entries' panel holding the focus.
    ui_->Panel1->setFocus();
    FormCreate();
}

TFormJougen::~TFormJougen() { FormDestroy(); }

void TFormJougen::FormCreate() {
    Guarded("ERROR(TFormJougen.FormCreate):", [&] {
        // The window stays hidden until it is shown once it has been initialized.
        setVisible(false);
        FDmJougen = new TdmJougen(this);
        // Both grids as read-only: the lines grid's painting brings back the
        // editable colours in its editable columns.
        wzmColorsDbGrid(ui_->DbGridJg, true);
        wzmColorsDbGrid(ui_->DBGridJgli, true);
        ui_->dbedtDtCt->SetAlignment(taRightJustify);
        ui_->dbedtDtCt->SetColor(wzmClReadOnlyColor);
        ui_->dbedtDtCt->setVisible(true);
        ui_->dbedtJgDate->SetColor(wzmClReadOnlyColor);
    });
}

// The module's record sets exist only after InitializeJougen, so the data sources are bound to
// them after it, and the calendar is handed the entries' record set.
void TFormJougen::Initialize(int left, int top, TSQLiteDatabase& db) {
    Guarded("ERROR(TFormJougen.Initialize):", [&] {
        move(left, top);
        FDmJougen->InitializeJougen(db, *this);
        FDmJougen->SetDbGridJgli(*ui_->DBGridJgli);
        FDmJougen->setLblStatusBar(*ui_->lblEditIns, *ui_->StatusBar1);
        FDmJougen->setMemo(*ui_->dbMemoExplic);
        dsoujgli->SetDataSet(FDmJougen->getDsetJgli());
        dsoujg->SetDataSet(FDmJougen->getDsetJg());
        FCalendar = new TFormCalendar(this);
        FCalendar->Initialize(FDmJougen->getDsetJg());
        // In debug mode the window and both grids grow, the zero-width columns get room, and every
        // entry column, plus the lines' id, glid, nom, montant and jgid columns, become editable.
        if (wzmDebug) {
            resize(800, height());
            TDBGrid& entries = *ui_->DbGridJg;
            entries.resize(440, entries.height());
            entries.Columns()[0].SetWidth(40);
            entries.Columns()[2].SetWidth(40);
            entries.Columns()[4].SetWidth(50);
            for (int c = 0; c <= 6; ++c) entries.Columns()[c].SetReadOnly(false);
            TDBGrid& lines = *ui_->DBGridJgli;
            lines.resize(750, lines.height());
            for (int c : {0, 1, 5}) lines.Columns()[c].SetWidth(40);
            lines.Columns()[4].SetWidth(86);
            for (int c : {0, 1, 3, 4, 5}) lines.Columns()[c].SetReadOnly(false);
        }
        // The column-exit handler is attached only once everything is wired, so leaving a cell
        // during setup triggers no check.
        bSuppressEvents = false;
        ui_->DBGridJgli->OnColExit = [this] { xDBGridJgliColExit(); };
    });
}

void TFormJougen::FormShow() {
    Guarded("ERROR(TFormJougen.FormShow):", [&] {
        FDmJougen->dataRefreshJg();
        FDmJougen->dataRefreshJgli();
    });
}

void TFormJougen::FormClose() {
    Guarded("ERROR(TFormJougen.FormClose):", [&] {
        // A text a box or a cell refused stays out: the rest of the entry is
        // stored with what the file holds in its place. The module knows of
        // the close first: an amount it would not take as typed is refused,
        // not stored as 0.00.
        FDmJougen->WindowClosing();
        FDmJougen->TextsRefusedAtClose(WriteTypedTexts(*this));
        // The total is made again from the lines before the closing save, so the stored total
        // matches the lines written with it.
        FDmJougen->gTotalDtCt();
        FDmJougen->commitChangesJgli();
        // The window closes all the same: what could not be written is said.
        ShowNotStored(FDmJougen->UnstoredChanges(), FDmJougen->ClosingRefusal(), FDmJougen->TypedNotStored());
    });
}

void TFormJougen::FormDestroy() {
    Guarded("ERROR(TFormJougen.FormDestroy):", [&] {
        // The calendar is deleted and both pointers are cleared here, so nothing later in teardown
        // reaches the module or the calendar through this window.
        delete FDmJougen; // drops whatever is still queued
        FDmJougen = nullptr;
        delete FCalendar;
        FCalendar = nullptr;
    });
}

// Callers treat any result of 0 or less as "no row to act on".
int TFormJougen::CurrentId(TDataSource* source) const {
    TDataSet* ds = source->DataSet();
    if (!ds || !ds->Active()) return 0;
    return ds->FieldByName("id").AsInteger();
}

// Walks the focus chain at most once round, stopping on reaching `from` again; it skips widgets
// that take no tab focus, are disabled or hidden, or lie outside this window. If none qualifies,
// the focus stays where it is.
void TFormJougen::FocusNextAfter(QWidget* from) {
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this) && isAncestorOf(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void TFormJougen::spdbtnAppendJgClick() {
    Guarded("ERROR(TFormJougen.spdbtnAppendJgClick):", [&] { FDmJougen->JgInsert(); });
}

void TFormJougen::spdbtnDeleteJgClick() {
    Guarded("ERROR(TFormJougen.spdbtnDeleteJgClick):", [&] { FDmJougen->jgDelete(); });
}

void TFormJougen::spdbtnAppendJgliClick() {
    Guarded("ERROR(TFormJougen.spdbtnAppendJgliClick):", [&] { FDmJougen->JgliInsert(); });
}

void TFormJougen::spdbtnJgliDelClick() {
    Guarded("ERROR(TFormJougen.spdbtnJgliDelClick):", [&] { FDmJougen->JgliDelete(); });
}

void TFormJougen::btnTotalClick() {
    Guarded("ERROR(TFormJougen.btnTotalClick):", [&] { FDmJougen->gTotalDtCt(); });
}

void TFormJougen::btbtnJgdateClick() {
    Guarded("ERROR(TFormJougen.btbtnJgdateClick):", [&] {
        // A date needs an entry that has its id; an entry whose id could not be given out was
        // cancelled.
        if (CurrentId(dsoujg) <= 0) {
            ShowMessage("Add a row before clicking");
            return;
        }
        try {
            const TDateTime date = dsoujg->DataSet()->FieldByName("jgdate").AsDateTime();
            // The picker opens at the button's place on screen: the window's origin plus the
            // button's offset inside it.
            FCalendar->FillWDates(Left() + ui_->btbtnJgdate->x(), Top() + ui_->btbtnJgdate->y(), "jgdate", date);
            FCalendar->setVisible(false);
            ShowModal(FCalendar);
        } catch (...) {
            FocusNextAfter(ui_->btbtnJgdate);
            throw;
        }
        FocusNextAfter(ui_->btbtnJgdate);
    });
}

void TFormJougen::DBGridJgliDblClick() {
    Guarded("ERROR(TFormJougen.DBGridJgliDblClick):", [&] {
        if (CurrentId(dsoujgli) <= 0) {
            ShowMessage("Add a row before double clicking");
            return;
        }
        const TField* field = ui_->DBGridJgli->SelectedField();
        // Only the code cell reacts to a double-click; the comparison ignores the field name's
        // case.
        if (field && LowerCaseAZ(field->FieldName()) == "code") FDmJougen->gGetGl();
    });
}

void TFormJougen::xDBGridJgliColExit() {
    Guarded("ERROR(TFormJougen.DBGridJgliColExit):", [&] {
        if (bSuppressEvents) return;
        if (CurrentId(dsoujgli) <= 0) return;
        // Index 8 is the narrow empty RoBug column, which holds nothing to check.
        if (ui_->DBGridJgli->SelectedIndex() >= 8) return;
        const TField* field = ui_->DBGridJgli->SelectedField();
        if (!field) return;
        const std::string name = LowerCaseAZ(field->FieldName());
        // A new line left for another one with nothing typed is dropped:
        // there is no code to check.
        if (name == "code" && ui_->DBGridJgli->RowBeingLeft() && FDmJougen->NewLineUntouched()) return;
        // Each check runs for the cell being left: code is validated against the chart, and debit
        // or credit is recalculated.
        if (name == "code")
            FDmJougen->gvalidateGlCode();
        else if (name == "debit")
            FDmJougen->grecalculateDebit();
        else if (name == "credit")
            FDmJougen->grecalculateCredit();
    });
}

void TFormJougen::DBGridJgliPrepareCanvas(int dataCol, int, TGridCanvas& canvas) {
    Guarded("ERROR(frmjougen-DBGridJgLiPrepareCanvas):", [&] {
        canvas.FontColor = wzmClFontColor;
        // Code, debit and credit are the editable columns; every other cell keeps the read-only
        // colours set in FormCreate.
        if (dataCol != 2 && dataCol != 6 && dataCol != 7) return;
        // The editable cells take the editable grid's colours.
        canvas.BrushColor = canvas.BrushColor == wzmClRoGridColor ? wzmClGridColor : wzmClGridAlternateColor;
    });
}

void TFormJougen::DbGridJgPrepareCanvas(int, int, TGridCanvas& canvas) {
    // The entries grid is wholly read-only, so only the font colour is set, leaving the read-only
    // backgrounds as they are.
    Guarded("ERROR(TFormJougen.DbGridJgPrepareCanvas):", [&] { canvas.FontColor = wzmClFontColor; });
}

} // namespace tavrel
