#pragma once
// The print dialog: where to (a printer or a PDF file), paper, orientation,
// what part, at what scale, centred, black and white, lineweights; a preview
// of the page follows every choice.

#include <QDialog>
#include <QImage>

#include "PrintJob.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class TPrintDialog : public QDialog {
    Q_OBJECT
public:
    // `initial` is what the choices start from; `screenView` the part of the
    // tab on screen (for "当前视图"); `pdfFile` the file proposed for PDF.
    TPrintDialog(const cad::render::ResolvedLayouts& layouts, int tab, const cad::Header& header,
                 const PrintChoice& initial, const cad::render::Box2& screenView, const QString& pdfFile,
                 QWidget* parent = nullptr);

    PrintChoice choice() const;
    // Empty for a PDF file.
    QString printerName() const;
    QString pdfFile() const;
    // The page as the preview shows it (for tests and a look).
    const QImage& previewImage() const { return preview_; }

    QComboBox* destinationBox() const { return destination_; }
    QComboBox* paperBox() const { return paper_; }
    QComboBox* areaBox() const { return area_; }
    QComboBox* scaleBox() const { return scale_; }
    QDoubleSpinBox* customScale() const { return custom_; }
    QLineEdit* fileEdit() const { return file_; }
    QRadioButton* landscapeButton() const { return landscape_; }
    QCheckBox* monochromeBox() const { return mono_; }

private:
    void updatePreview();
    void updateEnabled();
    QPageSize pageSize() const;

    const cad::render::ResolvedLayouts& layouts_;
    int tab_;
    const cad::Header& header_;
    cad::render::Box2 screenView_;
    double unitMm_;  // millimetres per unit of the tab at 1:1
    QPageSize ownPaper_;

    QComboBox* destination_;
    QLineEdit* file_;
    QComboBox* paper_;
    QRadioButton* portrait_;
    QRadioButton* landscape_;
    QComboBox* area_;
    QComboBox* scale_;
    QDoubleSpinBox* custom_;
    QCheckBox* centred_;
    QCheckBox* mono_;
    QCheckBox* lineweights_;
    QLabel* previewLabel_;
    QLabel* scaleNote_;
    QImage preview_;
};
