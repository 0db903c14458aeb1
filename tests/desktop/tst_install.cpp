// Installing on the desktop: `cmake --install` into a temporary DESTDIR and
// `cpack -G DEB`, and what the installed files promise: a valid menu entry,
// file types known by content, icons at every size, a thumbnailer that works.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QMap>
#include <QTest>

#include <cstdlib>

namespace {

// Build tree that holds the CMake cache and CPackConfig.cmake, used by both cmake --install and
// cpack.
const QString kBuild = QStringLiteral(PLENDOR_BINARY_DIR);
// Staging root, wiped and refilled by initTestCase. Later slots also write thumb.png,
// no-extension, deb and control here.
const QString kRoot = QStringLiteral(PLENDOR_BINARY_DIR "/tst-install-root");
// Where files land: DESTDIR is kRoot and the prefix is /usr/local, so the binary ends up at
// kRoot/usr/local/bin/plendor.
const QString kPrefix = kRoot + QStringLiteral("/usr/local");

// Result of one child process. A code of -1 means it did not start, timed out or crashed.
struct Run {
    int code = -1;
    QString out;
};
// The default timeout is 300000 ms, five minutes.
Run run(const QString& program, const QStringList& args, const QProcessEnvironment& env = {},
        int timeoutMs = 300000) {
    QProcess p;
    // An empty environment means the child inherits this process's environment.
    if (!env.isEmpty()) p.setProcessEnvironment(env);
    // Stderr is merged with stdout so that failure messages show the tool's errors too.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Run r;
    // On a start failure or timeout the child is killed and the code stays -1.
    if (!p.waitForStarted() || !p.waitForFinished(timeoutMs)) {
        p.kill();
        r.out = QStringLiteral("%1 did not run or did not end").arg(program);
        return r;
    }
    // A crash reports -1 rather than whatever exitCode() holds.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAll());
    return r;
}

// Every file under `dir`, relative to it, sorted.
QStringList filesUnder(const QString& dir) {
    QStringList files;
    // Hidden files count as well, so a stray dotfile breaks the "nothing else" check. Paths come
    // back relative to dir, such as "usr/local/bin/plendor".
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(dir).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Named as width x height, like the hicolor directories. iconsAtEverySize checks each name against
// the real image size.
const QStringList kIconSizes = {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"};

// What an installation holds, relative to its prefix.
QStringList expectedFiles() {
    // Seven fixed files plus eight PNGs make 15 entries. They are sorted so they compare directly
    // with the sorted directory and package listings.
    QStringList files = {"bin/plendor",
                         "bin/plendor-render",
                         "share/applications/plendor.desktop",
                         "share/doc/plendor/plendor-guide.htm",
                         "share/icons/hicolor/scalable/apps/plendor.svg",
                         "share/mime/packages/plendor.xml",
                         "share/thumbnailers/plendor.thumbnailer"};
    for (const QString& s : kIconSizes) files << "share/icons/hicolor/" + s + "/apps/plendor.png";
    files.sort();
    return files;
}

// The keys of one group of a desktop-entry file (QSettings would take ";" for
// a comment and "," for a list).
QMap<QString, QString> desktopGroup(const QString& path, const QString& group) {
    // A file that cannot be opened gives an empty map, so each value() is empty and the
    // comparisons fail instead of crashing.
    QMap<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return keys;
    bool inGroup = false;
    // A header line switches the group. Inside the wanted group, the key is the text before the
    // first '=' and the value is everything after it, so values may contain '='. A repeated key
    // keeps its last value, and localised keys such as Name[zh_CN] stay separate.
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
        if (line.startsWith('['))
            inGroup = line == '[' + group + ']';
        else if (inGroup && line.contains('='))
            keys.insert(line.section('=', 0, 0), line.section('=', 1));
    }
    return keys;
}

// Shared by the menu entry and the thumbnailer, so both must list the same four types in the same
// order, ending with ';'.
const QString kTypes = QStringLiteral("image/vnd.dwg;image/vnd.dxf;model/vnd.dwf;model/vnd.dwfx+xps;");

}  // namespace

class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // removeRecursively also returns true when the directory is already gone, so a first run
        // passes.
        QVERIFY(QDir(kRoot).removeRecursively());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DESTDIR", kRoot);
        // DESTDIR comes from the environment and the prefix from the argument, giving
        // kRoot/usr/local.
        const Run r = run(CMAKE_COMMAND, {"--install", kBuild, "--prefix", "/usr/local"}, env);
        QVERIFY2(r.code == 0, qPrintable(r.out));
    }

    // Must run before the later slots write their outputs under kRoot, which Qt's declaration
    // order ensures. Otherwise those extra files would show up here.
    void installsEveryFileAndNothingElse() {
        // The "^" pattern prefixes every entry, so "bin/plendor" becomes "usr/local/bin/plendor".
        QCOMPARE(filesUnder(kRoot),
                 QStringList(expectedFiles()).replaceInStrings(QRegularExpression("^"), "usr/local/"));
        for (const char* exe : {"plendor", "plendor-render"})
            QVERIFY(QFileInfo(kPrefix + "/bin/" + exe).isExecutable());
    }

    void menuEntryIsValid() {
        const QString desktop = kPrefix + "/share/applications/plendor.desktop";
        const Run r = run("desktop-file-validate", {desktop});
        // Both a zero exit and empty output are required, so any printed hint or warning fails,
        // not only errors.
        QVERIFY2(r.code == 0 && r.out.trimmed().isEmpty(),
                 qPrintable("desktop-file-validate (package desktop-file-utils): " + r.out));
        const QMap<QString, QString> entry = desktopGroup(desktop, "Desktop Entry");
        QCOMPARE(entry.value("Type"), QStringLiteral("Application"));
        // %f passes one file per launch.
        QCOMPARE(entry.value("Exec"), QStringLiteral("plendor %f"));
        QCOMPARE(entry.value("Icon"), QStringLiteral("plendor"));
        QVERIFY(entry.value("Name[zh_CN]").contains(QStringLiteral("图纸")));
        QVERIFY(!entry.value("Comment").isEmpty());
        QVERIFY(!entry.value("Comment[zh_CN]").isEmpty());
        QCOMPARE(entry.value("MimeType"), kTypes);
    }

    void thumbnailerRunsTheInstalledProgram() {
        const QMap<QString, QString> entry =
            desktopGroup(kPrefix + "/share/thumbnailers/plendor.thumbnailer", "Thumbnailer Entry");
        // %s is the size, %i the input and %o the output.
        QCOMPARE(entry.value("Exec"), QStringLiteral("plendor-render --thumbnail -s %s %i %o"));
        QCOMPARE(entry.value("TryExec"), QStringLiteral("plendor-render"));
        QCOMPARE(entry.value("MimeType"), kTypes);
        // The command as a file manager runs it, with the installed program.
        const QString out = kRoot + "/thumb.png";
        // The same command with size 64 on a plain DXF sample.
        const Run r = run(kPrefix + "/bin/plendor-render",
                          {"--thumbnail", "-s", "64", PLENDOR_SOURCE_DIR "/samples/flange.dxf", out});
        QVERIFY2(r.code == 0, qPrintable(r.out));
        const QImage thumb(out);
        // Only the longer side must equal 64, whatever the drawing's aspect ratio.
        QCOMPARE(std::max(thumb.width(), thumb.height()), 64);
    }

    // The PNGs at every size, and the SVG drawn as the same picture.
    void iconsAtEverySize() {
        // For example, the 48x48 directory must hold a 48×48 image, and every PNG must carry
        // alpha.
        for (const QString& s : kIconSizes) {
            const QImage icon(kPrefix + "/share/icons/hicolor/" + s + "/apps/plendor.png");
            QCOMPARE(QString("%1x%2").arg(icon.width()).arg(icon.height()), s);
            QVERIFY(icon.hasAlphaChannel());
        }
        const QString svg = kPrefix + "/share/icons/hicolor/scalable/apps/plendor.svg";
        // The PNG checks above have already run, so only the SVG comparison is skipped.
        if (!QImageReader::supportedImageFormats().contains("svg"))
            QSKIP("no SVG image plugin to compare with");
        QImageReader reader(svg);
        // Scaling at read time draws the SVG directly at 64×64 instead of shrinking a larger
        // raster.
        reader.setScaledSize(QSize(64, 64));
        // Both images go to ARGB32 so pixel() returns comparable non-premultiplied values.
        const QImage drawn = reader.read().convertToFormat(QImage::Format_ARGB32);
        const QImage png = QImage(kPrefix + "/share/icons/hicolor/64x64/apps/plendor.png")
                               .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(drawn.size(), QSize(64, 64));
        int differ = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const QRgb a = drawn.pixel(x, y), b = png.pixel(x, y);
                // A pixel counts as differing when its four channel differences sum past 96, such
                // as 24 in each channel.
                if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                        std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b)) >
                    96)
                    ++differ;
            }
        // 4096/50 is 81 in integer division, so at most 80 pixels, about 2%, may differ.
        QVERIFY2(differ < 64 * 64 / 50, qPrintable(QString::number(differ)));  // edges may differ, not shapes
    }

    // The content rules: drawings without their extension are still known.
    // XDG_DATA_DIRS points at the installation (set in main, before Qt reads it).
    void fileTypesKnownByContent_data() {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("type");
        const QString s = PLENDOR_SAMPLES_DIR "/";
        QTest::newRow("DWG R2000") << s + "dwg/AC1015/libredwg/2000/entities-2d.dwg"
                                   << "image/vnd.dwg";
        QTest::newRow("DWG R2018") << s + "dwg/AC1032/libredwg/2018/ConstructionLine.dwg"
                                   << "image/vnd.dwg";
        QTest::newRow("DWG R2.10") << s + "dwg/AC2_10/libredwg/r2.10/block.dwg"
                                   << "image/vnd.dwg";
        QTest::newRow("DWF") << s + "dwf/aspose-java/DWFDrawings/for_layers_test.dwf"
                             << "model/vnd.dwf";
        QTest::newRow("DXF binary") << s + "dxf/ixmilia-dxf/IxMilia.Dxf.Test/diamond-bin.dxf"
                                    << "image/vnd.dxf";
        QTest::newRow("DXF padded codes") << s + "dxf/libredwg/2000/PolyLine2D.dxf"
                                          << "image/vnd.dxf";
        QTest::newRow("DXF plain codes") << PLENDOR_SOURCE_DIR "/samples/flange.dxf"
                                         << "image/vnd.dxf";
    }
    void fileTypesKnownByContent() {
        QFETCH(QString, sample);
        QFETCH(QString, type);
        QVERIFY2(QFileInfo::exists(sample), qPrintable(sample));
        // Rebuilds the installed cache from packages/plendor.xml, which main put on XDG_DATA_DIRS.
        // It runs for every row.
        const Run r = run("update-mime-database", {kPrefix + "/share/mime"});
        QVERIFY2(r.code == 0, qPrintable("update-mime-database (package shared-mime-info): " + r.out));
        // A name without a suffix leaves only the content rules to match. The old copy is removed
        // first because QFile::copy will not overwrite.
        const QString copy = kRoot + "/no-extension";
        QFile::remove(copy);
        QVERIFY(QFile::copy(sample, copy));
        QCOMPARE(QMimeDatabase().mimeTypeForFile(copy, QMimeDatabase::MatchContent).name(), type);
        // By name, too: the glob of each type.
        QCOMPARE(QMimeDatabase()
                     .mimeTypeForFile("x." + QFileInfo(sample).suffix(), QMimeDatabase::MatchExtension)
                     .name(),
                 type);
    }

    // The Debian package: its name, its computed dependencies, its files and
    // the scripts that make the new types and menu entry known.
    void debianPackage() {
        const QString out = kRoot + "/deb";
        // Packaging gets ten minutes because dependency scanning can be slow. The package uses its
        // own prefix, /usr, not the /usr/local of the staged install.
        const Run r = run(CPACK_COMMAND, {"-G", "DEB", "-B", out, "--config", kBuild + "/CPackConfig.cmake"},
                          {}, 600000);
        QVERIFY2(r.code == 0, qPrintable("cpack (dpkg-shlibdeps is in dpkg-dev): " + r.out));
        // If the name differs, the failure message lists what cpack actually produced.
        const QString deb = out + "/plendor_" PLENDOR_VERSION "_amd64.deb";
        QVERIFY2(QFileInfo::exists(deb), qPrintable(QDir(out).entryList().join(' ')));

        const Run fields = run("dpkg-deb", {"--field", deb});
        QCOMPARE(fields.code, 0);
        // The trailing newline makes each field match its whole value, so a longer package name
        // does not pass.
        QVERIFY(fields.out.contains("Package: plendor\n"));
        QVERIFY(fields.out.contains("Version: " PLENDOR_VERSION "\n"));
        QVERIFY(fields.out.contains("Architecture: amd64\n"));
        // Takes the text after the first "Depends: " up to the end of that line. Substring checks
        // let versioned entries such as "libc6 (>= ...)" pass.
        const QString depends = fields.out.section("Depends: ", 1).section('\n', 0, 0);
        for (const char* lib : {"libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "qt6-qpa-plugins"})
            QVERIFY2(depends.contains(lib), qPrintable(depends));

        const Run contents = run("dpkg-deb", {"--contents", deb});
        QCOMPARE(contents.code, 0);
        QStringList listed;
        // In the tar-style listing, lines starting with 'd' are directories. The last field is a
        // path like "./usr/bin/plendor", trimmed to "bin/plendor" to match expectedFiles().
        for (const QString& line : contents.out.split('\n', Qt::SkipEmptyParts))
            if (!line.startsWith('d')) listed << line.section(' ', -1).mid(QStringLiteral("./usr/").size());
        listed.sort();
        QCOMPARE(listed, expectedFiles());

        const QString control = kRoot + "/control";
        // Extracts the maintainer scripts into kRoot/control.
        QCOMPARE(run("dpkg-deb", {"--control", deb, control}).code, 0);
        QFile postinst(control + "/postinst");
        QVERIFY(postinst.open(QIODevice::ReadOnly));
        const QByteArray script = postinst.readAll();
        QVERIFY(script.contains("update-mime-database /usr/share/mime"));
        QVERIFY(script.contains("update-desktop-database"));
        // dpkg needs the owner-execute bit to run the script.
        QVERIFY(postinst.permissions() & QFile::ExeOwner);
        QVERIFY(QFileInfo::exists(control + "/postrm"));
    }
};

// Written out instead of QTEST_MAIN so the environment is set before the application object
// exists. The usual system directories follow the installed one, so the stock types stay known.
int main(int argc, char** argv) {
    // The installed content rules, ahead of the system's, before Qt reads them.
    qputenv("XDG_DATA_DIRS", (kPrefix + "/share:/usr/local/share:/usr/share").toUtf8());
    QCoreApplication app(argc, argv);
    TestInstall t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_install.moc"
