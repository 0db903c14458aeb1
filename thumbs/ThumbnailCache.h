#pragma once
// The shared thumbnail cache of the freedesktop Thumbnail Managing Standard,
// so that Plendor and file managers reuse each other's thumbnails:
// $XDG_CACHE_HOME/thumbnails/{normal,large}/<md5 of the file URI>.png, with
// the file's URI and modification time in the PNG's text chunks. An entry
// whose time differs from the file's is stale and is made again.
// Safe to call from any thread.

#include <QImage>
#include <QString>

// Largest side of the two sizes: normal 128 px, large 256 px.
enum class TThumbnailSize { Normal = 128, Large = 256 };

// The size whose pictures are at least `side` pixels (large for anything
// above 128).
TThumbnailSize ThumbnailSizeFor(int side);

// The file's URI: "file://" and the absolute path's bytes, escaped as a path
// of RFC 2396 (section 3.3), as GLib's file managers write it.
QString ThumbnailUri(const QString& path);

// $XDG_CACHE_HOME/thumbnails (when set and absolute), else ~/.cache/thumbnails.
QString ThumbnailCacheDir();
QString ThumbnailCacheFile(const QString& path, TThumbnailSize size);
QString ThumbnailFailureFile(const QString& path);

// The cached picture when it was made from the file as it is now (same URI,
// same modification time), else a null image.
QImage LoadCachedThumbnail(const QString& path, TThumbnailSize size);

// Stores `picture` (scaled down to the size when larger) as an 8-bit RGBA PNG
// with Thumb::URI, Thumb::MTime, Thumb::Size and Software. Written to a
// temporary file beside it and renamed, so a reader never sees half a file;
// folders 0700, files 0600. False when nothing was stored (the file is gone,
// the cache cannot be written, or the file lies inside the cache).
bool SaveCachedThumbnail(const QString& path, TThumbnailSize size, const QImage& picture);

// Failures are remembered under fail/plendor-<version>/ as the standard asks,
// so a drawing that cannot be drawn is not tried again until it changes.
bool SaveThumbnailFailure(const QString& path);
bool HasThumbnailFailure(const QString& path);
