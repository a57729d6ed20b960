// The data-aware controls over a record set: the record set's call for text
// still in an editor; typed text reaching the fields, refused text, showing
// the field again; the radio group, combo box and navigator; the grid's
// editing, moving, appending and inserting, its hooks, columns and painting,
// and its size; tearing down in any order.
#include "dataset.h"
#include "dbctrls.h"
#include "dbgrid.h"
#include "scripteddialogs.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include <map>

#include <functional>
#include <string>
#include <vector>

using namespace tavrel;

namespace {

class TMemDataset : public TBufDataset {
protected:
    void InternalInitFieldDefs() override {}
};

// id integer, code string of 20, nom string of 60, montant float, explic memo,
// ifrs string of 1; rows "C1", "C2", ...
struct Books {
    explicit Books(int rows = 3) {
        ds.FieldDefs.Add("id", ftInteger);
        ds.FieldDefs.Add("code", ftString, 20);
        ds.FieldDefs.Add("nom", ftString, 60);
        ds.FieldDefs.Add("montant", ftFloat);
        ds.FieldDefs.Add("explic", ftMemo);
        ds.FieldDefs.Add("ifrs", ftString, 1);
        ds.CreateDataset();
        Fill(rows);
    }
    void Fill(int rows) {
        ds.Close();
        ds.Open();
        for (int i = 1; i <= rows; ++i) {
            ds.Append();
            ds.FieldByName("id").SetAsInteger(i);
            ds.FieldByName("code").SetAsString("C" + std::to_string(i));
            ds.FieldByName("nom").SetAsString("Name " + std::to_string(i));
            ds.FieldByName("montant").SetAsFloat(i * 100.0);
            ds.FieldByName("ifrs").SetAsString("I");
            ds.Post();
        }
        ds.First();
    }
    QString Stored(int row, const char* field) const {
        return QString::fromStdString(ds.RowDisplayText(row, ds.FieldByName(field).Index()));
    }
    TMemDataset ds;
};

// An editor holding text that it writes when the record set asks for it.
class PendingText : public TDataSetObserver {
public:
    std::string field, text;
    bool pending = false;
    void UpdateRecord(TDataSet& ds) override {
        if (!pending) return;
        ds.FieldByName(field).SetText(text);
        pending = false;
    }
};

// A shown, active window with one control of each kind on the books, and a
// plain edit to move the focus to.
struct Form {
    explicit Form(int rows = 3) : b(rows) {
        source.SetDataSet(&b.ds);
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w : std::initializer_list<QWidget*>{code, id, memo, combo, radio, nav, other})
            layout->addWidget(w);
        code->SetDataField("CODE"); // any case
        id->SetDataField("id");
        memo->SetDataField("explic");
        combo->SetDataField("ifrs");
        combo->SetStyle(csDropDown);
        combo->SetItems({"I", "N"});
        radio->SetDataField("ifrs");
        radio->SetItems({"IFRS", "NON IFRS"});
        radio->SetValues({"I", "N"});
        for (auto* c : {code, id}) c->SetDataSource(&source);
        memo->SetDataSource(&source);
        combo->SetDataSource(&source);
        radio->SetDataSource(&source);
        nav->SetDataSource(&source);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    // Replaces the control's text the way a user does.
    static void Type(QWidget* w, const QString& text) {
        w->setFocus();
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
        if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->selectAll();
        if (auto* c = qobject_cast<QComboBox*>(w)) c->lineEdit()->selectAll();
        QTest::keyClicks(w, text);
    }
    QString Field(const char* name) const { return QString::fromStdString(b.ds.FieldByName(name).AsString()); }

