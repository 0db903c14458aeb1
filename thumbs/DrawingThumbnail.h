#pragma once
// The thumbnail of any drawing file: what the grid's workers, the desktop
// thumbnailer and the batch converter's pictures show. QImage only, so any
// thread may make one.

#include <QImage>
#include <QString>

struct TDrawingThumbnail {
    QImage Image;   // null on failure
    QString Error;  // a short Chinese message when Image is null
};

// The longest side at most `maxSide`. A DWG shows its best embedded preview
// (LoadDwgPreviewBitmap), scaled down, never enlarged; a DWG without one, and
// every DXF, is rendered. A drawing that cannot be drawn shows the picture its
// file carries (a DWF sheet's thumbnail). An empty drawing fails: a blank
// square tells less than the file-type icon.
TDrawingThumbnail MakeDrawingThumbnail(const QString& path, int maxSide);

// Colour behind rendered drawings: black, like the model space their authors
// drew on and like the previews the drawings carry.
QRgb DrawingThumbnailBackground();
