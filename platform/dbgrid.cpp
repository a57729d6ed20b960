/*
 * Shows a record set's rows in a Qt table view, reading each cell's text from the record set only
 * when the view asks for it. The model knows just how many rows and columns there are. The
 * delegate opens a line edit or a pick-list combo box. TDBGrid listens to the record set, moves
 * its current row when the user moves, and writes typed text into fields itself. Record-set events
 * only set pending flags (reset, fit, current) and queue one Sync, which applies them in that
 * order. The current cell is always set from the record set's row and selectedIndex_, and the open
 * editor must be committed before any move.
 */
#include "dbgrid.h"

#include "dbctrlsutil.h"
#include "dialogs.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QCompleter>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace tavrel {

using namespace dbctrls_detail;

// ---------------------------------------------------------------- the grid's model

// Rows and columns as the view knows them; every value is read from the record
// set when a cell is painted.
class TDBGridModel final : public QAbstractTableModel {
public:
    // The grid is the QObject parent, so the model lives as long as the grid does.
    explicit TDBGridModel(TDBGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}

    // A flat table: a valid parent has no children. rows_ is the count last given to SetRows, not
    // read live, so the view and the model agree between resets.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : rows_;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        // Read live from the grid's columns, which is why columns are only added or removed inside
        // InsertColumns/RemoveColumns.
        return parent.isValid() ? 0 : grid_->columns_.Count();
    }

    // DisplayRole gives the formatted text. EditRole gives the field's own text on the current
    // row, which the delegate puts into the editor.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.column() >= grid_->columns_.Count()) return {};
        try {
            switch (role) {
            case Qt::DisplayRole: return grid_->CellText(index.row(), index.column());
            case Qt::EditRole: return grid_->CellEditText(index.row(), index.column());
            case Qt::TextAlignmentRole:
                return int(ToQtAlignment(grid_->columns_[index.column()].Alignment()));
            default: return {};
            }
        } catch (const std::exception&) {
            return {}; // painting goes on; the record set reports its faults elsewhere
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // Only column titles are answered; the row header is hidden.
        if (orientation != Qt::Horizontal || section < 0 || section >= grid_->columns_.Count()) return {};
        const TColumnTitle& title = grid_->columns_[section].Title();
        if (role == Qt::DisplayRole) return Q(title.Caption());
        if (role == Qt::TextAlignmentRole) return int(ToQtAlignment(title.Alignment()));
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
        // Whether a cell is editable is asked on every call, so read-only changes on the grid or a
        // column need no notification.
        if (grid_->CellEditable(index.column())) f |= Qt::ItemIsEditable;
        return f;
    }

    // The row count changed at the end (as far as the view can tell) and any
    // shown value may have changed.
    void SetRows(int rows) {
        // Rows are only added or removed at the end. For example, going from 10 to 7 reports rows
        // 7..9 removed; going from 7 to 10 reports 7..9 inserted.
        if (rows > rows_) {
            beginInsertRows(QModelIndex(), rows_, rows - 1);
            rows_ = rows;
            endInsertRows();
        } else if (rows < rows_) {
            beginRemoveRows(QModelIndex(), rows, rows_ - 1);
            rows_ = rows;
            endRemoveRows();
        }
        const int cols = columnCount();
        // Every remaining cell is marked changed, since a reset can change any value. The guard
        // keeps index() away from an empty table.
        if (rows_ > 0 && cols > 0) emit dataChanged(index(0, 0), index(rows_ - 1, cols - 1));
    }

    void RowChanged(int row) {
        const int cols = columnCount();
        // A row of -1 (no active record set) or one past the known count is ignored.
        if (row >= 0 && row < rows_ && cols > 0) emit dataChanged(index(row, 0), index(row, cols - 1));
    }

    void ColumnChanged(int col) {
        if (rows_ > 0) emit dataChanged(index(0, col), index(rows_ - 1, col));
        // The header is refreshed too, because caption and alignment changes come through here.
        emit headerDataChanged(Qt::Horizontal, col, col);
    }

    template <class F> void InsertColumns(int first, int last, F&& change) {
        // The change runs between begin and end so that columnCount, which reads the grid's list,
        // only changes inside the bracket the view expects.
        beginInsertColumns(QModelIndex(), first, last);
        change();
        endInsertColumns();
    }
    template <class F> void RemoveColumns(int first, int last, F&& change) {
        beginRemoveColumns(QModelIndex(), first, last);
        change();
        endRemoveColumns();
    }

