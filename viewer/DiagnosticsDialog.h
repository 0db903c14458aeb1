#pragma once
// The whole list of what a load met: warnings with their counts, entity types
// not drawn, fonts substituted, and the first damaged objects in detail.
// Opened from the note in the status strip.

#include <QDialog>

#include "cad/model/Diagnostics.h"

class QTreeWidget;

class DiagnosticsDialog : public QDialog {
    Q_OBJECT
public:
    DiagnosticsDialog(const cad::Diagnostics& diagnostics, const QString& path, QWidget* parent = nullptr);
    QTreeWidget* list() const { return list_; }

private:
    QTreeWidget* list_;
};