    test::ScriptedDialogs dialogs;
    Books b;
    TDataSource source;
    QWidget window;
    TDBEdit* code = new TDBEdit;
    TDBEdit* id = new TDBEdit;
    TDBMemo* memo = new TDBMemo;
    TDBComboBox* combo = new TDBComboBox;
    TDBRadioGroup* radio = new TDBRadioGroup;
    TDBNavigator* nav = new TDBNavigator;
    QLineEdit* other = new QLineEdit;
};

// A shown, active window with a grid over the books: columns id (hidden,
// read-only), CODE (any case), nom, montant ("### ### ##0.00") and the unbound
// "RoBug"; a navigator and a plain edit beside it. Every event of the record
// set and every text the code field is given are logged.
struct GridForm {
    explicit GridForm(int rows = 3) : b(rows) {
        source.SetDataSet(&b.ds);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(grid);
        layout->addWidget(nav);
        layout->addWidget(other);
        const char* const fields[] = {"id", "CODE", "nom", "montant", "RoBug"};
        const int widths[] = {0, 60, 120, 100, 15};
        for (int i = 0; i < 5; ++i) {
            TColumn& c = grid->Columns().Add();
            c.SetFieldName(fields[i]);
            c.Title().SetCaption(fields[i]);
            c.SetWidth(widths[i]);
        }
        grid->Columns()[0].SetReadOnly(true);
        grid->Columns()[3].SetDisplayFormat("### ### ##0.00");
        grid->SetDataSource(&source);
        nav->SetDataSource(&source);
        auto logged = [this](const char* name) { return [this, name](TDataSet&) { log << name; }; };
        b.ds.AfterEdit = logged("AfterEdit");
        b.ds.AfterInsert = logged("AfterInsert");
        b.ds.BeforePost = logged("BeforePost");
        b.ds.AfterPost = logged("AfterPost");
        b.ds.AfterCancel = logged("AfterCancel");
        b.ds.BeforeScroll = logged("BeforeScroll");
        b.ds.AfterScroll = logged("AfterScroll");
        b.ds.FieldByName("code").OnSetText = [this](TField& f, const std::string& text) {
            log << "SetText:" + QString::fromStdString(text);
            f.SetAsString(text);
        };
        window.resize(500, 400);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
        QCoreApplication::processEvents();
    }
    QRect Cell(int row, int col) const { return grid->visualRect(grid->model()->index(row, col)); }
    void Click(int row, int col) { QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, Cell(row, col).center()); }
    // Keys go where the focus is: the grid, or the cell editor once it is open.
    static void Keys(const QString& text) { QTest::keyClicks(static_cast<QWidget*>(nullptr), text); }
    static void Key(Qt::Key key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(static_cast<QWidget*>(nullptr), key, mods); }
    // Goes to a cell the way a user does, then forgets the events it caused.
    void Start(int row, int col) {
        Click(row, col);
        log.clear();
    }
    QString Field(const char* name) const { return QString::fromStdString(b.ds.FieldByName(name).AsString()); }
    // The code of every shown row, a row being inserted included.
    QString Codes() const {
        QStringList out;
        for (int r = 0; r < b.ds.ShownRowCount(); ++r) out << b.Stored(r, "code");
        return out.join(',');
    }

    test::ScriptedDialogs dialogs;
    Books b;
    TDataSource source;
    QWidget window;
    TDBGrid* grid = new TDBGrid;
    TDBNavigator* nav = new TDBNavigator;
    QLineEdit* other = new QLineEdit;
    QStringList log;
};

QRgb PixelOf(QWidget* viewport, const QRect& cell) {
    // Just inside the cell's corner, clear of the text and the grid lines.
    return viewport->grab().toImage().pixel(cell.topLeft() + QPoint(3, 3));
}

