#pragma once
// The tabs under the drawing: the model and each sheet, in tab order. The
// model's tab reads "模型"; sheets keep the names the drawing gives them.

#include <QTabBar>

#include <string>
#include <vector>

class LayoutBar : public QTabBar {
    Q_OBJECT
public:
    explicit LayoutBar(QWidget* parent = nullptr);

    // One tab per name, the model first; `current` is selected without
    // emitting layoutChosen.
    void setLayouts(const std::vector<std::string>& names, int current);
    void clearLayouts() { setLayouts({}, 0); }

signals:
    // The user picked another tab.
    void layoutChosen(int index);

private:
    bool filling_ = false;
};
