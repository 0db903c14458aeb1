/*
 * Entry points from the browser to the desktop: opening a file with its default program or the
 * Open With dialog, showing the Properties dialog modally, and deleting through the
 * shell-operation call.
 */
#include "ShellServices.h"

#include "DesktopApps.h"
#include "FileCommands.h"
#include "OpenWithDialog.h"
#include "PropertiesDialog.h"

void ShellOpenFile(QWidget* owner, const QString& path) {
    if (path.isEmpty()) return;
    // The default program is looked up by the file's MIME type; the error text is collected but
    // not shown.
    const DesktopApp app = DesktopApps::DefaultFor(DesktopApps::MimeTypeOf(path));
    QString error;
    // No associated program, or one that cannot start: let the user choose.
    if (app.id.isEmpty() || !DesktopApps::Launch(app, path, &error)) ShowOpenWithDialog(owner, path);
}

void ShowFileProperties(const QString& path) {
    if (path.isEmpty()) return;
    TPropertiesDialog dlg(path);
    dlg.exec();
}

bool ShellFileOperation(const QStringList& paths, bool allowUndo, int function, QWidget* owner) {
    // Only FO_DELETE of a non-empty list does anything; other functions return false untouched,
    // and allowUndo is passed inverted as DeleteItems' third argument.
    if (function != FO_DELETE || paths.isEmpty()) return false;
    return DeleteItems(owner, paths, !allowUndo);
}