private:
    TDBGrid* grid_;
    int rows_ = 0;
};

// The pick list's cell editor. Up, Down, Page Up and Page Down move in the
// grid, as from any other cell, and the wheel scrolls it: neither steps
// through the list, which would change the cell behind the user's back
// (Alt+Down or F4 opens the list).
class TPickListEditor final : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // With Alt or Ctrl held, the keys stay with the combo box, so Alt+Down still opens the
        // list.
        const bool alone = !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier));
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (alone) return event->ignore(); // on to the grid
            break;
        default: break;
        }
        QComboBox::keyPressEvent(event);
    }
    // Ignored, the wheel event goes on to the parent widgets and scrolls the grid instead of
    // changing the item.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

// Paints as every grid does; edits in a line edit, or in a combo box offering
// the column's pick list. The grid itself writes the text into the field.
class TDBGridDelegate final : public TGridDelegate {
public:
    explicit TDBGridDelegate(TDBGrid* grid) : TGridDelegate(grid), dbGrid_(grid) {}

    // A non-empty pick list gives a combo box; otherwise a frameless line edit aligned like the
    // column. The grid is told about the editor before it is returned, so it knows which cell is
    // open.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const TColumn& column = dbGrid_->columns_[index.column()];
        QWidget* editor;
        if (!column.PickList().empty()) {
            auto* combo = new TPickListEditor(parent);
            // Editable, so text outside the list is allowed; NoInsert keeps typed values out of
            // the list.
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            // Typing completes to an item only as typed, case included: a
            // value in the wrong case reaches the field as it was typed.
            if (QCompleter* completer = combo->completer()) completer->setCaseSensitivity(Qt::CaseSensitive);
            for (const std::string& item : column.PickList()) combo->addItem(Q(item));
            editor = combo;
        } else {
            auto* line = new QLineEdit(parent);
            line->setFrame(false);
            line->setAlignment(ToQtAlignment(column.Alignment()));
            editor = line;
        }
        dbGrid_->EditorOpened(editor, index);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // findText gives -1 when the text is not in the list, which clears the current item.
            // setEditText then shows the text anyway.
            combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
            combo->setEditText(text);
            // What is typed replaces the text, as in a line edit's cell: the
            // view selects a line edit's text, not the one inside a combo box.
            if (QLineEdit* line = combo->lineEdit()) line->selectAll();
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(text);
        }
    }

    // Empty: TDBGrid::commitData writes the editor's text into the field, so nothing is written
    // through the model.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

private:
    TDBGrid* dbGrid_;
};

// ---------------------------------------------------------------- columns

void TColumnTitle::SetCaption(const std::string& caption) {
    // Only the title changes, so no layout or refit is asked for.
    caption_ = caption;
    column_.grid_.ColumnChanged(column_, false);
}

void TColumnTitle::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    column_.grid_.ColumnChanged(column_, false);
}

void TColumn::SetFieldName(const std::string& name) {
    fieldName_ = name;
    // The field is looked up again the next time Field() is called.
    resolved_ = false;
    grid_.ColumnChanged(*this, true);
}

// The lookup is cached. A miss is cached only when there is no record set or it is active. An
// inactive record set may not have its fields yet, so the lookup is tried again later.
TField* TColumn::Field() const {
    if (!resolved_) {
        const TDataSet* ds = grid_.DataSet();
        field_ = ds && !fieldName_.empty() ? ds->FindField(fieldName_) : nullptr;
        // Fields are made when the record set is created or first opened.
        resolved_ = field_ != nullptr || !ds || ds->Active();
    }
    return field_;
}

void TColumn::SetWidth(int width) {
    // A negative width is taken as 0, which hides the column.
    width_ = std::max(0, width);
    grid_.ColumnChanged(*this, true);
}

// No notification: CellEditable reads the flag whenever the view asks.
void TColumn::SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

void TColumn::SetDisplayFormat(const std::string& mask) {
    displayFormat_ = mask;
    grid_.ColumnChanged(*this, true); // its amounts may want more room, or less
}

TAlignment TColumn::Alignment() const {
    // Once set explicitly, the alignment no longer follows the field. Otherwise integer and float
    // fields are right-aligned and everything else is left-aligned.
    if (alignmentSet_) return alignment_;
    const TField* f = Field();
    return f && (f->DataType() == ftInteger || f->DataType() == ftFloat) ? taRightJustify : taLeftJustify;
}

void TColumn::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    alignmentSet_ = true;
    grid_.ColumnChanged(*this, false);
}

