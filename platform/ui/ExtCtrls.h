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

private:
    void PictureChanged();

    std::unique_ptr<TPicture> picture_;
    BackingBitmap backing_;
    bool autoSize_ = false;
    bool stretch_ = false;
};

enum TBevelCut { bvNone, bvLowered, bvRaised };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// A rectangle with bevels and a caption that holds other controls.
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
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);

protected:
    void Paint(QPainter& painter) override;

private:
    std::string caption_;
    TBevelCut bevelOuter_ = bvRaised;
    TBevelCut bevelInner_ = bvNone;
    TAlignment alignment_ = taCenter;
};

// A control whose owner paints it in OnPaint on its canvas, a backing
// bitmap of the control's size.
class TPaintBox : public TControl {
public:
    TPaintBox();
    ~TPaintBox() override;
    GLINTARA_CLASS_NAME(TPaintBox)

    TCanvas& Canvas();
    TNotifyEvent OnPaint;

protected:
    void Paint(QPainter& painter) override;

private:
    BackingBitmap backing_;
    bool painting_ = false;
};

// Draws bevel edges inside rect; shared by panels and buttons.
void DrawBevel(QPainter& painter, QRect& rect, TBevelCut bevel);
