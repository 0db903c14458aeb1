#pragma once
// "导出": asks what to export (the current view or the whole drawing), the
// format, the size in pixels, the background and the file, then writes the
// file in the background so the window stays usable.

#include <QDialog>
#include <QFutureWatcher>

#include "DrawingExport.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TExportDialog : public QDialog {
    Q_OBJECT
public:
    TExportDialog(ExportSource source, const QString& drawingPath, QWidget* parent = nullptr);
    ~TExportDialog() override;

    QRadioButton* RadioView = nullptr;
    QRadioButton* RadioWhole = nullptr;
    QComboBox* ComboFormat = nullptr;
    QSpinBox* SpinWidth = nullptr;
    QSpinBox* SpinHeight = nullptr;
    QCheckBox* CheckWhite = nullptr;
    QLineEdit* EditPath = nullptr;
    QPushButton* BtnBrowse = nullptr;
    QPushButton* BtnExport = nullptr;
    QPushButton* BtnCancel = nullptr;
    QLabel* LabelStatus = nullptr;

    ExportOptions options() const;
    const ExportFormat* format() const;
    bool busy() const { return watcher_ != nullptr; }

    // Checks the choices, asks before replacing a file, and starts writing;
    // the dialog closes when the file is written.
    void Export();

signals:
    void exported(const QString& path);

public slots:
    void reject() override;  // not while writing

private:
    void areaChanged();
    void widthChanged(int w);
    void heightChanged(int h);
    void browse();
    void finished();
    double aspect() const;  // height / width of the chosen area

    ExportSource source_;
    QFutureWatcher<QString>* watcher_ = nullptr;
    QString writing_;
    bool syncing_ = false;
};
