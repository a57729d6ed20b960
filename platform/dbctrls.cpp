#include "dbctrls.h"

#include "dialogs.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrel {

namespace {

// Qt cannot carry an exception through its event handling: every entry from
// Qt into the record set shows its failure here.
template <class F> bool Attempt(F&& body) {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        ShowUnhandled(e);
        return false;
    }
}

class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = previous_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool previous_;
};

TColor FromQColor(const QColor& c) {
    return static_cast<TColor>(c.red()) | static_cast<TColor>(c.green()) << 8 |
           static_cast<TColor>(c.blue()) << 16;
}

Qt::Alignment ToQtAlignment(TAlignment a) {
    switch (a) {
    case taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    case taLeftJustify: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Focus that moves to a popup or to another window is no leaving of the
// control: the user comes back to it.
bool LeavesControl(const QFocusEvent* event) {
    return event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason;
}

bool IsEnter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

// ---------------------------------------------------------------- TDataLink

TDataLink::~TDataLink() {
    if (source_) source_->Detach(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == source_) return;
    if (source_) source_->Detach(this);
    source_ = source;
    if (source_) source_->Attach(this);
    handler_(TDataEvent::LinkChanged, nullptr);
}

TDataSet* TDataLink::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

bool TDataLink::Active() const {
    const TDataSet* ds = DataSet();
    return ds && ds->Active();
}

bool TDataLink::Editing() const {
    const TDataSet* ds = DataSet();
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

// ---------------------------------------------------------------- TDataSource

class TDataSource::Observer final : public TDataSetObserver {
public:
    explicit Observer(TDataSource& source) : source_(source) {}
    void ActiveChanged(TDataSet&) override { source_.Send(TDataEvent::ActiveChanged); }
    void DataSetChanged(TDataSet&) override { source_.Send(TDataEvent::DataSetChanged); }
    void RecordChanged(TDataSet&, TField& field) override {
        source_.Send(TDataEvent::RecordChanged, &field);
    }
    void DataSetScrolled(TDataSet&) override { source_.Send(TDataEvent::DataSetScrolled); }
    void StateChanged(TDataSet&) override { source_.Send(TDataEvent::StateChanged); }
    void UpdateRecord(TDataSet&) override { source_.Send(TDataEvent::UpdateRecord); }
    void DataSetDestroyed(TDataSet&) override { source_.DataSetGone(); }

private:
    TDataSource& source_;
};

TDataSource::TDataSource(QObject* parent) : QObject(parent), observer_(std::make_unique<Observer>(*this)) {}

TDataSource::~TDataSource() {
    if (dataSet_) dataSet_->DetachObserver(observer_.get());
    dataSet_ = nullptr;
    // The controls outlive their source: they go blank.
    const std::vector<TDataLink*> links = links_;
    links_.clear();
    for (TDataLink* link : links) {
        if (!link) continue;
        link->source_ = nullptr;
        link->handler_(TDataEvent::LinkChanged, nullptr);
    }
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    if (dataSet_) dataSet_->DetachObserver(observer_.get());
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->AttachObserver(observer_.get());
    Send(TDataEvent::LinkChanged);
}

void TDataSource::DataSetGone() {
    // Called from the record set's destructor, which drops its observers itself.
    dataSet_ = nullptr;
    Send(TDataEvent::LinkChanged);
}

void TDataSource::Attach(TDataLink* link) { links_.push_back(link); }

void TDataSource::Detach(TDataLink* link) {
    const auto it = std::find(links_.begin(), links_.end(), link);
    if (it == links_.end()) return;
    if (sending_ > 0)
        *it = nullptr;
    else
        links_.erase(it);
}

void TDataSource::Send(TDataEvent event, TField* field) {
    // A control may be destroyed, or bound elsewhere, while it is told; a
    // failure of UpdateRecord passes on to the record set's caller.
    struct Scope {
        TDataSource& s;
        explicit Scope(TDataSource& source) : s(source) { ++s.sending_; }
        ~Scope() {
            if (--s.sending_ == 0) s.links_.erase(std::remove(s.links_.begin(), s.links_.end(), nullptr), s.links_.end());
        }
    } scope(*this);
    for (size_t i = 0; i < links_.size(); ++i)
        if (TDataLink* link = links_[i]) link->handler_(event, field);
}

// ---------------------------------------------------------------- TFieldDataLink

namespace detail {

TFieldDataLink::TFieldDataLink(THooks hooks)
    : hooks_(std::move(hooks)), link_([this](TDataEvent e, TField* f) { Event(e, f); }) {}

void TFieldDataLink::SetDataField(const std::string& name) {
    fieldName_ = name;
    resolved_ = false;
    ShowAgain();
}

TField* TFieldDataLink::Field() const {
    if (!resolved_) {
        const TDataSet* ds = link_.DataSet();
        field_ = ds && !fieldName_.empty() ? ds->FindField(fieldName_) : nullptr;
        // Fields are made when the record set is created or first opened.
        resolved_ = field_ != nullptr || !ds || ds->Active();
    }
    return field_;
}

void TFieldDataLink::ShowAgain() {
    modified_ = false;
    if (hooks_.stateChanged) hooks_.stateChanged();
    hooks_.show();
}

void TFieldDataLink::Event(TDataEvent event, TField* field) {
    switch (event) {
    case TDataEvent::LinkChanged:
    case TDataEvent::ActiveChanged:
        resolved_ = false;
        if (!startingEdit_) ShowAgain();
        break;
    case TDataEvent::DataSetChanged:
    case TDataEvent::DataSetScrolled:
        if (!startingEdit_) ShowAgain();
        break;
    case TDataEvent::RecordChanged:
        if (field == Field() && !writing_ && !startingEdit_) ShowAgain();
        break;
    case TDataEvent::StateChanged:
        if (hooks_.stateChanged) hooks_.stateChanged();
        break;
    case TDataEvent::UpdateRecord: Write(true); break;
    }
}

bool TFieldDataLink::EnsureEditing() {
    TDataSet* ds = link_.DataSet();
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
    if (!ok || !editing) {
        ShowAgain();
        return false;
    }
    modified_ = true;
    return true;
}

bool TFieldDataLink::Write(bool raise) {
    if (!modified_) return true;
    TField* field = Field();
    if (!field) {
        modified_ = false;
        return true;
    }
    const std::string text = hooks_.text();
    try {
        if (!EnsureEditing()) {
            ShowAgain();
            return true;
        }
        FlagScope writing(writing_);
        field->SetText(text);
    } catch (const std::exception& e) {
        if (raise) throw;
        ShowUnhandled(e);
        return false;
    }
    // Shows what the field made of the text (a hook may rewrite it).
    ShowAgain();
    return true;
}

} // namespace detail

// ---------------------------------------------------------------- TDBEdit

TDBEdit::TDBEdit(QWidget* parent)
    : QLineEdit(parent),
      link_({[this] { ShowField(); }, [this] { return text().toStdString(); }, [this] { UpdateEditable(); }}),
      color_(FromQColor(palette().color(QPalette::Base))) {
    connect(this, &QLineEdit::textEdited, this, &TDBEdit::TextEdited);
    UpdateEditable();
}

void TDBEdit::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    UpdateEditable();
}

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

void TDBEdit::ShowField() {
    const TField* field = link_.Field();
    QString shown;
    if (field) shown = Q(hasFocus() && !isReadOnly() ? field->Text() : field->DisplayText());
    accepted_ = shown;
    if (text() != shown) setText(shown);
}

void TDBEdit::TextEdited(const QString& text) {
    if (maxLength_ > 0) {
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
    link_.UserTyped();
}

void TDBEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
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
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!loading_) link_.UserTyped();
    });
    setReadOnly(true);
}