TColumn& TDBGridColumns::Add() {
    const int index = Count();
    // The new column's index is the old count. It is pushed inside the model's insert bracket, and
    // the view's width or hidden state is then set from its width.
    grid_.model_->InsertColumns(index, index, [&] { items_.push_back(std::unique_ptr<TColumn>(new TColumn(grid_, index))); });
    grid_.ApplyColumnLayout(*items_.back());
    return *items_.back();
}

TColumn& TDBGridColumns::operator[](int index) const {
    // Any index outside 0..Count()-1 throws EGridException rather than returning a column.
    if (index < 0 || index >= Count()) throw EGridException(StrFmt("Column index %d out of range", index));
    return *items_[static_cast<size_t>(index)];
}

void TDBGridColumns::Clear() {
    if (items_.empty()) return;
    // The editor is closed first because it refers to a column by index.
    grid_.DropEditor();
    grid_.model_->RemoveColumns(0, Count() - 1, [&] { items_.clear(); });
    grid_.selectedIndex_ = 0;
}

// ---------------------------------------------------------------- TDBGrid

TDBGrid::TDBGrid(QWidget* parent)
    : TCustomGrid(parent), link_([this](TDataEvent e, TField* f) { DataEvent(e, f); }), columns_(*this),
      model_(new TDBGridModel(this)) {
    // setItemDelegate does not delete the delegate it replaces, so the default one is deleted
    // here.
    QAbstractItemDelegate* plain = itemDelegate();
    setItemDelegate(new TDBGridDelegate(this));
    delete plain;
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Only typing or the edit key opens an editor; clicks move the cell through GoToCell instead.
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(false);
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height, which keyPressEvent divides into the viewport to size a page.
    rows->setDefaultSectionSize(20);
    QHeaderView* titles = horizontalHeader();
    titles->setMinimumSectionSize(0);
    titles->setDefaultSectionSize(64);
    titles->setSectionsClickable(true);
    titles->setHighlightSections(false);
    titles->setSectionsMovable(false);
    connect(titles, &QHeaderView::sectionClicked, this, [this](int section) {
        // Clicks past the last column, or with no handler set, do nothing. Errors from the handler
        // are shown, not thrown into Qt.
        if (!OnTitleClick || section < 0 || section >= columns_.Count()) return;
        TColumn& column = columns_[section];
        Attempt([&] { OnTitleClick(column); });
    });
}

TDBGrid::~TDBGrid() = default;

void TDBGrid::SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

TField* TDBGrid::SelectedField() const {
    // Gives nullptr when there are no columns or the selected column has no field.
    if (selectedIndex_ < 0 || selectedIndex_ >= columns_.Count()) return nullptr;
    return columns_[selectedIndex_].Field();
}

void TDBGrid::SetSelectedIndex(int index) {
    if (index < 0 || index >= columns_.Count())
        throw EGridException(StrFmt("Column index %d out of range", index));
    // Called from inside OnColExit, this tells GoToCell to keep the column chosen here instead of
    // the one the user moved to.
    if (inColExit_) columnSetByCode_ = true;
    Sync();
    if (index == selectedIndex_) return;
    // Before the column changes, the editor's text is written (a refusal is shown) and the editor
    // is closed.
    if (editor_) {
        WriteEditor(false);
        DropEditor();
    }
    selectedIndex_ = index;
    ShowCurrent();
}

void TDBGrid::PrepareCanvas(int col, int row, TGridDrawState, TGridCanvas& canvas) const {
    if (!OnPrepareCanvas) return;
    // A handler's error is shown and painting goes on.
    try {
        OnPrepareCanvas(col, row, canvas);
    } catch (const std::exception& e) {
        ShowUnhandled(e);
    }
}

// -- following the record set

