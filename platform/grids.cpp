/*
 * Paints grid cells and implements the string grid on Qt's table view. For each cell, the delegate
 * asks its grid for colours through CellCanvas, which picks the fixed, selected, alternate or
 * plain colour and then runs the virtual PrepareCanvas; TStringGrid passes that call on to
 * OnPrepareCanvas. TStringGrid keeps its texts, column alignments and a copy of the fixed counts
 * in a private table model stored row by row. Each change to a count or a fixed count ends with
 * KeepCurrentCellValid, which moves the current cell off fixed or missing cells inside a quiet
 * scope, so OnSelectCell runs only for moves made by the user or by SetCol/SetRow.
 */
#include "grids.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>

namespace tavrel {

namespace {

// Inverse of ToQColor: red goes in the low byte, green in the next and blue in the third, so
// QColor(0x12, 0x34, 0x56) gives 0x563412.
TColor FromQColor(const QColor& c) {
    return static_cast<TColor>(c.red()) | static_cast<TColor>(c.green()) << 8 |
           static_cast<TColor>(c.blue()) << 16;
}

const TColor kWhite = 0xFFFFFF;

} // namespace

// The switch folds pairs of keys into one code: Tab and Backtab both give VK_TAB, and Return and
// keypad Enter both give VK_RETURN.
int KeyToVirtualKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: break;
    }
    // Qt's digit and letter keys already carry the ASCII codes of '0'..'9', 'A'..'Z'.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey;
    // Function keys count up from 112, so F1 gives 112 and F5 gives 116, using the consecutive Qt
    // codes from Key_F1 to Key_F24.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
    return qtKey;
}

// ---------------------------------------------------------------- TGridDelegate

TGridDelegate::TGridDelegate(TCustomGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

// Turns Qt's selected and focused flags, plus the grid's own fixed test, into a TGridDrawState,
// lets the grid choose the colours, fills the cell itself, and leaves only the text and focus
// frame to the style.
void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    TGridDrawState state = 0;
    if (opt.state & QStyle::State_Selected) state |= gdSelected;
    if (opt.state & QStyle::State_HasFocus) state |= gdFocused;
    if (grid_->IsFixedCell(index.column(), index.row())) state |= gdFixed;
    const TGridCanvas canvas = grid_->CellCanvas(index.column(), index.row(), state);

    painter->fillRect(opt.rect, ToQColor(canvas.BrushColor));
    // The style only draws the text (and the focus frame): the background and
    // the selection are already in the brush colour.
    const QColor font = ToQColor(canvas.FontColor);
    // Every palette group gets the font colour, so the text keeps the chosen colour when the
    // window is inactive or the cell is highlighted.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        opt.palette.setColor(group, QPalette::Text, font);
        opt.palette.setColor(group, QPalette::HighlightedText, font);
    }
    // Without the brush, the selected state and the alternate feature, the style draws no
    // selection or alternate-row background over the fill above; CellCanvas already used
    // gdSelected to pick the brush colour.
    opt.backgroundBrush = Qt::NoBrush;
    opt.state &= ~QStyle::State_Selected;
    opt.features &= ~QStyleOptionViewItem::Alternate;
    const QWidget* widget = opt.widget;
    // An option without a widget falls back to the grid's own style.
    QStyle* style = widget ? widget->style() : grid_->style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

// ---------------------------------------------------------------- TCustomGrid

TCustomGrid::TCustomGrid(QWidget* parent)
    : QTableView(parent), color_(kWhite), alternateColor_(kWhite),
      fixedColor_(FromQColor(palette().color(QPalette::Button))), canvasBrushColor_(kWhite) {
    // The delegate has the grid as its QObject parent, so Qt deletes it together with the grid.
    setItemDelegate(new TGridDelegate(this));
    // Puts the starting Color into the palette and FixedColor into the header style sheets.
    ApplyColors();
}