std::string TDBMemo::Text() const { return toPlainText().toStdString(); }

void TDBMemo::ShowField() {
    const TField* field = link_.Field();
    const QString shown = field ? Q(field->Text()) : QString();
    if (toPlainText() == shown) return;
    FlagScope loading(loading_);
    setPlainText(shown);
}

void TDBMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (LeavesControl(event)) link_.Write(false);
}

// ---------------------------------------------------------------- TDBRadioGroup

TDBRadioGroup::TDBRadioGroup(QWidget* parent)
    : QGroupBox(parent),
      link_({[this] { ShowField(); }, [] { return std::string(); }, nullptr}),
      group_(new QButtonGroup(this)) {
    new QVBoxLayout(this);
    connect(group_, &QButtonGroup::idClicked, this, &TDBRadioGroup::Clicked);
}

void TDBRadioGroup::SetItems(const std::vector<std::string>& captions) {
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
        for (int i = 0; i < static_cast<int>(items_.size()); ++i)
            if (ValueOf(i) == value) {
                index = i;
                break;
            }
    }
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
    QPointer<TDBRadioGroup> self(this);
    bool written = false;
    Attempt([&] {
        TField* field = link_.Field();
        if (!field || !link_.EnsureEditing()) return;
        field->SetText(ValueOf(index));
        written = true;
    });
    if (!self) return;
    ShowField();
    if (written && OnClick) Attempt(OnClick);
}

