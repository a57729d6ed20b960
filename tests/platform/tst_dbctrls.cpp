// The data-aware controls over a record set: the record set's call for text
// still in an editor; typed text reaching the fields, refused text, showing
// the field again, Escape; the radio group, combo box and navigator; tearing
// down in any order.
#include "dataset.h"
#include "dbctrls.h"
#include "dbgrid.h"
#include "forms.h"
#include "memdataset.h"
#include "scripteddialogs.h"

#include <QAbstractButton>
#include <QVBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

#include <functional>
#include <string>
#include <vector>

using namespace tavrel;
using test::Messages;
using Books = test::MemBooks;

namespace {

// An editor holding text that it writes when the record set asks for it.
class PendingText : public TDataSetObserver {
public:
    // The name of the field that UpdateRecord writes into, the text it writes there, and whether
    // anything is still waiting to be written.
    std::string field, text;
    bool pending = false;
    // Writes the held text once and then clears pending, so a second call from the record set
    // writes nothing. If SetText throws on a refused text, the line that clears pending never
    // runs, so the text stays pending.
    void UpdateRecord(TDataSet& ds) override {
        if (!pending) return;
        ds.FieldByName(field).SetText(text);
        pending = false;
    }
};

// A shown, active window with one control of each kind on the books, and a
// plain edit to move the focus to.
struct Form {
    // Members are built in declaration order, so the books and the source exist before any control
    // is bound to them. The controls are created by the member initialisers below and are owned by
    // the window once the layout takes them.
    explicit Form(int rows = 3) : b(rows) {
        source.SetDataSet(&b.ds);
        auto* layout = new QVBoxLayout(&window);
        // Adding each control to the layout reparents it into window. Destroying window then
        // deletes them, so the raw pointers below are never deleted by hand.
        for (QWidget* w : std::initializer_list<QWidget*>{code, id, memo, combo, radio, nav, other})
            layout->addWidget(w);
        // The books field is "code", as the other tests show, so this line relies on field names
        // matching in any letter case.
        code->SetDataField("CODE"); // any case
        id->SetDataField("id");
        memo->SetDataField("explic");
        combo->SetDataField("ifrs");
        // The editable style gives the combo box a line edit, which Type and the tests reach
        // through lineEdit(); a non-editable combo box has none.
        combo->SetStyle(csDropDown);
        combo->SetItems({"I", "N"});
        radio->SetDataField("ifrs");
        radio->SetItems({"IFRS", "NON IFRS"});
        // Values pairs with Items by index: item 0 stores "I" and item 1 stores "N".
        radio->SetValues({"I", "N"});
        for (auto* c : {code, id}) c->SetDataSource(&source);
        memo->SetDataSource(&source);
        combo->SetDataSource(&source);
        radio->SetDataSource(&source);
        nav->SetDataSource(&source);
        // The window must be shown and active so that setFocus, focus leaving and key clicks reach
        // the controls. If it never becomes active, QVERIFY fails the test and returns early.
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    // Replaces the control's text the way a user does.
    static void Type(QWidget* w, const QString& text) {
        // Focus comes first so that the keys go to this control. Selecting all makes the clicked
        // keys replace the shown text instead of adding to it.
        w->setFocus();
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
        if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->selectAll();
        if (auto* c = qobject_cast<QComboBox*>(w)) c->lineEdit()->selectAll();
        QTest::keyClicks(w, text);
    }
    // The record set's current value of the field. Tests compare it with b.Stored, the row's kept
    // value: while the two match, nothing typed has been written yet.
    QString Field(const char* name) const { return QString::fromStdString(b.ds.FieldByName(name).AsString()); }

    // Its messages() and shown let each test check which dialogs were raised, or that none were.
    test::ScriptedDialogs dialogs;
    Books b;
    TDataSource source;
    // Declared after b and source, so it is destroyed before them and the controls go first.
    QWidget window;
    TDBEdit* code = new TDBEdit;
    TDBEdit* id = new TDBEdit;
    TDBMemo* memo = new TDBMemo;
    TDBComboBox* combo = new TDBComboBox;
    TDBRadioGroup* radio = new TDBRadioGroup;
    TDBNavigator* nav = new TDBNavigator;
    QLineEdit* other = new QLineEdit;
};

} // namespace

// Each private slot is one test. A slot ending in _data supplies the rows that the slot of the
// same name runs once each.
class TestDbCtrls : public QObject {
    Q_OBJECT
private slots:
    // ---------------------------------------------------------------- record set

