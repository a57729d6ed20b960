// The data-aware grid: a QTableView over a record set (dataset.h) through a
// data source (datasource.h), painted as grids.h paints its cells.
//
// Public API (namespace tavrel):
//   TDBGrid      : TCustomGrid     SetDataSource, Columns (Add, Count, [i]) of TColumn
//                                  (SetFieldName, Title().SetCaption / SetAlignment,
//                                  SetWidth, SetReadOnly, SetDisplayFormat, SetAlignment,
//                                  SetPickList, Field), SetReadOnly, SetInsertAppends,
//                                  SelectedIndex / SetSelectedIndex, SelectedField,
//                                  RowBeingLeft, SetFocus, hooks
//                                  OnPrepareCanvas, OnColExit, OnTitleClick, OnDblClick
//
// The grid (TDBGrid):
//  - One row per shown row of the record set (ShownRowCount: the row being
//    inserted included), one column per TColumn, the titles in a fixed title
//    row (the horizontal header), no indicator column. The current cell is on
//    the record set's current row, in the column SelectedIndex.
//  - A column shows the field named by FieldName (found without regard to
//    case; an unknown name leaves the column unbound and empty), formatted by
//    the column's DisplayFormat when it has one and the field is a number, by
//    the field's own DisplayText otherwise. Width 0 hides a column, and it
//    stays hidden through every refill. An amount column (a display format
//    on a number field) keeps its width while every amount its rows show
//    fits it whole, and is otherwise drawn just wide enough for the widest
//    (Width() stays the width given); it follows its rows as they are
//    filled, written and posted, once per turn of the event loop. Cells
//    are painted as TCustomGrid paints them (grids.h: Color, AlternateColor
//    on every second row, FixedColor for the titles, the highlight on the
//    current cell); OnPrepareCanvas(dataCol, row, canvas) then sees the
//    colours the grid chose and may change them (dataCol counts the columns
//    from 0, row the shown rows from 0).
//  - Moving: a click on a cell, the arrow keys, Tab and Backtab (which leave
//    the grid at its first and last column), Home and End (columns),
//    Ctrl+Home and Ctrl+End, Page Up and Page Down. Text in the cell editor is
//    written first; when the column changes, OnColExit runs next, while
//    SelectedIndex and SelectedField still name the column being left, and
//    RowBeingLeft says whether the move goes on to another row (a new
//    column chosen by OnColExit through SetSelectedIndex wins over the user's);
//    when the row changes, the record set moves with MoveTo, which posts or
//    cancels the row being left. A failure stops the move where it is and is
//    shown through ShowUnhandled. SetSelectedIndex by code runs no OnColExit.
//  - Editing (unless the grid or the column is ReadOnly, or the column is
//    unbound): typing into a cell, or F2, opens the cell editor with the
//    cell's text selected (what is typed replaces it) and puts the
//    record set into edit state. The editor's text is written through
//    TField::SetText when it is closed by Enter or Tab, when the focus or the
//    current cell leaves it, and when the record set is about to post or leave
//    the row; a refused text is shown through ShowUnhandled and stays in the
//    editor. A column with a PickList edits in a combo box offering it.
//    Escape drops the editor's text and cancels the row's edit or insert. As
//    the window closes, WriteOrDropEditor writes the editor's text, or drops
//    a text the field refuses and hands it back unsaid (WriteTypedTexts). Down
//    on the last row appends a row, unless that row is an appended one that
//    nothing was written to yet; Insert inserts a row before the current one.
//  - OnTitleClick(column) runs on a click on a title; OnDblClick on a double
//    click anywhere in the cells.
//  - The grid follows the record set lazily: changes are gathered and shown
//    when the event loop next runs (or at once when the user acts on the grid
//    or code sets SelectedIndex), so a refill of any size is taken in once, not
//    row by row. Only the cells in view are ever read (through RowDisplayText
//    and RowValue); rows have one height.
//
// In a Designer .ui file (the source is made in code: it is no widget):
//   <customwidgets>
//    <customwidget><class>tavrel::TDBGrid</class><extends>QTableView</extends>
//     <header>dbgrid.h</header></customwidget>
//   </customwidgets>
#pragma once

#include "datasource.h"
#include "dbctrls.h"
#include "grids.h"

#include <QPointer>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace tavrel {

class TDBGrid;
class TColumn;

class TColumnTitle {
public:
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);

private:
    friend class TColumn;
    explicit TColumnTitle(TColumn& column) : column_(column) {}
    TColumn& column_;
    std::string caption_;
    TAlignment alignment_ = taLeftJustify;
};

class TColumn {
public:
    TColumn(const TColumn&) = delete;
    TColumn& operator=(const TColumn&) = delete;

    int Index() const { return index_; }
    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& name);
    // The bound field; nullptr when the name matches no field of the record set.
    TField* Field() const;
    TColumnTitle& Title() { return title_; }
    const TColumnTitle& Title() const { return title_; }
    int Width() const { return width_; }
    void SetWidth(int width); // 0 hides the column
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const std::string& mask);
    // Alignment of the cells; numbers right and other fields left by default.
    TAlignment Alignment() const;
    void SetAlignment(TAlignment alignment);
    const std::vector<std::string>& PickList() const { return pickList_; }
    void SetPickList(const std::vector<std::string>& items) { pickList_ = items; }

