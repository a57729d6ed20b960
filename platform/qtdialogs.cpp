/*
 * Implements the program's dialog handler on Qt. Each message call turns CR LF line ends into line
 * breaks, picks the window to open over with ActiveParent, and builds a MessageWindow. Its
 * constructor lays out the icon, text and buttons, then sizes and places itself. Ask runs it
 * modally, and the caller maps the pressed button back to its own result codes. Folder, open and
 * save requests use Qt's non-native file dialog over the same parent, and InstallQtDialogs
 * registers one lasting instance.
 */
#include "qtdialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrel {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Message texts use CR LF between lines; a label shows them as line breaks.
QString MessageText(const std::string& s) {
    // The CR LF pair is replaced first; replacing lone CRs first would turn each CR LF into two
    // line breaks. A lone CR left over then also becomes a line break.
    QString t = Q(s);
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// The window a box or dialog opens over: the active one, or, while none is
// (a dialog has just closed and the activation has not come back yet), the
// modal window on top or a shown top-level window.
QWidget* ActiveParent() {
    if (QWidget* w = QApplication::activeWindow()) return w;
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    // Takes the first visible plain window or dialog in Qt's top-level list; hidden windows, tool
    // windows and pop-ups are passed over.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog)) return w;
    // With no window at all the box opens without a parent, and Fit centres it on the primary
    // screen.
    return nullptr;
}

enum class TBoxIcon { None, Information, Warning, Critical, Question };

// A message box whose text, however long, stays inside the screen: the text
// scrolls in a box of bounded height, wraps even inside a long word, and can
// be selected and copied. The box opens over the window that was active.
// Escape answers Cancel, else No, else the only button, as message boxes do.
class MessageWindow final : public QDialog {
public:
    MessageWindow(TBoxIcon icon, const QString& caption, const QString& text,
                  QDialogButtonBox::StandardButtons buttons, QWidget* over)
        : QDialog(over) {
        setObjectName("MessageWindow");
        setWindowTitle(caption);
        setModal(true);
        // The text sits to the right of the icon in one row, with the buttons in a row below; the
        // text box takes all spare width.
        auto* top = new QHBoxLayout;
        if (icon != TBoxIcon::None) {
            // Information keeps this default; the three checks below replace it for the other
            // kinds.
            QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
            if (icon == TBoxIcon::Warning) pixmap = QStyle::SP_MessageBoxWarning;
            if (icon == TBoxIcon::Critical) pixmap = QStyle::SP_MessageBoxCritical;
            if (icon == TBoxIcon::Question) pixmap = QStyle::SP_MessageBoxQuestion;
            auto* picture = new QLabel(this);
            picture->setObjectName("icon");
            // The picture is drawn at the style's message-box icon size and aligned to the top, so
            // it stays beside the first line of a long text.
            const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
            picture->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(side, side));
            picture->setAlignment(Qt::AlignTop);
            top->addWidget(picture);
        }
        text_ = new QTextEdit(this);
        text_->setObjectName("text");
        text_->setReadOnly(true);
        text_->setPlainText(text);
        // Wrapping anywhere keeps a long word without spaces inside the fixed width, which is why
        // the horizontal scroll bar can stay off.
        text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        text_->setFrameShape(QFrame::NoFrame);
        text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The read-only text area takes the dialog's window colour as its background, so it reads
        // as a label rather than an input field.
        QPalette p = text_->palette();
        p.setColor(QPalette::Base, palette().color(QPalette::Window));
        text_->setPalette(p);
        top->addWidget(text_, 1);
        buttons_ = new QDialogButtonBox(buttons, this);
        // Any button, whatever its role, records its standard value and closes the box through
        // accept; the button pressed, not its role, decides the answer.
        connect(buttons_, &QDialogButtonBox::clicked, this, [this](QAbstractButton* b) {
            answer_ = buttons_->standardButton(b);
            accept();
        });
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(top);
        layout->addWidget(buttons_);
        // Focus goes to the first button in the box's list, so the keyboard starts on it.
        if (QAbstractButton* first = buttons_->buttons().value(0)) first->setFocus();
        // Cancel is looked for before No, so a Yes/No/Cancel box answers Cancel to Escape and a
        // Yes/No box answers No.
        for (QDialogButtonBox::StandardButton b : {QDialogButtonBox::Cancel, QDialogButtonBox::No}) {
            if (buttons & b) {
                escape_ = b;
                break;
            }
        }
        // A box with one button, such as a lone OK, answers that button; with several buttons and
        // neither Cancel nor No, escape_ stays NoButton.
        if (escape_ == QDialogButtonBox::NoButton && buttons_->buttons().size() == 1)
            escape_ = buttons_->standardButton(buttons_->buttons().first());
        // Fit runs last, after every widget exists, because it measures the finished layout.
        Fit(over);
    }

    // answer_ is preset to the escape answer, so closing without a click (Escape or the window's
    // close button) returns escape_; a click overwrites it before exec returns.
    QDialogButtonBox::StandardButton Ask() {
        answer_ = escape_;
        exec();
        return answer_;
    }

private:
    // Sizes the text to its lines, up to a share of the screen, and places the
    // box over `over` (the screen's middle without one), inside the screen.
    void Fit(QWidget* over) {
        // With no screen at all, an 800 by 600 area at the origin is used.
        QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
        // Half the screen width, kept between 240 and 640: a 1920-pixel screen gives 640, a
        // 400-pixel one 240.
        const int width = std::clamp(area.width() / 2, 240, 640);
        // The bounding height 1 << 24 leaves height unlimited, so this is the full height of the
        // text wrapped at `width` with the same wrap rules as the text box.
        const QRect needed = text_->fontMetrics().boundingRect(
            QRect(0, 0, width, 1 << 24), Qt::TextWordWrap | Qt::TextWrapAnywhere, text_->toPlainText());
        const int textHeight = needed.height() + 2 * static_cast<int>(text_->document()->documentMargin()) + 2;
        // Three fifths of the screen height, never below 60: on a 1080-pixel screen at most 648
        // pixels of text show before scrolling.
        const int maxTextHeight = std::max(60, area.height() * 3 / 5);
        // The width reserves room for a vertical scroll bar, so wrapping at `width` holds whether
        // or not the bar is shown.
        text_->setFixedWidth(width + text_->verticalScrollBar()->sizeHint().width());
        text_->setFixedHeight(std::min(textHeight, maxTextHeight));
        if (textHeight > maxTextHeight) text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // adjustSize lets the dialog take its size from the fixed text box and the buttons before
        // frameSize is read below.
        adjustSize();
        const QRect around = over ? over->frameGeometry() : area;
        QRect box(QPoint(0, 0), frameSize());
        // The box is centred over the parent's frame or the screen, then each edge is clamped into
        // the screen; std::max keeps the range valid when the box is larger than the screen,
        // pinning it to the left or top.
        box.moveCenter(around.center());
        box.moveLeft(std::clamp(box.left(), area.left(), std::max(area.left(), area.right() - box.width())));
        box.moveTop(std::clamp(box.top(), area.top(), std::max(area.top(), area.bottom() - box.height())));
        move(box.topLeft());
    }

    QTextEdit* text_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QDialogButtonBox::StandardButton escape_ = QDialogButtonBox::NoButton;
    // The pressed button, or escape_ when none was pressed.
    QDialogButtonBox::StandardButton answer_ = QDialogButtonBox::NoButton;
};

} // namespace

