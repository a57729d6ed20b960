// Grids: a colour-carrying base on QTableView and the plain string grid.
//
// How a grid paints a cell (TCustomGrid and everything derived from it):
//   1. The grid chooses the cell's background and font colour:
//        - a fixed cell (IsFixedCell)             FixedColor
//        - a selected cell                         the palette's highlight colour
//        - a row at an odd distance from the
//          first non-fixed row                     AlternateColor
//        - any other cell                          Color
//      The font colour is the palette's text colour (highlighted text for a
//      selected cell).
//   2. The virtual PrepareCanvas(col, row, state, canvas) runs with those
//      colours in `canvas`; it may change either. TStringGrid forwards it to
//      its OnPrepareCanvas hook; a data grid forwards it to its own hook with
//      whatever column numbering its users expect. The hook sees the colour the
//      grid chose, so it can test it (an alternate row, a selected cell) before
//      changing it.
//   3. The delegate fills the cell with canvas.BrushColor and draws the text in
//      canvas.FontColor; the view draws the grid lines.
// Color also fills the area beyond the last cell. Fixed cells that the view
// draws itself (Qt's header sections, used by a data grid for its titles) take
// FixedColor as well. CanvasBrushColor is the brush the grid's canvas holds
// outside cell painting; it is kept for the code that sets and reads it and
// never decides a cell's colour.
//
// A derived grid that needs its own editors subclasses TGridDelegate (which
// keeps the painting above) and installs it with setItemDelegate.
#pragma once

#include "forms.h"
#include "sysutils.h"

#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

namespace tavrel {

TAVREL_DECLARE_EXCEPTION(EGridException, Exception);

// Alignment of a text in a control or a grid cell.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// Key codes handed to the key-down hooks (the class library's virtual keys).
enum : int {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_RETURN = 13,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_PRIOR = 33,
    VK_NEXT = 34,
    VK_END = 35,
    VK_HOME = 36,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_INSERT = 45,
    VK_DELETE = 46,
};

// The virtual-key code of a Qt key: the codes above, '0'..'9' and 'A'..'Z'
// for digits and letters, F1.. as 112..; any other key keeps its Qt code.
int KeyToVirtualKey(int qtKey);

// What the grid knows about a cell when it paints it.
enum TGridDrawStateFlag : int { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = int;

// The canvas state for one cell, handed to the painting hook.
struct TGridCanvas {
    TColor FontColor = 0;
    TColor BrushColor = 0;
};

class TCustomGrid;

class TGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TGridDelegate(TCustomGrid* grid);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    TCustomGrid* grid_;
};

class TCustomGrid : public QTableView {
    Q_OBJECT
public:
    explicit TCustomGrid(QWidget* parent = nullptr);

    TColor Color() const { return color_; }
    void SetColor(TColor c);
    TColor AlternateColor() const { return alternateColor_; }
    void SetAlternateColor(TColor c);
    TColor FixedColor() const { return fixedColor_; }
    void SetFixedColor(TColor c);
    TColor CanvasBrushColor() const { return canvasBrushColor_; }
    void SetCanvasBrushColor(TColor c) { canvasBrushColor_ = c; }

    // Leading model rows and columns drawn as fixed cells.
    int FixedCols() const { return fixedCols_; }
    int FixedRows() const { return fixedRows_; }
    virtual bool IsFixedCell(int col, int row) const;

    // The colours cell (col, row) is painted with: steps 1 and 2 above.
    TGridCanvas CellCanvas(int col, int row, TGridDrawState state) const;

protected:
    // The per-cell painting hook; the default keeps the grid's choice.
    virtual void PrepareCanvas(int col, int row, TGridDrawState state, TGridCanvas& canvas) const;

    void SetFixedCounts(int cols, int rows);

private:
    void ApplyColors();

    TColor color_;
    TColor alternateColor_;
    TColor fixedColor_;
    TColor canvasBrushColor_;
    int fixedCols_ = 0;
    int fixedRows_ = 0;
};

class TStringGridModel;

enum class TScrollStyle { ssNone, ssAutoBoth };

// A grid of texts. Counts include the fixed rows and columns; fixed cells are
// drawn in FixedColor and can never become the current cell. The current cell
// changes by a click, the keyboard or Col/Row, and every change runs
// OnSelectCell for the cell that became current.
class TStringGrid : public TCustomGrid {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);

    int ColCount() const;
    int RowCount() const;
    void SetColCount(int n);
    void SetRowCount(int n);
    void SetFixedCols(int n);
    void SetFixedRows(int n);

    // Raise EGridException outside the grid.
    std::string Cells(int col, int row) const;
    void SetCells(int col, int row, const std::string& text);

    int DefaultColWidth() const;
    void SetDefaultColWidth(int w);
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int h);
    int ColWidths(int col) const;
    void SetColWidths(int col, int w);
    // Text alignment of one column's cells (left and vertically centred by default).
    void SetColAlignment(int col, Qt::Alignment alignment);

    void SetScrollBars(TScrollStyle style);

    // The current cell. Setting a column or row that is already current does
    // nothing; a fixed or missing one raises EGridException.
    int Col() const;
    int Row() const;
    void SetCol(int col);
    void SetRow(int row);

    std::function<void(int col, int row, TGridDrawState state, TGridCanvas& canvas)> OnPrepareCanvas;
    std::function<void(int col, int row)> OnSelectCell;
    std::function<void()> OnDblClick;
    // `key` is a virtual-key code; setting it to 0 keeps the grid from handling it.
    std::function<void(int& key, Qt::KeyboardModifiers shift)> OnKeyDown;

protected:
    void PrepareCanvas(int col, int row, TGridDrawState state, TGridCanvas& canvas) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void CurrentCellChanged(const QModelIndex& current);
    void KeepCurrentCellValid();
    void CheckCell(int col, int row) const;

    TStringGridModel* model_;
    bool quiet_ = false; // true while the grid itself moves the current cell
};

} // namespace tavrel
