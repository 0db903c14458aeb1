#pragma once
// While a drawing loads, user input to the window is held off, so that no
// second open (or anything else) starts inside the first. Widgets marked with
// allowDuringLoad() (the wait panel's cancel button) still take input; Escape
// cancels; Alt+F4 and window closing pass through.

#include <QObject>

#include <functional>

class QWidget;

class InputHoldOff : public QObject {
public:
    // Installs itself on the application for its lifetime.
    explicit InputHoldOff(std::function<void()> onEscape);
    ~InputHoldOff() override;

    static void allowDuringLoad(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> onEscape_;
};
