/*
 * Finds installed desktop applications and starts one on a file, following the XDG desktop-entry
 * and MIME-application rules. All scans the applications folders of the XDG data directories.
 * ForMimeType orders the applications for a type and its parent types using the mimeapps.list
 * files, and DefaultFor picks from that list with extra rules for CAD drawings. Launch expands the
 * entry's Exec line through ExpandExec and runs it detached through a double fork, with a pipe
 * carrying back the error of a failed exec. All and ForMimeType reread the files on every call.
 */
#include "DesktopApps.h"

#include "FileClipboard.h"
#include "PathBytes.h"
#include "ShellNamespace.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The user's data directory comes first, then the system ones, so an entry there shadows one of
// the same id further on; a repeated directory is listed once. With nothing set, this gives
// ~/.local/share, /usr/local/share, /usr/share.
QStringList dataDirs() {
    QStringList out;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) home = shellns::HomeDir() + QStringLiteral("/.local/share");
    out.append(home);
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : dirs.split(u':', Qt::SkipEmptyParts))
        if (!out.contains(d)) out.append(d);
    return out;
}

// Within each directory, desktop-specific files come before the plain mimeapps.list, and config
// directories come before data directories. XDG_CURRENT_DESKTOP "GNOME:Unity" gives
// gnome-mimeapps.list, unity-mimeapps.list, mimeapps.list in each. Files that do not exist are
// skipped by the caller.
QStringList mimeappsFiles() {
    QStringList out;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty()) config = shellns::HomeDir() + QStringLiteral("/.config");
    QStringList configDirs{config};
    QString sys = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (sys.isEmpty()) sys = QStringLiteral("/etc/xdg");
    configDirs += sys.split(u':', Qt::SkipEmptyParts);
    QStringList desktops;
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops.append(d.toLower());
    auto addDir = [&](const QString& dir) {
        for (const QString& d : desktops) out.append(dir + u'/' + d + QStringLiteral("-mimeapps.list"));
        out.append(dir + QStringLiteral("/mimeapps.list"));
    };
    for (const QString& c : configDirs) addDir(c);
    for (const QString& d : dataDirs()) addDir(d + QStringLiteral("/applications"));
    return out;
}

// Unescapes a desktop-entry string value (\s \n \t \r \\).
QString unescapeValue(const QString& v) {
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == u'\\' && i + 1 < v.size()) {
            const QChar n = v[++i];
            switch (n.unicode()) {
                case 's': out += u' '; break;
                case 'n': out += u'\n'; break;
                case 't': out += u'\t'; break;
                case 'r': out += u'\r'; break;
                case '\\': out += u'\\'; break;
                // An unknown escape keeps its backslash; a backslash at the very end is copied as
                // it is.
                default:
                    out += u'\\';
                    out += n;
                    break;  // kept for the Exec quoting rules
            }
        } else {
            out += v[i];
        }
    }
    return out;
}

// One group of an INI-like desktop file: key -> value (localised keys by
// their full name, e.g. "Name[zh_CN]").
QHash<QString, QString> readGroup(const QString& file, const QString& group) {
    QHash<QString, QString> out;
    QFile f(file);
    // A file that cannot be opened, or is larger than 1 MiB, reads as an empty group.
    if (!f.open(QIODevice::ReadOnly) || f.size() > (1 << 20)) return out;
    bool inGroup = false;
    const QString header = u'[' + group + u']';
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            // Every header line switches, so a later header of the same name is read again. The
            // first value of a key wins, because later ones are not inserted.
            inGroup = line == header;
            continue;
        }
        if (!inGroup) continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines with no '=' and lines that start with one, which would give an empty key.
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        if (!out.contains(key)) out.insert(key, line.mid(eq + 1).trimmed());
    }
    return out;
}

// Tries only Key[zh_CN], then Key[zh], then the plain key; the system locale is not consulted.
QString localized(const QHash<QString, QString>& g, const QString& key) {
    for (const char* loc : {"zh_CN", "zh"}) {
        const QString k = key + u'[' + QLatin1String(loc) + u']';
        if (g.contains(k)) return unescapeValue(g.value(k));
    }
    return unescapeValue(g.value(key));
}

// Splits a ';' list and drops empty and blank items: "a; ;b;" gives a and b.
QStringList splitList(const QString& v) {
    QStringList out;
    for (const QString& s : v.split(u';', Qt::SkipEmptyParts)) {
        const QString t = s.trimmed();
        if (!t.isEmpty()) out.append(t);
    }
    return out;
}