void TDBGrid::DataEvent(TDataEvent event, TField* field) {
    // Most events only set flags and queue one Sync, so a burst of events costs a single reset.
    switch (event) {
    case TDataEvent::LinkChanged:
        // The record set may be gone: nothing may read it any more.
        ForgetFields();
        pendingReset_ = true;
        // Applied at once, not queued, because the record set may already be gone.
        Sync();
        viewport()->update();
        break;
    case TDataEvent::ActiveChanged:
        // Opening or closing the record set can remake its fields, so the cached ones are dropped.
        ForgetFields();
        pendingReset_ = true;
        Schedule();
        break;
    case TDataEvent::DataSetChanged:
        pendingReset_ = true;
        Schedule();
        break;
    case TDataEvent::DataSetScrolled:
        pendingCurrent_ = true;
        Schedule();
        break;
    case TDataEvent::RecordChanged: {
        // A pending reset repaints every row, so a single-row update adds nothing.
        if (pendingReset_) break;
        const TDataSet* ds = DataSet();
        // Only the current row is repainted; without a record set the row is -1, which RowChanged
        // ignores.
        model_->RowChanged(ds ? ds->CurrentRow() : -1);
        // Only an amount column bound to the changed field is refitted; an event with no field
        // refits nothing.
        for (const auto& c : columns_.items_)
            if (field && c->Field() == field && IsAmountColumn(*c)) {
                // Fitted once the writes of this turn are over.
                pendingFit_ = true;
                Schedule();
                break;
            }
        // A change by code shows in the open editor too.
        if (editor_ && !writing_ && editorCol_ < columns_.Count() && field == columns_[editorCol_].Field()) {
            // writing_ is set while the grid writes its own text, so that write does not reload
            // the editor. A change made by code replaces the editor's text and counts as
            // unmodified.
            itemDelegate()->setEditorData(editor_, model_->index(editorRow_, editorCol_));
            editorModified_ = false;
            lastWriteOk_ = true;
        }
        break;
    }
    case TDataEvent::StateChanged: viewport()->update(); break;
    // Here a refused text is thrown on to whoever raised the event instead of being shown.
    case TDataEvent::UpdateRecord: WriteEditor(true); break;
    }
}

void TDBGrid::ForgetFields() {
    for (const auto& c : columns_.items_) c->resolved_ = false;
}

void TDBGrid::Schedule() {
    // Only one queued call at a time. The flag is cleared before Sync runs, so events raised
    // during Sync queue another.
    if (syncScheduled_) return;
    syncScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            syncScheduled_ = false;
            Sync();
        },
        Qt::QueuedConnection);
}

void TDBGrid::Sync() {
    // Re-entry from events raised during Sync is ignored; their flags stay set for the next pass.
    if (syncing_) return;
    FlagScope syncing(syncing_);
    if (pendingReset_) {
        pendingReset_ = false;
        const TDataSet* ds = DataSet();
        // An inactive record set shows no rows.
        const int rows = ds && ds->Active() ? ds->ShownRowCount() : 0;
        // The editor is closed before the row count changes, since its row may vanish. quiet_
        // keeps the view's own current-cell changes from scheduling yet another sync.
        DropEditor();
        FlagScope quiet(quiet_);
        model_->SetRows(rows);
        // After a reset both the current cell and the amount widths are redone.
        pendingCurrent_ = true;
        pendingFit_ = true;
    }
    if (pendingFit_) FitColumnsToData();
    if (pendingCurrent_) {
        pendingCurrent_ = false;
        ShowCurrent();
    }
}

void TDBGrid::ShowCurrent() {
    const TDataSet* ds = DataSet();
    const int row = ds && ds->Active() ? ds->CurrentRow() : -1;
    const int cols = columns_.Count();
    QModelIndex target;
    // No current cell when there is no active record set, when the row is beyond the rows the
    // model knows (a reset not yet applied), or when there are no columns.
    if (row >= 0 && row < model_->rowCount() && cols > 0) {
        // The current cell is never in a hidden column: the view would neither
        // show it nor scroll to its row.
        int col = std::clamp(selectedIndex_, 0, cols - 1);
        // If every column is hidden, shown is -1 and the hidden column stays current.
        if (isColumnHidden(col)) {
            const int shown = NextVisibleColumn(-1, 1);
            if (shown >= 0) selectedIndex_ = col = shown;
        }
        target = model_->index(row, col);
    }
    // An editor on any other cell is closed without writing its text.
    if (editor_ && (target.row() != editorRow_ || target.column() != editorCol_)) DropEditor();
    if (currentIndex() == target) return;
    FlagScope quiet(quiet_);
    // quiet_ keeps currentChanged from scheduling another sync for this move.
    selectionModel()->setCurrentIndex(target, target.isValid() ? QItemSelectionModel::ClearAndSelect
                                                               : QItemSelectionModel::Clear);
    if (target.isValid()) scrollTo(target);
}

void TDBGrid::ColumnChanged(const TColumn& column, bool layout) {
    // Width, field or format changes alter the layout; caption and alignment changes only repaint.
    if (layout) {
        ApplyColumnLayout(column);
        // Shown, bound or formatted anew: its rows are measured again.
        pendingFit_ = true;
        Schedule();
    }
    model_->ColumnChanged(column.Index());
}

