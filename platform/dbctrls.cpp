/*
 * Implements the data-aware controls on TFieldDataLink, which each edit, memo, combo box and radio
 * group holds. The link finds the bound field by name, turns source events into redisplays through
 * the control's show hook, and carries typed text from UserTyped (enter edit state) to Write or
 * WriteOrDrop (SetText into the field). The flags startingEdit_, writing_, reporting_ and loading_
 * mark re-entrant moments, so that events caused by the control's own Edit or SetText do not
 * redisplay the field and drop the text just typed. WriteTypedTexts walks a window's controls as
 * it closes, and TDBNavigator uses a plain TDataLink to enable its buttons and move the record
 * set.
 */
#include "dbctrls.h"

#include "dbctrlsutil.h"
#include "dbgrid.h"
#include "dialogs.h"

#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrel {

using namespace dbctrls_detail;

// ---------------------------------------------------------------- TFieldDataLink

namespace detail {

// Every event the source sends reaches Event through this link; hooks_ is declared first, so it is
// built before the link.
TFieldDataLink::TFieldDataLink(THooks hooks)
    : hooks_(std::move(hooks)), link_([this](TDataEvent e, TField* f) { Event(e, f); }) {}

void TFieldDataLink::SetDataField(const std::string& name) {
    fieldName_ = name;
    // Field looks up the new name on its next call; ShowAgain also drops any text typed for the
    // old field.
    resolved_ = false;
    ShowAgain();
}

TField* TFieldDataLink::Field() const {
    // A lookup is kept once it finds the field, when there is no record set, or when the record
    // set is open. A closed record set without the field is asked again on each call, because its
    // fields may appear when it opens: with "Qty" not yet made, the call returns null, and after
    // Open the next call finds it.
    if (!resolved_) {
        const TDataSet* ds = link_.DataSet();
        field_ = ds && !fieldName_.empty() ? ds->FindField(fieldName_) : nullptr;
        // Fields are made when the record set is created or first opened.
        resolved_ = field_ != nullptr || !ds || ds->Active();
    }
    return field_;
}

void TFieldDataLink::ShowAgain() {
    // modified_ is cleared before the hooks run, so the show hook already sees the typed text as
    // dropped; stateChanged runs first, so an edit's read-only state is set before it chooses
    // between Text and DisplayText.
    modified_ = false;
    refusalShown_ = false;
    if (hooks_.stateChanged) hooks_.stateChanged();
    hooks_.show();
}

void TFieldDataLink::Event(TDataEvent event, TField* field) {
    switch (event) {
    case TDataEvent::LinkChanged:
    case TDataEvent::ActiveChanged:
        resolved_ = false;
        // While EnsureEditing's Edit runs, the record set (or its append on an empty set) may
        // announce changes; showing the field then would overwrite the text the user has just
        // typed.
        if (!startingEdit_) ShowAgain();
        break;
    case TDataEvent::DataSetChanged:
    case TDataEvent::DataSetScrolled:
        if (!startingEdit_) ShowAgain();
        break;
    case TDataEvent::RecordChanged:
        // Events for another field are ignored; writing_ skips the echo of this link's own
        // SetText, because Write shows the field again itself.
        if (field == Field() && !writing_ && !startingEdit_) ShowAgain();
        break;
    case TDataEvent::StateChanged:
        if (hooks_.stateChanged) hooks_.stateChanged();
        break;
    // raise is true here, so a refused text throws back through Send to the record set's caller
    // and aborts its post.
    case TDataEvent::UpdateRecord: Write(true); break;
    }
}

bool TFieldDataLink::EnsureEditing() {
    TDataSet* ds = link_.DataSet();
    // Edit may throw; the failure goes to the caller. The state is read again afterwards instead
    // of being assumed.
    if (!ds || !ds->Active() || !Field()) return false;
    if (link_.Editing()) return true;
    {
        FlagScope starting(startingEdit_);
        ds->Edit();
    }
    return link_.Editing();
}

bool TFieldDataLink::UserTyped() {
    bool editing = false;
    const bool ok = Attempt([&] { editing = EnsureEditing(); });
    // When Edit raised or the record set stayed out of edit state, the field's text replaces the
    // typing.
    if (!ok || !editing) {
        ShowAgain();
        return false;
    }
    modified_ = true;
    // New typing, so an earlier refusal no longer matches what the control holds.
    refusalShown_ = false;
    return true;
}

bool TFieldDataLink::Write(bool raise) {
    // The message about a refused text may take the focus away: that is no
    // second leaving.
    if (!modified_ || reporting_) return true;
    // With no field to write to, the typed text is forgotten and the control is left as it is.
    TField* field = Field();
    if (!field) {
        modified_ = false;
        return true;
    }
    const std::string text = hooks_.text();
    try {
        // Inside the try, so a failing Edit is handled like a refused text; a record set that
        // merely stays out of edit drops the typing without a message.
        if (!EnsureEditing()) {
            ShowAgain();
            return true;
        }
        FlagScope writing(writing_);
        field->SetText(text);
    } catch (const std::exception& e) {
        if (raise) {
            // Example: leaving the control with "abc" refused shows the message and records "abc";
            // the post that the same click starts calls Write(true), fails again on "abc", and its
            // second message is skipped once.
            if (refusalShown_ && text == refusedText_) {
                refusalShown_ = false; // the next try reports again
                SkipNextUnhandled(ExceptionMessage(e));
            }
            throw;
        }
        refusalShown_ = true;
        refusedText_ = text;
        // While the message is up, a focus change it causes reenters Write and returns early at
        // the top.
        FlagScope reporting(reporting_);
        ShowUnhandled(e);
        return false;
    }
    // Shows what the field made of the text (a hook may rewrite it).
    ShowAgain();
    return true;
}

void TFieldDataLink::WriteOrDrop(std::vector<TRefusedText>& refused) {
    // Unlike Write, nothing raises and nothing is shown: the refusal is collected with its row (-1
    // without a record set) and the field's name, or the stored name when no field was found.
    if (!modified_) return;
    TField* field = Field();
    const std::string text = hooks_.text();
    try {
        if (field && EnsureEditing()) {
            FlagScope writing(writing_);
            field->SetText(text);
        }
    } catch (const std::exception& e) {
        TDataSet* ds = link_.DataSet();
        refused.push_back({ds, ds ? ds->CurrentRow() : -1, field ? field->FieldName() : fieldName_, text,
                           ExceptionMessage(e)});
    }
    // Both after a write and after a refusal, so the control ends up showing the field.
    ShowAgain();
}

} // namespace detail

