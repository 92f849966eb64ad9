#pragma once
// Speed buttons: flat tool buttons with a glyph, optionally staying down.

#include "platform/ui/Controls.h"

#include <QImage>

#include <memory>

class TBitmap;

class TSpeedButton : public TControl {
public:
    TSpeedButton();
    ~TSpeedButton() override;
    GLINTARA_CLASS_NAME(TSpeedButton)

    // The glyph; its bottom-left pixel's colour shows as transparent.
    TBitmap& Glyph() { return *glyph_; }
    // Call after changing the glyph's pixels.
    void GlyphChanged();
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    bool Flat() const { return flat_; }
    void SetFlat(bool value);
    bool Down() const { return down_; }
    void SetDown(bool value);
    // Non-zero: the button stays down when clicked (and comes up when
    // clicked again if AllowAllUp).
    int GroupIndex = 0;
    bool AllowAllUp = false;

    bool WidgetEvent(QEvent& event) override;

protected:
    void Paint(QPainter& painter) override;
    void Click() override;

private:
    std::unique_ptr<TBitmap> glyph_;
    QImage glyphImage_;
    std::string caption_;
    bool flat_ = false;
    bool down_ = false;
    bool hot_ = false;
    bool pressed_ = false;
};
