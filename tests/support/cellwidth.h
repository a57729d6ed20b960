// Whether a grid cell shows its text whole, reckoned as the style draws an
// item view's cell: the grid line off the column's width, a margin each side,
// and the text cut when its exact advance passes the room that is left.
#pragma once

#include <QStyle>
#include <QTableView>
#include <QTextLayout>

namespace tavrel::test {

inline bool ShownWhole(const QTableView& grid, const QString& text, int columnWidth) {
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    const int room = columnWidth - (grid.showGrid() ? 1 : 0) - 2 * margin;
    QTextLayout layout(text, grid.font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(room);
    layout.endLayout();
    // One line holds it all, no wider than the room.
    return line.textLength() == text.size() && line.naturalTextWidth() <= room;
}

// The narrowest column that shows the text whole.
inline int NarrowestWhole(const QTableView& grid, const QString& text) {
    // From the text's rounded advance, a few pixels either way.
    int width = grid.fontMetrics().horizontalAdvance(text);
    while (width > 1 && ShownWhole(grid, text, width - 1))
        --width;
    while (!ShownWhole(grid, text, width))
        ++width;
    return width;
}

} // namespace tavrel::test
