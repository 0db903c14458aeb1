/*
 * Recomputes a child control's rectangle when its parent is resized. The input is the rectangle
 * the control had inside a design-size parent, plus anchor flags. Each axis goes through the same
 * placeAxis rule: left and right flags drive the horizontal axis, top and bottom flags the
 * vertical one.
 */
#include "Anchors.h"

namespace {

// One axis: start and length of the control, given the anchors on both ends.
void placeAxis(int start, int length, int designExtent, int extent, bool nearEdge, bool farEdge,
               int& outStart, int& outLength) {
    // Distance from the control's far edge to the parent's far edge at design size; a far anchor
    // keeps this gap.
    const int farGap = designExtent - (start + length);
    if (nearEdge && farEdge) {
        outStart = start;
        // Both edges anchored, so the control stretches. Example: start 10, length 100, design 300
        // gives farGap 190; at extent 400 the length is 400-10-190 = 200. The clamp below keeps a
        // too-small parent from giving a negative length.
        outLength = extent - start - farGap;
        if (outLength < 0) outLength = 0;
    } else if (farEdge) {
        outLength = length;
        outStart = extent - farGap - length;
    } else if (nearEdge) {
        outStart = start;
        outLength = length;
    } else {
        outLength = length;
        // A zero design extent would divide by zero below, so the control keeps its design
        // position.
        if (designExtent <= 0) {
            outStart = start;
            return;
        }
        // With no anchor, the control keeps its centre at the same fraction of the parent.
        // Example: start 100, length 100, design 300 gives centre 0.5; at extent 400 the start is
        // 200-50+0.5, truncated to 150.
        const double centre = (start + length / 2.0) / designExtent;
        outStart = static_cast<int>(centre * extent - length / 2.0 + 0.5);
    }
}

}  // namespace

QRect AnchoredRect(const QRect& design, const QSize& designParent, const QSize& parent, unsigned anchors) {
    int x, w, y, h;
    placeAxis(design.x(), design.width(), designParent.width(), parent.width(), anchors & AnchorLeft,
              anchors & AnchorRight, x, w);
    placeAxis(design.y(), design.height(), designParent.height(), parent.height(), anchors & AnchorTop,
              anchors & AnchorBottom, y, h);
    return QRect(x, y, w, h);
}