// OK only, with the application's display name as caption; the answer is dropped.
void QtDialogs::showMessage(const std::string& text) {
    MessageWindow box(TBoxIcon::None, QApplication::applicationDisplayName(), MessageText(text),
                      QDialogButtonBox::Ok, ActiveParent());
    box.Ask();
}

int QtDialogs::messageDlg(const std::string& text, TMsgDlgType type, int buttons) {
    TBoxIcon icon = TBoxIcon::None;
    switch (type) {
    case TMsgDlgType::mtWarning: icon = TBoxIcon::Warning; break;
    case TMsgDlgType::mtError: icon = TBoxIcon::Critical; break;
    case TMsgDlgType::mtInformation: icon = TBoxIcon::Information; break;
    case TMsgDlgType::mtConfirmation: icon = TBoxIcon::Question; break;
    case TMsgDlgType::mtCustom: break;
    }
    // Each set bit adds one button; a mask with none of the four bits gives a lone OK.
    QDialogButtonBox::StandardButtons qb;
    if (buttons & mbYes) qb |= QDialogButtonBox::Yes;
    if (buttons & mbNo) qb |= QDialogButtonBox::No;
    if (buttons & mbOK) qb |= QDialogButtonBox::Ok;
    if (buttons & mbCancel) qb |= QDialogButtonBox::Cancel;
    if (!qb) qb = QDialogButtonBox::Ok;
    MessageWindow box(icon, QApplication::applicationDisplayName(), MessageText(text), qb, ActiveParent());
    // Cancel, and the NoButton of a box closed without a click and without an escape answer, both
    // come back as mrCancel.
    switch (box.Ask()) {
    case QDialogButtonBox::Yes: return mrYes;
    case QDialogButtonBox::No: return mrNo;
    case QDialogButtonBox::Ok: return mrOk;
    default: return mrCancel;
    }
}

