/*
 * Implements the base control and TWinControl. The base control keeps its bounds, visibility,
 * colour and hint itself and mirrors them onto a Qt widget once it has one; TWinControl keeps the
 * child list and lays the children out. A child gets its widget when it is parented to a control
 * that already has one, or later through WidgetReady when the parent's widget arrives. A bounds
 * change runs PlaceWidget, then BoundsChanged, then the parent's layout; the parent's aligning_
 * flag stops the re-entrant layout calls made by its own SetBounds calls. WidgetEvent paints,
 * opens the popup menu and turns mouse input into the On handlers and Click.
 */
#include "platform/ui/Controls.h"

#include "platform/ui/Application.h"
#include "platform/ui/ControlWidget.h"
#include "platform/ui/Menus.h"
#include "platform/ui/QtKeys.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

TMouseButton ButtonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    // Any other button, including none, reports as mbLeft.
    default: return mbLeft;
    }
}

} // namespace

TControl::TControl() = default;

TControl::~TControl()
{
    // The overlay hears of the control's end first, while the control is still whole.
    if (overlay_ != nullptr)
        overlay_->DisplayDestroyed(*this);
    if (parent_ != nullptr)
        parent_->RemoveControl(*this);
    // QPointer yields null if Qt already deleted the widget with its parent. Detaching before the
    // delete keeps the widget's event handler from calling into this control while it dies.
    if (auto* widget = static_cast<ControlWidget*>(widget_.data())) {
        widget->Detach();
        delete widget;
    }
}

gdi::RECT TControl::BoundsRect() const
{
    return bounds_;
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    // Negative sizes clamp to zero: left 10 with width -5 gives right 10.
    gdi::RECT next{left, top, left + std::max(0, width), top + std::max(0, height)};
    // Equal bounds return before any widget, OnResize or layout work.
    if (next == bounds_)
        return;
    // Measured against the old bounds before they are overwritten; a pure move gives false.
    bool resized = next.Width() != bounds_.Width() || next.Height() != bounds_.Height();
    bounds_ = next;
    // Bounds given by the program, not by the parent's layout, are where
    // the anchors keep the control from now on.
    if (parent_ == nullptr || !parent_->aligning_)
        RecordAnchors();
    PlaceWidget();
    BoundsChanged(resized);
    // An aligned control's new bounds pass through the parent's layout, which may override them
    // along its strip.
    if (parent_ != nullptr && align_ != alNone)
        parent_->AlignControls();
}

void TControl::BoundsChanged(bool resized)
{
    if (resized && OnResize)
        OnResize(this);
}

void TControl::PlaceWidget()
{
    QWidget* widget = Widget();
    // Top-level windows position themselves; only child widgets follow the bounds.
    if (widget == nullptr || widget->isWindow())
        return;
    // Child bounds are in client coordinates, so the parent's border offset is added on both axes.
    const int offset = parent_ != nullptr ? parent_->ClientOffset() : 0;
    widget->setGeometry(bounds_.left + offset, bounds_.top + offset, bounds_.Width(), bounds_.Height());
}

void TControl::SetAlign(TAlign align)
{
    align_ = align;
    if (parent_ != nullptr)
        parent_->AlignControls();
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == parent_)
        return;
    if (parent_ != nullptr)
        parent_->RemoveControl(*this);
    parent_ = parent;
    // An orphaned control keeps its widget but hides it.
    if (parent_ == nullptr) {
        if (QWidget* widget = Widget())
            widget->hide();
        return;
    }
    parent_->InsertControl(*this);
    // Anchor distances are taken against the new parent's client area.
    RecordAnchors();
    MakeWidgetIn(*parent_);
    parent_->AlignControls();
}

// A parent without a widget yet gives its children theirs when it gets one.
void TControl::MakeWidgetIn(TWinControl& parent)
{
    if (parent.Widget() == nullptr)
        return;
    // A widget from an earlier parent is moved rather than made again.
    if (Widget() == nullptr)
        AdoptWidget(MakeWidget(parent.Widget()));
    else
        Widget()->setParent(parent.Widget());
    PlaceWidget();
    if (Widget() != nullptr)
        Widget()->setVisible(visible_);
}

std::unique_ptr<QWidget> TControl::MakeWidget(QWidget* parent)
{
    if (parent == nullptr)
        return nullptr;
    return std::make_unique<ControlWidget>(*this, parent);
}