std::vector<TRefusedText> WriteTypedTexts(QWidget& window) {
    std::vector<TRefusedText> refused;
    // A write may run the owner's hooks: a control gone meanwhile is skipped.
    std::vector<QPointer<QWidget>> controls;
    // QPointer becomes null when its widget is deleted, and qobject_cast of null gives null, so a
    // control destroyed by an earlier write matches no branch.
    for (QWidget* w : window.findChildren<QWidget*>()) controls.emplace_back(w);
    for (const QPointer<QWidget>& w : controls) {
        if (auto* edit = qobject_cast<TDBEdit*>(w.data()))
            edit->WriteOrDrop(refused);
        else if (auto* memo = qobject_cast<TDBMemo*>(w.data()))
            memo->WriteOrDrop(refused);
        else if (auto* combo = qobject_cast<TDBComboBox*>(w.data()))
            combo->WriteOrDrop(refused);
        else if (auto* grid = qobject_cast<TDBGrid*>(w.data()))
            grid->WriteOrDropEditor(refused);
    }
    // A refused text makes no change of its own: a row that the typing put
    // into edit and that nothing was written to since is left as it was, so
    // that the window's save does not store it again as a change. Only after
    // every control is written: a cancel shows the fields again, which would
    // drop a text not yet written.
    std::vector<TDataSet*> untouched;
    // Each record set is kept once, in the order of its first refusal: two refused texts in one
    // record set cancel it once.
    for (const TRefusedText& text : refused)
        if (text.dataSet && std::find(untouched.begin(), untouched.end(), text.dataSet) == untouched.end())
            untouched.push_back(text.dataSet);
    for (TDataSet* ds : untouched)
        if (ds->State() == dsEdit && !ds->Modified()) Attempt([&] { ds->Cancel(); });
    return refused;
}

// ---------------------------------------------------------------- TDBEdit

TDBEdit::TDBEdit(QWidget* parent)
    : QLineEdit(parent),
      link_({[this] { ShowField(); }, [this] { return TypedText(text()); }, [this] { UpdateEditable(); }}),
      color_(FromQColor(palette().color(QPalette::Base))) {
    // textEdited comes only from the user's typing, not from setText, so ShowField's own redisplay
    // is not taken for typing.
    connect(this, &QLineEdit::textEdited, this, &TDBEdit::TextEdited);
    // Without a bound field or an open record set the box starts read-only.
    UpdateEditable();
}

