#pragma once
// "查找文字": finds every text of the drawing shown (see TextSearch.h for what
// counts) that holds the typed words, lists the hits, and on choosing one
// zooms the view to it and frames it. Stays open beside the drawing.

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

#include "TextMatch.h"
#include "cad/render/TextSearch.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class TDwgViewX;
class TViewOverlay;

class TFindTextDialog : public QDialog {
    Q_OBJECT
public:
    // Hits listed at most; a search that finds more says so.
    static constexpr int kMaxListed = 5000;

    explicit TFindTextDialog(TDwgViewX* view, QWidget* parent = nullptr);
    ~TFindTextDialog() override;

    QLineEdit* EditFind = nullptr;
    QCheckBox* CheckCase = nullptr;
    QCheckBox* CheckWholeWord = nullptr;
    QPushButton* BtnFind = nullptr;
    QTreeWidget* ListHits = nullptr;
    QLabel* LabelCount = nullptr;

    // Runs the query over the drawing the view shows now.
    void Search();
    // Zooms to the listed hit `row` and frames it.
    void ShowHit(int row);
    // The drawing changed: the old hits and the frame go.
    void DrawingChanged();

    int hitCount() const { return int(hits_.size()); }
    std::optional<cad::render::Box2> markedBox() const { return marked_; }

protected:
    void hideEvent(QHideEvent* e) override;

private:
    void clearHits();

    TDwgViewX* view_;
    QPointer<TViewOverlay> mark_;  // lives on the view; gone with it
    QTimer* typing_ = nullptr;
    std::vector<cad::render::TextItem> hits_;
    const void* searched_ = nullptr;  // the resolved drawing the hits belong to
    std::optional<cad::render::Box2> marked_;
};
