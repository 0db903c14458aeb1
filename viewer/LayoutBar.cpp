/*
 * The tabs under the drawing; filling_ keeps layoutChosen silent while setLayouts rebuilds the
 * tabs, so only a tab the user picks emits it.
 */
#include "LayoutBar.h"

LayoutBar::LayoutBar(QWidget* parent) : QTabBar(parent) {
    setObjectName(QStringLiteral("LayoutBar"));
    setShape(QTabBar::RoundedSouth);
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideNone);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QTabBar::currentChanged, this, [this](int index) {
        // Index -1 means no tab is left and is ignored.
        if (!filling_ && index >= 0) emit layoutChosen(index);
    });
}

void LayoutBar::setLayouts(const std::vector<std::string>& names, int current) {
    // Removing and adding tabs moves the current index and fires currentChanged; filling_ silences
    // it.
    filling_ = true;
    while (count() > 0) removeTab(count() - 1);
    for (std::size_t i = 0; i < names.size(); ++i)
        addTab(i == 0 ? QStringLiteral("模型") : QString::fromStdString(names[i]));
    if (current >= 0 && current < count()) setCurrentIndex(current);
    filling_ = false;
}