// Rejects entries that are not applications, are Hidden, have an empty Exec, or whose TryExec
// cannot be found. An absolute TryExec must be executable; a bare name is searched on PATH. A
// missing Name falls back to the id.
bool parseEntry(const QString& file, const QString& id, DesktopApp& app) {
    const QHash<QString, QString> g = readGroup(file, QStringLiteral("Desktop Entry"));
    if (g.value(QStringLiteral("Type")) != u"Application") return false;
    if (g.value(QStringLiteral("Hidden")) == u"true") return false;
    app.exec = unescapeValue(g.value(QStringLiteral("Exec")));
    if (app.exec.isEmpty()) return false;
    const QString tryExec = unescapeValue(g.value(QStringLiteral("TryExec")));
    if (!tryExec.isEmpty()) {
        const bool found = tryExec.startsWith(u'/') ? ::access(EncodePath(tryExec).constData(), X_OK) == 0
                                                    : !QStandardPaths::findExecutable(tryExec).isEmpty();
        if (!found) return false;
    }
    app.id = id;
    app.file = file;
    app.name = localized(g, QStringLiteral("Name"));
    if (app.name.isEmpty()) app.name = id;
    app.icon = unescapeValue(g.value(QStringLiteral("Icon")));
    app.mimeTypes = splitList(g.value(QStringLiteral("MimeType")));
    app.categories = splitList(g.value(QStringLiteral("Categories")));
    app.noDisplay = g.value(QStringLiteral("NoDisplay")) == u"true";
    app.terminal = g.value(QStringLiteral("Terminal")) == u"true";
    return true;
}

struct Associations {
    QStringList defaults;
    QStringList added;
    QStringList removed;
};

// Collects all the files in search order without precedence between them: an id in any Removed
// Associations list is removed for the type, whatever the other files say.
Associations associationsFor(const QString& mime) {
    Associations a;
    for (const QString& file : mimeappsFiles()) {
        if (!QFile::exists(file)) continue;
        a.defaults += splitList(readGroup(file, QStringLiteral("Default Applications")).value(mime));
        a.added += splitList(readGroup(file, QStringLiteral("Added Associations")).value(mime));
        a.removed += splitList(readGroup(file, QStringLiteral("Removed Associations")).value(mime));
    }
    return a;
}

// The type first, then its canonical name when mime was an alias, then every ancestor, so handlers
// of the exact type are listed before those of broader types.
QStringList mimeAndParents(const QString& mime) {
    QStringList out{mime};
    QMimeDatabase db;
    const QMimeType t = db.mimeTypeForName(mime);
    if (t.isValid()) {
        if (t.name() != mime) out.append(t.name());  // an alias resolved
        for (const QString& p : t.allAncestors())
            if (!out.contains(p)) out.append(p);
    }
    return out;
}

}  // namespace

// An id is the path under applications with '/' turned into '-': kde/foo.desktop becomes
// kde-foo.desktop. Files are sorted for a stable order. An id is marked seen even when parsing
// fails, so a hidden or invalid entry in the user's folder still hides the system entry of the
// same id.
QList<DesktopApp> DesktopApps::All() {
    QList<DesktopApp> out;
    QHash<QString, bool> seen;
    for (const QString& dir : dataDirs()) {
        const QString apps = dir + QStringLiteral("/applications");
        QDirIterator it(apps, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext()) files.append(it.next());
        files.sort();
        for (const QString& file : files) {
            QString id = file.mid(apps.size() + 1);
            id.replace(u'/', u'-');
            if (seen.contains(id)) continue;  // an earlier folder's entry shadows this one
            seen.insert(id, true);
            DesktopApp app;
            if (parseEntry(file, id, app)) out.append(app);
        }
    }
    return out;
}

// The pointer points into apps and is valid only while that list lives unchanged.
const DesktopApp* DesktopApps::Find(const QList<DesktopApp>& apps, const QString& id) {
    for (const DesktopApp& a : apps)
        if (a.id == id) return &a;
    return nullptr;
}

// For each type from the most specific to the broadest, the defaults and added ids come first,
// then the applications whose entry declares the type. An application is left out if it is removed
// for that type, is already listed, or runs in a terminal.
QList<DesktopApp> DesktopApps::ForMimeType(const QString& mimeType) {
    const QList<DesktopApp> all = All();
    QList<DesktopApp> out;
    auto add = [&](const DesktopApp* a) {
        if (!a || a->terminal) return;
        for (const DesktopApp& o : out)
            if (o.id == a->id) return;
        out.append(*a);
    };
    for (const QString& mime : mimeAndParents(mimeType)) {
        const Associations assoc = associationsFor(mime);
        // Find gives null for ids with no installed entry, and add ignores null.
        for (const QString& id : assoc.defaults + assoc.added)
            if (!assoc.removed.contains(id)) add(Find(all, id));
        for (const DesktopApp& a : all)
            if (a.mimeTypes.contains(mime) && !assoc.removed.contains(a.id)) add(&a);
    }
    return out;
}