void TDBEdit::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    UpdateEditable();
}

// A negative count is taken as 0, which means no limit.
void TDBEdit::SetMaxLength(int characters) { maxLength_ = std::max(0, characters); }

void TDBEdit::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    setAlignment(ToQtAlignment(alignment));
}

void TDBEdit::SetColor(TColor color) {
    color_ = color;
    QPalette p = palette();
    p.setColor(QPalette::Base, ToQColor(color));
    setPalette(p);
}

void TDBEdit::UpdateEditable() { setReadOnly(readOnly_ || !link_.CanModify()); }

void TDBEdit::SetDisplayFormat(const std::string& mask) {
    displayFormat_ = mask;
    ShowField();
}

void TDBEdit::ShowField() {
    const TField* field = link_.Field();
    QString shown;
    // Editing means focused and writable: then the raw Text is shown; otherwise the DisplayText,
    // or a mask applied to a non-null number.
    const bool editing = hasFocus() && !isReadOnly();
    if (field) {
        const bool number = field->DataType() == ftInteger || field->DataType() == ftFloat;
        if (editing)
            shown = Q(field->Text());
        else if (number && !displayFormat_.empty() && !field->IsNull())
            shown = Q(FormatFloat(displayFormat_, field->AsFloat()));
        else
            shown = Q(field->DisplayText());
    }
    // The length limit compares later typing with this text.
    accepted_ = shown;
    // setText is skipped when nothing differs, since QLineEdit's setText clears the undo history
    // and moves the cursor.
    if (text() != shown) setText(shown);
    // A text wider than the box shows its beginning (a sign, the leading
    // digits), not its end, unless the user is typing in it.
    if (!editing) setCursorPosition(0);
}

void TDBEdit::TextEdited(const QString& text) {
    if (maxLength_ > 0) {
        // Counted in code points, so a character outside the Basic Multilingual Plane counts once.
        // Only growth past the limit is refused, so a longer text that came from the field can
        // still shrink.
        const auto length = text.toUcs4().size();
        if (length > maxLength_ && length > accepted_.toUcs4().size()) {
            // Refuse what would pass the limit, keeping the cursor where it was.
            const int cursor = cursorPosition() - static_cast<int>(text.size() - accepted_.size());
            setText(accepted_);
            setCursorPosition(std::max(0, cursor));
            return;
        }
    }
    accepted_ = text;
    // accepted_ is set first; if UserTyped is refused, ShowField resets it to the field's text.
    link_.UserTyped();
}

void TDBEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Typed text is kept; otherwise the display text gives way to the editable Text.
    if (!link_.Modified()) ShowField(); // Text in place of DisplayText
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (!LeavesControl(event)) return;
    if (link_.Modified())
        link_.Write(false);
    else
        ShowField();
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape undoes the typing: the field's value comes back.
        link_.Revert();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
    if (IsEnter(event)) {
        link_.Write(false);
        // Enter writes the text; it presses no button of the window.
        event->accept();
    }
}

// ---------------------------------------------------------------- TDBMemo

TDBMemo::TDBMemo(QWidget* parent)
    : QPlainTextEdit(parent),
      link_({[this] { ShowField(); }, [this] { return Text(); },
             [this] { setReadOnly(!link_.CanModify()); }}) {
    // textChanged also fires for setPlainText, so loading_ keeps ShowField's own loading from
    // counting as typing.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!loading_) link_.UserTyped();
    });
    // Read-only until the stateChanged hook finds a field that can be modified.
    setReadOnly(true);
}

std::string TDBMemo::Text() const { return TypedText(toPlainText()); }

void TDBMemo::ShowField() {
    const TField* field = link_.Field();
    const QString shown = field ? Q(field->Text()) : QString();
    // Equal text is not set again, which keeps the cursor and sends no textChanged.
    if (toPlainText() == shown) return;
    FlagScope loading(loading_);
    setPlainText(shown);
}

void TDBMemo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        link_.Revert();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    // A memo writes only when left, since Enter inserts a line break there.
    if (LeavesControl(event)) link_.Write(false);
}

// ---------------------------------------------------------------- TDBRadioGroup

TDBRadioGroup::TDBRadioGroup(QWidget* parent)
    : QGroupBox(parent),
      link_({[this] { ShowField(); }, [] { return std::string(); }, nullptr}),
      group_(new QButtonGroup(this)) {
    // The layout belongs to the group box; SetItems adds each button to it.
    new QVBoxLayout(this);
    connect(group_, &QButtonGroup::idClicked, this, &TDBRadioGroup::Clicked);
}

