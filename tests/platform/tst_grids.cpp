// The grids: the colours a cell is painted with and the painting hook, the
// string grid's cells, its current cell and the hooks that report changes.
#include "grids.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QtTest>

using namespace tavrel;

namespace {

// One reported move of the current cell, as column then row; the equality operator lets QCOMPARE
// compare whole vectors of them.
struct Selection {
    int col;
    int row;
    bool operator==(const Selection& o) const { return col == o.col && row == o.row; }
};

using Selections = std::vector<Selection>;

// QTest finds this overload when a QCOMPARE of two Selections fails and prints each list as, for
// example, "(4,1) (4,3)".
char* toString(const Selections& list) {
    QStringList parts;
    for (const Selection& s : list) parts << QStringLiteral("(%1,%2)").arg(s.col).arg(s.row);
    return QTest::toString(parts.join(' '));
}

// A grid shaped like the date picker's: 8 columns, 7 rows, first ones fixed,
// shown so that clicks and keys reach it.
class PickerGrid {
public:
    // The picker's cells take 14 + 7 × 26 = 196 by 7 × 24 = 168 pixels of the 216 by 182 widget,
    // and with ssNone no scroll bar can appear. Waiting for the window to be exposed lets the
    // synthetic clicks in the tests land on laid-out cells.
    PickerGrid() {
        grid.SetColCount(8);
        grid.SetRowCount(7);
        grid.SetFixedCols(1);
        grid.SetFixedRows(1);
        grid.SetDefaultColWidth(26);
        grid.SetColWidths(0, 14);
        grid.SetDefaultRowHeight(24);
        grid.SetScrollBars(TScrollStyle::ssNone);
        grid.resize(216, 182);
        // Every move the grid reports is appended, so a test can check both the order of moves and
        // that a move was not reported.
        grid.OnSelectCell = [this](int c, int r) { selected.push_back({c, r}); };
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
    }
    // visualRect takes a model index made as (row, column), so the arguments are swapped here. The
    // result is a point in viewport coordinates, ready for QTest mouse events.
    QPoint centre(int col, int row) const {
        return grid.visualRect(grid.model()->index(row, col)).center();
    }
    TStringGrid grid;
    Selections selected;
};

// Grabs the whole viewport on each call, so it reads what was actually painted, after any hook has
// run.
QRgb PixelOf(QWidget* viewport, const QRect& cell) {
    // Just inside the cell's corner, clear of the text and the grid lines.
    return viewport->grab().toImage().pixel(cell.topLeft() + QPoint(3, 3));
}

} // namespace