DesktopApp DesktopApps::DefaultFor(const QString& mimeType) {
    const QList<DesktopApp> apps = ForMimeType(mimeType);
    // For a type that is not a drawing, the first application is the default, or an empty
    // DesktopApp if there is none.
    if (!IsDrawingMimeType(mimeType)) return apps.isEmpty() ? DesktopApp() : apps.front();
    // Image viewers often claim "image/*" types, DWG among them, and show
    // nothing of a drawing: a CAD program first, else no default at all.
    for (const DesktopApp& a : apps)
        if (IsCadCapable(a)) return a;
    for (const DesktopApp& a : apps)
        if (!IsImageViewer(a)) return a;
    return {};
}

// An exact match ignoring case; parent or wildcard types are not matched.
bool DesktopApps::IsDrawingMimeType(const QString& mimeType) {
    static const QStringList kDrawingTypes = {
        QStringLiteral("image/vnd.dwg"),         QStringLiteral("image/x-dwg"),
        QStringLiteral("application/acad"),      QStringLiteral("application/x-acad"),
        QStringLiteral("application/dwg"),       QStringLiteral("application/x-dwg"),
        QStringLiteral("application/x-autocad"), QStringLiteral("image/vnd.dxf"),
        QStringLiteral("image/x-dxf"),           QStringLiteral("application/dxf"),
        QStringLiteral("application/x-dxf"),     QStringLiteral("drawing/x-dwf"),
        QStringLiteral("model/vnd.dwf"),         QStringLiteral("application/x-dwf"),
        QStringLiteral("model/vnd.dwfx+xps"),
    };
    return kDrawingTypes.contains(mimeType, Qt::CaseInsensitive);
}

// The Engineering category settles the answer at once. Image viewers are excluded even when they
// list drawing types.
bool DesktopApps::IsCadCapable(const DesktopApp& app) {
    if (app.categories.contains(QStringLiteral("Engineering"))) return true;
    if (IsImageViewer(app)) return false;
    for (const QString& m : app.mimeTypes)
        if (IsDrawingMimeType(m)) return true;
    return false;
}

bool DesktopApps::IsImageViewer(const DesktopApp& app) {
    const QStringList& c = app.categories;
    if (c.contains(QStringLiteral("Engineering"))) return false;
    if (c.contains(QStringLiteral("RasterGraphics")) || c.contains(QStringLiteral("Photography")))
        return true;
    if (c.contains(QStringLiteral("Viewer")) && c.contains(QStringLiteral("Graphics")) &&
        !c.contains(QStringLiteral("VectorGraphics")))
        return true;
    // No categories to go by: an entry that takes only images, pictures
    // among them, is one; DWG and DXF also go by "image/" names.
    bool picture = false;
    // With no category to decide: any type outside image/ gives false. {image/png, image/vnd.dwg}
    // gives true, while {image/vnd.dwg} alone, or an empty list, gives false.
    for (const QString& m : app.mimeTypes) {
        if (!m.startsWith(QLatin1String("image/"))) return false;
        picture = picture || !IsDrawingMimeType(m);
    }
    return picture;
}

QString DesktopApps::MimeTypeOf(const QString& path) {
    static QMimeDatabase db;
    // Content is only looked at in regular files: reading a FIFO would wait
    // for a writer.
    if (!PathHasRawBytes(path)) {
        const bool regular = QFileInfo(path).isFile();
        return db.mimeTypeForFile(path, regular ? QMimeDatabase::MatchDefault : QMimeDatabase::MatchExtension)
            .name();
    }
    // Qt cannot open such a name: go by the readable name only.
    return db.mimeTypeForFile(DisplayNameOfBytes(EncodePath(path)), QMimeDatabase::MatchExtension).name();
}