private:
    friend class TDBGrid;
    friend class TDBGridColumns;
    friend class TColumnTitle;
    TColumn(TDBGrid& grid, int index) : grid_(grid), index_(index), title_(*this) {}

    TDBGrid& grid_;
    int index_;
    std::string fieldName_;
    TColumnTitle title_;
    int width_ = 64;
    int fittedWidth_ = 0; // what the widest amount of the rows shown takes
    bool readOnly_ = false;
    std::string displayFormat_;
    bool alignmentSet_ = false;
    TAlignment alignment_ = taLeftJustify;
    std::vector<std::string> pickList_;
    mutable TField* field_ = nullptr;
    mutable bool resolved_ = false;
};

class TDBGridColumns {
public:
    TColumn& Add(); // a new last column
    int Count() const { return static_cast<int>(items_.size()); }
    // Raises EGridException outside 0 .. Count() - 1.
    TColumn& operator[](int index) const;
    void Clear();

private:
    friend class TDBGrid;
    explicit TDBGridColumns(TDBGrid& grid) : grid_(grid) {}
    TDBGrid& grid_;
    std::vector<std::unique_ptr<TColumn>> items_;
};

class TDBGridModel;

class TDBGrid : public TCustomGrid {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
    TDBGridColumns& Columns() { return columns_; }
    const TDBGridColumns& Columns() const { return columns_; }

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    // Insert appends a row at the end instead of inserting one before the
    // current row: for rows whose order on screen must be the order they
    // are stored in.
    bool InsertAppends() const { return insertAppends_; }
    void SetInsertAppends(bool appends) { insertAppends_ = appends; }

    // The column of the current cell. Setting it writes the cell editor's text
    // first; an index outside the columns raises EGridException.
    int SelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int index);
    TField* SelectedField() const; // nullptr for an unbound column
    // While OnColExit runs: the move goes on to another row (a click there).
    bool RowBeingLeft() const { return rowBeingLeft_; }
    void SetFocus() { setFocus(Qt::OtherFocusReason); }
    // See WriteTypedTexts (dbctrls.h): the cell editor's text as the window closes.
    void WriteOrDropEditor(std::vector<TRefusedText>& refused);

    std::function<void(int dataCol, int row, TGridCanvas& canvas)> OnPrepareCanvas;
    std::function<void()> OnColExit;
    std::function<void(TColumn& column)> OnTitleClick;
    std::function<void()> OnDblClick;

protected:
    void PrepareCanvas(int col, int row, TGridDrawState state, TGridCanvas& canvas) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyboardSearch(const QString& search) override;

private:
    friend class TDBGridModel;
    friend class TDBGridDelegate;
    friend class TColumn;
    friend class TColumnTitle;
    friend class TDBGridColumns;

    TDataSet* DataSet() const { return link_.DataSet(); }
    void DataEvent(TDataEvent event, TField* field);
    void Schedule();
    void Sync();
    void ShowCurrent();
    void ColumnsInserted(int first, int last);
    void ColumnsCleared();
    void ColumnChanged(const TColumn& column, bool layout);
    void ApplyColumnLayout(const TColumn& column);
    // The column's width, or more when an amount of its rows would not fit
    // it whole in the grid's font: an amount is never cut short, and a
    // column whose amounts fit keeps the width it was given.
    int ShownWidth(const TColumn& column) const {
        return std::max(column.Width(), column.fittedWidth_);
    }
    int TextWidth(const QString& text) const; // a cell's, with its margins
    // An amount column: shown, a display format on a number field.
    bool IsAmountColumn(const TColumn& column) const;
    // Each amount column fitted to the widest amount its shown rows hold
    // (the row being edited included), or back to its width.
    void FitColumnsToData();
    void ForgetFields();
    bool CellEditable(int col) const;
    QString CellText(int row, int col) const;
    QString CellEditText(int row, int col) const;

    bool GoToCell(int row, int col);
    int NextVisibleColumn(int from, int step) const;
    void AppendRow();
    void InsertRow();
    void CancelRow();

    // The cell editor.
    void EditorOpened(QWidget* editor, const QModelIndex& index);
    void EditorTyped();
    QString EditorText() const;
    bool WriteEditor(bool raise);
    bool CommitEditor();
    void DropEditor();

    TDataLink link_;
    TDBGridColumns columns_;
    TDBGridModel* model_;
    bool readOnly_ = false;
    bool insertAppends_ = false;
    int selectedIndex_ = 0;

    bool pendingReset_ = false;
    bool pendingCurrent_ = false;
    bool pendingFit_ = false; // the amount columns are to be measured again
    bool syncScheduled_ = false;
    bool quiet_ = false;          // the grid itself sets the current cell
    bool inColExit_ = false;
    bool rowBeingLeft_ = false;
    bool columnSetByCode_ = false;

    QPointer<QWidget> editor_;
    int editorRow_ = -1;
    int editorCol_ = -1;
    bool editorModified_ = false;
    bool lastWriteOk_ = true;
    bool writing_ = false;
    bool reporting_ = false; // a refused text is being shown
    bool syncing_ = false;
};

// One column of a grid laid out from a table of columns.
struct TColumnDef {
    const char* field;
    const char* title;
    int width; // 0 hides the column
    bool readOnly = false;
    const char* format = nullptr; // display format; the field's own when null
};
void AddColumns(TDBGrid& grid, std::initializer_list<TColumnDef> defs);

} // namespace tavrel