class TestGrids : public QObject {
    Q_OBJECT
private slots:
    // The state column is the draw-state flag handed to CellCanvas. Rows 1 and 3 get Color and row
    // 2 gets AlternateColor. The fixed flag wins over alternation (column 0, row 2), and so does
    // the selected flag.
    void cellColoursChosenByTheGrid_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first data row") << 1 << 1 << 0 << "color";
        QTest::newRow("second data row alternates") << 1 << 2 << 0 << "alternate";
        QTest::newRow("third data row") << 3 << 3 << 0 << "color";
        QTest::newRow("fixed title row") << 2 << 0 << int(gdFixed) << "fixed";
        QTest::newRow("fixed column on an alternate row") << 0 << 2 << int(gdFixed) << "fixed";
        QTest::newRow("selected cell") << 1 << 2 << int(gdSelected) << "highlight";
    }
    void cellColoursChosenByTheGrid() {
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(int, state);
        QFETCH(QString, expected);
        TStringGrid grid;
        grid.SetColor(0x112233);
        grid.SetAlternateColor(0x445566);
        grid.SetFixedColor(0x778899);
        const QColor h = grid.palette().color(QPalette::Highlight);
        // TColor keeps red in the low byte, then green, then blue, so the palette's highlight is
        // packed the same way. For example, red 0x11, green 0x22 and blue 0x33 become 0x332211.
        const TColor highlight = TColor(h.red()) | TColor(h.green()) << 8 | TColor(h.blue()) << 16;
        const QMap<QString, TColor> colours{
            {"color", 0x112233}, {"alternate", 0x445566}, {"fixed", 0x778899}, {"highlight", highlight}};
        // CellCanvas gives the colour the grid chooses on its own; no OnPrepareCanvas hook is set
        // on this grid.
        QCOMPARE(grid.CellCanvas(col, row, state).BrushColor, colours.value(expected));
    }

    void hookSeesTheChoiceAndDecidesThePaintedColour() {
        TStringGrid grid;
        grid.SetColCount(3);
        grid.SetRowCount(4);
        grid.SetColor(0x0000FF);          // red
        grid.SetAlternateColor(0x00FF00); // green
        grid.SetFixedColor(0xC0C0C0);
        std::map<std::pair<int, int>, TColor> seen;
        // Selected cells are skipped, so the current cell's highlight neither enters `seen` nor
        // gets repainted by the hook.
        grid.OnPrepareCanvas = [&](int c, int r, TGridDrawState state, TGridCanvas& canvas) {
            if (state & gdSelected) return;
            seen[{c, r}] = canvas.BrushColor;
            // Repaint the alternate rows of column 2 only, in blue.
            if (c == 2 && canvas.BrushColor == 0x00FF00) canvas.BrushColor = 0xFF0000;
            canvas.FontColor = 0x000000;
        };
        grid.resize(300, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        auto rect = [&](int c, int r) { return grid.visualRect(grid.model()->index(r, c)); };
        QWidget* vp = grid.viewport();
        QCOMPARE(PixelOf(vp, rect(2, 2)), qRgb(0, 0, 255));  // alternate row, changed by the hook
        QCOMPARE(PixelOf(vp, rect(1, 2)), qRgb(0, 255, 0));  // alternate row, kept
        QCOMPARE(PixelOf(vp, rect(2, 3)), qRgb(255, 0, 0));  // ordinary row
        QCOMPARE(PixelOf(vp, rect(1, 0)), qRgb(192, 192, 192)); // fixed
        // The hook is handed the grid's own choice, the alternate green, before it replaces it.
        QCOMPARE(seen[std::make_pair(2, 2)], TColor(0x00FF00));
        // A fixed column cell on an ordinary row arrives with the fixed colour.
        QCOMPARE(seen[std::make_pair(0, 1)], TColor(0xC0C0C0));
    }

    // With a model of its own, the grid paints the header's section titles in the fixed colour and
    // the data cells in Color.
    void headerSectionsOfAModelGridTakeTheFixedColour() {
        TCustomGrid grid;
        QStandardItemModel model(2, 2);
        model.setHorizontalHeaderLabels({"Code", "Name"});
        grid.setModel(&model);
        grid.SetFixedColor(0x00FF00);
        grid.SetColor(0x0000FF);
        grid.resize(300, 150);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QHeaderView* header = grid.horizontalHeader();
        // The section's rectangle in the header viewport's coordinates, which is what the header's
        // grab returns.
        const QRect title(header->sectionViewportPosition(1), 0, header->sectionSize(1), header->height());
        QCOMPARE(header->viewport()->grab().toImage().pixel(title.topLeft() + QPoint(3, 3)), qRgb(0, 255, 0));
        QCOMPARE(PixelOf(grid.viewport(), grid.visualRect(model.index(0, 1))), qRgb(255, 0, 0));
    }

    // Growing keeps existing text and fills new cells with empty strings. Shrinking to one column
    // drops column 1. Any access outside the current shape throws EGridException; row 7 is one
    // past the last of 7 rows.
    void cellsKeepTheirTextWhenTheGridGrows() {
        TStringGrid grid;
        grid.SetColCount(2);
        grid.SetRowCount(2);
        grid.SetCells(1, 1, "Mo");
        grid.SetCells(0, 1, "x");
        grid.SetColCount(8);
        grid.SetRowCount(7);
        QCOMPARE(grid.Cells(1, 1), std::string("Mo"));
        QCOMPARE(grid.Cells(0, 1), std::string("x"));
        QCOMPARE(grid.Cells(7, 6), std::string());
        grid.SetColCount(1);
        QCOMPARE(grid.Cells(0, 1), std::string("x"));
        QVERIFY_THROWS_EXCEPTION(EGridException, grid.Cells(1, 1));
        QVERIFY_THROWS_EXCEPTION(EGridException, grid.SetCells(0, 7, "y"));
    }

    void columnWidthsAndAlignment() {
        PickerGrid p;
        QCOMPARE(p.grid.ColWidths(0), 14);
        QCOMPARE(p.grid.ColWidths(7), 26);
        // The alignment is read back through the model's TextAlignmentRole for a cell of column 3;
        // the index is made as (row 2, column 3).
        p.grid.SetColAlignment(3, Qt::AlignCenter);
        const QModelIndex i = p.grid.model()->index(2, 3);
        QCOMPARE(i.data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::Alignment(Qt::AlignCenter));
    }

    // The 100 by 80 widget cannot show the 196 by 168 pixels of cells, yet ssNone keeps both bars
    // hidden. processEvents lets the resize and the style change take effect before visibility is
    // checked.
    void scrollBarsOnlyWhenAllowed() {
        PickerGrid p;
        p.grid.resize(100, 80); // far smaller than its cells
        QApplication::processEvents();
        QVERIFY(!p.grid.horizontalScrollBar()->isVisible());
        QVERIFY(!p.grid.verticalScrollBar()->isVisible());
        p.grid.SetScrollBars(TScrollStyle::ssAutoBoth);
        QApplication::processEvents();
        QVERIFY(p.grid.horizontalScrollBar()->isVisible());
        QVERIFY(p.grid.verticalScrollBar()->isVisible());
    }

    void colAndRowRunTheHookOnlyWhenTheyChange() {
        PickerGrid p;
        // A new grid starts on the first cell that is not fixed.
        QCOMPARE(p.grid.Col(), 1);
        QCOMPARE(p.grid.Row(), 1);
        p.grid.SetCol(4);
        p.grid.SetRow(3);
        // The column moves first, on the old row; then the row.
        QCOMPARE(p.selected, (Selections{{4, 1}, {4, 3}}));
        p.selected.clear();
        p.grid.SetCol(4);
        p.grid.SetRow(3);
        QVERIFY(p.selected.empty());
        p.grid.SetCol(2);
        p.grid.SetRow(3);
        QCOMPARE(p.selected, (Selections{{2, 3}}));
        QCOMPARE(p.grid.Col(), 2);
        QCOMPARE(p.grid.Row(), 3);
    }

    void fixedCellsNeverBecomeCurrent() {
        PickerGrid p;
        p.grid.SetCol(3);
        p.grid.SetRow(1);
        p.selected.clear();
        // Row 0 is fixed, and column 8 lies past the last index, 7.
        QVERIFY_THROWS_EXCEPTION(EGridException, p.grid.SetRow(0));
        QVERIFY_THROWS_EXCEPTION(EGridException, p.grid.SetCol(8));
        // Clicks on the fixed title row or the fixed first column, and Up from row 1, which would
        // reach the fixed row, all leave the current cell at (3,1) unreported.
        QTest::mouseClick(p.grid.viewport(), Qt::LeftButton, {}, p.centre(3, 0));
        QTest::mouseClick(p.grid.viewport(), Qt::LeftButton, {}, p.centre(0, 1));
        QTest::keyClick(&p.grid, Qt::Key_Up);
        QVERIFY(p.selected.empty());
        QCOMPARE(p.grid.Col(), 3);
        QCOMPARE(p.grid.Row(), 1);
    }

    void clickAndKeyboardRunTheHook() {
        PickerGrid p;
        // The click reports (5,4), Right reports (6,4), and Down reports (6,5).
        QTest::mouseClick(p.grid.viewport(), Qt::LeftButton, {}, p.centre(5, 4));
        QTest::keyClick(&p.grid, Qt::Key_Right);
        QTest::keyClick(&p.grid, Qt::Key_Down);
        QCOMPARE(p.selected, (Selections{{5, 4}, {6, 4}, {6, 5}}));
        // A click on the current cell changes nothing.
        QTest::mouseClick(p.grid.viewport(), Qt::LeftButton, {}, p.centre(6, 5));
        QCOMPARE(p.selected.size(), size_t(3));
    }

    // Shrinking from 8 by 7 to 4 by 3 leaves (7,6) outside the grid. The current cell is moved
    // into the remaining cells that are not fixed, and the move is not reported.
    void shapeChangesKeepACurrentCellQuietly() {
        PickerGrid p;
        p.grid.SetCol(7);
        p.grid.SetRow(6);
        p.selected.clear();
        p.grid.SetColCount(4);
        p.grid.SetRowCount(3);
        QVERIFY(p.selected.empty());
        QVERIFY(!p.grid.IsFixedCell(p.grid.Col(), p.grid.Row()));
        QVERIFY(p.grid.Col() < 4 && p.grid.Row() < 3);
    }

    void keyDownHookGetsVirtualKeysAndCanSwallowThem() {
        PickerGrid p;
        std::vector<int> keys;
        // The hook receives Windows virtual-key codes, and setting the key to 0 stops the grid
        // from acting on it.
        p.grid.OnKeyDown = [&](int& key, Qt::KeyboardModifiers) {
            keys.push_back(key);
            if (key == VK_RIGHT) key = 0;
        };
        QTest::keyClick(&p.grid, Qt::Key_Return);
        QTest::keyClick(&p.grid, Qt::Key_Enter);
        QTest::keyClick(&p.grid, Qt::Key_Right);
        QTest::keyClick(&p.grid, Qt::Key_Down);
        // Return and Enter both arrive as 13.
        QCOMPARE(keys, (std::vector<int>{13, 13, VK_RIGHT, VK_DOWN}));
        // Right was swallowed; Down moved.
        QCOMPARE(p.selected, (Selections{{1, 2}}));
    }

    // The double-click on (3,2) also makes it current. The double-click on the fixed cell (2,0)
    // still runs the hook but leaves the current cell where it was.
    void doubleClickAnywhereRunsTheHook() {
        PickerGrid p;
        int clicks = 0;
        p.grid.OnDblClick = [&] { ++clicks; };
        QTest::mouseDClick(p.grid.viewport(), Qt::LeftButton, {}, p.centre(3, 2));
        QTest::mouseDClick(p.grid.viewport(), Qt::LeftButton, {}, p.centre(2, 0));
        QCOMPARE(clicks, 2);
        QCOMPARE(p.grid.Col(), 3);
        QCOMPARE(p.grid.Row(), 2);
    }
};

QTEST_MAIN(TestGrids)
#include "tst_grids.moc"