void TCustomGrid::SetColor(TColor c) {
    color_ = c;
    ApplyColors();
}

// Only CellCanvas reads the alternate colour, at paint time, so a repaint is enough; Color and
// FixedColor also feed the palette and the headers, so they go through ApplyColors.
void TCustomGrid::SetAlternateColor(TColor c) {
    alternateColor_ = c;
    viewport()->update();
}

void TCustomGrid::SetFixedColor(TColor c) {
    fixedColor_ = c;
    ApplyColors();
}

void TCustomGrid::ApplyColors() {
    // Base fills the part of the viewport that no cell covers.
    QPalette p = palette();
    p.setColor(QPalette::Base, ToQColor(color_));
    setPalette(p);
    // The header sections get FixedColor as "#rrggbb" from QColor::name(), with a grey one-pixel
    // border and padding.
    const QString sheet = QStringLiteral("QHeaderView::section { background-color: %1; "
                                         "border: 1px solid #808080; padding: 2px; }")
                              .arg(ToQColor(fixedColor_).name());
    horizontalHeader()->setStyleSheet(sheet);
    verticalHeader()->setStyleSheet(sheet);
    viewport()->update();
}

// A cell is fixed when its column is a leading fixed column or its row is a leading fixed row:
// with one of each, cells (0,3) and (3,0) are fixed and (1,1) is not.
bool TCustomGrid::IsFixedCell(int col, int row) const { return col < fixedCols_ || row < fixedRows_; }

// Changes only what is drawn as fixed; TStringGrid also updates its model's copy so that the item
// flags agree.
void TCustomGrid::SetFixedCounts(int cols, int rows) {
    fixedCols_ = cols;
    fixedRows_ = rows;
    viewport()->update();
}

// The order of the tests sets the precedence: fixed beats selected, and selected beats alternate.
// With one fixed row, row 1 is at distance 0 and gets Color, row 2 gets AlternateColor, and row 3
// gets Color again.
TGridCanvas TCustomGrid::CellCanvas(int col, int row, TGridDrawState state) const {
    TGridCanvas canvas;
    const QPalette& p = palette();
    canvas.FontColor = FromQColor(p.color(QPalette::Text));
    if (state & gdFixed) {
        canvas.BrushColor = fixedColor_;
    } else if (state & gdSelected) {
        canvas.BrushColor = FromQColor(p.color(QPalette::Highlight));
        canvas.FontColor = FromQColor(p.color(QPalette::HighlightedText));
    } else if ((row - fixedRows_) % 2 == 1) {
        canvas.BrushColor = alternateColor_;
    } else {
        canvas.BrushColor = color_;
    }
    // The hook runs last, so it sees and may replace the colours chosen above.
    PrepareCanvas(col, row, state, canvas);
    return canvas;
}

void TCustomGrid::PrepareCanvas(int, int, TGridDrawState, TGridCanvas&) const {}

// ---------------------------------------------------------------- TStringGridModel

class TStringGridModel final : public QAbstractTableModel {
public:
    // The model has the grid as its QObject parent, so it is deleted with the grid.
    explicit TStringGridModel(QObject* parent) : QAbstractTableModel(parent) {}