void TControl::AdoptWidget(std::unique_ptr<QWidget> widget)
{
    // widget_ is a QPointer, so it turns null when Qt deletes the widget with its parent. A null
    // widget from MakeWidget leaves the control without one.
    widget_ = widget.release();  // Qt's parent, or this control, deletes it
    if (Widget() == nullptr)
        return;
    Widget()->setEnabled(enabled_);
    // State set before the widget existed is copied onto it here. WidgetReady then lets a
    // container give its children widgets.
    ApplyHint();
    WidgetReady();
}

void TControl::SetVisible(bool visible)
{
    visible_ = visible;
    if (QWidget* widget = Widget())
        widget->setVisible(visible);
    if (parent_ != nullptr)
        parent_->AlignControls();
}

void TControl::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    if (QWidget* widget = Widget())
        widget->setEnabled(enabled);
}

void TControl::SetPopupMenu(TPopupMenu* menu)
{
    popupMenu_ = menu;
    if (menu != nullptr && Widget() != nullptr)
        menu->AttachShortcutsTo(*Widget()->window());
}

void TControl::SetHint(const std::string& hint)
{
    hint_ = hint;
    ApplyHint();
}

void TControl::SetShowHint(bool show)
{
    showHint_ = show;
    ApplyHint();
}

void TControl::ApplyHint()
{
    QWidget* widget = Widget();
    if (widget == nullptr)
        return;
    // Hints show only when both the control and the application allow them; with no Application,
    // the control's flag alone decides.
    bool show = showHint_ && (Application == nullptr || Application->ShowHint());
    widget->setToolTip(show ? QString::fromStdString(hint_) : QString());
}

void TControl::SetAnchors(TAnchors anchors)
{
    anchors_ = anchors;
    RecordAnchors();
}

void TControl::RecordAnchors()
{
    anchorBounds_ = bounds_;
    anchorParentWidth_ = parent_ != nullptr ? parent_->ClientWidth() : 0;
    anchorParentHeight_ = parent_ != nullptr ? parent_->ClientHeight() : 0;
}

gdi::RECT TControl::AnchoredBounds(int parentWidth, int parentHeight) const
{
    gdi::RECT r = bounds_;
    const int dx = parentWidth - anchorParentWidth_;
    const int dy = parentHeight - anchorParentHeight_;
    // Example: with anchors left and right, recorded bounds 10..90 and a recorded parent width of
    // 200, a parent now 250 wide gives dx 50. Right becomes 140 and left stays 10, so the control
    // widens. With right alone, left becomes 140 minus the current width, so the control moves
    // instead.
    if (anchors_ & akRight) {
        r.right = anchorBounds_.right + dx;
        r.left = (anchors_ & akLeft) ? anchorBounds_.left : r.right - bounds_.Width();
    }
    if (anchors_ & akBottom) {
        r.bottom = anchorBounds_.bottom + dy;
        r.top = (anchors_ & akTop) ? anchorBounds_.top : r.bottom - bounds_.Height();
    }
    return r;
}

gdi::COLORREF TControl::Color() const
{
    // Follows the parent chain for as long as each level has ParentColor.
    if (parentColor_ && parent_ != nullptr)
        return parent_->Color();
    return color_;
}

void TControl::SetColor(gdi::COLORREF color)
{
    color_ = color;
    // An explicit colour stops inheriting from the parent.
    parentColor_ = false;
    Invalidate();
}

void TControl::SetParentColor(bool value)
{
    parentColor_ = value;
    Invalidate();
}

void TControl::SetDisplayOverlay(TDisplayOverlay* overlay)
{
    overlay_ = overlay;
    Invalidate();
}

void TControl::Invalidate()
{
    if (QWidget* widget = Widget())
        widget->update();
}

void TControl::Repaint()
{
    if (QWidget* widget = Widget())
        widget->repaint();
}

