/*
 * A fixed-size modal rename dialog holds the item's folder, old name and kind. ShowRenameDialog
 * fills these and preselects the name's stem; BtnOkClick checks the new text, warns when a file's
 * extension changes and renames through FileTransfer::RenameNoReplace. On any failure the reason
 * is shown and the dialog stays open with the stem selected; success closes with mrOk, an
 * unchanged name with mrCancel.
 */
#include "UnitRename.h"

#include "FileTransfer.h"
#include "PathBytes.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <cerrno>

TFrmRename::TFrmRename(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FrmRename"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(312, 146);
    setFont(QFont(QStringLiteral("宋体"), 9));
    setWindowTitle(QStringLiteral("重命名"));

    LabelName = new QLabel(QStringLiteral("新名称:"), this);
    LabelName->move(24, 28);
    LabelName->adjustSize();

    EditNewName = new QLineEdit(this);
    EditNewName->setGeometry(24, 48, 265, 21);
    QPalette pal = EditNewName->palette();
    pal.setColor(QPalette::Base, QColor(245, 244, 247));
    EditNewName->setPalette(pal);

    BtnOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    BtnOk->setGeometry(133, 110, 75, 23);
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    BtnCancel->setGeometry(213, 110, 75, 23);
    setTabOrder(EditNewName, BtnOk);
    setTabOrder(BtnOk, BtnCancel);

    connect(BtnOk, &QPushButton::clicked, this, &TFrmRename::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TFrmRename::reject() {
    done(mrCancel);
}

QString TFrmRename::NameExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot before the last '/' does not count. "a.TXT" gives ".txt", ".bashrc" gives ".bashrc",
    // "Makefile" gives ""; only A-Z are lowered.
    if (dot < 0 || name.indexOf(u'/', dot) >= 0) return {};
    QString ext = name.mid(dot);
    for (QChar& c : ext)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return ext;
}

QString TFrmRename::NameProblem(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("文件名不能为空");
    // A name is one path component: a '/' would move the item elsewhere.
    if (name.contains(u'/')) return QStringLiteral("文件名不能包含 /");
    // "." and ".." name the folder itself or its parent, and a NUL byte would cut the path short.
    if (name == u"." || name == u".." || name.contains(QChar(0))) return QStringLiteral("文件名无效");
    return {};
}

QString TFrmRename::RenameErrorReason(int err) {
    switch (err) {
        case EEXIST:
        // Both codes are reported as a clash with an existing name; codes without their own text
        // get FileTransfer's generic wording.
        case ENOTEMPTY: return QStringLiteral("已存在同名文件");
        case ENOENT: return QStringLiteral("原文件已不存在");
        case EACCES:
        case EPERM: return QStringLiteral("没有权限");
        case EROFS: return QStringLiteral("磁盘是只读的");
        case ENAMETOOLONG: return QStringLiteral("文件名太长");
        default: return FileTransfer::ErrorText(err);
    }
}

void TFrmRename::refocusName() {
    // The box keeps the typed name with its stem selected, ready for another try.
    EditNewName->setFocus(Qt::OtherFocusReason);
    const QString t = EditNewName->text();
    // Folders and names whose only dot is at index 0 get the whole text selected.
    const qsizetype dot = IsFile ? t.lastIndexOf(u'.') : -1;
    EditNewName->setSelection(0, dot > 0 ? dot : t.size());
}

void TFrmRename::BtnOkClick() {
    const QString fresh = EditNewName->text();
    // An unchanged name closes as cancelled without touching the file system.
    if (fresh == OldName) {
        done(mrCancel);
        return;
    }
    // Compared case-insensitively in ASCII, so "a.txt" to "a.TXT" raises no warning; folders are
    // never warned about, and answering No returns to editing.
    if (IsFile && NameExtension(OldName) != NameExtension(fresh)) {
        const auto answer =
            QMessageBox::warning(this, QStringLiteral("警告"), QStringLiteral("文件后缀被修改，确定吗？"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            refocusName();
            return;
        }
    }
    const QString name = EditNewName->text();
    QString reason = NameProblem(name);
    if (reason.isEmpty()) {
        // RenameFolder ends in '/', so concatenation gives full paths; 0 is success and any other
        // value is an errno.
        const int err = FileTransfer::RenameNoReplace(RenameFolder + OldName, RenameFolder + name);
        if (err == 0) {
            done(mrOk);
            return;
        }
        reason = RenameErrorReason(err);
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), QStringLiteral("重命名错误"),
                    QMessageBox::Ok, this);
    box.setInformativeText(reason);
    box.exec();
    refocusName();
}

bool ShowRenameDialog(QWidget* owner, bool isFile, const QString& folder, const QString& oldName,
                      QString* newName) {
    TFrmRename dlg(owner);
    // A non-empty folder gets a trailing '/' added once; an empty one stays empty.
    dlg.RenameFolder = folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
    dlg.OldName = oldName;
    dlg.IsFile = isFile;
    dlg.EditNewName->setText(oldName);
    // Select the name without its extension, ready to be typed over.
    const qsizetype dot = isFile ? oldName.lastIndexOf(u'.') : -1;
    dlg.EditNewName->setSelection(0, dot > 0 ? dot : oldName.size());
    // Esc and closing the window go through reject, which ends with mrCancel.
    const bool renamed = dlg.exec() == TFrmRename::mrOk;
    if (renamed && newName) *newName = dlg.EditNewName->text();
    return renamed;
}