// Works in two passes: the Exec line is split into arguments, then the field codes in unquoted
// arguments are replaced.
QStringList DesktopApps::ExpandExec(const DesktopApp& app, const QString& path, QString* error) {
    // 1. split into arguments, honouring double quotes and their escapes
    struct Arg {
        QString text;
        bool quoted = false;
    };
    QList<Arg> args;
    Arg cur;
    bool inArg = false;
    bool inQuote = false;
    const QString& e = app.exec;
    for (qsizetype i = 0; i < e.size(); ++i) {
        const QChar c = e[i];
        if (inQuote) {
            if (c == u'\\' && i + 1 < e.size() && QStringView(u"\"`$\\").contains(e[i + 1])) {
                cur.text += e[++i];
            } else if (c == u'"') {
                inQuote = false;
            } else {
                cur.text += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArg) {
                args.append(cur);
                cur = Arg();
                inArg = false;
            }
            continue;
        }
        inArg = true;
        // A quote may start in the middle of an argument, and then the whole argument counts as
        // quoted: a"b c" gives one argument, "ab c", whose field codes are kept as they are.
        if (c == u'"') {
            inQuote = true;
            cur.quoted = true;
        } else {
            cur.text += c;
        }
    }
    // An unterminated quote makes the whole line invalid: error text and an empty list.
    if (inQuote) {
        if (error) *error = QStringLiteral("程序的启动命令有误：") + app.exec;
        return {};
    }
    if (inArg) args.append(cur);

    // 2. field codes (not inside quoted arguments)
    const QString uri = QString::fromLatin1(FileClipboard::PathToUri(path));
    QStringList out;
    bool fileUsed = false;
    for (const Arg& a : args) {
        if (a.quoted) {
            out.append(a.text);
            continue;
        }
        // A whole-argument %f or %u gives exactly one argument, even when the path contains
        // spaces.
        if (a.text == u"%F" || a.text == u"%f") {
            out.append(path);
            fileUsed = true;
            continue;
        }
        if (a.text == u"%U" || a.text == u"%u") {
            out.append(uri);
            fileUsed = true;
            continue;
        }
        if (a.text == u"%i") {
            // %i expands to two arguments when the entry has an icon, and to none otherwise.
            if (!app.icon.isEmpty()) out << QStringLiteral("--icon") << app.icon;
            continue;
        }
        QString t;
        for (qsizetype i = 0; i < a.text.size(); ++i) {
            // A '%' at the end of an argument is kept as it is.
            if (a.text[i] != u'%' || i + 1 >= a.text.size()) {
                t += a.text[i];
                continue;
            }
            const QChar code = a.text[++i];
            switch (code.unicode()) {
                case '%': t += u'%'; break;
                case 'f':
                case 'F':
                    t += path;
                    fileUsed = true;
                    break;
                case 'u':
                case 'U':
                    t += uri;
                    fileUsed = true;
                    break;
                case 'c': t += app.name; break;
                case 'k': t += app.file; break;
                default: break;  // %d %D %n %N %v %m and unknown codes are dropped
            }
        }
        // An argument made only of dropped codes, such as "%d", disappears rather than leaving an
        // empty argument.
        if (!t.isEmpty() || a.text.isEmpty()) out.append(t);
    }
    if (out.isEmpty()) {
        if (error) *error = QStringLiteral("程序的启动命令为空");
        return {};
    }
    // When no field code took the file, the path is appended as the last argument.
    if (!fileUsed) out.append(path);
    return out;
}

bool DesktopApps::Launch(const DesktopApp& app, const QString& path, QString* error) {
    QString err;
    const QStringList args = ExpandExec(app, path, &err);
    if (args.isEmpty()) {
        if (error) *error = err;
        return false;
    }
    QString program = args.front();
    // A bare name is looked up on PATH; a name containing '/' is used as given.
    if (!program.contains(u'/')) {
        program = QStandardPaths::findExecutable(program);
        if (program.isEmpty()) {
            if (error) *error = QStringLiteral("找不到程序：") + args.front();
            return false;
        }
    }
    // Everything the child needs is prepared before fork.
    std::vector<QByteArray> bytes;
    bytes.push_back(EncodePath(program));
    for (qsizetype i = 1; i < args.size(); ++i) bytes.push_back(EncodePath(args[i]));
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);

    int report[2];
    // With O_CLOEXEC the write end closes when exec succeeds, so the parent reads 0 bytes. When
    // exec fails, the grandchild writes its errno instead.
    if (pipe2(report, O_CLOEXEC) != 0) {
        if (error) *error = QStringLiteral("无法启动程序");
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        if (error) *error = QStringLiteral("无法启动程序");
        return false;
    }
    if (child == 0) {
        // Detach: the grandchild is adopted by init, so no zombie stays behind.
        setsid();
        const pid_t grand = fork();
        // The middle child exits at once, with 1 if the second fork failed and 0 otherwise. The
        // parent's waitpid reaps it.
        if (grand != 0) _exit(grand < 0 ? 1 : 0);
        close(report[0]);
        execv(argv[0], argv.data());
        const int e = errno;
        (void)!write(report[1], &e, sizeof e);
        _exit(127);
    }
    // The parent closes its own write end before reading, so the read ends once the child
    // processes have closed theirs or exec has closed it.
    close(report[1]);
    int status = 0;
    waitpid(child, &status, 0);
    int execErr = 0;
    ssize_t n;
    do {
        n = read(report[0], &execErr, sizeof execErr);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    // A whole int read means exec failed and carries its errno. Zero bytes means exec succeeded,
    // or that no grandchild was ever made, which the exit status shows.
    if (n == sizeof execErr) {
        if (error)
            *error =
                QStringLiteral("无法启动程序 %1：%2").arg(program, QString::fromLocal8Bit(strerror(execErr)));
        return false;
    }
    // A non-zero or abnormal exit of the middle child means the second fork failed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error) *error = QStringLiteral("无法启动程序");
        return false;
    }
    return true;
}