void TDBRadioGroup::SetItems(const std::vector<std::string>& captions) {
    // Old buttons are deleted first, so the ids of the new buttons are the item indices 0, 1, ...
    // that checkedId returns.
    for (QAbstractButton* b : group_->buttons()) {
        group_->removeButton(b);
        delete b;
    }
    items_ = captions;
    for (size_t i = 0; i < captions.size(); ++i) {
        auto* button = new QRadioButton(Q(captions[i]), this);
        group_->addButton(button, static_cast<int>(i));
        layout()->addWidget(button);
    }
    ShowField();
}

void TDBRadioGroup::SetValues(const std::vector<std::string>& values) {
    values_ = values;
    ShowField();
}

// An index out of range, including -1 as a size_t, gives an empty string.
std::string TDBRadioGroup::ValueOf(int index) const {
    const auto i = static_cast<size_t>(index);
    if (values_.empty()) return i < items_.size() ? items_[i] : std::string();
    return i < values_.size() ? values_[i] : std::string();
}

int TDBRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TDBRadioGroup::ShowField() {
    const TField* field = link_.Field();
    int index = -1;
    if (field && link_.DataSet()->Active()) {
        const std::string value = field->Text();
        // The first item whose value equals the field's text wins; with a closed record set
        // nothing is checked.
        for (int i = 0; i < static_cast<int>(items_.size()); ++i)
            if (ValueOf(i) == value) {
                index = i;
                break;
            }
    }
    // No button has id -1, so an unmatched value takes the else branch and unchecks.
    if (QAbstractButton* b = group_->button(index)) {
        b->setChecked(true);
    } else if (QAbstractButton* checked = group_->checkedButton()) {
        // An exclusive group never unchecks its last button by itself.
        group_->setExclusive(false);
        checked->setChecked(false);
        group_->setExclusive(true);
    }
}

void TDBRadioGroup::Clicked(int index) {
    // SetText hooks may destroy this group; the guard stops the work below when that happens.
    QPointer<TDBRadioGroup> self(this);
    bool written = false;
    Attempt([&] {
        TField* field = link_.Field();
        if (!field || !link_.EnsureEditing()) return;
        field->SetText(ValueOf(index));
        written = true;
    });
    // A refused click has already been undone by the redisplay below, which checks the button the
    // field names again.
    if (!self) return;
    ShowField();
    // OnClick runs only after a value was written, and its own failure is handled the same way.
    if (written && OnClick) Attempt(OnClick);
}

// ---------------------------------------------------------------- TDBComboBox

TDBComboBox::TDBComboBox(QWidget* parent)
    : QComboBox(parent),
      link_({[this] { ShowField(); }, [this] { return TypedText(currentText()); }, nullptr}) {
    // NoInsert keeps typed text out of the list when Enter is pressed.
    setInsertPolicy(QComboBox::NoInsert);
    // activated comes only from the user's choice, not from setCurrentIndex.
    connect(this, &QComboBox::activated, this, &TDBComboBox::Chosen);
    SetStyle(csDropDownList);
}

void TDBComboBox::SetStyle(TComboBoxStyle style) {
    style_ = style;
    const bool wasEditable = isEditable();
    setEditable(style == csDropDown);
    // setEditable(true) creates a new line edit, so the connection is made only on the change to
    // editable, never twice for one line edit.
    if (isEditable() && !wasEditable)
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] { link_.UserTyped(); });
    ShowField();
}

void TDBComboBox::SetItems(const std::vector<std::string>& items) {
    {
        // Held so that Chosen ignores choices made while the list is rebuilt.
        FlagScope loading(loading_);
        clear();
        for (const std::string& item : items) addItem(Q(item));
    }
    ShowField();
}

void TDBComboBox::ShowField() {
    const TField* field = link_.Field();
    const QString shown = field ? Q(field->Text()) : QString();
    FlagScope loading(loading_);
    // A text not in the list gives -1, which clears the selection; an editable box then shows the
    // field's text in its edit.
    setCurrentIndex(findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (isEditable() && currentText() != shown) setEditText(shown);
}

void TDBComboBox::Chosen(int) {
    // A choice first enters edit state; if that is refused the field has been shown again, and
    // nothing is written.
    if (loading_ || !link_.UserTyped()) return;
    link_.Write(false);
}

void TDBComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (LeavesControl(event)) link_.Write(false);
}

