/*
 * Shows the properties of one path: statx reads its metadata without following links, and name,
 * type, location, size, times, permissions and owner appear as selectable rows. A folder's size is
 * summed on a worker thread through SumFolder. The result arrives through a QFutureWatcher, which
 * fills the size row and emits sizeFinished, while a shared stop flag lets the destructor end the
 * walk. For items that are not folders, an extension callback set by SetPropertiesExtension can
 * add rows. Value reads a row back by its caption.
 */
#include "PropertiesDialog.h"

#include "BrowserIcons.h"
#include "DesktopApps.h"
#include "PathBytes.h"
#include "ShellListData.h"
#include "ShellNamespace.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// Below 1024 only the plain byte count is shown. Larger sizes add the exact count with separators:
// 1536 gives "1.50 KB (1,536 字节)".
QString bytesText(qint64 bytes) {
    QString digits = QString::number(bytes);
    // Commas go in every three digits from the right, and the test i > 0 keeps one from being
    // placed in front. For "1536", i starts at 1, giving "1,536".
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, u',');
    QString human;
    if (bytes >= (qint64(1) << 30))
        human = QString::number(double(bytes) / double(qint64(1) << 30), 'f', 2) + QStringLiteral(" GB");
    else if (bytes >= (1 << 20))
        human = QString::number(double(bytes) / double(1 << 20), 'f', 2) + QStringLiteral(" MB");
    else if (bytes >= 1024)
        human = QString::number(double(bytes) / 1024.0, 'f', 2) + QStringLiteral(" KB");
    else
        human = QString::number(bytes) + QStringLiteral(" 字节");
    return bytes >= 1024 ? human + QStringLiteral(" (%1 字节)").arg(digits) : human;
}

QString timeText(qint64 sec, qint64 nsec) {
    // A time of zero or earlier shows as unknown, and nanoseconds are cut down to milliseconds.
    if (sec <= 0) return QStringLiteral("未知");
    return QDateTime::fromMSecsSinceEpoch(sec * 1000 + nsec / 1000000)
        .toString(QStringLiteral("yyyy年M月d日 HH:mm:ss"));
}

QString permissionText(mode_t mode) {
    QString s;
    const char* rwx = "rwxrwxrwx";
    // The mask 0400 >> i walks the bits from owner read to others execute. Mode 0644 gives
    // "rw-r--r-- (0644)", and the octal part keeps the setuid, setgid and sticky bits through
    // 07777.
    for (int i = 0; i < 9; ++i) s += (mode & (0400 >> i)) ? QChar::fromLatin1(rwx[i]) : u'-';
    return s + QStringLiteral(" (%1)").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

// The reentrant lookups fill the shared buffer. The user name is copied out before the group
// lookup reuses it. An id with no entry, or a lookup that fails, shows as its number.
QString ownerText(uid_t uid, gid_t gid) {
    QString user = QString::number(uid);
    QString group = QString::number(gid);
    struct passwd pw {};
    struct passwd* pwp = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &pwp) == 0 && pwp)
        user = QString::fromLocal8Bit(pw.pw_name);
    struct group gr {};
    struct group* grp = nullptr;
    if (getgrgid_r(gid, &gr, buf.data(), buf.size(), &grp) == 0 && grp)
        group = QString::fromLocal8Bit(gr.gr_name);
    return user + QStringLiteral("（组 ") + group + QStringLiteral("）");
}

// A function-local static, created on first use and shared by every dialog.
PropertiesExtension& extension() {
    static PropertiesExtension e;
    return e;
}

// Names and paths without blanks ("plan_A1_final.dwg") have no place to wrap;
// a zero-width space after each separator lets them wrap there instead of
// being cut at the dialog's edge. Copies taken from the dialog are cleaned
// of them (see the clipboard watch in the constructor).
QString wrappable(const QString& s) {
    QString out;
    out.reserve(s.size() + s.size() / 4);
    for (QChar c : s) {
        out += c;
        if (c == u'_' || c == u'/' || c == u'.' || c == u'-') out += QChar(0x200B);
    }
    return out;
}

// fstatat runs relative to the open folder and does not follow links, so a link counts as a file
// with its own size and linked folders are never entered. Subfolders are collected first and
// walked only after closedir, so the recursion holds one folder handle at a time. Unreadable
// folders are skipped, and the walk stops below depth 512.
void sumInto(const QByteArray& dir, FolderTotal& t, const std::atomic_bool* stop, int depth) {
    if (depth > 512) return;
    DIR* d = opendir(dir.constData());
    if (!d) return;
    const int fd = dirfd(d);
    std::vector<QByteArray> subdirs;
    while (dirent* e = readdir(d)) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            t.complete = false;
            break;
        }
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        struct stat st {};
        if (fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            ++t.folders;
            subdirs.emplace_back(dir + '/' + n);
        } else {
            ++t.files;
            t.bytes += st.st_size;
        }
    }
    closedir(d);
    for (const QByteArray& s : subdirs) {
        if (!t.complete) return;
        sumInto(s, t, stop, depth + 1);
    }
}

}  // namespace

FolderTotal SumFolder(const QString& path, const std::atomic_bool* stop) {
    FolderTotal t;
    sumInto(EncodePath(path), t, stop, 0);
    return t;
}

