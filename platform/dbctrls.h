// Data-aware controls: widgets that show and edit a record set (dataset.h)
// through a data source.
//
// Public API (namespace tavrel; every control is built with (QWidget* parent)):
//   TDataSource(QObject* parent)   SetDataSet(TDataSet*) / DataSet(). Any number of
//                                  controls bind to one source. The record set, the
//                                  source and the controls may be destroyed in any
//                                  order; a control left without a record set shows
//                                  nothing and edits nothing.
//   TDBEdit      : QLineEdit       SetDataSource, SetDataField (a field name, any
//                                  case), Field, SetReadOnly, SetMaxLength (in
//                                  characters, 0 for none; limits what the user
//                                  types), SetAlignment, SetColor (background)
//   TDBMemo      : QPlainTextEdit  SetDataSource, SetDataField, Field, Text (the text
//                                  the control holds now, typed or not yet written)
//   TDBRadioGroup: QGroupBox       SetDataSource, SetDataField, SetItems (captions),
//                                  SetValues (the field value of each item), ItemIndex,
//                                  OnClick; the caption is the group box's title
//   TDBComboBox  : QComboBox       SetDataSource, SetDataField, SetStyle (csDropDown
//                                  editable, csDropDownList list only), SetItems
//   TDBNavigator : QWidget         SetDataSource, SetVisibleButtons, SetHint / Hint per
//                                  button, SetShowHint, Button (the button widget)
//   TDBGrid      : TCustomGrid     SetDataSource, Columns (Add, Count, [i]) of TColumn
//                                  (SetFieldName, Title().SetCaption / SetAlignment,
//                                  SetWidth, SetReadOnly, SetDisplayFormat, SetAlignment,
//                                  SetPickList, Field), SetReadOnly, SelectedIndex /
//                                  SetSelectedIndex, SelectedField, SetFocus, hooks
//                                  OnPrepareCanvas, OnColExit, OnTitleClick, OnDblClick
//
// Editing rules (edit, memo, editable combo box):
//  - Typing into a control bound to a field puts the record set into edit state
//    (Edit, which appends on an empty record set). A record set that cannot be
//    edited (none, closed, a BeforeEdit that raises) refuses the typing: its
//    failure, if any, is shown through ShowUnhandled and the control shows the
//    field again.
//  - The typed text is written through TField::SetText (so a field's OnSetText
//    hook sees exactly what was typed) when the control loses the focus, when
//    Enter is pressed (not in a memo) and whenever the record set is about to
//    post or to leave its row. A text the field refuses is shown through
//    ShowUnhandled when the control is left or Enter pressed, and stays in the
//    control; when the record set is about to post, the failure aborts the post
//    and reaches whoever called it.
//  - The control shows the field's text again after a move, a cancel, a refill
//    or a change of the field made by code; text typed and not yet written is
//    then dropped. An edit shows the field's DisplayText while it does not have
//    the focus and its Text while it has.
//  - Choosing an item of a combo box's list writes it at once.
//  - A radio group click puts the record set into edit state, writes the
//    clicked item's value through SetText, then runs OnClick. A click that
//    cannot be written is shown through ShowUnhandled, runs no OnClick and
//    leaves the shown item as the field says.
//  - A navigator button runs First, Prior, Next, Last, Post or Cancel; a failure
//    is shown through ShowUnhandled. First and Prior are enabled unless at the
//    beginning (Bof), Next and Last unless at the end (Eof), Post and Cancel
//    while the row is being edited or inserted; nothing without an open record
//    set.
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
//    stays hidden through every refill. Cells are painted as TCustomGrid paints
//    them (grids.h: Color, AlternateColor on every second row, FixedColor for
//    the titles, the highlight on the current cell); OnPrepareCanvas(dataCol,
//    row, canvas) then sees the colours the grid chose and may change them
//    (dataCol counts the columns from 0, row the shown rows from 0).
//  - Moving: a click on a cell, the arrow keys, Tab and Backtab (which leave
//    the grid at its first and last column), Home and End (columns),
//    Ctrl+Home and Ctrl+End, Page Up and Page Down. Text in the cell editor is
//    written first; when the column changes, OnColExit runs next, while
//    SelectedIndex and SelectedField still name the column being left (a new
//    column chosen by OnColExit through SetSelectedIndex wins over the user's);
//    when the row changes, the record set moves with MoveTo, which posts or
//    cancels the row being left. A failure stops the move where it is and is
//    shown through ShowUnhandled. SetSelectedIndex by code runs no OnColExit.
//  - Editing (unless the grid or the column is ReadOnly, or the column is
//    unbound): typing into a cell, or F2, opens the cell editor and puts the
//    record set into edit state. The editor's text is written through
//    TField::SetText when it is closed by Enter or Tab, when the focus or the
//    current cell leaves it, and when the record set is about to post or leave
//    the row; a refused text is shown through ShowUnhandled and stays in the
//    editor. A column with a PickList edits in a combo box offering it.
//    Escape drops the editor's text and cancels the row's edit or insert. Down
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
//    <customwidget><class>tavrel::TDBEdit</class><extends>QLineEdit</extends>
//     <header>dbctrls.h</header></customwidget>
//    <customwidget><class>tavrel::TDBMemo</class><extends>QPlainTextEdit</extends>
//     <header>dbctrls.h</header></customwidget>
//    <customwidget><class>tavrel::TDBRadioGroup</class><extends>QGroupBox</extends>
//     <header>dbctrls.h</header></customwidget>
//    <customwidget><class>tavrel::TDBComboBox</class><extends>QComboBox</extends>
//     <header>dbctrls.h</header></customwidget>
//    <customwidget><class>tavrel::TDBNavigator</class><extends>QWidget</extends>
//     <header>dbctrls.h</header></customwidget>
//    <customwidget><class>tavrel::TDBGrid</class><extends>QTableView</extends>
//     <header>dbctrls.h</header></customwidget>
//   </customwidgets>
#pragma once

