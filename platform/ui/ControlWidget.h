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
    TControl* Control() const { return control_; }

protected:
    bool event(QEvent* event) override;

private:
    TControl* control_;
};

// The control behind a widget, or none for widgets of Qt's own.
inline TControl* ControlOf(QWidget* widget)
{
    auto* own = dynamic_cast<ControlWidget*>(widget);
    return own != nullptr ? own->Control() : nullptr;
}