    // A flat table: any valid parent index has no rows or columns below it.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : rows_;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : cols_;
    }

    // Answers only display text and column alignment; a column with no alignment set reports the
    // left and vertically centred default.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        if (role == Qt::DisplayRole) return cell(index.column(), index.row());
        if (role == Qt::TextAlignmentRole) {
            const auto c = static_cast<size_t>(index.column());
            return QVariant::fromValue(c < align_.size() ? align_[c] : kDefaultAlignment);
        }
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        // A fixed cell is neither enabled nor selectable, so neither a click nor
        // the keyboard makes it current.
        if (index.column() < fixedCols_ || index.row() < fixedRows_) return Qt::ItemNeverHasChildren;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }

    // Index is row times cols_ plus col, so with 5 columns cell (2,3) is element 17; there is no
    // bounds check here, and TStringGrid checks with CheckCell first.
    const QString& cell(int col, int row) const {
        return cells_[static_cast<size_t>(row) * static_cast<size_t>(cols_) + static_cast<size_t>(col)];
    }

    void setCell(int col, int row, const QString& text) {
        cells_[static_cast<size_t>(row) * static_cast<size_t>(cols_) + static_cast<size_t>(col)] = text;
        const QModelIndex i = index(row, col);
        emit dataChanged(i, i, {Qt::DisplayRole});
    }

    // A new column count changes the row stride, so the table is rebuilt: surviving columns are
    // copied to their new positions and new columns start empty. Going from 5 to 3 columns moves
    // cell (1,1) from element 6 to element 4.
    void setColCount(int n) {
        if (n == cols_) return;
        std::vector<QString> cells(static_cast<size_t>(rows_) * static_cast<size_t>(n));
        const int keep = std::min(n, cols_);
        for (int r = 0; r < rows_; ++r)
            for (int c = 0; c < keep; ++c)
                cells[static_cast<size_t>(r) * static_cast<size_t>(n) + static_cast<size_t>(c)] =
                    cell(c, r);
        // The new vector is swapped in between the begin and end calls, so the view sees the
        // column count change inside Qt's insert or remove bracket: growing inserts columns cols_
        // to n-1, shrinking removes n to cols_-1.
        if (n > cols_) {
            beginInsertColumns(QModelIndex(), cols_, n - 1);
            cells_.swap(cells);
            cols_ = n;
            endInsertColumns();
        } else {
            beginRemoveColumns(QModelIndex(), n, cols_ - 1);
            cells_.swap(cells);
            cols_ = n;
            endRemoveColumns();
        }
    }

    // Each row is a contiguous block of cols_ entries, so resizing at the end appends empty rows
    // or drops trailing ones without moving any other cell.
    void setRowCount(int n) {
        if (n == rows_) return;
        if (n > rows_) {
            beginInsertRows(QModelIndex(), rows_, n - 1);
            cells_.resize(static_cast<size_t>(n) * static_cast<size_t>(cols_));
            rows_ = n;
            endInsertRows();
        } else {
            beginRemoveRows(QModelIndex(), n, rows_ - 1);
            cells_.resize(static_cast<size_t>(n) * static_cast<size_t>(cols_));
            rows_ = n;
            endRemoveRows();
        }
    }

    // The view asks for flags at each use; nothing to announce.
    void setFixed(int cols, int rows) {
        fixedCols_ = cols;
        fixedRows_ = rows;
    }

    // Grows align_ with the default up to the column; setting column 3 on an empty vector leaves
    // columns 0 to 2 at the default. The signal is sent only when rows exist, since index(rows_ -
    // 1, col) needs a row.
    void setAlignment(int col, Qt::Alignment a) {
        const auto c = static_cast<size_t>(col);
        if (align_.size() <= c) align_.resize(c + 1, kDefaultAlignment);
        align_[c] = a;
        if (rows_ > 0) emit dataChanged(index(0, col), index(rows_ - 1, col), {Qt::TextAlignmentRole});
    }

private:
    static constexpr Qt::Alignment kDefaultAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    int cols_ = 0;
    int rows_ = 0;
    int fixedCols_ = 0;
    int fixedRows_ = 0;
    std::vector<QString> cells_; // row by row
    // May be shorter than the column count; a missing entry means kDefaultAlignment.
    std::vector<Qt::Alignment> align_;
};

// ---------------------------------------------------------------- TStringGrid

