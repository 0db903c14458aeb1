// The batch converter: folders in, one output per drawing out, a JSON Lines
// report, workers that may crash or hang without costing more than their file.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Sample drawings in the source tree. The trailing "/" lets file names be appended directly.
const QString kSamples = QStringLiteral(PLENDOR_SOURCE_DIR "/samples/");

// Outcome of one tool run. A code of -1 means the tool did not finish normally. The report holds
// one object per non-empty line.
struct Run {
    int code = -1;
    QString err;
    QList<QJsonObject> report;
};

// Starts the render tool with args and waits up to 600000 ms (ten minutes). On a timeout or crash
// it kills the tool and returns a default Run with no stderr or report. The environment is
// replaced only when env is non-empty, otherwise it is inherited. reportFile must name the file
// the tool actually writes.
Run batch(const QStringList& args, const QString& reportFile, const QProcessEnvironment& env = {}) {
    QProcess p;
    if (!env.isEmpty()) p.setProcessEnvironment(env);
    p.start(QStringLiteral(PLENDOR_RENDER_TOOL), args);
    Run r;
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        return r;
    }
    r.code = p.exitCode();
    r.err = QString::fromUtf8(p.readAllStandardError());
    QFile f(reportFile);
    // The report is JSON Lines; a line that does not parse yields an empty object.
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty()) r.report << QJsonDocument::fromJson(line).object();
    return r;
}

// Returns the first report object whose "file" equals the given path exactly, or an empty object,
// which callers check with isEmpty.
QJsonObject lineFor(const Run& r, const QString& file) {
    for (const QJsonObject& o : r.report)
        if (o.value("file").toString() == file) return o;
    return {};
}

// Parent directories are created first, because QFile::copy does not create them.
void copy(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(to).path());
    QVERIFY2(QFile::copy(from, to), qPrintable(to));
}

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

