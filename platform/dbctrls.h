// Data-aware controls: widgets that show and edit a field of a record set
// (dataset.h) through a data source (datasource.h). The grid is dbgrid.h.
//
// Public API (namespace tavrel; every control is built with (QWidget* parent)):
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
//   WriteTypedTexts(window)        as a window closes: the texts its edits, memos,
//                                  combo boxes and grid cells hold go into their
//                                  fields; those refused come back (TRefusedText)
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
//  - Escape in an edit, a memo or an editable combo box drops text typed and
//    not yet written and shows the field again; the window stays open.
//  - The control shows the field's text again after a move, a cancel, a refill
//    or a change of the field made by code; text typed and not yet written is
//    then dropped. An edit shows the field's DisplayText while it does not have
//    the focus and its Text while it has.
//  - Choosing an item of a combo box's list writes it at once.
//  - A radio group click puts the record set into edit state, writes the
//    clicked item's value through SetText, then runs OnClick. A click that
//    cannot be written is shown through ShowUnhandled, runs no OnClick and
//    leaves the shown item as the field says.
//  - As a window closes, WriteTypedTexts writes what its controls still hold
//    (grid cells too, dbgrid.h). A text the field refuses is dropped without a
//    word: the control shows the field again and the rest of the row stays as
//    typed, so the window's save stores it; the refusal is handed back for the
//    window's one closing message. A refused text makes no change of its own:
//    a row it put into edit, with nothing written to it since, is cancelled
//    (its AfterCancel runs), so that the save finds no change of it.
//  - A navigator button runs First, Prior, Next, Last, Post or Cancel; a failure
//    is shown through ShowUnhandled. First and Prior are enabled unless at the
//    beginning (Bof), Next and Last unless at the end (Eof), Post and Cancel
//    while the row is being edited or inserted; nothing without an open record
//    set.
//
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
//   </customwidgets>
#pragma once

#include "datasource.h"
#include "forms.h"
#include "grids.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QToolButton;

namespace tavrel {

// A text typed into a data-aware control that its field refused as the
// window closed: dropped, and said by the window.
struct TRefusedText {
    TDataSet* dataSet = nullptr;
    int row = -1;      // the record set's row it was typed for (CurrentRow)
    std::string field; // the field's name
    std::string typed;
    std::string why;   // the field's refusal
};

// Writes into their fields the texts that the window's data-aware edits,
// memos, combo boxes and grid cell editors hold, not yet written; returns,
// in the window's order, those the fields refused (dropped, nothing shown).
// A record set a text was refused for that is in dsEdit with no field
// written (Modified() false) is then cancelled.
std::vector<TRefusedText> WriteTypedTexts(QWidget& window);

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
    // Drops typed text not yet written and shows the field again.
    void Revert() { ShowAgain(); }
    // Writes typed text, if any. A refused text raises when `raise`, otherwise
    // it is shown through ShowUnhandled; either way it stays in the control.
    bool Write(bool raise);
    // Writes typed text, if any, as the window closes: a refused text is
    // dropped (the field is shown again) and added to `refused`, unsaid.
    void WriteOrDrop(std::vector<TRefusedText>& refused);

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
    // The refusal last shown when the control was left: the post or move that
    // the same click or key then tries fails once more without a second message.
    bool refusalShown_ = false;
    std::string refusedText_;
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
    // See WriteTypedTexts.
    void WriteOrDrop(std::vector<TRefusedText>& refused) { link_.WriteOrDrop(refused); }

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int characters);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    // A FormatFloat mask for a number field shown and not being edited, as
    // a grid column's; empty: the field's own display text.
    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const std::string& mask);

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
    std::string displayFormat_;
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
    // See WriteTypedTexts.
    void WriteOrDrop(std::vector<TRefusedText>& refused) { link_.WriteOrDrop(refused); }

    std::string Text() const;

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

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
    // See WriteTypedTexts.
    void WriteOrDrop(std::vector<TRefusedText>& refused) { link_.WriteOrDrop(refused); }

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

} // namespace tavrel