void TDBGrid::ApplyColumnLayout(const TColumn& column) {
    const int i = column.Index();
    // A width of 0 hides the column instead of setting a zero-wide section.
    if (column.Width() == 0) {
        setColumnHidden(i, true);
    } else {
        setColumnHidden(i, false);
        setColumnWidth(i, ShownWidth(column));
    }
}

int TDBGrid::TextWidth(const QString& text) const {
    // As the style lays out a cell's text: a margin each side, and the grid
    // line; it cuts a text whose exact advance passes the room left.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 1;
    return static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text))) + margins;
}

bool TDBGrid::IsAmountColumn(const TColumn& column) const {
    // Only a shown column with a display format and a numeric field counts. Hidden or unformatted
    // columns return false before the field is even resolved.
    const TField* f = column.Width() > 0 && !column.DisplayFormat().empty() ? column.Field() : nullptr;
    return f && (f->DataType() == ftFloat || f->DataType() == ftInteger);
}

void TDBGrid::FitColumnsToData() {
    // Every column's fitted width is recomputed; non-amount columns get 0.
    pendingFit_ = false;
    const TDataSet* ds = DataSet();
    const int rows = ds && ds->Active() ? ds->ShownRowCount() : 0;
    for (int c = 0; c < columns_.Count(); ++c) {
        TColumn& column = columns_[c];
        const int before = column.fittedWidth_;
        column.fittedWidth_ = 0;
        if (IsAmountColumn(column)) {
            // The format writes a larger magnitude no narrower, so the
            // largest and the most negative amount hold the widest text.
            const int field = column.Field()->Index();
            // The bounds start crossed, so if no row holds a non-null value least stays above most
            // and the width stays 0. For amounts 45, 3 and -1200, most is 45 and least is -1200,
            // both are formatted, and the wider text wins.
            double most = -HUGE_VAL, least = HUGE_VAL;
            for (int row = 0; row < rows; ++row) {
                const TVariant v = ds->RowValue(row, field);
                if (v.IsNull()) continue;
                // Integer values are widened to double so both kinds go through FormatFloat.
                const double d = v.Kind() == TVariant::vkInteger ? static_cast<double>(v.Integer()) : v.Float();
                most = std::max(most, d);
                least = std::min(least, d);
            }
            if (least <= most) // some row holds an amount
                column.fittedWidth_ = std::max(TextWidth(Q(FormatFloat(column.DisplayFormat(), most))),
                                               TextWidth(Q(FormatFloat(column.DisplayFormat(), least))));
        }
        // The view is only touched when the fitted width changed and the column is shown.
        if (column.fittedWidth_ != before && column.Width() > 0) ApplyColumnLayout(column);
    }
}

void TDBGrid::changeEvent(QEvent* event) {
    TCustomGrid::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The fit is redone, then every column is laid out again under the new font.
        FitColumnsToData(); // the amounts' widths are the font's
        for (int c = 0; c < columns_.Count(); ++c) ApplyColumnLayout(columns_[c]);
    }
}

bool TDBGrid::CellEditable(int col) const {
    if (readOnly_ || col < 0 || col >= columns_.Count()) return false;
    const TColumn& c = columns_[col];
    // A column with no field, or a read-only grid or column, is never editable.
    return !c.ReadOnly() && c.Field() != nullptr;
}

QString TDBGrid::CellText(int row, int col) const {
    const TDataSet* ds = DataSet();
    const TColumn& c = columns_[col];
    // Without a record set or a resolved field the cell is blank.
    const TField* f = ds ? c.Field() : nullptr;
    if (!f) return {};
    const bool number = f->DataType() == ftInteger || f->DataType() == ftFloat;
    // Non-numeric fields, and numeric ones with no format, show the record set's display text.
    // Formatted numbers go through FormatFloat, and a null value shows as blank.
    if (c.DisplayFormat().empty() || !number) return Q(ds->RowDisplayText(row, f->Index()));
    const TVariant v = ds->RowValue(row, f->Index());
    if (v.IsNull()) return {};
    const double value = v.Kind() == TVariant::vkInteger ? static_cast<double>(v.Integer()) : v.Float();
    return Q(FormatFloat(c.DisplayFormat(), value));
}

QString TDBGrid::CellEditText(int row, int col) const {
    const TDataSet* ds = DataSet();
    const TField* f = ds ? columns_[col].Field() : nullptr;
    // On the current row the editor gets the field's Text; on other rows it gets the shown text.
    if (f && row == ds->CurrentRow()) return Q(f->Text());
    return CellText(row, col);
}

