// plendor-render --batch-worker FORMAT WxH: the worker process of the batch
// converter (BatchMode.cpp). Reads one task per line on stdin (input and
// output path, percent-encoded, so any byte of a name passes) and answers
// each with one JSON line on stdout: ok, error, warnings, ms.

#include "DwgPreview.h"
#include "PathBytes.h"
#include "ReplaceFile.h"

#include "cad/io/DrawingLoader.h"
#include "cad/io/DrawingTexts.h"
#include "cad/render/Draw.h"
#include "cad/render/Palette.h"
#include "cad/render/Resolve.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

// RenderMode.cpp: a loaded drawing as PDF or SVG, with the command line's defaults.
bool writeVectorFile(const QString& in, const cad::Drawing& drawing, const QString& out, QString* error);

namespace {

bool makeFolders(const QByteArray& dir) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(dir.toStdString()), ec);
    return !ec;
}

QByteArray pngBytes(const QImage& img) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "PNG").write(img);
    return png;
}

QImage renderPicture(const cad::render::ResolvedDrawing& d, QSize size) {
    QImage img(size, QImage::Format_RGB32);
    cad::render::ViewTransform view(size.width(), size.height());
    view.fit(d.extents, 0.03);
    cad::render::DrawOptions options;
    options.background = cad::render::backgroundColour(0);
    options.antialias = true;
    QPainter painter(&img);
    cad::render::drawResolved(painter, d, view, options);
    painter.end();
    return img;
}

QJsonArray warningTexts(const cad::Diagnostics& diagnostics) {
    QJsonArray out;
    for (const cad::Warning& w : diagnostics.warnings())
        out.append(QString::fromStdString(w.message) +
                   (w.count > 1 ? QStringLiteral("（%1 处）").arg(w.count) : QString()));
    QStringList notDrawn;
    for (const auto& [type, n] : diagnostics.notDrawnCounts())
        notDrawn << QStringLiteral("%1 %2 个").arg(QString::fromStdString(type)).arg(n);
    if (!notDrawn.isEmpty())
        out.append(QStringLiteral("未绘制的对象：") + notDrawn.join(QStringLiteral("，")));
    return out;
}

QJsonObject convertOne(const QString& input, const QString& output, const QString& format, QSize size) {
    QJsonObject result;
    QString error;
    cad::LoadResult r = cad::loadDrawingFile(EncodePath(input).toStdString());
    std::shared_ptr<cad::render::ResolvedDrawing> resolved;
    if (r.drawing) {
        resolved = cad::render::resolveDrawing(*r.drawing);
        r.diagnostics.merge(resolved->diagnostics);
    }
    QJsonArray warnings = warningTexts(r.diagnostics);
    QByteArray bytes;
    const bool vector = format == QLatin1String("pdf") || format == QLatin1String("svg");
    bool written = false;
    if (format == QLatin1String("json")) {
        if (r.drawing) {
            // The --stats record with the texts added as its last member.
            std::string record = cad::drawingStatsJson(EncodePath(input).toStdString(), r);
            QJsonArray texts;
            for (const std::string& t : cad::drawingTexts(*r.drawing))
                texts.append(QString::fromStdString(t));
            record.pop_back();
            bytes = QByteArray::fromStdString(record) +
                    ",\"texts\":" + QJsonDocument(texts).toJson(QJsonDocument::Compact) + "}\n";
        }
    } else if (vector && r.drawing) {
        // Written straight by the page writer, as `plendor-render FILE OUT.pdf`
        // would: the tab saved as current, fitted to its paper.
        const QByteArray out = EncodePath(output);
        if (!makeFolders(out.left(out.lastIndexOf('/'))))
            error =
                QStringLiteral("无法创建文件夹 %1").arg(DisplayNameOfBytes(out.left(out.lastIndexOf('/'))));
        else if (!writeVectorFile(input, *r.drawing, output, &error))
            QFile::remove(output);
        written = error.isEmpty();
    } else if (resolved && !resolved->extents.empty() && !resolved->prims.empty()) {
        bytes = pngBytes(renderPicture(*resolved, size));
    } else if (r.drawing) {
        // Nothing in model space (a drawing kept on its layouts): a DWG's own
        // preview still shows what it is.
        const QImage preview = r.format == cad::DrawingFormat::Dwg ? LoadDwgPreviewImage(input) : QImage();
        if (preview.isNull()) {
            error = QStringLiteral("图形中没有可显示的内容。");
        } else {
            bytes = pngBytes(preview);
            warnings.append(QStringLiteral("模型空间中没有图形，输出的是文件自带的预览图。"));
        }
    } else if (!r.picture.empty()) {
        // Drawings we cannot draw (DWF sheets, damaged DWGs) still give the
        // picture their file carries.
        const QImage picture = DecodeDwgPreviewFile(QByteArray::fromRawData(
            reinterpret_cast<const char*>(r.picture.data()), qsizetype(r.picture.size())));
        if (!picture.isNull()) {
            bytes = pngBytes(picture);
            warnings.append(QStringLiteral("图形无法绘制，输出的是文件自带的预览图。"));
        }
    }
    if (bytes.isEmpty() && !written && error.isEmpty())
        error = QString::fromStdString(r.message.empty() ? std::string(cad::kMsgDamaged) : r.message);
    if (error.isEmpty() && !written) {
        // The output's folder is made only for a file that converted: failures
        // leave no empty folders behind.
        const QByteArray out = EncodePath(output);
        if (!makeFolders(out.left(out.lastIndexOf('/'))))
            error =
                QStringLiteral("无法创建文件夹 %1").arg(DisplayNameOfBytes(out.left(out.lastIndexOf('/'))));
        else
            WriteFileReplacing(output, bytes, std::nullopt, &error);
    }
    result[QStringLiteral("ok")] = error.isEmpty();
    result[QStringLiteral("error")] = error;
    result[QStringLiteral("warnings")] = warnings;
    return result;
}

}  // namespace

int batchWorkerCommand(const QStringList& args) {
    if (args.size() != 2) return 2;
    const QString format = args[0];
    const auto m = QRegularExpression(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$")).match(args[1]);
    if (!m.hasMatch()) return 2;
    const QSize size(m.captured(1).toInt(), m.captured(2).toInt());
    std::string line;
    while (std::getline(std::cin, line)) {
        const auto space = line.find(' ');
        if (space == std::string::npos) continue;
        const QString input =
            DecodePath(QByteArray::fromPercentEncoding(QByteArray::fromStdString(line.substr(0, space))));
        const QString output =
            DecodePath(QByteArray::fromPercentEncoding(QByteArray::fromStdString(line.substr(space + 1))));
        const auto t0 = std::chrono::steady_clock::now();
        QJsonObject r;
        try {
            r = convertOne(input, output, format, size);
        } catch (const std::exception& e) {
            r[QStringLiteral("ok")] = false;
            r[QStringLiteral("error")] = QStringLiteral("转换失败：%1").arg(QString::fromLocal8Bit(e.what()));
        }
        r[QStringLiteral("ms")] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const QByteArray out = QJsonDocument(r).toJson(QJsonDocument::Compact) + '\n';
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        std::fflush(stdout);
    }
    return 0;
}
