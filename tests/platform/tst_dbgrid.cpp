// The data-aware grid over a record set: editing, moving, appending and
// inserting, its hooks, columns and painting, its model, and its size.
#include "cellwidth.h"
#include "dataset.h"
#include "dbctrls.h"
#include "dbgrid.h"
#include "memdataset.h"
#include "scripteddialogs.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <string>
#include <vector>

using namespace tavrel;
using test::Messages;
using Books = test::MemBooks;

namespace {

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

} // namespace

class TestDbGrid : public QObject {
    Q_OBJECT

private slots:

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
        QTest::newRow("Insert appends in a grid set so")
            << "appends insert" << 4 << int(dsInsert) << 3 << "C1,C2,C3," << 1;
        QTest::newRow("the row Insert appended is posted at the end")
            << "appends insert type up" << 4 << int(dsBrowse) << 2 << "C1,C2,C3,Z" << 1;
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
            if (step == "appends") g.grid->SetInsertAppends(true);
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

    // An amount column keeps the width it was given while every amount its
    // rows show fits it whole, and is otherwise just wide enough for the
    // widest: as rows are typed, posted, cancelled and filled again, and in
    // another font.
    void amountColumnFollowsItsRows() {
        GridForm g; // amounts 100.00, 200.00, 300.00 in a column of 100
        QTableView& grid = *g.grid;
        const auto width = [&] {
            QCoreApplication::processEvents(); // the grid follows its rows once per turn
            return grid.columnWidth(3);
        };
        const auto text = [&](int row) { return grid.model()->index(row, 3).data().toString(); };
        // Just wide enough: one pixel less would cut the text.
        const auto fitsTightly = [&](const QString& shown) {
            return test::ShownWhole(grid, shown, width()) && !test::ShownWhole(grid, shown, width() - 1);
        };
        QCOMPARE(width(), 100);

        g.b.ds.Last();
        g.b.ds.Edit();
        g.b.ds.FieldByName("montant").SetAsFloat(-1234567890123.45); // typed, not posted
        QCOMPARE(text(2), QString("-1234567 890 123.45")); // places beyond the format's are not grouped
        QVERIFY(fitsTightly(text(2)));
        g.b.ds.Cancel();
        QCOMPARE(width(), 100);

        g.b.ds.Edit();
        g.b.ds.FieldByName("montant").SetAsFloat(1234567890123.45);
        g.b.ds.Post();
        QVERIFY(fitsTightly(text(2))); // without a sign: narrower
        const int positive = width();
        QVERIFY(positive < test::NarrowestWhole(grid, "-1234567 890 123.45"));
        g.b.ds.First();
        g.b.ds.Edit();
        g.b.ds.FieldByName("montant").SetAsFloat(-99999.99); // narrower than the widest
        g.b.ds.Post();
        QCOMPARE(width(), positive);

        g.b.ds.Last();
        g.b.ds.Edit();
        g.b.ds.FieldByName("montant").SetAsFloat(5);
        g.b.ds.Post();
        QCOMPARE(width(), 100);

        // A refill is measured anew.
        g.b.ds.Edit();
        g.b.ds.FieldByName("montant").SetAsFloat(999999999999.99);
        g.b.ds.Post();
        QVERIFY(width() > 100);
        g.b.Fill(2);
        QCOMPARE(width(), 100);
        QCOMPARE(grid.columnWidth(2), 120); // no format: as given
        QVERIFY(grid.isColumnHidden(0));

        // In a larger font the same amount wants more room.
        g.b.ds.Edit();
        g.b.ds.FieldByName("montant").SetAsFloat(9999999.99);
        g.b.ds.Post();
        QCOMPARE(width(), 100);
        QFont larger = grid.font();
        larger.setPointSizeF(larger.pointSizeF() * 2);
        grid.setFont(larger);
        QVERIFY(fitsTightly(text(0)));
        QCOMPARE(g.grid->Columns()[3].Width(), 100); // the width given stays the column's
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

    // As the window closes, the cell editor's text goes into its field; a text
    // the field refuses (just typed, or already said at Enter) is dropped
    // without a word, the editor closed, and handed back with its row; the
    // row then posts with the cells written before it.
    void cellTextWrittenAtClose_data() {
        QTest::addColumn<QString>("typed"); // into the montant cell of row 1
        QTest::addColumn<bool>("enter");    // Enter pressed after it: a refusal is said there
        QTest::addColumn<QString>("refused");
        const QString notNumber = "\"12a\" is not a valid number for field \"montant\"";
        QTest::newRow("refused, still being typed") << "12a" << false << notNumber;
        QTest::newRow("refused, said at Enter") << "12a" << true << notNumber;
        QTest::newRow("taken") << "250" << false << "";
    }
    void cellTextWrittenAtClose() {
        QFETCH(QString, typed);
        QFETCH(bool, enter);
        QFETCH(QString, refused);
        GridForm g;
        g.Start(1, 2);
        GridForm::Keys("Renamed");
        GridForm::Key(Qt::Key_Tab); // written; on to the montant cell
        GridForm::Keys(typed);
        if (enter) GridForm::Key(Qt::Key_Return);
        QCOMPARE(g.dialogs.messages().size(), size_t(enter ? 1 : 0));

        const std::vector<TRefusedText> out = WriteTypedTexts(g.window);
        QCOMPARE(g.dialogs.messages().size(), size_t(enter ? 1 : 0));
        QCOMPARE(int(out.size()), refused.isEmpty() ? 0 : 1);
        if (!refused.isEmpty()) {
            QCOMPARE(out[0].dataSet, static_cast<TDataSet*>(&g.b.ds));
            QCOMPARE(out[0].row, 1);
            QCOMPARE(QString::fromStdString(out[0].field), QString("montant"));
            QCOMPARE(QString::fromStdString(out[0].typed), typed);
            QCOMPARE(QString::fromStdString(out[0].why), refused);
            QVERIFY(!qobject_cast<QLineEdit*>(QApplication::focusWidget())); // the editor is gone
        }
        g.b.ds.Post();
        QCOMPARE(g.b.Stored(1, "nom"), QString("Renamed"));
        QCOMPARE(g.b.ds.FieldByName("montant").AsFloat(), refused.isEmpty() ? 250.0 : 200.0);
        QCOMPARE(g.dialogs.messages().size(), size_t(enter ? 1 : 0));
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

    // The model behind the grid keeps Qt's rules for models through what a
    // record set does: appends, inserts, cancels, deletes, refills, closing.
    void modelKeepsTheRulesOfModels() {
        GridForm f;
        QAbstractItemModelTester tester(f.grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto settle = [] { QCoreApplication::processEvents(); };
        f.b.ds.Append();
        settle();
        f.b.ds.FieldByName("code").SetAsString("C9");
        f.b.ds.Post();
        settle();
        f.b.ds.First();
        f.b.ds.Insert();
        settle();
        f.b.ds.Cancel();
        settle();
        f.b.ds.Delete();
        settle();
        f.b.Fill(40);
        settle();
        f.Click(5, 2);
        f.b.ds.Close();
        settle();
        f.b.ds.Open();
        settle();
        QCOMPARE(f.grid->model()->rowCount(), 0);
        f.b.Fill(2);
        settle();
        QCOMPARE(f.grid->model()->rowCount(), 2);
    }

    // A cell text refused as the window closes, typed into a row nothing else
    // was written to, leaves the row as it was: its edit is cancelled, not
    // posted as a change.
    void refusedCellAloneLeavesTheRow_data() {
        QTest::addColumn<bool>("enter"); // Enter pressed after it: the refusal said there
        QTest::newRow("still being typed") << false;
        QTest::newRow("said at Enter") << true;
    }
    void refusedCellAloneLeavesTheRow() {
        QFETCH(bool, enter);
        GridForm g;
        g.Start(1, 3);
        GridForm::Keys("12a");
        if (enter) GridForm::Key(Qt::Key_Return);
        QCOMPARE(g.b.ds.State(), dsEdit);
        const std::vector<TRefusedText> out = WriteTypedTexts(g.window);
        QCOMPARE(int(out.size()), 1);
        QCOMPARE(g.b.ds.State(), dsBrowse);
        QCOMPARE(g.log.join(','), QString("AfterEdit,AfterCancel"));
        QCOMPARE(g.b.Stored(1, "montant"), QString("200"));
        QCOMPARE(g.dialogs.messages().size(), size_t(enter ? 1 : 0));
    }

    // While the column exit runs, the grid says whether the move goes on to
    // another row: a hook can tell leaving a cell from leaving the row.
    void columnExitKnowsWhetherTheRowIsLeft_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("leaving");
        QTest::newRow("Tab") << "tab" << false;
        QTest::newRow("click in the same row") << "click 1 3" << false;
        QTest::newRow("click in another row") << "click 0 3" << true;
    }
    void columnExitKnowsWhetherTheRowIsLeft() {
        QFETCH(QString, how);
        QFETCH(bool, leaving);
        GridForm g;
        g.Start(1, 1);
        QStringList seen;
        g.grid->OnColExit = [&] { seen << (g.grid->RowBeingLeft() ? "leaving" : "staying"); };
        const QStringList words = how.split(' ');
        if (words[0] == "click") g.Click(words[1].toInt(), words[2].toInt());
        if (how == "tab") GridForm::Key(Qt::Key_Tab);
        QCOMPARE(seen, QStringList{leaving ? "leaving" : "staying"});
        QVERIFY(!g.grid->RowBeingLeft());
    }
};

QTEST_MAIN(TestDbGrid)
#include "tst_dbgrid.moc"
