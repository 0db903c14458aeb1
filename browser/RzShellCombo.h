#pragma once
// The folder combo: the current folder of the linked list inside the chain of
// its ancestors, each entry one level deeper than its parent, with the
// namespace root's entries (Home, Desktop, "/", volumes, Trash) beside it.
// Its text box shows the current folder's path and takes a typed or pasted
// one: a folder is browsed, a file's folder is browsed with the file chosen.

#include "ShellListData.h"

#include <QComboBox>

class TRzShellList;

class TRzShellCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TRzShellCombo(QWidget* parent = nullptr);

    void SetShellList(TRzShellList* list);
    TRzShellList* ShellList() const { return list_; }

    // The file-system path of the selected folder; "" when it has none.
    QString SelectedFolderPath() const;
    ShellId EntryId(int index) const;
    int EntryLevel(int index) const;

    // Goes to a typed path ("~" is the home folder, a file:// address is
    // taken as its path); false, after saying so, when nothing is there.
    bool GoToTypedPath(const QString& typed);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

signals:
    // A typed path named a file; its folder is current and its row chosen.
    void FileEntered(const QString& path);

private:
    void rebuild();
    void entryChosen(int index);
    void showCurrentPath();

    TRzShellList* list_ = nullptr;
    bool filling_ = false;
};