    void pendingTextIsWrittenBeforeThePost_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("seenByBeforePost");
        QTest::addColumn<QString>("storedInRow0");
        QTest::addColumn<bool>("raises");
        // BeforePost seeing K9 shows that the pending text was written before BeforePost ran.
        QTest::newRow("post") << "post" << "K9" << "K9" << "K9" << false;
        // Without the call the browse-mode check would cancel the row.
        QTest::newRow("leaving the row") << "next" << "K9" << "K9" << "K9" << false;
        // "12a" goes into the integer field id and is refused. BeforePost never runs, so seen
        // stays empty, and row 0 keeps id 1.
        QTest::newRow("refused text aborts the post") << "post" << "12a" << "" << "1" << true;
    }
    void pendingTextIsWrittenBeforeThePost() {
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(QString, seenByBeforePost);
        QFETCH(QString, storedInRow0);
        QFETCH(bool, raises);
        Books b;
        PendingText editor;
        // The refusing row writes into id, an integer field; the others write into code.
        editor.field = raises ? "id" : "code";
        editor.text = typed.toStdString();
        b.ds.AttachObserver(&editor);
        QString seen;
        b.ds.BeforePost = [&](TDataSet& ds) { seen = QString::fromStdString(ds.FieldByName("code").AsString()); };
        b.ds.Edit();
        // Set only after Edit, so the text waits for the post or the move that follows.
        editor.pending = true;
        try {
            if (how == "post")
                b.ds.Post();
            else
                b.ds.Next();
            // Reaching this line means nothing was thrown, which only the rows that do not raise
            // expect.
            QVERIFY(!raises);
        } catch (const EDatabaseError& e) {
            QVERIFY(raises);
            QCOMPARE(QString::fromStdString(e.Message()), QString("\"12a\" is not a valid integer for field \"id\""));
            // After the refusal the record set stays in edit, so the typed row is not lost.
            QCOMPARE(b.ds.State(), dsEdit);
        }
        QCOMPARE(seen, seenByBeforePost);
        QCOMPARE(b.Stored(0, raises ? "id" : "code"), storedInRow0);
        // editor is declared after b and so is destroyed before it; detaching keeps the record set
        // from holding a pointer to it.
        b.ds.DetachObserver(&editor);
    }

    // ---------------------------------------------------------------- edit, memo, combo box

