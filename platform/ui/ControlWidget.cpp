/*
 * Forwards each event to the attached control, and lets QWidget handle it as well unless the
 * control reports it handled; once detached, only QWidget sees events.
 */
#include "platform/ui/ControlWidget.h"

#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"

ControlWidget::ControlWidget(TControl& control, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), control_(&control)
{
}

bool ControlWidget::event(QEvent* event)
{
    bool handled = false;
    if (control_ != nullptr)
        GuardedCall([&] { handled = control_->WidgetEvent(*event); }, control_);
    return handled || QWidget::event(event);
}