#include "dataset.h"
#include "forms.h"
#include "grids.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QToolButton;

namespace tavrel {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// What a data source tells the controls bound to it. LinkChanged: the source,
// or the record set behind it, was set, replaced or destroyed.
enum class TDataEvent {
    LinkChanged,
    ActiveChanged,
    DataSetChanged,
    RecordChanged,
    DataSetScrolled,
    StateChanged,
    UpdateRecord,
};

class TDataSource;

// A control's tie to a data source; the handler hears the source's events
// (the field is set for RecordChanged only). Detaches itself when destroyed.
class TDataLink {
public:
    using THandler = std::function<void(TDataEvent event, TField* field)>;
    explicit TDataLink(THandler handler) : handler_(std::move(handler)) {}
    ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const; // nullptr without a source or record set
    bool Active() const;       // a record set is there and open
    bool Editing() const;      // ... and in dsEdit or dsInsert

private:
    friend class TDataSource;
    TDataSource* source_ = nullptr;
    THandler handler_;
};

class TDataSource : public QObject {
public:
    explicit TDataSource(QObject* parent = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);

private:
    friend class TDataLink;
    class Observer;
    void Attach(TDataLink* link);
    void Detach(TDataLink* link);
    void Send(TDataEvent event, TField* field = nullptr);
    void DataSetGone();

    TDataSet* dataSet_ = nullptr;
    std::unique_ptr<Observer> observer_;
    std::vector<TDataLink*> links_; // null slots are removed after sending
    int sending_ = 0;
};

namespace detail {

// The part the edit, memo, combo box and radio group share: the bound field,
// typed text not yet written, and the writing rules above.
class TFieldDataLink {
public:
    struct THooks {
        std::function<void()> show;        // show the field's text again
        std::function<std::string()> text; // the text the control holds
        std::function<void()> stateChanged;
    };
    explicit TFieldDataLink(THooks hooks);

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
    const std::string& DataField() const { return fieldName_; }
    void SetDataField(const std::string& name);
    TField* Field() const;
    TDataSet* DataSet() const { return link_.DataSet(); }
    bool Editing() const { return link_.Editing(); }
    // A field is bound and its record set open.
    bool CanModify() const { return Field() && link_.Active(); }
    bool Modified() const { return modified_; }

    // The user changed the control's text: puts the record set into edit
    // state. False when that was refused (the field is shown again).
    bool UserTyped();
    // Puts the record set into edit state; raises what Edit raises. False when
    // the record set stays out of it.
    bool EnsureEditing();
    // Writes typed text, if any. A refused text raises when `raise`, otherwise
    // it is shown through ShowUnhandled; either way it stays in the control.
    bool Write(bool raise);

private:
    void Event(TDataEvent event, TField* field);
    void ShowAgain();

