// plendor-render --thumbnail [-s SIZE] IN OUT.png: the thumbnail a file
// manager shows for a drawing (the desktop thumbnailer runs this). The longest
// side is at most SIZE (default 256). Exit status 0 written, 1 no thumbnail
// could be made or written (OUT.png is then left untouched), 2 bad usage.

#include "DrawingThumbnail.h"
#include "ReplaceFile.h"

#include <QBuffer>
#include <QImageWriter>
#include <QStringList>

#include <cstdio>

namespace {

int usage() {
    std::fputs("用法: plendor-render --thumbnail [-s 尺寸] 图纸文件 输出.png\n", stderr);
    return 2;
}

}  // namespace

int thumbnailCommand(const QStringList& args) {
    int size = 256;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        if ((args[i] == QLatin1String("-s") || args[i] == QLatin1String("--size")) && i + 1 < args.size()) {
            bool ok = false;
            size = args[++i].toInt(&ok);
            if (!ok || size < 1 || size > 4096) return usage();
        } else if (args[i].startsWith(QLatin1Char('-')) && args[i].size() > 1) {
            return usage();
        } else {
            files << args[i];
        }
    }
    if (files.size() != 2) return usage();

    const TDrawingThumbnail t = MakeDrawingThumbnail(files[0], size);
    if (t.Image.isNull()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(files[0]), qPrintable(t.Error));
        return 1;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    if (!QImageWriter(&buffer, "PNG").write(t.Image.convertToFormat(QImage::Format_ARGB32)) ||
        !WriteFileReplacing(files[1], png, std::nullopt, &error)) {
        std::fprintf(stderr, "%s\n",
                     qPrintable(error.isEmpty() ? QStringLiteral("无法生成 PNG 图片") : error));
        return 1;
    }
    return 0;
}
