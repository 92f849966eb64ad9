/*
 * A label draws its caption top-aligned at its alignment, over the parent's colour unless it is
 * transparent. With AutoSize it resizes to its text once a widget exists, and with a fit width it
 * shrinks the font it draws in.
 */
#include "platform/ui/StdCtrls.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

QColor QtColor(gdi::COLORREF color)
{
    return QColor(gdi::GetRValue(color), gdi::GetGValue(color), gdi::GetBValue(color));
}

} // namespace

TLabel::TLabel()
{
    bounds_ = {0, 0, 65, 13};
}

void TLabel::SetCaption(const std::string& caption)
{
    caption_ = caption;
    FitText();
    Invalidate();
}

void TLabel::SetAutoSize(bool value)
{
    autoSize_ = value;
    // Turning AutoSize off leaves the size as it is.
    FitText();
}

void TLabel::SetAlignment(TAlignment alignment)
{
    alignment_ = alignment;
    Invalidate();
}

void TLabel::SetTransparent(bool value)
{
    transparent_ = value;
    Invalidate();
}

void TLabel::SetFontColor(gdi::COLORREF color)
{
    fontColor_ = color;
    Invalidate();
}

void TLabel::SetFitWidth(int pixels)
{
    // A negative width counts as 0, which turns fitting off.
    fitWidth_ = std::max(pixels, 0);
    Invalidate();
}

QFont TLabel::CaptionFont() const
{
    QFont font = Widget() != nullptr ? Widget()->font() : QFont();
    if (fitWidth_ <= 0)
        return font;
    const QString text = QString::fromStdString(caption_);
    // QFontInfo gives the pixel size the font resolves to, even when the font is set in points.
    // For text 130 pixels wide at 13 px with a fit width of 100, the loop tries 12, 11 and so on
    // until the text fits or the size reaches 8.
    int height = QFontInfo(font).pixelSize();
    font.setPixelSize(height);
    while (height > MinFittedFontHeight && QFontMetrics(font).horizontalAdvance(text) > fitWidth_)
        font.setPixelSize(--height);
    return font;
}

int TLabel::CaptionFontHeight() const
{
    return QFontInfo(CaptionFont()).pixelSize();
}

void TLabel::WidgetReady()
{
    FitText();
}

void TLabel::FitText()
{
    // Without a widget there are no font metrics yet; WidgetReady runs this again once there are.
    if (!autoSize_ || Widget() == nullptr)
        return;
    QFontMetrics metrics(Widget()->font());
    QSize size = metrics.size(0, QString::fromStdString(caption_));
    SetBounds(Left(), Top(), size.width(), size.height());
}

void TLabel::Paint(QPainter& painter)
{
    QRect rect(0, 0, Width(), Height());
    if (!transparent_ && Parent() != nullptr)
        painter.fillRect(rect, QtColor(Parent()->Color()));
    int flags = Qt::AlignTop | (alignment_ == taLeftJustify    ? Qt::AlignLeft
                                : alignment_ == taRightJustify ? Qt::AlignRight
                                                               : Qt::AlignHCenter);
    painter.setPen(QtColor(fontColor_));
    painter.setFont(CaptionFont());
    painter.drawText(rect, flags, QString::fromStdString(caption_));
}
