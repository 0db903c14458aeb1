#pragma once
// The Properties dialog of a file or folder: name, type, location, size (a
// folder's total is summed in the background), times, permissions, owner.

#include <QDialog>
#include <QFutureWatcher>

#include <atomic>
#include <functional>
#include <memory>

class QFormLayout;
class QLabel;
class TPropertiesDialog;

// Rows that another part of the program adds for the files it knows (a
// drawing's version, code page, entities, picture). Installed by the
// application, so the browser needs no drawing reader.
using PropertiesExtension = std::function<void(TPropertiesDialog& dialog, const QString& path)>;
void SetPropertiesExtension(PropertiesExtension extension);

struct FolderTotal {
    qint64 bytes = 0;
    qint64 files = 0;
    qint64 folders = 0;
    bool complete = true;  // false when stopped early
};

// Sums a folder tree without following links; stops soon after *stop is set.
FolderTotal SumFolder(const QString& path, const std::atomic_bool* stop);

class TPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPropertiesDialog(const QString& path, QWidget* parent = nullptr);
    ~TPropertiesDialog() override;

    QLabel* SizeLabel() const { return size_; }
    // Text of the value row with this caption ("名称:", "大小:", ...).
    QString Value(const QString& caption) const;
    // A row under the others (for an extension); returns its value label.
    QLabel* AddRow(const QString& caption, const QString& value);
    // A picture row under the others.
    QLabel* AddPictureRow(const QString& caption);
    bool SizeDone() const { return sizeDone_; }

signals:
    void sizeFinished();

private:
    QLabel* size_ = nullptr;
    QFormLayout* form_ = nullptr;
    QList<QPair<QString, QLabel*>> rows_;
    std::shared_ptr<std::atomic_bool> stop_;
    QFutureWatcher<FolderTotal>* watcher_ = nullptr;
    bool sizeDone_ = false;
};