namespace {

// Marks the grid's own moves of the current cell, which run no hook.
class QuietScope {
public:
    // Restores the earlier value rather than false, so nested scopes, such as SetColCount calling
    // SetFixedCols, keep the flag set until the outermost scope ends.
    explicit QuietScope(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    ~QuietScope() { flag_ = previous_; }

private:
    bool& flag_;
    bool previous_;
};

} // namespace

// The headers are hidden because fixed cells are drawn as ordinary cells. The 5 by 5 layout with
// one fixed row and column is set up quietly, and KeepCurrentCellValid then makes (1,1) current
// without running OnSelectCell.
TStringGrid::TStringGrid(QWidget* parent) : TCustomGrid(parent), model_(new TStringGridModel(this)) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setDefaultSectionSize(64);
    verticalHeader()->setDefaultSectionSize(20);
    // Texts change only through SetCells, and with tab navigation off, Tab moves the focus out of
    // the grid.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(false);
    {
        QuietScope quiet(quiet_);
        setModel(model_);
        model_->setColCount(5);
        model_->setRowCount(5);
        SetFixedCols(1);
        SetFixedRows(1);
    }
    KeepCurrentCellValid();
}

int TStringGrid::ColCount() const { return model_->columnCount(); }
int TStringGrid::RowCount() const { return model_->rowCount(); }

// Shrinking below the fixed count lowers the fixed count to match, so three fixed columns with
// SetColCount(2) leave two.
void TStringGrid::SetColCount(int n) {
    if (n < 0) throw EGridException("Grid index out of range.");
    {
        QuietScope quiet(quiet_);
        model_->setColCount(n);
        if (FixedCols() > n) SetFixedCols(n);
    }
    KeepCurrentCellValid();
}

void TStringGrid::SetRowCount(int n) {
    if (n < 0) throw EGridException("Grid index out of range.");
    {
        QuietScope quiet(quiet_);
        model_->setRowCount(n);
        if (FixedRows() > n) SetFixedRows(n);
    }
    KeepCurrentCellValid();
}

// n may equal ColCount; then every column is fixed and KeepCurrentCellValid clears the current
// cell.
void TStringGrid::SetFixedCols(int n) {
    if (n < 0 || n > ColCount()) throw EGridException("Fixed columns out of range.");
    SetFixedCounts(n, FixedRows());
    {
        QuietScope quiet(quiet_);
        model_->setFixed(n, FixedRows());
    }
    KeepCurrentCellValid();
}

void TStringGrid::SetFixedRows(int n) {
    if (n < 0 || n > RowCount()) throw EGridException("Fixed rows out of range.");
    SetFixedCounts(FixedCols(), n);
    {
        QuietScope quiet(quiet_);
        model_->setFixed(FixedCols(), n);
    }
    KeepCurrentCellValid();
}

void TStringGrid::CheckCell(int col, int row) const {
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        throw EGridException(StrFmt("Grid index out of range (%d, %d).", col, row));
}

std::string TStringGrid::Cells(int col, int row) const {
    CheckCell(col, row);
    return model_->cell(col, row).toStdString();
}

void TStringGrid::SetCells(int col, int row, const std::string& text) {
    CheckCell(col, row);
    model_->setCell(col, row, QString::fromStdString(text));
}

int TStringGrid::DefaultColWidth() const { return horizontalHeader()->defaultSectionSize(); }

// Also resizes every existing column, replacing widths set earlier through SetColWidths.
void TStringGrid::SetDefaultColWidth(int w) {
    horizontalHeader()->setDefaultSectionSize(w);
    for (int c = 0; c < ColCount(); ++c) horizontalHeader()->resizeSection(c, w);
}

int TStringGrid::DefaultRowHeight() const { return verticalHeader()->defaultSectionSize(); }

void TStringGrid::SetDefaultRowHeight(int h) {
    verticalHeader()->setDefaultSectionSize(h);
    for (int r = 0; r < RowCount(); ++r) verticalHeader()->resizeSection(r, h);
}

int TStringGrid::ColWidths(int col) const {
    if (col < 0 || col >= ColCount()) throw EGridException("Grid index out of range.");
    return columnWidth(col);
}

