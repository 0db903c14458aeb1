/*
 * Draws a table as parts. Column widths and row heights are summed into grid edges, and each
 * unmerged cell becomes an optional background fill, its visible border edges, and either a block
 * insert or MTEXT placed by its alignment. Grid coordinates run along the table's horizontal
 * direction and its perpendicular from the insertion point. placeInPlane, with the table's
 * extrusion and insertion z, finishes the list.
 */
#include "cad/annotation/TableGeometry.h"

#include <cmath>

namespace cad::annotation {

EntityList buildTable(const Table& t) {
    Parts parts;
    const std::size_t cols = t.columnWidths.size(), rows = t.rowHeights.size();
    // Cells are row-major and need cols*rows entries; any shortfall yields no parts.
    if (cols == 0 || rows == 0 || t.cells.size() < cols * rows) return {};
    std::vector<double> x(cols + 1, 0), y(rows + 1, 0);
    // Widths are taken as absolute values; widths 2 and 3 give edges 0, 2 and 5.
    for (std::size_t c = 0; c < cols; ++c) x[c + 1] = x[c] + std::fabs(t.columnWidths[c]);
    // Rows run down from the insertion point (or up when the table flows up).
    const double down = t.flowDirection == 1 ? 1 : -1;
    // For example, heights 1 and 1.5 flowing down give edges 0, -1 and -2.5.
    for (std::size_t r = 0; r < rows; ++r) y[r + 1] = y[r] + down * std::fabs(t.rowHeights[r]);
    const P2 origin{t.insertion.x, t.insertion.y};
    // A zero horizontal direction falls back to +X.
    const P2 ux = unit(P2{t.horizontalDir.x, t.horizontalDir.y});
    const P2 uy = perp(ux);
    const double rot = std::atan2(ux.y, ux.x);
    auto at = [&](double px, double py) { return origin + ux * px + uy * py; };
    const Look border;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < cols; ++c) {
            const TableCell& cell = t.cells[r * cols + c];
            if (cell.merged) continue;  // drawn by the cell whose merge covers it
            // A span is at least 1 and is clipped at the grid edge, so a span of 3 in the last
            // column ends at cols.
            const std::size_t c1 =
                std::min(cols, c + static_cast<std::size_t>(std::max(cell.spanColumns, 1)));
            const std::size_t r1 = std::min(rows, r + static_cast<std::size_t>(std::max(cell.spanRows, 1)));
            const P2 tl = at(x[c], y[r]), tr = at(x[c1], y[r]), br = at(x[c1], y[r1]), bl = at(x[c], y[r1]);
            if (cell.hasBackground) parts.fill({tl, tr, br, bl}, Look::of(cell.background));
            // The edges are taken as top, right, bottom, left, returning to the top-left corner.
            const P2 corners[5] = {tl, tr, br, bl, tl};
            for (int e = 0; e < 4; ++e) {
                const TableCellEdge& edge = cell.edges[e];
                if (!edge.visible) continue;
                parts.line(corners[e], corners[e + 1],
                           edge.overridden ? Look::of(edge.color, edge.lineWeight) : border);
            }
            const double w = x[c1] - x[c], h = std::fabs(y[r1] - y[r]);
            const double m = t.cellMargin;
            // Alignment 1..9 as MTEXT's attachment: top/middle/bottom by left/centre/right.
            const int align = cell.alignment >= 1 && cell.alignment <= 9 ? cell.alignment : 5;
            const int col = (align - 1) % 3, row = (align - 1) / 3;
            // The anchor sits a margin in from the aligned side. For example, width 4, height 2,
            // margin 0.1 and alignment 9 put it at 3.9 across and 1.9 down.
            const P2 anchor = at(x[c] + (col == 0   ? m
                                         : col == 1 ? w / 2
                                                    : w - m),
                                 y[r] + down * (row == 0   ? m
                                                : row == 1 ? h / 2
                                                           : h - m));
            if (cell.type == 2 && !cell.blockName.empty()) {
                // Block content is centred in the cell whatever its alignment.
                const P2 centre = at(x[c] + w / 2, y[r] + down * h / 2);
                parts.insert(cell.blockName, centre, cell.blockScale, cell.blockScale, rot + cell.rotation,
                             Look::of(cell.contentColor));
            } else if (!cell.text.empty()) {
                // Without a height of its own the text fills a row as the
                // default table style does: about half its height.
                const double th = cell.textHeight > 0 ? cell.textHeight
                                  : t.textHeight > 0  ? t.textHeight
                                                      : 0.45 * std::fabs(t.rowHeights[r]);
                parts.text(cell.text, anchor, th, rot + cell.rotation, align, cell.textStyle,
                           Look::of(cell.contentColor), w - 2 * m);
            }
        }
    }
    // The insertion z becomes the parts' elevation.
    parts.placeInPlane(t.extrusion, t.insertion.z);
    return std::move(parts.list);
}

}  // namespace cad::annotation