// -- moving

bool TDBGrid::GoToCell(int row, int col) {
    // The order is: commit the editor, run OnColExit if the column changes, move the record set,
    // select the column, then sync. It returns false as soon as a step stops the move.
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || row < 0 || col < 0 || col >= columns_.Count()) return false;
    // Handlers can destroy the grid; self becomes null if they do, and nothing further touches
    // members.
    QPointer<TDBGrid> self(this);
    if (!CommitEditor()) return false;
    bool chosenByCode = false;
    if (col != selectedIndex_ && OnColExit) {
        bool ok;
        {
            FlagScope exiting(inColExit_);
            // rowBeingLeft_ tells the OnColExit handler whether the row is changing too. It is
            // restored afterwards so nested calls see their own value.
            const bool leaving = rowBeingLeft_;
            rowBeingLeft_ = row != ds->CurrentRow();
            columnSetByCode_ = false;
            ok = Attempt(OnColExit);
            if (self) rowBeingLeft_ = leaving;
        }
        if (!self) return false;
        // A failing handler keeps the cell where the record set is.
        if (!ok) {
            ShowCurrent();
            return false;
        }
        chosenByCode = columnSetByCode_;
    }
    if (row != ds->CurrentRow()) {
        // A refused move, for example when the current record cannot be posted, leaves the cell on
        // the record set's row.
        const bool ok = Attempt([&] { ds->MoveTo(row); });
        if (!self) return false;
        // Moving raises events that were only queued; they are applied before deciding on the
        // cell.
        Sync();
        if (!ok) {
            ShowCurrent();
            return false;
        }
    }
    if (!chosenByCode) selectedIndex_ = col;
    Sync();
    ShowCurrent();
    return true;
}

int TDBGrid::NextVisibleColumn(int from, int step) const {
    // The search starts one step past from. from -1 with step 1 finds the first shown column; from
    // Count() with step -1 finds the last. It gives -1 when none is found.
    for (int c = from + step; c >= 0 && c < columns_.Count(); c += step)
        if (!isColumnHidden(c)) return c;
    return -1;
}

void TDBGrid::AppendRow() {
    TDataSet* ds = DataSet();
    if (readOnly_ || !ds || !ds->Active() || !CommitEditor()) return;
    // An appended row that nothing was written to yet is not left for another.
    if (ds->State() == dsInsert && !ds->Modified()) return;
    // A refused append is shown; the grid syncs to whatever state the record set is left in.
    QPointer<TDBGrid> self(this);
    Attempt([&] { ds->Append(); });
    if (self) Sync();
}

void TDBGrid::InsertRow() {
    TDataSet* ds = DataSet();
    if (readOnly_ || !ds || !ds->Active() || !CommitEditor()) return;
    QPointer<TDBGrid> self(this);
    Attempt([&] { ds->Insert(); });
    if (self) Sync();
}

void TDBGrid::CancelRow() {
    // Typed text is thrown away without being written.
    DropEditor();
    TDataSet* ds = DataSet();
    // Nothing is cancelled unless the link is editing.
    if (!ds || !link_.Editing()) return;
    QPointer<TDBGrid> self(this);
    Attempt([&] { ds->Cancel(); });
    if (self) Sync();
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    // The record set's row is brought up to date first, so the keys work from the shown state.
    Sync();
    const TDataSet* ds = DataSet();
    const int rows = model_->rowCount();
    const int row = ds && ds->Active() ? ds->CurrentRow() : -1;
    const int col = selectedIndex_;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // For example, a 205-pixel viewport with 20-pixel rows pages 10 rows. At least 1 row is used,
    // so a tiny viewport still moves.
    const int page = std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
    auto toRow = [&](int r) {
        // toRow clamps, so Page Down near the end lands on the last row.
        if (rows > 0 && row >= 0) GoToCell(std::clamp(r, 0, rows - 1), col);
    };
    auto toColumn = [&](int c) {
        if (c >= 0 && row >= 0) GoToCell(row, c);
    };
    switch (event->key()) {
    case Qt::Key_Up: toRow(row - 1); break;
    case Qt::Key_Down:
        // Down on the last row appends a new row.
        if (row + 1 < rows)
            toRow(row + 1);
        else
            AppendRow();
        break;
    case Qt::Key_PageUp: toRow(row - page); break;
    case Qt::Key_PageDown: toRow(row + page); break;
    case Qt::Key_Home:
        if (ctrl)
            toRow(0);
        else
            toColumn(NextVisibleColumn(-1, 1));
        break;
    case Qt::Key_End:
        if (ctrl)
            toRow(rows - 1);
        else
            toColumn(NextVisibleColumn(columns_.Count(), -1));
        break;
    case Qt::Key_Left: toColumn(NextVisibleColumn(col, -1)); break;
    case Qt::Key_Right: toColumn(NextVisibleColumn(col, 1)); break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // At either end the focus goes on to the next control.
        const int c = NextVisibleColumn(col, event->key() == Qt::Key_Tab ? 1 : -1);
        // With no row or no further shown column, the key is ignored and Qt moves the focus on.
        if (c < 0 || row < 0) {
            event->ignore();
            return;
        }
        toColumn(c);
        break;
    }
    case Qt::Key_Insert:
        if (readOnly_) return event->ignore();
        if (insertAppends_)
            AppendRow();
        else
            InsertRow();
        break;
    case Qt::Key_Escape:
        if (readOnly_ || !link_.Editing()) return event->ignore();
        CancelRow();
        break;
    // Other keys reach QTableView, which can open an editor through the AnyKeyPressed trigger.
    default: QTableView::keyPressEvent(event); return;
    }
    event->accept();
}