int QtDialogs::messageBox(const std::string& text, const std::string& caption, int flags) {
    TBoxIcon icon = TBoxIcon::None;
    // The bits under 0xF0 select the icon; a value matching none of the four constants gives no
    // icon.
    switch (flags & 0xF0) {
    case MB_ICONSTOP: icon = TBoxIcon::Critical; break;
    case MB_ICONQUESTION: icon = TBoxIcon::Question; break;
    case MB_ICONWARNING: icon = TBoxIcon::Warning; break;
    case MB_ICONINFORMATION: icon = TBoxIcon::Information; break;
    }
    // The low four bits select the buttons; only OK/Cancel and Yes/No are told apart, and every
    // other value shows a lone OK.
    QDialogButtonBox::StandardButtons qb = QDialogButtonBox::Ok;
    if ((flags & 0xF) == MB_OKCANCEL) qb = QDialogButtonBox::Ok | QDialogButtonBox::Cancel;
    if ((flags & 0xF) == MB_YESNO) qb = QDialogButtonBox::Yes | QDialogButtonBox::No;
    // Unlike the other boxes, this one carries the caller's caption.
    MessageWindow box(icon, Q(caption), MessageText(text), qb, ActiveParent());
    switch (box.Ask()) {
    case QDialogButtonBox::Ok: return IDOK;
    case QDialogButtonBox::Yes: return IDYES;
    case QDialogButtonBox::No: return IDNO;
    default: return IDCANCEL;
    }
}

bool QtDialogs::selectDirectory(const std::string& initialDir, std::string& folder) {
    QFileDialog dlg(ActiveParent(), QString(), Q(initialDir));
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    // A cancelled dialog, or one accepted with no selection, returns false and leaves `folder` as
    // it was; openFile and saveFile below do the same with fileName.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    folder = dlg.selectedFiles().first().toStdString();
    return true;
}

bool QtDialogs::openFile(const std::string& initialDir, std::string& fileName, int options) {
    QFileDialog dlg(ActiveParent(), QString(), Q(initialDir));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    // Without ofFileMustExist, any typed name is accepted, existing or not.
    dlg.setFileMode((options & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    fileName = dlg.selectedFiles().first().toStdString();
    return true;
}

bool QtDialogs::saveFile(const std::string& initialDir, std::string& fileName) {
    QFileDialog dlg(ActiveParent(), QString(), Q(initialDir));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    fileName = dlg.selectedFiles().first().toStdString();
    return true;
}

void InstallQtDialogs() {
    // A function-local static: one instance, built on the first call and kept until exit, so the
    // registered pointer stays valid; later calls register the same object again.
    static QtDialogs dialogs;
    SetDialogHandler(&dialogs);
}

} // namespace tavrel