QStringList Messages(const test::ScriptedDialogs& d) {
    QStringList out;
    for (const std::string& m : d.messages()) out << QString::fromStdString(m);
    return out;
}

} // namespace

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
        QTest::newRow("post") << "post" << "K9" << "K9" << "K9" << false;
        // Without the call the browse-mode check would cancel the row.
        QTest::newRow("leaving the row") << "next" << "K9" << "K9" << "K9" << false;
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
        editor.field = raises ? "id" : "code";
        editor.text = typed.toStdString();
        b.ds.AttachObserver(&editor);
        QString seen;
        b.ds.BeforePost = [&](TDataSet& ds) { seen = QString::fromStdString(ds.FieldByName("code").AsString()); };
        b.ds.Edit();
        editor.pending = true;
        try {
            if (how == "post")
                b.ds.Post();
            else
                b.ds.Next();
            QVERIFY(!raises);
        } catch (const EDatabaseError& e) {
            QVERIFY(raises);
            QCOMPARE(QString::fromStdString(e.Message()), QString("\"12a\" is not a valid integer for field \"id\""));
            QCOMPARE(b.ds.State(), dsEdit);
        }
        QCOMPARE(seen, seenByBeforePost);
        QCOMPARE(b.Stored(0, raises ? "id" : "code"), storedInRow0);
        b.ds.DetachObserver(&editor);
    }

    // ---------------------------------------------------------------- edit, memo, combo box

    void typedTextReachesTheField_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("edit, focus leaves") << "edit" << "leave" << "K7" << "code" << "K7";
        QTest::newRow("edit, Enter") << "edit" << "enter" << "K7" << "code" << "K7";
        QTest::newRow("edit, post") << "edit" << "post" << "K7" << "code" << "K7";
        QTest::newRow("edit, navigator next") << "edit" << "next" << "K7" << "code" << "K7";
        QTest::newRow("memo, focus leaves") << "memo" << "leave" << "two\nlines" << "explic" << "two\nlines";
        QTest::newRow("memo, post") << "memo" << "post" << "text" << "explic" << "text";
        QTest::newRow("combo, Enter, cut to the field") << "combo" << "enter" << "xy" << "ifrs" << "x";
        QTest::newRow("combo, focus leaves") << "combo" << "leave" << "N" << "ifrs" << "N";
    }
    void typedTextReachesTheField() {
        QFETCH(QString, control);
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        typed.replace("\\n", "\n");
        expected.replace("\\n", "\n");
        Form f;
        QWidget* w = control == "edit" ? static_cast<QWidget*>(f.code)
                     : control == "memo" ? static_cast<QWidget*>(f.memo)
                                         : static_cast<QWidget*>(f.combo);
        Form::Type(w, typed.left(1));
        QCOMPARE(f.b.ds.State(), dsEdit); // the first key started the edit
        const QStringList lines = typed.mid(1).split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(w, Qt::Key_Return);
            QTest::keyClicks(w, lines[i]);
        }
        QCOMPARE(f.Field(field.toLatin1()), f.b.Stored(0, field.toLatin1())); // nothing written yet
        if (how == "leave") f.other->setFocus();
        if (how == "enter") QTest::keyClick(w, Qt::Key_Return);
        if (how == "post") f.b.ds.Post();
        if (how == "next") QTest::mouseClick(f.nav->Button(nbNext), Qt::LeftButton);
        if (how == "post" || how == "next") {
            QCOMPARE(f.b.ds.State(), dsBrowse);
            QCOMPARE(f.b.Stored(0, field.toLatin1()), expected);
        } else {
            QCOMPARE(f.b.ds.State(), dsEdit);
            QCOMPARE(f.Field(field.toLatin1()), expected);
        }
        QVERIFY(f.dialogs.messages().empty());
    }

    void refusedTextStaysAndThePostRaises() {
        Form f;
        Form::Type(f.id, "12a");
        QTest::keyClick(f.id, Qt::Key_Return);
        QCOMPARE(Messages(f.dialogs), QStringList{"\"12a\" is not a valid integer for field \"id\""});
        QCOMPARE(f.id->text(), QString("12a"));
        QCOMPARE(f.Field("id"), QString("1"));
        f.other->setFocus(); // leaving shows it again
        QCOMPARE(f.dialogs.messages().size(), size_t(2));
        QCOMPARE(f.id->text(), QString("12a"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, f.b.ds.Post());
        QCOMPARE(f.b.ds.State(), dsEdit);
        QCOMPARE(f.b.Stored(0, "id"), QString("1"));
        f.b.ds.Cancel();
        QCOMPARE(f.id->text(), QString("1"));
        f.b.ds.Post(); // nothing pending any more
    }

    void controlShowsTheFieldAgain_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("storedInRow0");
        QTest::newRow("move (posts the typed text)") << "next" << "C2" << "K7";
        QTest::newRow("cancel") << "cancel" << "C1" << "C1";
        QTest::newRow("refill") << "refill" << "C1" << "C1";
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
        f.b.ds.Cancel();
        QCOMPARE(f.b.Stored(0, "code"), storedInRow0);
    }

    void editShowsDisplayTextUnlessFocused() {
        Form f;
        f.b.ds.FieldByName("id").SetDisplayFormat("000");
        f.b.ds.First();
        QCOMPARE(f.id->text(), QString("001"));
        f.id->setFocus();
        QCOMPARE(f.id->text(), QString("1"));
        f.other->setFocus();
        QCOMPARE(f.id->text(), QString("001"));
    }

    void maxLengthCountsCharacters() {
        Form f;
        f.code->SetMaxLength(3);
        Form::Type(f.code, QString());
        for (const QString& ch : {QString::fromUtf8("\xC3\xA9"), QString::fromUtf8("\xF0\x9F\x98\x80"),
                                  QString("x"), QString("y")}) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
            QApplication::sendEvent(f.code, &press);
        }
        QCOMPARE(f.code->text(), QString::fromUtf8("\xC3\xA9\xF0\x9F\x98\x80x"));
        f.other->setFocus();
        QCOMPARE(f.Field("code"), QString::fromUtf8("\xC3\xA9\xF0\x9F\x98\x80x"));
    }

    void readOnlyEditRefusesTyping() {
        Form f;
        f.code->SetReadOnly(true);
        Form::Type(f.code, "K7");
        QCOMPARE(f.code->text(), QString("C1"));
        QCOMPARE(f.b.ds.State(), dsBrowse);
    }

    // ---------------------------------------------------------------- radio group, list combo box

    void radioClickWritesTheValueThenRunsOnClick_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("value");
        QTest::newRow("another item") << 1 << "N";
        QTest::newRow("the item already chosen") << 0 << "I";
    }
    void radioClickWritesTheValueThenRunsOnClick() {
        QFETCH(int, item);
        QFETCH(QString, value);
        Form f;
        QCOMPARE(f.radio->ItemIndex(), 0);
        QStringList seen;
        f.radio->OnClick = [&] {
            seen << QString::number(f.b.ds.State()) << f.Field("ifrs") << QString::number(f.radio->ItemIndex());
        };
        auto* button = qobject_cast<QAbstractButton*>(f.radio->layout()->itemAt(item)->widget());
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2)); // on its circle
        QCOMPARE(seen, (QStringList{QString::number(dsEdit), value, QString::number(item)}));
        f.b.ds.Cancel();
        QCOMPARE(f.radio->ItemIndex(), 0);
        f.b.ds.Edit();
        f.b.ds.FieldByName("ifrs").SetAsString("?");
        QCOMPARE(f.radio->ItemIndex(), -1);
    }

    void listComboWritesTheChosenItem() {
        Form f;
        f.combo->SetStyle(csDropDownList);
        QCOMPARE(f.combo->currentText(), QString("I"));
        f.combo->setFocus();
        QTest::keyClick(f.combo, Qt::Key_Down);
        QCOMPARE(f.b.ds.State(), dsEdit);
        QCOMPARE(f.Field("ifrs"), QString("N"));
        f.b.ds.FieldByName("ifrs").SetAsString("Z");
        QCOMPARE(f.combo->currentIndex(), -1);
    }

    // ---------------------------------------------------------------- navigator

    void navigatorButtonsMoveAndPost_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("recNo");
        QTest::addColumn<QString>("storedInRow1");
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
        f.b.ds.Next();
        Form::Type(f.code, "K7");
        QTest::mouseClick(f.nav->Button(TNavigateBtn(button)), Qt::LeftButton);
        QCOMPARE(f.b.ds.State(), dsBrowse);
        QCOMPARE(f.b.ds.RecNo(), recNo);
        QCOMPARE(f.b.Stored(1, "code"), storedInRow1);
    }

    void navigatorEnablesWhatTheStateAllows() {
        Form f;
        auto enabled = [&] {
            QString out;
            for (int b = nbFirst; b <= nbCancel; ++b) out += f.nav->Button(TNavigateBtn(b))->isEnabled() ? '1' : '0';
            return out;
        };
        QCOMPARE(enabled(), QString("001100")); // First left Bof set
        f.b.ds.Next();
        QCOMPARE(enabled(), QString("111100"));
        f.b.ds.Edit();
        QCOMPARE(enabled(), QString("111111"));
        f.b.ds.Cancel();
        f.b.ds.Last();
        f.b.ds.Next(); // Eof
        QCOMPARE(enabled(), QString("110000"));
        f.b.ds.Close();
        QCOMPARE(enabled(), QString("000000"));
    }

    void navigatorShowsChosenButtonsAndHints() {
        Form f;
        f.nav->SetVisibleButtons({nbFirst, nbNext, nbPost});
        QVERIFY(f.nav->Button(nbNext)->isVisible());
        QVERIFY(!f.nav->Button(nbPrior)->isVisible());
        QVERIFY(!f.nav->ButtonVisible(nbCancel));
        f.nav->SetHint(nbPost, "Save");
        QCOMPARE(f.nav->Button(nbPost)->toolTip(), QString());
        f.nav->SetShowHint(true);
        QCOMPARE(f.nav->Button(nbPost)->toolTip(), QString("Save"));
        QCOMPARE(f.nav->Hint(nbPost), std::string("Save"));
    }

    // ---------------------------------------------------------------- grid

    void editedCellIsPostedWhenItsRowIsLeft_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("recNo");
        QTest::newRow("Down") << "down" << 3;
        QTest::newRow("Up") << "up" << 1;
        QTest::newRow("click on another row") << "click" << 1;
        QTest::newRow("navigator") << "navigator" << 3;
    }
    void editedCellIsPostedWhenItsRowIsLeft() {
        QFETCH(QString, how);
        QFETCH(int, recNo);
        GridForm g;
        g.Start(1, 1);
        GridForm::Keys("k 9");
        QCOMPARE(g.b.ds.State(), dsEdit);
        if (how == "down") GridForm::Key(Qt::Key_Down);
        if (how == "up") GridForm::Key(Qt::Key_Up);
        if (how == "click") g.Click(0, 2);
        if (how == "navigator") QTest::mouseClick(g.nav->Button(nbNext), Qt::LeftButton);
        // The hook sees exactly what was typed, and the row is posted as it is left.
        QCOMPARE(g.log, (QStringList{"AfterEdit", "SetText:k 9", "BeforePost", "AfterPost", "BeforeScroll",
                                     "AfterScroll"}));
        QCOMPARE(g.b.ds.State(), dsBrowse);
        QCOMPARE(g.b.ds.RecNo(), recNo);
        QCOMPARE(g.Codes(), QString("C1,k 9,C3"));
        QCoreApplication::processEvents();
        QCOMPARE(g.grid->currentIndex().row(), recNo - 1);
    }

    void rowsAreAppendedInsertedAndCancelled_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("shownRows");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("currentRow");
        QTest::addColumn<QString>("codes");
        QTest::addColumn<int>("appends"); // AfterInsert runs
        QTest::newRow("Down on the last row appends")
            << "down" << 4 << int(dsInsert) << 3 << "C1,C2,C3," << 1;
        QTest::newRow("Down again keeps the untouched new row")
            << "down down" << 4 << int(dsInsert) << 3 << "C1,C2,C3," << 1;
        QTest::newRow("Down after typing posts it and appends")
            << "down type down" << 5 << int(dsInsert) << 4 << "C1,C2,C3,Z," << 2;
        QTest::newRow("Insert before the current row")
            << "insert" << 4 << int(dsInsert) << 2 << "C1,C2,,C3" << 1;
        QTest::newRow("the inserted row is posted in its place")
            << "insert type up" << 4 << int(dsBrowse) << 1 << "C1,C2,Z,C3" << 1;
        QTest::newRow("Escape in the editor cancels the new row")
            << "down type escape" << 3 << int(dsBrowse) << 2 << "C1,C2,C3" << 1;
        QTest::newRow("Escape cancels an edit")
            << "type enter escape" << 3 << int(dsBrowse) << 2 << "C1,C2,C3" << 0;
    }
    void rowsAreAppendedInsertedAndCancelled() {
        QFETCH(QString, script);
        QFETCH(int, shownRows);
        QFETCH(int, state);
        QFETCH(int, currentRow);
        QFETCH(QString, codes);
        QFETCH(int, appends);
        GridForm g;
        g.Start(2, 1);
        for (const QString& step : script.split(' ')) {
            if (step == "down") GridForm::Key(Qt::Key_Down);
            if (step == "up") GridForm::Key(Qt::Key_Up);
            if (step == "insert") GridForm::Key(Qt::Key_Insert);
            if (step == "escape") GridForm::Key(Qt::Key_Escape);
            if (step == "enter") GridForm::Key(Qt::Key_Return);
            if (step == "type") GridForm::Keys("Z");
            QCoreApplication::processEvents(); // Enter in an editor is handled queued
        }
        QCOMPARE(g.b.ds.ShownRowCount(), shownRows);
        QCOMPARE(int(g.b.ds.State()), state);
        QCOMPARE(g.b.ds.CurrentRow(), currentRow);
        QCOMPARE(g.Codes(), codes);
        QCOMPARE(int(g.log.count("AfterInsert")), appends);
        QCOMPARE(g.grid->model()->rowCount(), shownRows);
        QCOMPARE(g.grid->currentIndex().row(), currentRow);
        QCOMPARE(g.grid->SelectedIndex(), 1);
    }

    void columnExitSeesTheColumnBeingLeft_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("recNo");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("seen");
        QTest::newRow("Tab") << "tab" << 2 << 2 << "1:code:C2";
        QTest::newRow("Right") << "right" << 2 << 2 << "1:code:C2";
        QTest::newRow("click in the same row") << "click 1 3" << 2 << 3 << "1:code:C2";
        QTest::newRow("click in another row") << "click 0 2" << 1 << 2 << "1:code:C2";
        QTest::newRow("typed text is written first") << "type tab" << 2 << 2 << "1:code:K5";
        QTest::newRow("Down keeps the column") << "down" << 3 << 1 << "";
        QTest::newRow("Left skips the hidden column") << "left" << 2 << 1 << "";
        QTest::newRow("the hook's own choice wins") << "choose tab" << 2 << 3 << "1:code:C2";
    }
    void columnExitSeesTheColumnBeingLeft() {
        QFETCH(QString, how);
        QFETCH(int, recNo);
        QFETCH(int, selected);
        QFETCH(QString, seen);
        GridForm g;
        g.Start(1, 1);
        QStringList exits;
        g.grid->OnColExit = [&] {
            exits << QString("%1:%2:%3")
                         .arg(g.grid->SelectedIndex())
                         .arg(QString::fromStdString(g.grid->SelectedField()->FieldName()))
                         .arg(g.Field("code"));
            if (how.startsWith("choose")) g.grid->SetSelectedIndex(3);
        };
        const QStringList words = how.split(' ');
        if (words[0] == "click") g.Click(words[1].toInt(), words[2].toInt());
        if (how.contains("type")) GridForm::Keys("K5");
        if (how.contains("tab")) GridForm::Key(Qt::Key_Tab);
        if (how == "right") GridForm::Key(Qt::Key_Right);
        if (how == "left") GridForm::Key(Qt::Key_Left);
        if (how == "down") GridForm::Key(Qt::Key_Down);
        QCOMPARE(exits.join(' '), seen);
        QCOMPARE(g.b.ds.RecNo(), recNo);
        QCOMPARE(g.grid->SelectedIndex(), selected);
        QCOMPARE(g.grid->currentIndex().column(), selected);
    }

    void titleClickAndDoubleClickReachTheirHooks() {
        GridForm g;
        g.Start(0, 1);
        QStringList calls;
        g.grid->OnTitleClick = [&](TColumn& c) { calls << "title " + QString::fromStdString(c.Title().Caption()); };
        g.grid->OnDblClick = [&] { calls << QString("double %1 %2").arg(g.b.ds.RecNo()).arg(g.grid->SelectedIndex()); };
        QHeaderView* header = g.grid->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
        QTest::mouseDClick(g.grid->viewport(), Qt::LeftButton, {}, g.Cell(2, 3).center());
        QCOMPARE(calls, (QStringList{"title nom", "double 3 3"}));
        QVERIFY(g.dialogs.messages().empty());
    }

    void cellTextFollowsTheFormats_data() {
        QTest::addColumn<QString>("fieldFormat");
        QTest::addColumn<QString>("columnFormat");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("null");
        QTest::addColumn<QString>("shown");
        QTest::newRow("grouped by blanks") << "" << "### ### ##0.00" << 1234.5 << false << " 1 234.50";
        QTest::newRow("zero") << "" << "### ### ##0.00" << 0.0 << false << "  0.00";
        QTest::newRow("a blank amount shows nothing") << "" << "### ### ##0.00" << 0.0 << true << "";
        QTest::newRow("the field's own format") << "0.000" << "" << 1234.5 << false << "1234.500";
        QTest::newRow("the column's format wins") << "0.000" << "###,###,##0.00" << 1234.5 << false << "1,234.50";
        QTest::newRow("no format") << "" << "" << 1234.5 << false << "1234.5";
    }
    void cellTextFollowsTheFormats() {
        QFETCH(QString, fieldFormat);
        QFETCH(QString, columnFormat);
        QFETCH(double, value);
        QFETCH(bool, null);
        QFETCH(QString, shown);
        GridForm g;
        g.b.ds.FieldByName("montant").SetDisplayFormat(fieldFormat.toStdString());
        g.grid->Columns()[3].SetDisplayFormat(columnFormat.toStdString());
        g.b.ds.Edit();
        if (null)
            g.b.ds.FieldByName("montant").Clear();
        else
            g.b.ds.FieldByName("montant").SetAsFloat(value);
        g.b.ds.Post();
        QCoreApplication::processEvents();
        QCOMPARE(g.grid->model()->index(0, 3).data().toString(), shown);
    }

    void columnsBindHideAndStayHidden() {
        GridForm g;
        QAbstractItemModel* m = g.grid->model();
        QCOMPARE(m->index(1, 1).data().toString(), QString("C2")); // "CODE" found as code
        QCOMPARE(m->index(1, 4).data().toString(), QString());     // "RoBug" names no field
        QVERIFY(!(m->flags(m->index(1, 4)) & Qt::ItemIsEditable));
        QVERIFY(!(m->flags(m->index(1, 0)) & Qt::ItemIsEditable)); // read-only column
        QVERIFY(g.grid->isColumnHidden(0));
        g.b.Fill(5);
        QCoreApplication::processEvents();
        QCOMPARE(m->rowCount(), 5);
        QVERIFY(g.grid->isColumnHidden(0));
        QCOMPARE(g.grid->columnWidth(4), 15);
        QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), QString("nom"));
        // Clicking into the unbound column and out again does nothing.
        g.Start(1, 4);
        g.Click(1, 2);
        QCOMPARE(g.b.ds.State(), dsBrowse);
        QVERIFY(g.log.isEmpty());
    }

    // With the first column hidden, the current cell goes to the first shown
    // column and the view follows the current row, here the last of a fill.
    void currentCellIsNeverInAHiddenColumn() {
        GridForm g;
        g.b.Fill(1000);
        g.b.ds.Last();
        QCoreApplication::processEvents();
        QCOMPARE(g.grid->currentIndex().row(), 999);
        QCOMPARE(g.grid->currentIndex().column(), 1);
        QCOMPARE(g.grid->SelectedIndex(), 1);
        QCOMPARE(g.grid->rowAt(g.grid->viewport()->height() - 2), 999);
    }

    void readOnlyGridNeitherEditsNorAppends() {
        GridForm g;
        g.grid->SetReadOnly(true);
        g.Start(2, 1);
        GridForm::Keys("x");
        GridForm::Key(Qt::Key_Down);
        GridForm::Key(Qt::Key_Insert);
        QCOMPARE(g.b.ds.State(), dsBrowse);
        QCOMPARE(g.b.ds.ShownRowCount(), 3);
        QCOMPARE(g.Codes(), QString("C1,C2,C3"));
    }

    void refusedCellTextStaysInTheEditor() {
        GridForm g;
        g.Start(0, 3);
        GridForm::Keys("12a");
        GridForm::Key(Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(Messages(g.dialogs), QStringList{"\"12a\" is not a valid number for field \"montant\""});
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        QCOMPARE(editor->text(), QString("12a"));
        GridForm::Key(Qt::Key_Down); // the row is not left
        QCOMPARE(g.b.ds.RecNo(), 1);
        QCOMPARE(g.dialogs.messages().size(), size_t(1));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, g.b.ds.Post());
        editor->selectAll();
        GridForm::Keys("7");
        GridForm::Key(Qt::Key_Down);
        QCOMPARE(g.b.ds.RecNo(), 2);
        QCOMPARE(g.b.Stored(0, "montant"), QString("7"));
    }

    void paintingHookSeesTheGridsChoice() {
        GridForm g;
        g.grid->SetColor(0x0000FF);          // red
        g.grid->SetAlternateColor(0x00FF00); // green
        std::map<std::pair<int, int>, TColor> seen;
        g.grid->OnPrepareCanvas = [&](int col, int row, TGridCanvas& canvas) {
            seen[{col, row}] = canvas.BrushColor;
            if (col == 2 && canvas.BrushColor == 0x00FF00) canvas.BrushColor = 0xFF0000; // blue
        };
        g.Start(2, 1);
        QWidget* vp = g.grid->viewport();
        QCOMPARE(PixelOf(vp, g.Cell(1, 2)), qRgb(0, 0, 255)); // alternate row, changed by the hook
        QCOMPARE(PixelOf(vp, g.Cell(1, 3)), qRgb(0, 255, 0)); // alternate row, kept
        QCOMPARE(PixelOf(vp, g.Cell(0, 2)), qRgb(255, 0, 0)); // plain row
        QCOMPARE(seen[std::make_pair(3, 1)], TColor(0x00FF00));
        QCOMPARE(seen[std::make_pair(2, 0)], TColor(0x0000FF));
    }

    void halfAMillionRowsShowAtOnce() {
        GridForm g(0);
        QElapsedTimer timer;
        timer.start();
        g.b.Fill(500000);
        QCoreApplication::processEvents();
        g.grid->scrollToBottom();
        g.grid->viewport()->grab();
        // Per-row work on every change would take hours here.
        QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(g.grid->model()->rowCount(), 500000);
        const int last = g.grid->rowAt(g.grid->viewport()->height() - 2);
        QCOMPARE(last, 499999);
        QCOMPARE(g.grid->model()->index(last, 1).data().toString(), QString("C500000"));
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
        QCoreApplication::processEvents();
        QCOMPARE(grid->model()->rowCount(), 3);
        if (first == "dataset") {
            ds.reset();
            // What is left shows nothing and edits nothing.
            QCOMPARE(edit->text(), QString());
            QCOMPARE(radio->ItemIndex(), -1);
            QVERIFY(!nav->Button(nbNext)->isEnabled());
            QCOMPARE(grid->model()->rowCount(), 0);
            grid->viewport()->grab();
            QTest::keyClicks(edit, "x");
            QTest::keyClick(grid, Qt::Key_Down);
            QTest::mouseClick(nav->Button(nbNext), Qt::LeftButton);
            source->SetDataSet(nullptr);
        } else if (first == "source") {
            source.reset();
            QCOMPARE(edit->text(), QString());
            QVERIFY(!nav->Button(nbLast)->isEnabled());
            QCOMPARE(grid->model()->rowCount(), 0);
            ds->ds.Next(); // the record set tells nobody any more
            ds->ds.Edit();
            ds->ds.Post();
            QCOMPARE(edit->DataSource(), nullptr);
        } else {
            window.reset();
            ds->ds.Edit();
            ds->ds.FieldByName("code").SetAsString("K1");
            ds->ds.Post();
            ds->Fill(2);
            QCOMPARE(ds->Stored(1, "code"), QString("C2"));
        }
        window.reset();
        source.reset();
        ds.reset();
        QVERIFY(dialogs.messages().empty());
    }
};

QTEST_MAIN(TestDbCtrls)
#include "tst_dbctrls.moc"
