#include "platform/ui/ExtCtrls.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/Application.h"

#include <QPainter>

namespace {

const gdi::COLORREF kButtonFace = gdi::RGB(240, 240, 240);

QColor QtColor(gdi::COLORREF color)
{
    return QColor(gdi::GetRValue(color), gdi::GetGValue(color), gdi::GetBValue(color));
}

} // namespace

TImage::TImage() : picture_(std::make_unique<TPicture>())
{
    bounds_ = {0, 0, 105, 105};
    picture_->OnChange = [this](TObject*) { PictureChanged(); };
}

TImage::~TImage()
{
    picture_->OnChange = nullptr;
}

TCanvas& TImage::Canvas()
{
    TGraphic* graphic = picture_->Graphic();
    if (graphic == nullptr) {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->SetSize(Width(), Height());
        picture_->SetGraphic(std::move(bitmap));
        graphic = picture_->Graphic();
    }
    auto* bitmap = dynamic_cast<TBitmap*>(graphic);
    if (bitmap == nullptr)
        throw EInvalidOperation("Can only modify an image if it contains a bitmap");
    return bitmap->Canvas();
}

void TImage::SetAutoSize(bool value)
{
    autoSize_ = value;
    PictureChanged();
}

void TImage::SetStretch(bool value)
{
    stretch_ = value;
    Invalidate();
}

void TImage::PictureChanged()
{
    if (autoSize_ && picture_->Width() > 0 && picture_->Height() > 0)
        SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
    Invalidate();
}

void TImage::Paint(QPainter& painter)
{
    TGraphic* graphic = picture_->Graphic();
    if (graphic == nullptr || graphic->IsEmpty())
        return;
    QRect area(0, 0, Width(), Height());
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic)) {
        QImage image = WrapBitmap(bitmap->Handle());
        if (!image.isNull()) {
            if (stretch_)
                painter.drawImage(area, image);
            else
                painter.drawImage(QPoint(0, 0), image);
            return;
        }
    }
    const gdi::COLORREF background = Parent() != nullptr ? Parent()->Color() : Color();
    QImage image = stretch_ ? backing_.Render(*graphic, Width(), Height(), background, true)
                            : backing_.Render(*graphic, std::min(Width(), graphic->PixelWidth()),
                                              std::min(Height(), graphic->PixelHeight()), background, false);
    if (!image.isNull())
        painter.drawImage(QPoint(0, 0), image);
}

TPanel::TPanel()
{
    bounds_ = {0, 0, 185, 41};
    SetColor(kButtonFace);
}

void TPanel::SetCaption(const std::string& caption)
{
    caption_ = caption;
    Invalidate();
}

void TPanel::SetBevelOuter(TBevelCut bevel)
{
    bevelOuter_ = bevel;
    Invalidate();
}

void TPanel::SetBevelInner(TBevelCut bevel)
{
    bevelInner_ = bevel;
    Invalidate();
}

void TPanel::SetAlignment(TAlignment alignment)
{
    alignment_ = alignment;
    Invalidate();
}

void DrawBevel(QPainter& painter, QRect& rect, TBevelCut bevel)
{
    if (bevel == bvNone)
        return;
    QColor light(255, 255, 255), dark(160, 160, 160);
    QColor topLeft = bevel == bvRaised ? light : dark;
    QColor bottomRight = bevel == bvRaised ? dark : light;
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    rect.adjust(1, 1, -1, -1);
}

void TPanel::Paint(QPainter& painter)
{
    QRect rect(0, 0, Width(), Height());
    painter.fillRect(rect, QtColor(Color()));
    DrawBevel(painter, rect, bevelOuter_);
    DrawBevel(painter, rect, bevelInner_);
    if (caption_.empty())
        return;
    int flags = Qt::AlignVCenter | (alignment_ == taLeftJustify    ? Qt::AlignLeft
                                    : alignment_ == taRightJustify ? Qt::AlignRight
                                                                   : Qt::AlignHCenter);
    painter.setPen(Qt::black);
    painter.drawText(rect, flags, QString::fromStdString(caption_));
}

TPaintBox::TPaintBox()
{
    bounds_ = {0, 0, 105, 105};
}

TPaintBox::~TPaintBox() = default;

TCanvas& TPaintBox::Canvas()
{
    TBitmap& bitmap = backing_.Bitmap(Width(), Height());
    // Drawing outside OnPaint shows at the next paint, which it asks for.
    bitmap.OnChange = [this](TObject*) {
        if (!painting_)
            Invalidate();
    };
    return bitmap.Canvas();
}

void TPaintBox::Paint(QPainter& painter)
{
    painting_ = true;
    TBitmap& bitmap = backing_.Bitmap(Width(), Height());
    if (OnPaint)
        GuardedCall([this] { OnPaint(this); }, this);
    painting_ = false;
    QImage image = WrapBitmap(bitmap.Handle());
    if (!image.isNull())
        painter.drawImage(QPoint(0, 0), image);
}