    THooks hooks_;
    TDataLink link_;
    std::string fieldName_;
    mutable TField* field_ = nullptr;
    mutable bool resolved_ = false;
    bool modified_ = false;
    bool writing_ = false;
    bool startingEdit_ = false; // Edit or its append may announce changes meanwhile
    bool reporting_ = false;    // a refused text is being shown
};

} // namespace detail

class TDBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
    const std::string& DataField() const { return link_.DataField(); }
    void SetDataField(const std::string& name) { link_.SetDataField(name); }
    TField* Field() const { return link_.Field(); }

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int characters);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    TColor Color() const { return color_; }
    void SetColor(TColor color);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowField();
    void UpdateEditable();
    void TextEdited(const QString& text);

    detail::TFieldDataLink link_;
    bool readOnly_ = false;
    int maxLength_ = 0;
    TAlignment alignment_ = taLeftJustify;
    TColor color_;
    QString accepted_; // the text before the user's latest change
};

class TDBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
    const std::string& DataField() const { return link_.DataField(); }
    void SetDataField(const std::string& name) { link_.SetDataField(name); }
    TField* Field() const { return link_.Field(); }

    std::string Text() const;

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ShowField();

    detail::TFieldDataLink link_;
    bool loading_ = false;
};

class TDBRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TDBRadioGroup(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
    const std::string& DataField() const { return link_.DataField(); }
    void SetDataField(const std::string& name) { link_.SetDataField(name); }
    TField* Field() const { return link_.Field(); }

    // One radio button per caption, in a column.
    void SetItems(const std::vector<std::string>& captions);
    const std::vector<std::string>& Items() const { return items_; }
    // The value written for each item; without values an item's caption is
    // its value.
    void SetValues(const std::vector<std::string>& values);
    // The item whose value the field holds, -1 for none.
    int ItemIndex() const;

    std::function<void()> OnClick;

private:
    void ShowField();
    void Clicked(int index);
    std::string ValueOf(int index) const;

    detail::TFieldDataLink link_;
    QButtonGroup* group_;
    std::vector<std::string> items_;
    std::vector<std::string> values_;
};

enum TComboBoxStyle { csDropDown, csDropDownList };

class TDBComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDBComboBox(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
    const std::string& DataField() const { return link_.DataField(); }
    void SetDataField(const std::string& name) { link_.SetDataField(name); }
    TField* Field() const { return link_.Field(); }

    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle style);
    void SetItems(const std::vector<std::string>& items);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowField();
    void Chosen(int index);

    detail::TFieldDataLink link_;
    TComboBoxStyle style_ = csDropDownList;
    bool loading_ = false;
};

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbPost, nbCancel };

class TDBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TDBNavigator(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }

    // The buttons shown, in the fixed order above; all six by default.
    void SetVisibleButtons(const std::vector<TNavigateBtn>& buttons);
    bool ButtonVisible(TNavigateBtn button) const;
    // "First", "Previous", "Next", "Last", "Save", "Cancel changes" unless set.
    const std::string& Hint(TNavigateBtn button) const;
    void SetHint(TNavigateBtn button, const std::string& hint);
    // Hints are shown as tool tips only while this is on (off by default).
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show);
    QAbstractButton* Button(TNavigateBtn button) const;

private:
    static constexpr int kButtons = nbCancel + 1;
    void Click(TNavigateBtn button);
    void UpdateButtons();
    void ApplyHints();

    TDataLink link_;
    std::array<QToolButton*, kButtons> buttons_{};
    std::array<std::string, kButtons> hints_;
    std::array<bool, kButtons> visible_{};
    bool showHint_ = false;
};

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

    // The column of the current cell. Setting it writes the cell editor's text
    // first; an index outside the columns raises EGridException.
    int SelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int index);
    TField* SelectedField() const; // nullptr for an unbound column
    void SetFocus() { setFocus(Qt::OtherFocusReason); }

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
    void ForgetFields();
    bool CellEditable(int col) const;
    QString CellText(int row, int col) const;
    QString CellEditText(int row, int col) const;

    bool GoToCell(int row, int col);
    int NextVisibleColumn(int from, int step) const;
    void AppendFromLastRow();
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
    int selectedIndex_ = 0;

    bool pendingReset_ = false;
    bool pendingCurrent_ = false;
    bool syncScheduled_ = false;
    bool quiet_ = false;          // the grid itself sets the current cell
    bool inColExit_ = false;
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