void TStringGrid::SetColWidths(int col, int w) {
    if (col < 0 || col >= ColCount()) throw EGridException("Grid index out of range.");
    setColumnWidth(col, w);
}

void TStringGrid::SetColAlignment(int col, Qt::Alignment alignment) {
    if (col < 0 || col >= ColCount()) throw EGridException("Grid index out of range.");
    model_->setAlignment(col, alignment);
}

// Any style other than ssNone shows scroll bars on both axes when they are needed.
void TStringGrid::SetScrollBars(TScrollStyle style) {
    const Qt::ScrollBarPolicy policy =
        style == TScrollStyle::ssNone ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
}

// With no current cell this reports FixedCols(); when every column is fixed, that is ColCount
// itself, which names no column.
int TStringGrid::Col() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : FixedCols();
}

int TStringGrid::Row() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : FixedRows();
}

// Keeps the current row. If the column is already current nothing happens and no hook runs;
// otherwise setCurrentIndex runs outside any quiet scope, so currentChanged runs OnSelectCell.
void TStringGrid::SetCol(int col) {
    const int row = Row();
    CheckCell(col, row);
    if (IsFixedCell(col, row)) throw EGridException("Grid index out of range.");
    if (currentIndex().isValid() && col == Col()) return;
    setCurrentIndex(model_->index(row, col));
}

void TStringGrid::SetRow(int row) {
    const int col = Col();
    CheckCell(col, row);
    if (IsFixedCell(col, row)) throw EGridException("Grid index out of range.");
    if (currentIndex().isValid() && row == Row()) return;
    setCurrentIndex(model_->index(row, col));
}

// A non-fixed cell exists only when both fixed counts are below their totals; otherwise the
// current cell is cleared. A missing or fixed current cell moves to (FixedCols, FixedRows), for
// example (1,1), and a valid one stays where it is.
void TStringGrid::KeepCurrentCellValid() {
    QuietScope quiet(quiet_);
    const QModelIndex cur = currentIndex();
    const bool anyCell = FixedCols() < ColCount() && FixedRows() < RowCount();
    if (!anyCell) {
        if (cur.isValid()) setCurrentIndex(QModelIndex());
        return;
    }
    if (!cur.isValid() || IsFixedCell(cur.column(), cur.row()))
        setCurrentIndex(model_->index(FixedRows(), FixedCols()));
}

void TStringGrid::CurrentCellChanged(const QModelIndex& current) {
    // Skipped while quiet, when the current cell was cleared, or when no hook is set.
    if (quiet_ || !current.isValid() || !OnSelectCell) return;
    OnSelectCell(current.column(), current.row());
}

void TStringGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // The base handler runs first so that Col and Row already report the new cell when the hook
    // reads them.
    TCustomGrid::currentChanged(current, previous);
    CurrentCellChanged(current);
}

void TStringGrid::PrepareCanvas(int col, int row, TGridDrawState state, TGridCanvas& canvas) const {
    if (OnPrepareCanvas) OnPrepareCanvas(col, row, state, canvas);
}

// The hook gets the translated key and may change it. The QPointer catches a hook that destroys
// the grid. A key set to 0 consumes the event; for any other value the view still receives the
// original, unchanged event.
void TStringGrid::keyPressEvent(QKeyEvent* event) {
    if (OnKeyDown) {
        int key = KeyToVirtualKey(event->key());
        QPointer<TStringGrid> self(this);
        OnKeyDown(key, event->modifiers());
        if (!self) return;
        if (key == 0) {
            event->accept();
            return;
        }
    }
    TCustomGrid::keyPressEvent(event);
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // Guards against a handler of the base class's double-click signal destroying the grid before
    // OnDblClick would run.
    QPointer<TStringGrid> self(this);
    TCustomGrid::mouseDoubleClickEvent(event);
    // Any double click in the grid, a fixed or empty cell included.
    if (self && OnDblClick) OnDblClick();
}

} // namespace tavrel
