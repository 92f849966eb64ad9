#include "platform/ui/StdCtrls.h"

#include <QFontMetrics>
#include <QPainter>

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

void TLabel::WidgetReady()
{
    FitText();
}

void TLabel::FitText()
{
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
    painter.drawText(rect, flags, QString::fromStdString(caption_));
}