TPropertiesDialog::TPropertiesDialog(const QString& path, QWidget* parent)
    : QDialog(parent), stop_(std::make_shared<std::atomic_bool>(false)) {
    setObjectName(QStringLiteral("PropertiesDialog"));
    setFont(QFont(QStringLiteral("宋体"), 9));
    const QString norm = shellns::NormalizePath(path);
    const QString name =
        norm == u"/" ? norm : DisplayNameOfBytes(EncodePath(norm.mid(norm.lastIndexOf(u'/') + 1)));
    setWindowTitle(name + QStringLiteral(" 属性"));
    setMinimumWidth(380);

    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(IconForPath(norm).pixmap(32, 32));
    head->addWidget(icon);
    auto* title = new QLabel(wrappable(name), this);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    title->setWordWrap(true);
    head->addWidget(title, 1);
    layout->addLayout(head);
    // Strips zero-width spaces from any clipboard text while the dialog exists, not only from text
    // copied out of it. The second dataChanged that setText causes finds no such characters, so
    // the cleanup does not repeat.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [] {
        QClipboard* cb = QGuiApplication::clipboard();
        const QString text = cb->text();
        if (text.contains(QChar(0x200B))) cb->setText(QString(text).remove(QChar(0x200B)));
    });
    form_ = new QFormLayout;
    layout->addLayout(form_);
    auto add = [&](const QString& caption, const QString& value) { return AddRow(caption, value); };

    struct statx sx {};
    const QByteArray bytes = EncodePath(norm);
    // STATX_BTIME is only a request; whether the creation time was filled in is checked through
    // stx_mask below.
    const bool ok =
        statx(AT_FDCWD, bytes.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0;
    const bool isLink = ok && S_ISLNK(sx.stx_mode);
    struct stat target {};
    // isDir follows a link so the type reads as a folder, but the size uses the link's own mode,
    // so a link to a folder shows the link's size and is not summed.
    const bool isDir = ok && (S_ISDIR(sx.stx_mode) ||
                              (isLink && stat(bytes.constData(), &target) == 0 && S_ISDIR(target.st_mode)));

    add(QStringLiteral("名称:"), name);
    QString type;
    if (!ok)
        type = QStringLiteral("（无法读取）");
    else if (isDir)
        type = QStringLiteral("文件夹");
    else {
        QMimeDatabase db;
        const QMimeType m = db.mimeTypeForName(DesktopApps::MimeTypeOf(norm));
        type = m.comment().isEmpty() ? m.name() : m.comment() + QStringLiteral(" (") + m.name() + u')';
    }
    if (isLink) type = QStringLiteral("链接，指向 ") + type;
    add(QStringLiteral("类型:"), type);
    const qsizetype slash = norm.lastIndexOf(u'/');
    const QString location = slash <= 0 ? QStringLiteral("/") : norm.left(slash);
    add(QStringLiteral("位置:"), DisplayNameOfBytes(EncodePath(location)));
    // The size row starts empty and is filled by one of the three branches below.
    size_ = add(QStringLiteral("大小:"), QString());
    if (!ok) {
        size_->setText(QStringLiteral("未知"));
        sizeDone_ = true;
    } else if (S_ISDIR(sx.stx_mode)) {
        size_->setText(QStringLiteral("正在计算……"));
        watcher_ = new QFutureWatcher<FolderTotal>(this);
        connect(watcher_, &QFutureWatcher<FolderTotal>::finished, this, [this] {
            const FolderTotal t = watcher_->result();
            size_->setText(bytesText(t.bytes) +
                           QStringLiteral("，%1 个文件，%2 个文件夹").arg(t.files).arg(t.folders));
            sizeDone_ = true;
            emit sizeFinished();
        });
        // The lambda holds its own shared_ptr, so the flag outlives the dialog while the worker
        // still reads it.
        auto stop = stop_;
        watcher_->setFuture(QtConcurrent::run([norm, stop] { return SumFolder(norm, stop.get()); }));
    } else {
        size_->setText(bytesText(qint64(sx.stx_size)));
        sizeDone_ = true;
    }
    if (ok) {
        add(QStringLiteral("创建时间:"), (sx.stx_mask & STATX_BTIME)
                                             ? timeText(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                             : QStringLiteral("未知"));
        add(QStringLiteral("修改时间:"), timeText(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec));
        add(QStringLiteral("访问时间:"), timeText(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec));
        add(QStringLiteral("权限:"), permissionText(sx.stx_mode));
        add(QStringLiteral("所有者:"), ownerText(sx.stx_uid, sx.stx_gid));
    }
    // The extension runs only for readable items that are neither folders nor links to folders.
    if (ok && !isDir && extension()) extension()(*this, norm);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

// Returns the label so the caller can update it later. rows_ keeps the caption with the label for
// Value.
QLabel* TPropertiesDialog::AddRow(const QString& caption, const QString& value) {
    auto* l = new QLabel(wrappable(value), this);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setWordWrap(true);
    l->setMinimumWidth(240);
    form_->addRow(caption, l);
    rows_.append({caption, l});
    return l;
}

// An empty label that the caller fills, for example with a pixmap.
QLabel* TPropertiesDialog::AddPictureRow(const QString& caption) {
    auto* l = new QLabel(this);
    l->setMinimumSize(64, 48);
    form_->addRow(caption, l);
    rows_.append({caption, l});
    return l;
}

void SetPropertiesExtension(PropertiesExtension e) {
    extension() = std::move(e);
}

TPropertiesDialog::~TPropertiesDialog() {
    // The sum stops at its next entry; waiting for it keeps its result from
    // arriving at a dialog that is gone.
    stop_->store(true);
    if (watcher_) watcher_->waitForFinished();
}

// Returns the first row with this caption, without the zero-width spaces added for wrapping. An
// unknown caption gives an empty string.
QString TPropertiesDialog::Value(const QString& caption) const {
    for (const auto& r : rows_)
        if (r.first == caption) return r.second->text().remove(QChar(0x200B));
    return {};
}