class TestBatch : public QObject {
    Q_OBJECT
private slots:
    // Six drawings: two valid ones (one with a Chinese name and an upper-case extension), one with
    // an empty ENTITIES section, a 300-byte fake DWG, a file named directly and a missing path.
    // notes.txt has no drawing extension, so it is neither converted nor listed.
    void folderToPicturesWithReport() {
        QTemporaryDir in, out;
        copy(kSamples + "flange.dxf", in.filePath("a/flange.dxf"));
        copy(kSamples + "chinese-notes.dxf", in.filePath(QStringLiteral("a/中文 图纸.DXF")));
        write(in.filePath("b/empty.dxf"), "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
        write(in.filePath("b/notes.txt"), "not a drawing, not listed");
        write(in.filePath("c/fake.dwg"), QByteArray(300, 'x'));
        const QString report = out.filePath("plendor-report.jsonl");
        // No --report is given, so the report is expected as plendor-report.jsonl in the output
        // folder; stderr must name that path.
        const Run r = batch({"--jobs", "2", "--out", out.path(), "--size", "320x240", in.path(),
                             kSamples + "parking-blocks.dxf", in.filePath("missing.dxf")},
                            report);
        // Exit code 1 means at least one drawing failed.
        QCOMPARE(r.code, 1);  // not every file converted
        QCOMPARE(r.report.size(), 6);
        // The summary counts 6 drawings, 3 converted and 3 failed.
        QVERIFY(r.err.contains(QStringLiteral("共 6 个图纸：转换 3 个，失败 3 个")));
        QVERIFY(r.err.contains(report));

        struct Expect {
            QString file, output;  // output empty: failed
        };
        // An output mirrors the file's path under its input folder, with ".png" added to the full
        // name: a/flange.dxf gives a/flange.dxf.png.
        const QList<Expect> expect = {
            {in.filePath("a/flange.dxf"), out.filePath("a/flange.dxf.png")},
            {in.filePath(QStringLiteral("a/中文 图纸.DXF")),
             out.filePath(QStringLiteral("a/中文 图纸.DXF.png"))},
            // A file named by itself keeps its path, less the leading "/".
            {kSamples + "parking-blocks.dxf", out.filePath(kSamples.mid(1) + "parking-blocks.dxf.png")},
            {in.filePath("b/empty.dxf"), {}},
            {in.filePath("c/fake.dwg"), {}},
            {in.filePath("missing.dxf"), {}},
        };
        for (const Expect& e : expect) {
            const QJsonObject line = lineFor(r, e.file);
            QVERIFY2(!line.isEmpty(), qPrintable(e.file));
            QCOMPARE(line.value("ok").toBool(), !e.output.isEmpty());
            QCOMPARE(line.value("output").toString(), e.output);
            // Every line has a timing and a warnings array, even for failures.
            QVERIFY(line.value("ms").isDouble());
            QVERIFY(line.value("warnings").isArray());
            if (e.output.isEmpty()) {
                QVERIFY(!line.value("error").toString().isEmpty());
            } else {
                // --size 320x240 yields an image of exactly that size.
                QCOMPARE(QImage(e.output).size(), QSize(320, 240));
            }
        }
        // A drawing with nothing to display fails with this message instead of producing an empty
        // picture.
        QCOMPARE(lineFor(r, in.filePath("b/empty.dxf")).value("error").toString(),
                 QStringLiteral("图形中没有可显示的内容。"));
        // Both failures in b leave no output folder, so b is never created.
        QVERIFY(!QFileInfo::exists(out.filePath("b")));  // nothing half-made for failures
        QVERIFY(!QFileInfo::exists(out.filePath("b/notes.txt.png")));
    }

    // --format json: the --stats record and every text of the drawing.
    void jsonHoldsStatsAndTexts() {
        QTemporaryDir out;
        const QString report = out.filePath("r.jsonl");
        // The test expects kSamples to hold four drawings, each giving one report line.
        const Run r = batch({"--out", out.path(), "--format", "json", "--report", report, kSamples}, report);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.report.size(), 4);
        QFile f(out.filePath("chinese-notes.dxf.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
        QVERIFY(doc.value("total").toInt() > 0);
        QCOMPARE(doc.value("format").toString(), QStringLiteral("DXF"));
        QProcess stats;
        // The --stats output of the single-file command, read from stdout, is the reference for
        // the entity and layer counts.
        stats.start(QStringLiteral(PLENDOR_RENDER_TOOL), {"--stats", kSamples + "chinese-notes.dxf"});
        QVERIFY(stats.waitForFinished(60000));
        const QJsonObject expected = QJsonDocument::fromJson(stats.readAllStandardOutput()).object();
        QCOMPARE(doc.value("entities"), expected.value("entities"));
        QCOMPARE(doc.value("layers"), expected.value("layers"));
        const QJsonArray texts = doc.value("texts").toArray();
        QVERIFY(!texts.isEmpty());
        bool chinese = false;
        for (const QJsonValue& t : texts)
            chinese |= t.toString().contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]"));
        QVERIFY(chinese);
    }

    // PDF and SVG pages, as the single-file command writes them.
    void vectorFormats() {
        // The format name serves both as the --format value and as the output extension.
        for (const char* format : {"pdf", "svg"}) {
            QTemporaryDir out;
            const QString report = out.filePath("r.jsonl");
            const Run r =
                batch({"--out", out.path(), "--format", format, "--report", report, kSamples}, report);
            QCOMPARE(r.code, 0);
            QCOMPARE(r.report.size(), 4);
            QFile f(out.filePath(QStringLiteral("flange.dxf.") + format));
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
            const QByteArray head = f.read(200);
            // A PDF starts with "%PDF-", an SVG with an XML declaration.
            QVERIFY2(head.startsWith(format == QByteArray("pdf") ? "%PDF-" : "<?xml"), head.constData());
            QVERIFY(f.size() > 1000);  // the drawing, not an empty page
        }
    }

    // An unknown format, zero jobs, an unparsable size and a missing input must each end with exit
    // code 2 and a message on stderr.
    void badUsage() {
        QTemporaryDir out;
        for (const QStringList& args : {QStringList{"--out", out.path(), "--format", "tiff", kSamples},
                                        QStringList{"--out", out.path(), "--jobs", "0", kSamples},
                                        QStringList{"--out", out.path(), "--size", "big", kSamples},
                                        QStringList{"--out", out.path()}}) {
            const Run r = batch(args, out.filePath("plendor-report.jsonl"));
            QCOMPARE(r.code, 2);
            QVERIFY(!r.err.isEmpty());
        }
    }

    // A worker that crashes on one file and hangs on another: each costs its
    // own file only, the hang no more than the timeout.
    void crashOrHangCostsOneFile() {
        QTemporaryDir in, out;
        for (const char* name : {"a.dxf", "crash.dxf", "b.dxf", "hang.dxf", "c.dxf", "d.dxf"})
            copy(kSamples + "flange.dxf", in.filePath(name));
        const QString worker = in.filePath("worker.sh");
        // The worker is named through PLENDOR_BATCH_WORKER. It reads one line per file on stdin
        // and answers with a JSON line. On a line containing "crash" it kills itself with SIGSEGV;
        // on one containing "hang" it sleeps 300 s before answering.
        write(worker,
              "#!/bin/sh\n"
              "while read -r line; do\n"
              "  case \"$line\" in *crash*) kill -SEGV $$ ;; *hang*) sleep 300 ;; esac\n"
              "  echo '{\"ok\":true,\"error\":\"\",\"warnings\":[],\"ms\":1}'\n"
              "done\n");
        // The script must be executable to be started as the worker.
        QFile::setPermissions(worker, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PLENDOR_BATCH_WORKER", worker);
        const QString report = out.filePath("plendor-report.jsonl");
        QElapsedTimer clock;
        clock.start();
        const Run r = batch({"--jobs", "2", "--timeout", "3", "--out", out.path(), in.path()}, report, env);
        // Far below the 300 s sleep, so the hang must have been cut by the 3-second timeout.
        QVERIFY(clock.elapsed() < 60000);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.report.size(), 6);
        for (const QJsonObject& line : r.report) {
            const QString file = QFileInfo(line.value("file").toString()).fileName();
            // Only the crashing and hanging files fail; the four files around them still convert.
            QCOMPARE(line.value("ok").toBool(), file != "crash.dxf" && file != "hang.dxf");
        }
        // The crash error contains "崩溃" ("crash"), and the hang error names the 3-second limit.
        QVERIFY(
            lineFor(r, in.filePath("crash.dxf")).value("error").toString().contains(QStringLiteral("崩溃")));
        QVERIFY(lineFor(r, in.filePath("hang.dxf"))
                    .value("error")
                    .toString()
                    .contains(QStringLiteral("超过 3 秒")));
    }

    // The whole sample archive with two workers: every drawing converted or
    // reported with its reason.
    void everySampleConvertedOrReported() {
        QTemporaryDir out;
        int drawings = 0;
        // Counts drawings by extension through all subfolders, giving the number of report lines
        // to expect.
        QDirIterator it(QStringLiteral(PLENDOR_SAMPLES_DIR), {"*.dwg", "*.dxf", "*.dwf", "*.dwfx"},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++drawings;
        }
        const QString report = out.filePath("plendor-report.jsonl");
        const Run r =
            batch({"--jobs", "2", "--size", "400x300", "--out", out.path(), PLENDOR_SAMPLES_DIR}, report);
        QCOMPARE(r.report.size(), drawings);
        int failed = 0;
        for (const QJsonObject& line : r.report) {
            if (line.value("ok").toBool()) {
                QVERIFY2(!QImage(line.value("output").toString()).isNull(),
                         qPrintable(line.value("file").toString()));
            } else {
                ++failed;
                QVERIFY2(!line.value("error").toString().isEmpty(),
                         qPrintable(line.value("file").toString()));
            }
        }
        // Exit code 0 only when no drawing failed, otherwise 1.
        QCOMPARE(r.code, failed ? 1 : 0);
        qInfo("%d drawings: %d converted, %d reported", drawings, drawings - failed, failed);
    }
};

QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
