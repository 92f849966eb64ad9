#pragma once
// Controls: a rectangle in its parent's client area, drawn by a Qt widget.
// A control without a parent has no widget and is never shown; it still
// keeps its bounds (the star holder of the star window is one).

#include "platform/core/Object.h"
#include "platform/gdi/Handles.h"
#include "platform/ui/Keys.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QEvent;
class QPainter;
class TControl;
class TPopupMenu;
class TWinControl;

using TNotifyEvent = std::function<void(TObject* sender)>;
enum TMouseButton { mbLeft, mbRight, mbMiddle };
using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
// Controls other than forms take bsNone or bsSingle (a sunken edge).
using TBorderStyle = TFormBorderStyle;

// The parent's edges that a control keeps its distance to when the parent
// is resized; left and top together (the default) keep it in place.
enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

// Paints over a control after the control has painted itself: a video
// device shows its frames in its display control this way.
class TDisplayOverlay {
public:
    virtual void PaintOver(TControl& display, QPainter& painter) = 0;
    // The display control is going away.
    virtual void DisplayDestroyed(TControl& display) = 0;

protected:
    ~TDisplayOverlay() = default;
};

class TControl : public TPersistent {
public:
    TControl();
    ~TControl() override;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;
    GLINTARA_CLASS_NAME(TControl)

    std::string Name;

    // Bounds in the parent's client coordinates (a form: on the desktop,
    // frame included).
    virtual gdi::RECT BoundsRect() const;
    int Left() const { return BoundsRect().left; }
    int Top() const { return BoundsRect().top; }
    int Width() const { return BoundsRect().Width(); }
    int Height() const { return BoundsRect().Height(); }
    virtual void SetBounds(int left, int top, int width, int height);
    void SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
    void SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
    void SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
    void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }
    virtual int ClientWidth() const { return Width(); }
    virtual int ClientHeight() const { return Height(); }

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);
    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* menu);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show);
    TAnchors Anchors() const { return anchors_; }
    // Takes the distances to the parent's edges as they are now.
    void SetAnchors(TAnchors anchors);

    // With ParentColor the control shows its parent's colour until it is
    // given one of its own.
    gdi::COLORREF Color() const;
    virtual void SetColor(gdi::COLORREF color);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool value);

    // Paints over the control after it has painted itself (none: nothing).
    void SetDisplayOverlay(TDisplayOverlay* overlay);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnResize;

    // Schedules a repaint of the widget (nothing without one).
    virtual void Invalidate();
    // Repaints at once.
    void Repaint();
    // Repaints that part of the control at once, running no other events.
    void Repaint(const gdi::RECT& rect);

    // The widget while the control has one.
    QWidget* Widget() const { return widget_.data(); }

    // Called by the widget for each event; answers whether it was handled.
    virtual bool WidgetEvent(QEvent& event);

protected:
    // Draws the control's face; the default draws nothing.
    virtual void Paint(QPainter& painter);
    // The bounds changed (size or place).
    virtual void BoundsChanged(bool resized);
    // The widget for this control, made when it gets a parent.
    virtual std::unique_ptr<QWidget> MakeWidget(QWidget* parent);
    // Called once the widget exists.
    virtual void WidgetReady() {}
    void AdoptWidget(std::unique_ptr<QWidget> widget);
    void ApplyHint();
    virtual void Click();

    gdi::RECT bounds_{0, 0, 0, 0};

    bool parentColor_ = false;

private:
    friend class TWinControl;
    void PlaceWidget();
    void MakeWidgetIn(TWinControl& parent);
    void RecordAnchors();
    bool ShowPopup(QEvent& event);
    // Where the anchors put the control in a parent client area of that size.
    gdi::RECT AnchoredBounds(int parentWidth, int parentHeight) const;

    QPointer<QWidget> widget_;
    TWinControl* parent_ = nullptr;
    TPopupMenu* popupMenu_ = nullptr;
    TDisplayOverlay* overlay_ = nullptr;
    TAlign align_ = alNone;
    bool visible_ = true;
    bool enabled_ = true;
    bool showHint_ = false;
    std::string hint_;
    gdi::COLORREF color_ = 0x00FFFFFF;
    TAnchors anchors_ = akLeft | akTop;
    // The bounds and the parent's client size when the anchors were set.
    gdi::RECT anchorBounds_{0, 0, 0, 0};
    int anchorParentWidth_ = 0;
    int anchorParentHeight_ = 0;
};

// A control that holds others and lays out the aligned ones.
class TWinControl : public TControl {
public:
    TWinControl() = default;
    ~TWinControl() override;
    GLINTARA_CLASS_NAME(TWinControl)

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(static_cast<std::size_t>(index)); }
    // The child of that name, searched in this control's children only.
    TControl* FindChildControl(const std::string& name) const;
    // Places the aligned children in the align area: top, bottom, left and
    // right strips in order of insertion, then the client fillers; children
    // anchored to the right or bottom follow those edges.
    void AlignControls();
    // The part of the client area that aligned children share.
    virtual gdi::RECT AlignRect() const { return {0, 0, ClientWidth(), ClientHeight()}; }
    // Where the client area starts inside the widget (after a border).
    virtual int ClientOffset() const { return 0; }

protected:
    void BoundsChanged(bool resized) override;
    void WidgetReady() override;
    // Puts the children's widgets where their bounds say (after the client
    // offset changed).
    void PlaceChildWidgets();

private:
    friend class TControl;
    void InsertControl(TControl& control);
    void RemoveControl(TControl& control);

    std::vector<TControl*> controls_;
    bool aligning_ = false;
};
