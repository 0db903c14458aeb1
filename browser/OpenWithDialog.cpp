/*
 * Builds the Open With list in up to three headed sections (CAD programs, recommended programs,
 * other programs) and launches the program chosen. Each selectable row stores its index into apps_
 * under kAppIndexRole. Heading rows store no index and have no item flags, so the OK button,
 * double clicks and Chosen all ignore them. ShowOpenWithDialog supplies the programs registered
 * for the file's MIME type plus all installed ones, then runs the dialog and launches the choice.
 */
#include "OpenWithDialog.h"

#include "BrowserIcons.h"
#include "CADFunctions.h"
#include "PathBytes.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kAppIndexRole = Qt::UserRole + 1;

// An absolute path is loaded as an icon file, and otherwise a theme icon of that name is used.
// When neither works, the generic executable icon is tried, then the fallback file icon.
QIcon appIcon(const QString& icon) {
    EnsureIconTheme();
    if (icon.startsWith(u'/')) return QIcon(icon);
    if (!icon.isEmpty() && QIcon::hasThemeIcon(icon)) return QIcon::fromTheme(icon);
    if (QIcon::hasThemeIcon(QStringLiteral("application-x-executable")))
        return QIcon::fromTheme(QStringLiteral("application-x-executable"));
    return FallbackFileIcon();
}

}  // namespace

TOpenWithDialog::TOpenWithDialog(const QString& path, const QList<DesktopApp>& forType,
                                 const QList<DesktopApp>& others, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("OpenWithDialog"));
    setWindowTitle(QStringLiteral("打开方式"));
    setFont(QFont(QStringLiteral("宋体"), 9));
    resize(380, 420);
    auto* layout = new QVBoxLayout(this);
    const QString name = DisplayNameOfBytes(EncodePath(path.mid(path.lastIndexOf(u'/') + 1)));
    auto* label = new QLabel(QStringLiteral("选择用来打开“%1”的程序：").arg(name), this);
    label->setWordWrap(true);
    layout->addWidget(label);
    list_ = new QListWidget(this);
    list_->setIconSize(QSize(24, 24));
    layout->addWidget(list_, 1);

    auto heading = [&](const QString& text) {
        auto* item = new QListWidgetItem(text, list_);
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
        item->setFlags(Qt::NoItemFlags);
    };
    // The index is taken before the append, so it equals the program's position in apps_. The
    // tooltip shows the Exec line.
    auto addApp = [&](const DesktopApp& a) {
        auto* item = new QListWidgetItem(appIcon(a.icon), a.name, list_);
        item->setData(kAppIndexRole, int(apps_.size()));
        item->setToolTip(a.exec);
        apps_.append(a);
    };
    const bool drawing = IsDwgFile(path) || IsDxfFile(path) || IsDwfFile(path);
    const auto listed = [&](const DesktopApp& a) {
        for (const DesktopApp& x : apps_)
            if (x.id == a.id) return true;
        return false;
    };
    // Takes the list by value and returns it sorted by locale-aware name comparison.
    auto byName = [](QList<DesktopApp> list) {
        std::sort(list.begin(), list.end(), [](const DesktopApp& x, const DesktopApp& y) {
            return x.name.localeAwareCompare(y.name) < 0;
        });
        return list;
    };
    // For a drawing, programs that read drawings come first and image
    // viewers (which may claim the type) go among the others.
    QList<DesktopApp> cad, recommended, rest;
    // For drawings, CAD-capable programs go to their own section and image viewers are kept out of
    // the recommended ones; they still appear among the others below. For any other file, every
    // registered program is recommended.
    for (const DesktopApp& a : forType) {
        if (drawing && DesktopApps::IsCadCapable(a))
            cad.append(a);
        else if (!drawing || !DesktopApps::IsImageViewer(a))
            recommended.append(a);
    }
    // Drawings also get every installed CAD-capable program that does not claim the type, in name
    // order, skipping hidden programs, terminal programs and ids already present.
    if (drawing)
        for (const DesktopApp& a : byName(others))
            if (!a.noDisplay && !a.terminal && DesktopApps::IsCadCapable(a) && !DesktopApps::Find(cad, a.id))
                cad.append(a);
    if (!cad.isEmpty()) {
        heading(QStringLiteral("CAD 程序"));
        for (const DesktopApp& a : cad) addApp(a);
    }
    if (!recommended.isEmpty()) {
        heading(QStringLiteral("推荐的程序"));
        for (const DesktopApp& a : recommended) addApp(a);
    }
    // Each program not yet listed, hidden or run in a terminal is added once by id, then the
    // section is sorted by name.
    for (const DesktopApp& a : forType + others)
        if (!listed(a) && !a.noDisplay && !a.terminal && !DesktopApps::Find(rest, a.id)) rest.append(a);
    if (!rest.isEmpty()) {
        heading(QStringLiteral("其他程序"));
        for (const DesktopApp& a : byName(rest)) addApp(a);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // OK stays disabled until the current row is a program row.
    ok->setEnabled(false);
    connect(list_, &QListWidget::currentItemChanged, this,
            [this, ok](QListWidgetItem* cur) { ok->setEnabled(cur && cur->data(kAppIndexRole).isValid()); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item->data(kAppIndexRole).isValid()) accept();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The first program is proposed, but for a drawing never one that cannot read it.
    const int proposable = drawing ? int(cad.size() + recommended.size()) : int(apps_.size());
    for (int i = 0; i < list_->count() && proposable > 0; ++i)
        if (list_->item(i)->data(kAppIndexRole).isValid()) {
            list_->setCurrentRow(i);
            break;
        }
}

// Gives a default DesktopApp when there is no current row, or when it is a heading.
DesktopApp TOpenWithDialog::Chosen() const {
    const QListWidgetItem* item = list_->currentItem();
    if (!item || !item->data(kAppIndexRole).isValid()) return {};
    const int i = item->data(kAppIndexRole).toInt();
    return i >= 0 && i < apps_.size() ? apps_[i] : DesktopApp();
}

bool ShowOpenWithDialog(QWidget* owner, const QString& path) {
    const QString mime = DesktopApps::MimeTypeOf(path);
    TOpenWithDialog dlg(path, DesktopApps::ForMimeType(mime), DesktopApps::All(), owner);
    if (dlg.exec() != QDialog::Accepted) return false;
    const DesktopApp app = dlg.Chosen();
    // An empty id means no program was chosen, so nothing is launched.
    if (app.id.isEmpty()) return false;
    QString error;
    if (DesktopApps::Launch(app, path, &error)) return true;
    QMessageBox::critical(owner, QStringLiteral("错误"), error);
    return false;
}