void TDBGrid::mousePressEvent(QMouseEvent* event) {
    Sync();
    // QTableView's press handling is skipped, so only GoToCell moves the cell, and only for the
    // left button.
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) GoToCell(index.row(), index.column());
    event->accept();
}

void TDBGrid::mouseMoveEvent(QMouseEvent* event) {
    // No dragging across cells: the current cell moves by clicks and keys only.
    if (event->buttons() != Qt::NoButton) return event->accept();
    QTableView::mouseMoveEvent(event);
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    Sync();
    // Only a left double click moves the cell and runs OnDblClick. OnDblClick runs even when
    // GoToCell refused the move.
    if (event->button() != Qt::LeftButton) return event->accept();
    const QModelIndex index = indexAt(event->position().toPoint());
    QPointer<TDBGrid> self(this);
    if (index.isValid()) GoToCell(index.row(), index.column());
    if (self && OnDblClick) Attempt(OnDblClick);
    event->accept();
}

void TDBGrid::focusInEvent(QFocusEvent* event) {
    // Queued changes are applied before the view takes the focus.
    Sync();
    QTableView::focusInEvent(event);
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Any other way the view moved the cell is undone: the record set's row
    // and the selected column decide.
    if (!quiet_) {
        pendingCurrent_ = true;
        Schedule();
    }
}

// Empty, so typed letters never jump to a row by search; they open the editor instead.
void TDBGrid::keyboardSearch(const QString&) {}

// -- the cell editor

bool TDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Cells that are not editable, and calls made while an editor is already open, go to
    // QTableView unchanged.
    if (editor_ || !index.isValid() || !(editTriggers() & trigger) || !CellEditable(index.column()))
        return QTableView::edit(index, trigger, event);
    Sync();
    TDataSet* ds = DataSet();
    // Only the record set's current row can be edited.
    if (!ds || index.row() != ds->CurrentRow()) return false;
    QPointer<TDBGrid> self(this);
    const bool ok = Attempt([&] { ds->Edit(); });
    // The record set must really be editing before an editor opens; a refused Edit opens nothing.
    if (!self || !ok || !link_.Editing()) return false;
    return QTableView::edit(index, trigger, event);
}

void TDBGrid::EditorOpened(QWidget* editor, const QModelIndex& index) {
    // Each new editor starts out unmodified.
    editor_ = editor;
    editorRow_ = index.row();
    editorCol_ = index.column();
    editorModified_ = false;
    lastWriteOk_ = true;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // textEdited fires only for user typing, not setText, so loading the editor does not count
        // as a change. activated covers picking from the list.
        connect(combo->lineEdit(), &QLineEdit::textEdited, this, &TDBGrid::EditorTyped);
        connect(combo, &QComboBox::activated, this, &TDBGrid::EditorTyped);
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        connect(line, &QLineEdit::textEdited, this, &TDBGrid::EditorTyped);
    }
}

void TDBGrid::EditorTyped() {
    editorModified_ = true;
    // A new keystroke clears an earlier refusal, so CommitEditor tries writing again.
    lastWriteOk_ = true;
    TDataSet* ds = DataSet();
    // The first keystroke after a post puts the record set back into edit.
    if (ds && ds->Active() && !link_.Editing()) Attempt([&] { ds->Edit(); });
}

