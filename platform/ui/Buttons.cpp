/*
 * Draws a tool button from a glyph or a caption, and tracks hover, press and down state from
 * widget events. Glyph edits reported through the bitmap's OnChange reach GlyphChanged, which
 * rebuilds a cached image with its transparent pixels cleared. Paint centres that image or the
 * caption, shifted one pixel while the button is down or held. Click updates the grouped down
 * state before the base class fires OnClick.
 */
#include "platform/ui/Buttons.h"

#include "platform/graphics/Bitmap.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/ExtCtrls.h"

#include <QMouseEvent>
#include <QPainter>

TSpeedButton::TSpeedButton() : glyph_(std::make_unique<TBitmap>())
{
    bounds_ = {0, 0, 23, 22};
    // Changes the bitmap reports through OnChange rebuild the cached image and schedule a repaint.
    glyph_->OnChange = [this](TObject*) { GlyphChanged(); };
}

TSpeedButton::~TSpeedButton()
{
    // Unhooks the callback before glyph_ is destroyed, so the bitmap keeps no call into this
    // button while members are torn down.
    glyph_->OnChange = nullptr;
}

// The glyph is drawn from a copy whose transparent colour is cut out.
void TSpeedButton::GlyphChanged()
{
    glyphImage_ = {};
    if (!glyph_->IsEmpty()) {
        BackingBitmap backing;
        QImage image = backing.Render(*glyph_, glyph_->PixelWidth(), glyph_->PixelHeight(), 0, false);
        if (!image.isNull()) {
            QImage argb = image.convertToFormat(QImage::Format_ARGB32);
            // The colour key is the bottom-left pixel. Every pixel of exactly that colour becomes
            // 0, which is fully transparent in ARGB32.
            const QRgb transparent = argb.pixel(0, argb.height() - 1);
            for (int y = 0; y < argb.height(); ++y)
                for (int x = 0; x < argb.width(); ++x)
                    if (argb.pixel(x, y) == transparent)
                        argb.setPixel(x, y, 0);
            glyphImage_ = argb;
        }
    }
    Invalidate();
}

void TSpeedButton::SetCaption(const std::string& caption)
{
    caption_ = caption;
    Invalidate();
}

void TSpeedButton::SetFlat(bool value)
{
    flat_ = value;
    Invalidate();
}

void TSpeedButton::SetDown(bool value)
{
    down_ = value;
    Invalidate();
}

void TSpeedButton::Click()
{
    if (GroupIndex != 0)
        SetDown(AllowAllUp ? !down_ : true);
    TControl::Click();
}

bool TSpeedButton::WidgetEvent(QEvent& event)
{
    switch (event.type()) {
    case QEvent::Enter: hot_ = true; Invalidate(); break;
    case QEvent::Leave: hot_ = false; Invalidate(); break;
    case QEvent::MouseButtonPress:
        // Only a left press sinks the button, but any release lifts it.
        if (static_cast<QMouseEvent&>(event).button() == Qt::LeftButton) { pressed_ = true; Invalidate(); }
        break;
    case QEvent::MouseButtonRelease: pressed_ = false; Invalidate(); break;
    default: break;
    }
    return TControl::WidgetEvent(event);
}

void TSpeedButton::Paint(QPainter& painter)
{
    QRect rect(0, 0, Width(), Height());
    bool sunk = down_ || pressed_;
    if (!flat_ || hot_ || sunk)
        DrawBevel(painter, rect, sunk ? bvLowered : bvRaised);
    QPoint shift = sunk ? QPoint(1, 1) : QPoint(0, 0);
    if (!glyphImage_.isNull()) {
        // Centred: a 16x16 glyph on the default 23x22 button lands at (3, 3), or at (4, 4) while
        // sunk.
        QPoint at((Width() - glyphImage_.width()) / 2, (Height() - glyphImage_.height()) / 2);
        if (!Enabled())
            painter.setOpacity(0.4);
        painter.drawImage(at + shift, glyphImage_);
        // Restored so that later drawing with this painter is not faded.
        painter.setOpacity(1.0);
    } else if (!caption_.empty()) {
        painter.setPen(Enabled() ? Qt::black : Qt::gray);
        painter.drawText(rect.translated(shift), Qt::AlignCenter, QString::fromStdString(caption_));
    }
}