void TDBComboBox::keyPressEvent(QKeyEvent* event) {
    // With the popup open, Escape goes to the base class, which closes the popup; only an editable
    // box reverts.
    if (event->key() == Qt::Key_Escape && isEditable() && !(view() && view()->isVisible())) {
        link_.Revert(); // as in an edit: the field's value comes back
        event->accept();
        return;
    }
    const bool enter = IsEnter(event) && isEditable();
    // Enter writes before the combo box itself handles the key.
    if (enter) link_.Write(false);
    QComboBox::keyPressEvent(event);
    if (enter) event->accept();
}

// ---------------------------------------------------------------- TDBNavigator

TDBNavigator::TDBNavigator(QWidget* parent)
    : QWidget(parent), link_([this](TDataEvent e, TField*) {
          // RecordChanged and UpdateRecord change neither the position nor the state, so the
          // buttons stay as they are.
          if (e != TDataEvent::RecordChanged && e != TDataEvent::UpdateRecord) UpdateButtons();
      }) {
    static const char* const kGlyphs[kButtons] = {"|<", "<", ">", ">|", "\u2714", "\u2718"};
    static const char* const kHints[kButtons] = {"First", "Previous", "Next", "Last", "Save", "Cancel changes"};
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < kButtons; ++i) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromUtf8(kGlyphs[i]));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
        const auto which = static_cast<TNavigateBtn>(i);
        connect(button, &QToolButton::clicked, this, [this, which] { Click(which); });
        buttons_[static_cast<size_t>(i)] = button;
        // Every button starts shown; SetVisibleButtons hides the ones it is not given.
        visible_[static_cast<size_t>(i)] = true;
        hints_[static_cast<size_t>(i)] = kHints[i];
    }
    // No source is bound yet, so every button starts disabled.
    UpdateButtons();
}

void TDBNavigator::SetVisibleButtons(const std::vector<TNavigateBtn>& buttons) {
    for (int i = 0; i < kButtons; ++i) {
        // The order of the list and any repeated entries make no difference; each button is
        // checked against it.
        const bool shown = std::find(buttons.begin(), buttons.end(), static_cast<TNavigateBtn>(i)) != buttons.end();
        visible_[static_cast<size_t>(i)] = shown;
        buttons_[static_cast<size_t>(i)]->setVisible(shown);
    }
}

// at throws std::out_of_range for a value outside nbFirst..nbCancel.
bool TDBNavigator::ButtonVisible(TNavigateBtn button) const { return visible_.at(static_cast<size_t>(button)); }

const std::string& TDBNavigator::Hint(TNavigateBtn button) const { return hints_.at(static_cast<size_t>(button)); }

void TDBNavigator::SetHint(TNavigateBtn button, const std::string& hint) {
    hints_.at(static_cast<size_t>(button)) = hint;
    ApplyHints();
}

void TDBNavigator::SetShowHint(bool show) {
    showHint_ = show;
    ApplyHints();
}

void TDBNavigator::ApplyHints() {
    // An empty tool tip shows nothing, so turning hints off hides them without losing the texts.
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setToolTip(showHint_ ? Q(hints_[i]) : QString());
}

QAbstractButton* TDBNavigator::Button(TNavigateBtn button) const { return buttons_.at(static_cast<size_t>(button)); }

void TDBNavigator::UpdateButtons() {
    const TDataSet* ds = link_.DataSet();
    const bool active = ds && ds->Active();
    const bool editing = link_.Editing();
    // Disabled buttons stop most clicks on a closed record set; Click still checks for a record
    // set before moving it.
    const bool up = active && !ds->Bof();
    const bool down = active && !ds->Eof();
    buttons_[nbFirst]->setEnabled(up);
    buttons_[nbPrior]->setEnabled(up);
    buttons_[nbNext]->setEnabled(down);
    buttons_[nbLast]->setEnabled(down);
    buttons_[nbPost]->setEnabled(editing);
    buttons_[nbCancel]->setEnabled(editing);
}

void TDBNavigator::Click(TNavigateBtn button) {
    TDataSet* ds = link_.DataSet();
    if (!ds) return;
    Attempt([&] {
        switch (button) {
        case nbFirst: ds->First(); break;
        case nbPrior: ds->Prior(); break;
        case nbNext: ds->Next(); break;
        case nbLast: ds->Last(); break;
        case nbPost: ds->Post(); break;
        case nbCancel: ds->Cancel(); break;
        }
    });
}

} // namespace tavrel
