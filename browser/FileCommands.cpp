/*
 * Carries out the user's file commands: trash or delete, copy or cut to the clipboard, paste and
 * open. Delete and paste go item by item, keep going past single failures and collect their
 * messages, then show one error box at the end through reportFailures. Paste reads the clipboard
 * through FileClipboard and hands each item to FileTransfer, asking before it replaces an existing
 * item.
 */
#include "FileCommands.h"

#include "FileClipboard.h"
#include "FileTransfer.h"
#include "FreedesktopTrash.h"
#include "PathBytes.h"
#include "ShellServices.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>

namespace {

QString shownName(const QString& path) {
    return DisplayNameOfBytes(EncodePath(path.mid(path.lastIndexOf(u'/') + 1)));
}

void reportFailures(QWidget* owner, const QString& head, const QStringList& errors) {
    if (errors.isEmpty()) return;
    // Caps the box at ten messages. With 14 failures it shows ten of them, then a line giving the
    // total of 14.
    QStringList lines = errors.mid(0, 10);
    if (errors.size() > 10) lines.append(QStringLiteral("……共 %1 项失败").arg(errors.size()));
    QMessageBox::critical(owner, QStringLiteral("错误"), head + QStringLiteral("\n\n") + lines.join(u'\n'));
}

}  // namespace

bool DeleteItems(QWidget* owner, const QStringList& paths, bool permanent) {
    if (paths.isEmpty()) return false;
    const QString question =
        permanent ? QStringLiteral("确实要永久删除这 %1 项吗？删除后无法恢复。").arg(paths.size())
                  : QStringLiteral("确实要把这 %1 项移到回收站吗？").arg(paths.size());
    const auto answer =
        QMessageBox::question(owner, permanent ? QStringLiteral("删除") : QStringLiteral("移到回收站"),
                              question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // No is the default button, so pressing Enter or closing the dialog does nothing.
    if (answer != QMessageBox::Yes) return false;
    QStringList errors;
    int done = 0;
    for (const QString& p : paths) {
        QString err;
        bool ok;
        if (permanent) {
            ok = FileTransfer::DeletePermanently(p, &err);
        } else {
            const FreedesktopTrash::Result r = FreedesktopTrash::MoveToTrash(p);
            ok = r.ok;
            err = r.error;
        }
        if (ok)
            ++done;
        else
            errors.append(err);
    }
    reportFailures(
        owner, permanent ? QStringLiteral("以下项目未能删除：") : QStringLiteral("以下项目未能移到回收站："),
        errors);
    // True only when every item succeeded. On partial success it returns false, although the items
    // already handled are gone.
    return done == paths.size();
}

void CopyItemsToClipboard(const QStringList& paths, bool cut) {
    if (paths.isEmpty()) return;
    // The clipboard takes ownership of the QMimeData that Encode allocated.
    QGuiApplication::clipboard()->setMimeData(FileClipboard::Encode(paths, cut));
}

int PasteFromClipboard(QWidget* owner, const QString& folder) {
    QStringList sources;
    bool cut = false;
    // Returns 0 without acting when there is no target folder or the clipboard holds no local
    // files.
    if (folder.isEmpty() || !FileClipboard::Decode(QGuiApplication::clipboard()->mimeData(), &sources, &cut))
        return 0;
    // A folder that already ends in a slash is not given a second one, so "/" stays "/".
    const QString base = folder.endsWith(u'/') ? folder : folder + u'/';
    QStringList errors;
    int pasted = 0;
    bool replaceAll = false;
    for (const QString& src : sources) {
        // A source removed since it was copied is reported as missing and skipped.
        if (!FileTransfer::Exists(src)) {
            errors.append(src + QStringLiteral("：") + FileTransfer::ErrorText(ENOENT));
            continue;
        }
        const QString name = src.mid(src.lastIndexOf(u'/') + 1);
        QString dst = base + name;
        QString err;
        bool ok;
        // Pasting into the folder the item came from: a cut is a no-op and is not counted, while a
        // copy gets a free " - 副本" name.
        if (dst == src) {
            if (cut) continue;  // moved onto itself: nothing to do
            dst = base + FileTransfer::FreeCopyName(folder, name);
            ok = FileTransfer::Copy(src, dst, &err);
        } else if (FileTransfer::Exists(dst)) {
            // Only reached when the target exists. Pasting /a into /a/b gives /a/b/a, which lies
            // inside /a and is refused. When the target does not exist, Copy and Move make the
            // same check themselves.
            if (FileTransfer::IsInside(dst, src)) {
                errors.append(src + QStringLiteral("：不能放到它自己里面"));
                continue;
            }
            // Starts as YesToAll, so once replaceAll is set every later conflict is replaced
            // without asking.
            QMessageBox::StandardButton answer = QMessageBox::YesToAll;
            if (!replaceAll) {
                answer = QMessageBox::question(
                    owner, QStringLiteral("确认替换"),
                    QStringLiteral("此位置已经有名为“%1”的项目。\n要用粘贴的项目替换它吗？")
                        .arg(shownName(dst)),
                    QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::Cancel,
                    QMessageBox::No);
            }
            // Cancel ends the whole paste and keeps what was already pasted. No skips only this
            // item.
            if (answer == QMessageBox::Cancel) break;
            if (answer == QMessageBox::No) continue;
            if (answer == QMessageBox::YesToAll) replaceAll = true;
            ok = FileTransfer::Replace(src, dst, cut, &err);
        } else {
            ok = cut ? FileTransfer::Move(src, dst, &err) : FileTransfer::Copy(src, dst, &err);
        }
        if (ok)
            ++pasted;
        else
            errors.append(err);
    }
    // Clearing happens only when the cut pasted without any error, so after a failure the
    // remaining items can still be pasted from the clipboard.
    if (cut && pasted > 0 && errors.isEmpty()) QGuiApplication::clipboard()->clear();  // a cut is pasted once
    reportFailures(owner, QStringLiteral("以下项目未能粘贴："), errors);
    return pasted;
}

void OpenItemsWithDesktop(QWidget* owner, const QStringList& paths) {
    // Each path is opened on its own. Failures are not collected here.
    for (const QString& p : paths) ShellOpenFile(owner, p);
}