void TControl::Repaint(const gdi::RECT& rect)
{
    if (QWidget* widget = Widget())
        widget->repaint(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void TControl::Paint(QPainter&) {}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

bool TControl::ShowPopup(QEvent& event)
{
    // Returning false leaves the context-menu event to QWidget.
    if (popupMenu_ == nullptr || !popupMenu_->AutoPopup)
        return false;
    auto& menuEvent = static_cast<QContextMenuEvent&>(event);
    popupMenu_->Popup(menuEvent.globalPos().x(), menuEvent.globalPos().y());
    return true;
}

bool TControl::WidgetEvent(QEvent& event)
{
    switch (event.type()) {
    case QEvent::Paint: {
        QPainter painter(Widget());
        Paint(painter);
        if (overlay_ != nullptr)
            overlay_->PaintOver(*this, painter);
        // Paint is always reported handled, after the overlay has drawn on top.
        return true;
    }
    case QEvent::ContextMenu:
        return ShowPopup(event);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        auto& mouse = static_cast<QMouseEvent&>(event);
        TShiftState shift = ShiftFromQt(mouse.modifiers(), mouse.buttons());
        int x = mouse.position().toPoint().x();
        int y = mouse.position().toPoint().y();
        bool press = event.type() == QEvent::MouseButtonPress;
        if (press && OnMouseDown)
            OnMouseDown(this, ButtonOf(mouse.button()), shift, x, y);
        if (!press && OnMouseUp)
            OnMouseUp(this, ButtonOf(mouse.button()), shift, x, y);
        // A click needs a left release inside the widget. Pressing on the control and releasing
        // outside it fires OnMouseUp but no Click.
        if (!press && mouse.button() == Qt::LeftButton && Widget()->rect().contains(x, y))
            Click();
        // Mouse events are never reported handled, so QWidget processes them too.
        return false;
    }
    case QEvent::MouseButtonDblClick:
        if (OnDblClick)
            OnDblClick(this);
        return false;
    default:
        return false;
    }
}

TWinControl::~TWinControl()
{
    // Children that outlive this container must not call RemoveControl on it.
    for (TControl* control : controls_)
        control->parent_ = nullptr;
}

void TWinControl::InsertControl(TControl& control)
{
    controls_.push_back(&control);
}

void TWinControl::RemoveControl(TControl& control)
{
    // Removes every entry for the control, so a duplicate insert leaves none behind.
    controls_.erase(std::remove(controls_.begin(), controls_.end(), &control), controls_.end());
}

TControl* TWinControl::FindChildControl(const std::string& name) const
{
    for (TControl* control : controls_)
        if (control->Name == name)
            return control;
    return nullptr;
}

void TWinControl::BoundsChanged(bool resized)
{
    // Children are laid out before OnResize fires, so the handler sees their new bounds.
    if (resized)
        AlignControls();
    TControl::BoundsChanged(resized);
}

void TWinControl::PlaceChildWidgets()
{
    for (TControl* control : controls_)
        control->PlaceWidget();
}

void TWinControl::WidgetReady()
{
    // Children parented before this control had a widget get theirs now.
    for (TControl* control : controls_)
        control->MakeWidgetIn(*this);
    AlignControls();
}

void TWinControl::AlignControls()
{
    // SetBounds on an aligned child calls back here. The flag turns that call into a no-op and
    // also keeps those bounds from being recorded as anchors.
    if (aligning_)
        return;
    aligning_ = true;
    for (TControl* c : controls_)
        if (c->Align() == alNone && (c->Anchors() & (akRight | akBottom)) != 0) {
            const gdi::RECT r = c->AnchoredBounds(ClientWidth(), ClientHeight());
            c->SetBounds(r.left, r.top, r.Width(), r.Height());
        }
    const gdi::RECT area = AlignRect();
    int left = area.left, top = area.top, right = area.right, bottom = area.bottom;
    auto place = [](TControl& c, int l, int t, int w, int h) { c.SetBounds(l, t, w, h); };
    // Each pass takes its strip from the area left by the earlier ones. Example, for a 300x200
    // client as left, top, right, bottom: an alTop child 30 high gets (0,0,300,30). An alLeft
    // child 50 wide then gets (0,30,50,200), and an alClient child gets (50,30,300,200).
    for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (TControl* c : controls_) {
            if (c->Align() != pass || !c->Visible())
                continue;
            switch (pass) {
            case alTop: place(*c, left, top, right - left, c->Height()); top += c->Height(); break;
            case alBottom: bottom -= c->Height(); place(*c, left, bottom, right - left, c->Height()); break;
            case alLeft: place(*c, left, top, c->Width(), bottom - top); left += c->Width(); break;
            case alRight: right -= c->Width(); place(*c, right, top, c->Width(), bottom - top); break;
            default: place(*c, left, top, right - left, bottom - top); break;
            }
        }
    }
    aligning_ = false;
}