    void typedTextReachesTheField_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // Every row types its text, leaves it unwritten, then writes it one of four ways: focus
        // leaving, Enter, a post, or the navigator's Next button.
        QTest::newRow("edit, focus leaves") << "edit" << "leave" << "K7" << "code" << "K7";
        QTest::newRow("edit, Enter") << "edit" << "enter" << "K7" << "code" << "K7";
        QTest::newRow("edit, post") << "edit" << "post" << "K7" << "code" << "K7";
        QTest::newRow("edit, navigator next") << "edit" << "next" << "K7" << "code" << "K7";
        QTest::newRow("memo, focus leaves") << "memo" << "leave" << "two\nlines" << "explic" << "two\nlines";
        QTest::newRow("memo, post") << "memo" << "post" << "text" << "explic" << "text";
        // Typed "xy" is stored as "x": the field keeps only the first character.
        QTest::newRow("combo, Enter, cut to the field") << "combo" << "enter" << "xy" << "ifrs" << "x";
        QTest::newRow("combo, focus leaves") << "combo" << "leave" << "N" << "ifrs" << "N";
    }
    void typedTextReachesTheField() {
        QFETCH(QString, control);
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        // Turns any two-character backslash-n into a real newline, in both the typed and the
        // expected text.
        typed.replace("\\n", "\n");
        expected.replace("\\n", "\n");
        Form f;
        QWidget* w = control == "edit" ? static_cast<QWidget*>(f.code)
                     : control == "memo" ? static_cast<QWidget*>(f.memo)
                                         : static_cast<QWidget*>(f.combo);
        // The first character is typed on its own so that the state can be checked right after the
        // first key.
        Form::Type(w, typed.left(1));
        QCOMPARE(f.b.ds.State(), dsEdit); // the first key started the edit
        // The rest is typed line by line with Return between the lines. Only the memo rows hold a
        // newline; in an edit or a combo box, Return would write the text too early.
        const QStringList lines = typed.mid(1).split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(w, Qt::Key_Return);
            QTest::keyClicks(w, lines[i]);
        }
        // The field still equals the stored row, so no key so far has written to the field.
        QCOMPARE(f.Field(field.toLatin1()), f.b.Stored(0, field.toLatin1())); // nothing written yet
        if (how == "leave") f.other->setFocus();
        if (how == "enter") QTest::keyClick(w, Qt::Key_Return);
        if (how == "post") f.b.ds.Post();
        if (how == "next") QTest::mouseClick(f.nav->Button(nbNext), Qt::LeftButton);
        // A post or a move stores the row and returns to browse. Leaving or Enter only writes the
        // field, so the record set stays in edit.
        if (how == "post" || how == "next") {
            QCOMPARE(f.b.ds.State(), dsBrowse);
            QCOMPARE(f.b.Stored(0, field.toLatin1()), expected);
        } else {
            QCOMPARE(f.b.ds.State(), dsEdit);
            QCOMPARE(f.Field(field.toLatin1()), expected);
        }
        // No row may raise a message dialog.
        QVERIFY(f.dialogs.messages().empty());
    }

    // A text pasted with a NUL in it reaches the field whole, without the
    // NUL, and so does what the memo gives its owner.
    void pastedNulIsDropped_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("field");
        QTest::newRow("edit") << "edit" << "nom";
        QTest::newRow("memo") << "memo" << "explic";
        QTest::newRow("combo") << "combo" << "nom";
    }
    void pastedNulIsDropped() {
        QFETCH(QString, control);
        QFETCH(QString, field);
        Form f;
        QWidget* w = control == "edit"   ? static_cast<QWidget*>(f.code)
                     : control == "memo" ? static_cast<QWidget*>(f.memo)
                                         : static_cast<QWidget*>(f.combo);
        // The edit and the combo box are bound to "nom" before typing; the memo keeps "explic".
        if (control == "edit") f.code->SetDataField("nom");
        if (control == "combo") f.combo->SetDataField("nom");
        // The clipboard holds "Cash", a NUL character, then " and bank".
        QGuiApplication::clipboard()->setText(QString("Cash%1 and bank").arg(QChar(0)));
        // This first key starts the edit. The selectAll that follows selects the "x" so that the
        // paste replaces it.
        Form::Type(w, "x"); // selects the text: the paste replaces it
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
        if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->selectAll();
        if (auto* c = qobject_cast<QComboBox*>(w)) c->lineEdit()->selectAll();
        // Ctrl+V pastes the clipboard into the focused control.
        QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
        // Only the memo's own Text() is checked before the post.
        if (control == "memo") QCOMPARE(f.memo->Text(), std::string("Cash and bank"));
        f.b.ds.Post();
        QCOMPARE(f.b.Stored(0, field.toLatin1()), QString("Cash and bank"));
        QVERIFY(f.dialogs.messages().empty());
    }

    void refusedTextStaysAndThePostRaises() {
        Form f;
        Form::Type(f.id, "12a");
        // Enter tries to write "12a" into the integer field id. The refusal is shown as a message,
        // while the box keeps the text and the field keeps 1.
        QTest::keyClick(f.id, Qt::Key_Return);
        QCOMPARE(Messages(f.dialogs), QStringList{"\"12a\" is not a valid integer for field \"id\""});
        QCOMPARE(f.id->text(), QString("12a"));
        QCOMPARE(f.Field("id"), QString("1"));
        // Leaving the box tries the write again, which raises the second message.
        f.other->setFocus(); // leaving shows it again
        QCOMPARE(f.dialogs.messages().size(), size_t(2));
        QCOMPARE(f.id->text(), QString("12a"));
        // The post tries the text that is still in the box, throws, and leaves the record set in
        // edit with row 0 unchanged.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, f.b.ds.Post());
        QCOMPARE(f.b.ds.State(), dsEdit);
        QCOMPARE(f.b.Stored(0, "id"), QString("1"));
        // Cancel ends the edit and the box shows the field's 1 again, so the next post has nothing
        // left to write.
        f.b.ds.Cancel();
        QCOMPARE(f.id->text(), QString("1"));
        f.b.ds.Post(); // nothing pending any more
    }

    // As the window closes, what the boxes still hold goes into the fields; a
    // text its field refuses is dropped without a word (the box shows the
    // field again) and handed back with its row, and the row then posts with
    // the rest of what was typed.
    void typedTextsWrittenAtClose_data() {
        QTest::addColumn<int>("row");         // the row typed in
        QTest::addColumn<QString>("typed");   // into the id box, which keeps the focus
        QTest::addColumn<QString>("refused"); // the field's refusal; empty: taken
        // Row 0 fails as not an integer. Row 2 fails as out of range, which shows that the
        // returned row index follows the current row. Row 1 is accepted.
        QTest::newRow("not an integer") << 0 << "12a" << "\"12a\" is not a valid integer for field \"id\"";
        QTest::newRow("beyond an integer, another row")
            << 2 << "9999999999" << "9999999999 is out of range for integer field \"id\"";
        QTest::newRow("every text taken") << 1 << "42" << "";
    }
    void typedTextsWrittenAtClose() {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QString, refused);
        Form f;
        // Moves to the chosen row before typing, so the refusal reports that row.
        for (int i = 0; i < row; ++i) f.b.ds.Next();
        // The id as stored, which the box must show again if the typed text is refused.
        const QString id = f.Field("id");
        Form::Type(f.code, "K7");
        // Typing into id takes the focus from code, so K7 is written to code as the focus leaves
        // it.
        Form::Type(f.id, typed);
        // Not written yet: the memo and the combo box are typed into without
        // the focus leaving the id box.
        f.memo->selectAll();
        QTest::keyClicks(f.memo, "note");
        f.combo->lineEdit()->selectAll();
        QTest::keyClicks(f.combo->lineEdit(), "N");
        // The memo's text has not reached explic yet.
        QCOMPARE(f.Field("explic"), QString());
        QVERIFY(f.dialogs.shown.empty());

        // WriteTypedTexts writes every box in the window and returns each refused text instead of
        // showing it.
        const std::vector<TRefusedText> out = WriteTypedTexts(f.window);
        QVERIFY(f.dialogs.shown.empty());
        // One entry per refused text: none when everything is taken, otherwise only the id box's
        // text.
        QCOMPARE(int(out.size()), refused.isEmpty() ? 0 : 1);
        if (!refused.isEmpty()) {
            QCOMPARE(out[0].dataSet, static_cast<TDataSet*>(&f.b.ds));
            QCOMPARE(out[0].row, row);
            QCOMPARE(QString::fromStdString(out[0].field), QString("id"));
            QCOMPARE(QString::fromStdString(out[0].typed), typed);
            QCOMPARE(QString::fromStdString(out[0].why), refused);
        }
        // A refused box shows the field again, and an accepted one keeps what was typed.
        QCOMPARE(f.id->text(), refused.isEmpty() ? typed : id);
        // The post stores every other typed text in the row, whatever happened to id.
        f.b.ds.Post();
        QCOMPARE(f.b.Stored(row, "id"), refused.isEmpty() ? typed : id);
        QCOMPARE(f.b.Stored(row, "code"), QString("K7"));
        QCOMPARE(f.b.Stored(row, "explic"), QString("note"));
        QCOMPARE(f.b.Stored(row, "ifrs"), QString("N"));
        QVERIFY(f.dialogs.shown.empty());
    }

    void controlShowsTheFieldAgain_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("storedInRow0");
        // Next posts K7 into row 0, and the box then shows row 1's C2.
        QTest::newRow("move (posts the typed text)") << "next" << "C2" << "K7";
        QTest::newRow("cancel") << "cancel" << "C1" << "C1";
        QTest::newRow("refill") << "refill" << "C1" << "C1";
        // A value set by code shows at once, and the Cancel below still keeps it out of row 0.
        QTest::newRow("change by code") << "code" << "ZZ" << "C1";
    }
    void controlShowsTheFieldAgain() {
        QFETCH(QString, event);
        QFETCH(QString, shown);
        QFETCH(QString, storedInRow0);
        Form f;
        Form::Type(f.code, "K7");
        if (event == "next") f.b.ds.Next();
        if (event == "cancel") f.b.ds.Cancel();
        if (event == "refill") f.b.Fill(3);
        if (event == "code") f.b.ds.FieldByName("code").SetAsString("ZZ");
        QCOMPARE(f.code->text(), shown);
        // Cancel drops any edit still open, so row 0 holds only what was already posted.
        f.b.ds.Cancel();
        QCOMPARE(f.b.Stored(0, "code"), storedInRow0);
    }

    void editShowsDisplayTextUnlessFocused() {
        Form f;
        // With the mask "000", the value 1 shows as 001 while the box does not have the focus.
        f.b.ds.FieldByName("id").SetDisplayFormat("000");
        f.b.ds.First();
        QCOMPARE(f.id->text(), QString("001"));
        f.id->setFocus();
        // With the focus, the box shows the field's plain text, 1, for editing.
        QCOMPARE(f.id->text(), QString("1"));
        f.other->setFocus();
        QCOMPARE(f.id->text(), QString("001"));
    }

    // An amount shown by a mask, as a grid column shows it; when it is wider
    // than the box, its beginning (the sign, the leading digits) is what the
    // box shows.
    void displayFormatShowsTheBeginning_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("shown"); // without the mask's leading blanks
        QTest::newRow("thousands") << 50000.0 << "50 000.00";
        QTest::newRow("large and negative") << -1234567890110.65 << "-1234567 890 110.65";
        QTest::newRow("nothing") << 0.0 << "0.00";
    }
    void displayFormatShowsTheBeginning() {
        QFETCH(double, amount);
        QFETCH(QString, shown);
        // The same mask is passed to FormatFloat below, so the box must show exactly the text a
        // grid column would show.
        const char* const mask = "### ### ##0.00";
        Form f;
        // The id box is rebound to montant, made read-only and right-aligned, and narrowed to 80
        // pixels so that long amounts do not fit.
        f.id->SetDataField("montant");
        f.id->SetReadOnly(true);
        f.id->SetAlignment(taRightJustify);
        f.id->SetDisplayFormat(mask);
        f.id->setFixedWidth(80);
        // Stores the row's amount through the record set before the box is checked.
        f.b.ds.Edit();
        f.b.ds.FieldByName("montant").SetAsFloat(amount);
        f.b.ds.Post();
        // Checked once without the focus and once with it. Because the box is read-only, the focus
        // does not switch it to the plain text.
        for (bool focused : {false, true}) {
            if (focused) f.id->setFocus(); // read-only: focus shows the same
            QCOMPARE(f.id->text(), QString::fromStdString(FormatFloat(mask, amount))); // as a grid column
            QCOMPARE(f.id->text().trimmed(), shown);
            // With the cursor at 0, the start of the text is what scrolls into view.
            QCOMPARE(f.id->cursorPosition(), 0);
            // Only when the text is wider than the box does the cursor rectangle's left edge show
            // that the first character is on screen.
            if (f.id->fontMetrics().horizontalAdvance(shown) > f.id->width())
                // the first character is in view
                QVERIFY(f.id->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() < 10);
        }
        f.b.ds.Next();
        // Moving on shows the next row's amount under the same mask.
        QCOMPARE(f.id->text().trimmed(), QString("200.00"));
    }

    void maxLengthCountsCharacters() {
        Form f;
        f.code->SetMaxLength(3);
        // An empty text only focuses the box and selects its text, so the first key event replaces
        // it.
        Form::Type(f.code, QString());
        for (const QString& ch : {QString::fromUtf8("\xC3\xA9"), QString::fromUtf8("\xF0\x9F\x98\x80"),
                                  QString("x"), QString("y")}) {
            // Key code 0 with a text makes each event carry just that one character.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
            QApplication::sendEvent(f.code, &press);
        }
        // With a limit of 3, the first three characters are kept and the fourth, "y", is dropped.
        QCOMPARE(f.code->text(), QString::fromUtf8("\xC3\xA9\xF0\x9F\x98\x80x"));
        f.other->setFocus();
        // Leaving the box writes the kept three characters into the field.
        QCOMPARE(f.Field("code"), QString::fromUtf8("\xC3\xA9\xF0\x9F\x98\x80x"));
    }

    void readOnlyEditRefusesTyping() {
        Form f;
        f.code->SetReadOnly(true);
        // The keys are ignored: the text stays C1 and no edit starts.
        Form::Type(f.code, "K7");
        QCOMPARE(f.code->text(), QString("C1"));
        QCOMPARE(f.b.ds.State(), dsBrowse);
    }

    // ---------------------------------------------------------------- radio group, list combo box

    void radioClickWritesTheValueThenRunsOnClick_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("value");
        QTest::newRow("another item") << 1 << "N";
        // Clicking the item already chosen still puts the record set in edit and runs OnClick.
        QTest::newRow("the item already chosen") << 0 << "I";
    }
    void radioClickWritesTheValueThenRunsOnClick() {
        QFETCH(int, item);
        QFETCH(QString, value);
        Form f;
        // Row 0's ifrs is "I", the value of item 0.
        QCOMPARE(f.radio->ItemIndex(), 0);
        QStringList seen;
        // Records the state, the field and the item index at the moment OnClick runs. That proves
        // the value was written before OnClick was called.
        f.radio->OnClick = [&] {
            seen << QString::number(f.b.ds.State()) << f.Field("ifrs") << QString::number(f.radio->ItemIndex());
        };
        // The layout holds one button per item, in item order.
        auto* button = qobject_cast<QAbstractButton*>(f.radio->layout()->itemAt(item)->widget());
        // Clicked 6 pixels from the left at half the height.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2)); // on its circle
        QCOMPARE(seen, (QStringList{QString::number(dsEdit), value, QString::number(item)}));
        f.b.ds.Cancel();
        // Cancel puts back "I", and the group follows it to item 0.
        QCOMPARE(f.radio->ItemIndex(), 0);
        f.b.ds.Edit();
        f.b.ds.FieldByName("ifrs").SetAsString("?");
        // A value that matches no entry of Values leaves no item chosen.
        QCOMPARE(f.radio->ItemIndex(), -1);
    }

    void listComboWritesTheChosenItem() {
        Form f;
        // The list style takes only its items, so the Down key below picks the next one.
        f.combo->SetStyle(csDropDownList);
        QCOMPARE(f.combo->currentText(), QString("I"));
        f.combo->setFocus();
        // Down moves from "I" to "N", starts the edit and writes "N" at once.
        QTest::keyClick(f.combo, Qt::Key_Down);
        QCOMPARE(f.b.ds.State(), dsEdit);
        QCOMPARE(f.Field("ifrs"), QString("N"));
        f.b.ds.FieldByName("ifrs").SetAsString("Z");
        // A value that matches no item leaves the list with no current item.
        QCOMPARE(f.combo->currentIndex(), -1);
    }

    // ---------------------------------------------------------------- navigator

    void navigatorButtonsMoveAndPost_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("recNo");
        QTest::addColumn<QString>("storedInRow1");
        // RecNo counts from 1 while Stored counts from 0, so the second row is RecNo 2 and Stored
        // row 1. Every button except Cancel posts K7 before it moves.
        QTest::newRow("first") << int(nbFirst) << 1 << "K7";
        QTest::newRow("prior") << int(nbPrior) << 1 << "K7";
        QTest::newRow("next") << int(nbNext) << 3 << "K7";
        QTest::newRow("last") << int(nbLast) << 3 << "K7";
        QTest::newRow("post") << int(nbPost) << 2 << "K7";
        QTest::newRow("cancel") << int(nbCancel) << 2 << "C2";
    }
    void navigatorButtonsMoveAndPost() {
        QFETCH(int, button);
        QFETCH(int, recNo);
        QFETCH(QString, storedInRow1);
        Form f;
        // Moves to the second row so that First, Prior, Next and Last each have somewhere to go.
        f.b.ds.Next();
        Form::Type(f.code, "K7");
        QTest::mouseClick(f.nav->Button(TNavigateBtn(button)), Qt::LeftButton);
        // Whichever button is clicked, the edit has ended by the time it returns.
        QCOMPARE(f.b.ds.State(), dsBrowse);
        QCOMPARE(f.b.ds.RecNo(), recNo);
        QCOMPARE(f.b.Stored(1, "code"), storedInRow1);
    }

    void navigatorEnablesWhatTheStateAllows() {
        Form f;
        auto enabled = [&] {
            QString out;
            // One character per button, in enum order from nbFirst to nbCancel: 1 if enabled, 0 if
            // not.
            for (int b = nbFirst; b <= nbCancel; ++b) out += f.nav->Button(TNavigateBtn(b))->isEnabled() ? '1' : '0';
            return out;
        };
        QCOMPARE(enabled(), QString("001100")); // First left Bof set
        f.b.ds.Next();
        // Past the first row, the first two buttons are enabled too.
        QCOMPARE(enabled(), QString("111100"));
        f.b.ds.Edit();
        // In edit every button is enabled.
        QCOMPARE(enabled(), QString("111111"));
        f.b.ds.Cancel();
        f.b.ds.Last();
        f.b.ds.Next(); // Eof
        // At Eof only the first two buttons stay enabled.
        QCOMPARE(enabled(), QString("110000"));
        f.b.ds.Close();
        // A closed record set enables nothing.
        QCOMPARE(enabled(), QString("000000"));
    }

    void navigatorShowsChosenButtonsAndHints() {
        Form f;
        // Only these three buttons are shown.
        f.nav->SetVisibleButtons({nbFirst, nbNext, nbPost});
        QVERIFY(f.nav->Button(nbNext)->isVisible());
        QVERIFY(!f.nav->Button(nbPrior)->isVisible());
        QVERIFY(!f.nav->ButtonVisible(nbCancel));
        f.nav->SetHint(nbPost, "Save");
        // A hint gives no tooltip until SetShowHint is on.
        QCOMPARE(f.nav->Button(nbPost)->toolTip(), QString());
        f.nav->SetShowHint(true);
        QCOMPARE(f.nav->Button(nbPost)->toolTip(), QString("Save"));
        QCOMPARE(f.nav->Hint(nbPost), std::string("Save"));
    }

    // Escape in an edit or a memo of a window drops what was typed, shows the
    // field again, and closes nothing.
    void escapeUndoesTypingAndClosesNothing_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("edit") << "edit";
        QTest::newRow("memo") << "memo";
        QTest::newRow("editable combo box") << "combo";
    }
    void escapeUndoesTypingAndClosesNothing() {
        QFETCH(QString, control);
        // Built by hand around a TForm rather than Form, so that the test can check the window
        // stays open after Escape.
        test::ScriptedDialogs dialogs;
        Books b;
        // Row 0's explic is set to "as stored" and posted first, so the memo has a stored text to
        // go back to.
        b.ds.First();
        b.ds.Edit();
        b.ds.FieldByName("explic").SetAsString("as stored");
        b.ds.Post();
        TDataSource source;
        source.SetDataSet(&b.ds);
        TForm window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new TDBEdit;
        auto* text = new TDBMemo;
        auto* combo = new TDBComboBox;
        layout->addWidget(edit);
        layout->addWidget(text);
        layout->addWidget(combo);
        edit->SetDataField("code");
        text->SetDataField("explic");
        combo->SetDataField("nom");
        combo->SetStyle(csDropDown);
        // "Name 1" is the text the combo box shows for row 0's nom.
        combo->SetItems({"Name 1", "Other"});
        edit->SetDataSource(&source);
        text->SetDataSource(&source);
        combo->SetDataSource(&source);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget* typedInto = control == "memo" ? static_cast<QWidget*>(text)
                             : control == "combo" ? static_cast<QWidget*>(combo)
                                                  : edit;
        typedInto->setFocus();
        QTest::keyClicks(typedInto, "typed");
        // Escape goes to the box typed into, after five typed keys.
        QTest::keyClick(typedInto, Qt::Key_Escape);
        QVERIFY(window.isVisible());
        // Every box shows its stored value again, not only the one that got the Escape.
        QCOMPARE(edit->text(), QString("C1"));
        QCOMPARE(QString::fromStdString(text->Text()), QString("as stored"));
        QCOMPARE(combo->currentText(), QString("Name 1"));
        window.close(); // whatever the closing posts holds nothing typed
        // Posts whatever edit the closing left open, so the stored values can be compared.
        if (b.ds.State() == dsEdit) b.ds.Post();
        QCOMPARE(b.Stored(0, "code"), QString("C1"));
        QCOMPARE(b.Stored(0, "explic"), QString("as stored"));
        QCOMPARE(b.Stored(0, "nom"), QString("Name 1"));
        QVERIFY(dialogs.shown.empty());
    }

    // ---------------------------------------------------------------- lifetime

    void teardownInAnyOrder_data() {
        QTest::addColumn<QString>("first");
        QTest::newRow("record set first") << "dataset";
        QTest::newRow("source first") << "source";
        QTest::newRow("controls first") << "controls";
    }
    void teardownInAnyOrder() {
        QFETCH(QString, first);
        test::ScriptedDialogs dialogs;
        // Each piece is held in its own unique_ptr, so each test row can destroy them in its own
        // order.
        auto ds = std::make_unique<Books>();
        auto source = std::make_unique<TDataSource>();
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        auto* edit = new TDBEdit;
        auto* memo = new TDBMemo;
        auto* radio = new TDBRadioGroup;
        auto* combo = new TDBComboBox;
        auto* nav = new TDBNavigator;
        auto* grid = new TDBGrid;
        // The grid gets one column, bound to code.
        grid->Columns().Add().SetFieldName("code");
        for (QWidget* w : std::initializer_list<QWidget*>{edit, memo, radio, combo, nav, grid}) layout->addWidget(w);
        edit->SetDataField("code");
        memo->SetDataField("explic");
        radio->SetDataField("ifrs");
        radio->SetItems({"IFRS"});
        radio->SetValues({"I"});
        combo->SetDataField("ifrs");
        combo->SetItems({"I"});
        source->SetDataSet(&ds->ds);
        edit->SetDataSource(source.get());
        memo->SetDataSource(source.get());
        radio->SetDataSource(source.get());
        combo->SetDataSource(source.get());
        nav->SetDataSource(source.get());
        grid->SetDataSource(source.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        ds->ds.Next();
        QCOMPARE(edit->text(), QString("C2"));
        // Lets queued events run before the grid's row count is read.
        QCoreApplication::processEvents();
        QCOMPARE(grid->model()->rowCount(), 3);
        if (first == "dataset") {
            // The record set goes first. The controls must be left empty and must accept painting,
            // typing, keys and clicks without it.
            ds.reset();
            // What is left shows nothing and edits nothing.
            QCOMPARE(edit->text(), QString());
            QCOMPARE(radio->ItemIndex(), -1);
            QVERIFY(!nav->Button(nbNext)->isEnabled());
            QCOMPARE(grid->model()->rowCount(), 0);
            // Grabbing paints the grid's viewport with no record set behind it.
            grid->viewport()->grab();
            QTest::keyClicks(edit, "x");
            QTest::keyClick(grid, Qt::Key_Down);
            QTest::mouseClick(nav->Button(nbNext), Qt::LeftButton);
            // The source is told it has no record set before it is itself destroyed.
            source->SetDataSet(nullptr);
        } else if (first == "source") {
            // The source goes first, and the controls drop it: edit's DataSource becomes nullptr.
            source.reset();
            QCOMPARE(edit->text(), QString());
            QVERIFY(!nav->Button(nbLast)->isEnabled());
            QCOMPARE(grid->model()->rowCount(), 0);
            ds->ds.Next(); // the record set tells nobody any more
            ds->ds.Edit();
            ds->ds.Post();
            QCOMPARE(edit->DataSource(), nullptr);
        } else {
            // The window and its controls go first, and the record set must go on editing, posting
            // and refilling without them.
            window.reset();
            ds->ds.Edit();
            ds->ds.FieldByName("code").SetAsString("K1");
            ds->ds.Post();
            ds->Fill(2);
            // After Fill(2) the second row holds C2 again.
            QCOMPARE(ds->Stored(1, "code"), QString("C2"));
        }
        // Destroys whatever is still left in one fixed order; resetting a unique_ptr that is
        // already empty does nothing.
        window.reset();
        source.reset();
        ds.reset();
        QVERIFY(dialogs.messages().empty());
    }

    // A text refused as the window closes makes no change of its own: a row
    // that only the refused typing put into edit is left as it was (its edit
    // cancelled), while a row with anything else written, before the close or
    // by another box at it, keeps its edit for the window's save.
    void refusedTextAloneLeavesTheRow_data() {
        QTest::addColumn<QString>("other"); // none, before (a box left), atClose (the memo, not yet written)
        QTest::addColumn<bool>("edited");   // the row still in edit afterwards
        QTest::newRow("refused alone") << "none" << false;
        QTest::newRow("a change written before") << "before" << true;
        QTest::newRow("a text written at the close") << "atClose" << true;
    }
    void refusedTextAloneLeavesTheRow() {
        QFETCH(QString, other);
        QFETCH(bool, edited);
        Form f;
        int cancels = 0;
        // Counts each Cancel, to tell whether WriteTypedTexts ended the edit by cancelling it.
        f.b.ds.AfterCancel = [&](TDataSet&) { ++cancels; };
        // Typing into id next takes the focus from code, so K7 is written before the close.
        if (other == "before") Form::Type(f.code, "K7");
        Form::Type(f.id, "12a");
        if (other == "atClose") {
            // The memo is typed into without the focus, so its text is written only by
            // WriteTypedTexts.
            f.memo->selectAll();
            QTest::keyClicks(f.memo, "note");
        }
        QCOMPARE(f.b.ds.State(), dsEdit);
        const std::vector<TRefusedText> out = WriteTypedTexts(f.window);
        // Only the id box's "12a" is refused.
        QCOMPARE(int(out.size()), 1);
        QCOMPARE(f.b.ds.State(), edited ? dsEdit : dsBrowse);
        QCOMPARE(cancels, edited ? 0 : 1);
        // The refused box shows the field's 1 again.
        QCOMPARE(f.id->text(), QString("1"));
        f.b.ds.Post();
        QCOMPARE(f.b.Stored(0, "id"), QString("1"));
        QCOMPARE(f.b.Stored(0, "code"), QString(other == "before" ? "K7" : "C1"));
        // explic is empty in row 0 unless the memo's text was written at the close.
        QCOMPARE(f.b.Stored(0, "explic"), QString(other == "atClose" ? "note" : ""));
        QVERIFY(f.dialogs.shown.empty());
    }
};

// QTEST_MAIN supplies main, which runs each private slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDbCtrls)
#include "tst_dbctrls.moc"