// ---------------------------------------------------------------- TDBComboBox

TDBComboBox::TDBComboBox(QWidget* parent)
    : QComboBox(parent),
      link_({[this] { ShowField(); }, [this] { return currentText().toStdString(); }, nullptr}) {
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::activated, this, &TDBComboBox::Chosen);
    SetStyle(csDropDownList);
}

void TDBComboBox::SetStyle(TComboBoxStyle style) {
    style_ = style;
    const bool wasEditable = isEditable();
    setEditable(style == csDropDown);
    if (isEditable() && !wasEditable)
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] { link_.UserTyped(); });
    ShowField();
}

void TDBComboBox::SetItems(const std::vector<std::string>& items) {
    {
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
    setCurrentIndex(findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (isEditable() && currentText() != shown) setEditText(shown);
}

void TDBComboBox::Chosen(int) {
    if (loading_ || !link_.UserTyped()) return;
    link_.Write(false);
}

void TDBComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (LeavesControl(event)) link_.Write(false);
}

void TDBComboBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = IsEnter(event) && isEditable();
    if (enter) link_.Write(false);
    QComboBox::keyPressEvent(event);
    if (enter) event->accept();
}

// ---------------------------------------------------------------- TDBNavigator

TDBNavigator::TDBNavigator(QWidget* parent)
    : QWidget(parent), link_([this](TDataEvent e, TField*) {
          if (e != TDataEvent::RecordChanged && e != TDataEvent::UpdateRecord) UpdateButtons();
      }) {
    static const char* const kGlyphs[kButtons] = {"|<", "<", ">", ">|", "\u2714", "\u2718"};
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
        visible_[static_cast<size_t>(i)] = true;
    }
    UpdateButtons();
}

void TDBNavigator::SetVisibleButtons(const std::vector<TNavigateBtn>& buttons) {
    for (int i = 0; i < kButtons; ++i) {
        const bool shown = std::find(buttons.begin(), buttons.end(), static_cast<TNavigateBtn>(i)) != buttons.end();
        visible_[static_cast<size_t>(i)] = shown;
        buttons_[static_cast<size_t>(i)]->setVisible(shown);
    }
}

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
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setToolTip(showHint_ ? Q(hints_[i]) : QString());
}

QAbstractButton* TDBNavigator::Button(TNavigateBtn button) const { return buttons_.at(static_cast<size_t>(button)); }

void TDBNavigator::UpdateButtons() {
    const TDataSet* ds = link_.DataSet();
    const bool active = ds && ds->Active();
    const bool editing = link_.Editing();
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
