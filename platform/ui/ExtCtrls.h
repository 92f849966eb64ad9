#pragma once
// The image control, panels and paint boxes.

#include "platform/core/Exception.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Controls.h"

#include <memory>

class TCanvas;
class TPicture;

GLINTARA_DECLARE_EXCEPTION(EInvalidOperation, Exception);

// Shows a picture. Its canvas is the canvas of the bitmap it holds: with no
// picture yet, the first use of the canvas gives it a bitmap of the
// control's size; holding another kind of graphic, the canvas fails.
// Whatever draws on that canvas shows at the next paint.
class TImage : public TControl {
public:
    TImage();
    ~TImage() override;
    GLINTARA_CLASS_NAME(TImage)

    TPicture& Picture() { return *picture_; }
    TCanvas& Canvas();
    bool AutoSize() const { return autoSize_; }
    // Takes the picture's size now and on each change when both of its
    // dimensions are positive.
    void SetAutoSize(bool value);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool value);

protected:
    void Paint(QPainter& painter) override;
    void BoundsChanged(bool resized) override;

private:
    void PictureChanged();
    QImage RenderGraphic(TGraphic& graphic);

    std::unique_ptr<TPicture> picture_;
    BackingBitmap backing_;
    // The backing holds the current graphic at the current size; what an
    // animation draws there later shows without drawing the graphic again.
    bool rendered_ = false;
    bool autoSize_ = false;
    bool stretch_ = false;
};

enum TBevelCut { bvNone, bvLowered, bvRaised };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// A rectangle with bevels and a caption that holds other controls. From
// the outside in: the border (bsSingle: a sunken edge of 2 pixels outside
// the client area), the outer bevel, BorderWidth pixels of face, the inner
// bevel; aligned children share what is left.
class TPanel : public TWinControl {
public:
    TPanel();
    GLINTARA_CLASS_NAME(TPanel)

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut bevel);
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut bevel);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int width);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    // Qt repaints only what a resize uncovers in any case; the setting is
    // kept for those who ask.
    bool FullRepaint() const { return fullRepaint_; }
    void SetFullRepaint(bool value) { fullRepaint_ = value; }

    int ClientWidth() const override;
    int ClientHeight() const override;
    gdi::RECT AlignRect() const override;
    int ClientOffset() const override;

protected:
    void Paint(QPainter& painter) override;

private:
    void Relayout();

    std::string caption_;
    TBevelCut bevelOuter_ = bvRaised;
    TBevelCut bevelInner_ = bvNone;
    int borderWidth_ = 0;
    TBorderStyle borderStyle_ = bsNone;
    TAlignment alignment_ = taCenter;
    bool fullRepaint_ = true;
};

// A control whose owner paints it in OnPaint on its canvas, a backing
// bitmap of the control's size. Like a window whose background is erased
// before it is painted, the canvas is filled with the control's colour
// (its parent's, unless given its own) before the OnPaint that follows an
// Invalidate or a resize; drawing on the canvas outside OnPaint (an
// animation's frames) shows at the next paint and erases nothing.
class TPaintBox : public TControl {
public:
    TPaintBox();
    ~TPaintBox() override;
    GLINTARA_CLASS_NAME(TPaintBox)

    TCanvas& Canvas();
    TNotifyEvent OnPaint;
    void Invalidate() override;

protected:
    void Paint(QPainter& painter) override;
    void BoundsChanged(bool resized) override;

private:
    BackingBitmap backing_;
    bool painting_ = false;
    bool erase_ = true;
};

// Draws bevel edges inside rect; shared by panels and buttons.
void DrawBevel(QPainter& painter, QRect& rect, TBevelCut bevel);
