#pragma once
// Labels: a line of text in the parent's font.

#include "platform/ui/Controls.h"
#include "platform/ui/ExtCtrls.h"

class TLabel : public TControl {
public:
    TLabel();
    GLINTARA_CLASS_NAME(TLabel)

    const std::string& Caption() const { return caption_; }
    // With AutoSize the label takes the size of its text.
    void SetCaption(const std::string& caption);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    gdi::COLORREF FontColor() const { return fontColor_; }
    void SetFontColor(gdi::COLORREF color);
    // A caption wider than this many pixels is drawn in a smaller font, a
    // pixel at a time down to MinFittedFontHeight, so that it fits; 0 (the
    // default) draws every caption in the label's own font.
    int FitWidth() const { return fitWidth_; }
    void SetFitWidth(int pixels);
    // The pixel height of the font the caption is drawn in.
    int CaptionFontHeight() const;

    static constexpr int MinFittedFontHeight = 8;

protected:
    void Paint(QPainter& painter) override;
    void WidgetReady() override;

private:
    void FitText();
    QFont CaptionFont() const;

    std::string caption_;
    bool autoSize_ = true;
    bool transparent_ = false;
    TAlignment alignment_ = taLeftJustify;
    gdi::COLORREF fontColor_ = 0;
    int fitWidth_ = 0;
};