QString TDBGrid::EditorText() const {
    if (auto* combo = qobject_cast<QComboBox*>(editor_.data())) return combo->currentText();
    if (auto* line = qobject_cast<QLineEdit*>(editor_.data())) return line->text();
    return {};
}

bool TDBGrid::WriteEditor(bool raise) {
    // With nothing typed, or while a refusal message is being shown, there is nothing to write and
    // it reports success.
    if (!editor_ || !editorModified_ || reporting_) return true;
    TDataSet* ds = DataSet();
    TField* field = editorCol_ < columns_.Count() ? columns_[editorCol_].Field() : nullptr;
    if (!ds || !ds->Active() || !field || ds->CurrentRow() != editorRow_) {
        // The row it was typed into is no longer current: it belongs nowhere.
        editorModified_ = false;
        return true;
    }
    const std::string text = TypedText(EditorText());
    try {
        // The record set is put into edit if it left it since the editor opened.
        if (!link_.Editing()) ds->Edit();
        FlagScope writing(writing_);
        field->SetText(text);
    } catch (const std::exception& e) {
        lastWriteOk_ = false;
        // When raise is set the caller gets the exception; otherwise it is shown once, with
        // reporting_ set so the dialog's focus changes cannot write again.
        if (raise) throw;
        FlagScope reporting(reporting_);
        ShowUnhandled(e);
        return false;
    }
    editorModified_ = false;
    lastWriteOk_ = true;
    return true;
}

// Collects refused texts for the caller instead of showing them. The editor is closed after a
// refusal, so the typed text survives only in the list.
void TDBGrid::WriteOrDropEditor(std::vector<TRefusedText>& refused) {
    // Returns at once when there is no editor or nothing typed, so nothing is added to the list.
    if (!editor_ || !editorModified_) return;
    const std::string text = TypedText(EditorText());
    try {
        // With raise set, WriteEditor either succeeds or throws, so the catch is the only path to
        // DropEditor.
        if (WriteEditor(true)) return;
    } catch (const std::exception& e) {
        TDataSet* ds = DataSet();
        refused.push_back({ds, editorRow_, columns_[editorCol_].Field()->FieldName(), text, ExceptionMessage(e)});
    }
    DropEditor();
}

bool TDBGrid::CommitEditor() {
    if (!editor_) return true;
    // The text last refused is not written or shown a second time; the move is simply refused.
    if (editorModified_ && !lastWriteOk_) return false; // refused just now, and shown
    if (!WriteEditor(false)) return false;
    DropEditor();
    return true;
}

void TDBGrid::DropEditor() {
    if (!editor_) return;
    // editor_ is cleared before closing, so the view's commitData and closeEditor calls for this
    // editor see a stranger and do nothing.
    QWidget* editor = editor_;
    editor_ = nullptr;
    editorModified_ = false;
    lastWriteOk_ = true;
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TDBGrid::commitData(QWidget* editor) {
    // Called by the view when editing ends; a refusal here is shown, not thrown.
    if (editor == editor_ && !reporting_) WriteEditor(false);
}

void TDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (editor != editor_ || reporting_) return; // already closed by the grid
    // The view reports Escape in the editor with this hint; the whole row is cancelled.
    if (hint == QAbstractItemDelegate::RevertModelCache) return CancelRow(); // Escape
    // After a refusal the editor stays open, so the user can correct the text.
    if (!lastWriteOk_) return; // the refused text stays in the editor
    DropEditor();
    // Tab or Backtab in the editor moves to the next or previous shown column through GoToCell,
    // with all of its checks.
    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
        const TDataSet* ds = DataSet();
        const int c = NextVisibleColumn(selectedIndex_, hint == QAbstractItemDelegate::EditNextItem ? 1 : -1);
        if (ds && c >= 0) GoToCell(ds->CurrentRow(), c);
    }
}

void AddColumns(TDBGrid& grid, std::initializer_list<TColumnDef> defs) {
    // The field is set first, then the width, so the width and fit use the bound field. A format
    // is applied only when the definition gives one.
    for (const TColumnDef& def : defs) {
        TColumn& column = grid.Columns().Add();
        column.SetFieldName(def.field);
        column.Title().SetCaption(def.title);
        column.SetWidth(def.width);
        column.SetReadOnly(def.readOnly);
        if (def.format) column.SetDisplayFormat(def.format);
    }
}

} // namespace tavrel
