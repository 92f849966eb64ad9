#pragma once
// The Qt widget behind a control. It hands every event to its control first,
// inside a guard, so that no handler's failure unwinds into Qt.

#include <QWidget>

class TControl;

class ControlWidget : public QWidget {
public:
    ControlWidget(TControl& control, QWidget* parent, Qt::WindowFlags flags = {});
    // The control goes away before its widget when Qt still holds the widget.
    void Detach() { control_ = nullptr; }

protected:
    bool event(QEvent* event) override;

private:
    TControl* control_;
};
