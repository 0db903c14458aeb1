#pragma once
// The rename dialog: asks for a new name of one file or folder of the current
// folder and renames it itself, never replacing an existing item.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TFrmRename : public QDialog {
    Q_OBJECT
public:
    // Modal results: 1 renamed, 2 cancelled (also Esc and closing).
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    explicit TFrmRename(QWidget* owner = nullptr);

    QString RenameFolder;  // ends in '/'
    QString OldName;
    bool IsFile = true;

    QLabel* LabelName = nullptr;
    QLineEdit* EditNewName = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

    void BtnOkClick();
    void reject() override;  // Esc and the window's close: result 2

    // The extension of a name: from the last '.' to the end, lower-cased in
    // the ASCII range; "" without a dot.
    static QString NameExtension(const QString& name);

    // Why a name cannot be used, before the file system is asked: "" when
    // it may be tried.
    static QString NameProblem(const QString& name);
    // The user's words for a failed rename (errno).
    static QString RenameErrorReason(int err);

private:
    void refocusName();
};

// Returns true exactly when the item was renamed; *newName then holds the
// name it has now.
bool ShowRenameDialog(QWidget* owner, bool isFile, const QString& folder, const QString& oldName,
                      QString* newName = nullptr);
