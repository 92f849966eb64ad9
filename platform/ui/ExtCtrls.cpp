/*
 * Implements the image, panel and paint box controls. TImage owns a picture whose every change
 * clears rendered_, applies auto-size and asks for a paint; a bitmap is painted straight from its
 * handle, while any other graphic is rendered into a backing bitmap and reused until the size,
 * stretch or picture changes. TPanel derives its client area and alignment rectangle from its
 * border, bevels and border width, and paints those layers from the outside in. TPaintBox lets its
 * owner draw in OnPaint on a backing bitmap, erased with its colour after an Invalidate or a
 * resize.
 */
#include "platform/ui/ExtCtrls.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/Application.h"

#include <QPainter>

namespace {

// The default panel face; the same grey as the form's default colour.
const gdi::COLORREF ButtonFace = gdi::RGB(240, 240, 240);

QColor QtColor(gdi::COLORREF color)
{
    return QColor(gdi::GetRValue(color), gdi::GetGValue(color), gdi::GetBValue(color));
}

} // namespace

TImage::TImage() : picture_(std::make_unique<TPicture>())
{
    bounds_ = {0, 0, 105, 105};
    // Every change of the picture, including a new graphic, comes back here; the destructor clears
    // this hook.
    picture_->OnChange = [this](TObject*) { PictureChanged(); };
}

TImage::~TImage()
{
    // Cleared before picture_ is destroyed, so nothing raised through the picture calls back into
    // this control once its destruction has begun.
    picture_->OnChange = nullptr;
}

TCanvas& TImage::Canvas()
{
    TGraphic* graphic = picture_->Graphic();
    // With no graphic yet, a bitmap of the control's current size is made, e.g. 105x105 for a
    // default image, so the canvas always has something to draw on.
    if (graphic == nullptr) {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->SetSize(Width(), Height());
        picture_->SetGraphic(std::move(bitmap));
        graphic = picture_->Graphic();
    }
    // Any graphic other than a TBitmap gives EInvalidOperation.
    auto* bitmap = dynamic_cast<TBitmap*>(graphic);
    if (bitmap == nullptr)
        throw EInvalidOperation("Can only modify an image if it contains a bitmap");
    return bitmap->Canvas();
}

void TImage::SetAutoSize(bool value)
{
    autoSize_ = value;
    // Takes the picture's size at once, not only at its next change.
    PictureChanged();
}

void TImage::SetStretch(bool value)
{
    stretch_ = value;
    // Stretching changes the size RenderGraphic renders at, so the backing must be drawn again.
    rendered_ = false;
    Invalidate();
}

void TImage::PictureChanged()
{
    rendered_ = false;
    // A picture with a zero dimension (an empty one) leaves the bounds alone.
    if (autoSize_ && picture_->Width() > 0 && picture_->Height() > 0)
        SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
    Invalidate();
}

void TImage::BoundsChanged(bool resized)
{
    // A move keeps the backing; only a new size makes its content stale.
    if (resized)
        rendered_ = false;
    TControl::BoundsChanged(resized);
}

void TImage::Paint(QPainter& painter)
{
    TGraphic* graphic = picture_->Graphic();
    if (graphic == nullptr || graphic->IsEmpty())
        return;
    // A bitmap is drawn from its own handle on each paint, scaled to the control when stretched;
    // if it cannot be wrapped it falls through to rendering.
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic)) {
        QImage image = WrapBitmap(bitmap->Handle());
        if (!image.isNull()) {
            if (stretch_)
                painter.drawImage(QRect(0, 0, Width(), Height()), image);
            else
                painter.drawImage(QPoint(0, 0), image);
            return;
        }
    }
    QImage image = RenderGraphic(*graphic);
    if (!image.isNull())
        painter.drawImage(QPoint(0, 0), image);
}

QImage TImage::RenderGraphic(TGraphic& graphic)
{
    // Unstretched, the backing is the smaller of control and graphic in each direction: a 200x50
    // graphic in a 105x105 control gives 105x50.
    const int width = stretch_ ? Width() : std::min(Width(), graphic.PixelWidth());
    const int height = stretch_ ? Height() : std::min(Height(), graphic.PixelHeight());
    // Already rendered: the backing is shown as it is, with whatever an animation has drawn there
    // since.
    if (rendered_) {
        TBitmap& bitmap = backing_.Bitmap(width, height);
        return WrapBitmap(bitmap.Handle());
    }
    const gdi::COLORREF background = Parent() != nullptr ? Parent()->Color() : Color();
    TBitmap& bitmap = backing_.Bitmap(width, height);
    // Detached while Render draws the graphic, so that drawing does not itself ask for another
    // paint.
    bitmap.OnChange = nullptr;
    QImage image = backing_.Render(graphic, width, height, background, stretch_);
    rendered_ = true;
    // An animation goes on drawing into the backing: show each frame.
    bitmap.OnChange = [this](TObject*) { TControl::Invalidate(); };
    return image;
}

TPanel::TPanel()
{
    bounds_ = {0, 0, 185, 41};
    SetColor(ButtonFace);
}

namespace {

constexpr int SingleBorder = 2;

} // namespace

int TPanel::ClientOffset() const
{
    // Only bsSingle has a border, 2 pixels on each side.
    return borderStyle_ == bsSingle ? SingleBorder : 0;
}

int TPanel::ClientWidth() const
{
    // E.g. a 185 wide panel with bsSingle has a client width of 181; never below 0.
    return std::max(0, Width() - 2 * ClientOffset());
}

int TPanel::ClientHeight() const
{
    return std::max(0, Height() - 2 * ClientOffset());
}

gdi::RECT TPanel::AlignRect() const
{
    // One pixel per bevel plus the face: border width 3 with a raised outer bevel and no inner one
    // gives inset 4, so a 181x37 client aligns children in {4, 4, 177, 33}.
    const int inset = borderWidth_ + (bevelOuter_ != bvNone ? 1 : 0) + (bevelInner_ != bvNone ? 1 : 0);
    return {inset, inset, std::max(inset, ClientWidth() - inset), std::max(inset, ClientHeight() - inset)};
}

void TPanel::Relayout()
{
    AlignControls();
    Invalidate();
}

void TPanel::SetBorderWidth(int width)
{
    borderWidth_ = std::max(0, width);
    Relayout();
}

void TPanel::SetBorderStyle(TBorderStyle style)
{
    // Any style but bsSingle is kept as bsNone.
    borderStyle_ = style == bsSingle ? bsSingle : bsNone;
    // Child widgets sit at the client offset, so a new border style places them again before they
    // are aligned.
    PlaceChildWidgets();
    Relayout();
}

void TPanel::SetCaption(const std::string& caption)
{
    caption_ = caption;
    Invalidate();
}

void TPanel::SetBevelOuter(TBevelCut bevel)
{
    bevelOuter_ = bevel;
    Relayout();
}

void TPanel::SetBevelInner(TBevelCut bevel)
{
    bevelInner_ = bevel;
    Relayout();
}

void TPanel::SetAlignment(TAlignment alignment)
{
    alignment_ = alignment;
    Invalidate();
}

// Raised is light at top and left, dark at bottom and right; lowered swaps them. The rect shrinks
// by a pixel on each side so the next layer draws inside it.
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
    // A lowered bevel and then a dark grey top-left line: two pixels, as SingleBorder gives.
    if (borderStyle_ == bsSingle) {
        DrawBevel(painter, rect, bvLowered);
        painter.setPen(QColor(105, 105, 105));
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
        rect.adjust(1, 1, -1, -1);
    }
    DrawBevel(painter, rect, bevelOuter_);
    rect.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
    DrawBevel(painter, rect, bevelInner_);
    if (caption_.empty())
        return;
    // Centred vertically in what the bevels leave; any alignment but left or right centres
    // horizontally.
    int flags = Qt::AlignVCenter | (alignment_ == taLeftJustify    ? Qt::AlignLeft
                                    : alignment_ == taRightJustify ? Qt::AlignRight
                                                                   : Qt::AlignHCenter);
    painter.setPen(Qt::black);
    painter.drawText(rect, flags, QString::fromStdString(caption_));
}

TPaintBox::TPaintBox()
{
    bounds_ = {0, 0, 105, 105};
    // A paint box takes its parent's colour until it is given one.
    parentColor_ = true;
}

void TPaintBox::Invalidate()
{
    // Only this path sets erase_; the canvas hook calls TControl::Invalidate directly so an
    // animation's frames erase nothing.
    erase_ = true;
    TControl::Invalidate();
}

void TPaintBox::BoundsChanged(bool resized)
{
    if (resized)
        erase_ = true;
    TControl::BoundsChanged(resized);
}

TPaintBox::~TPaintBox() = default;

TCanvas& TPaintBox::Canvas()
{
    TBitmap& bitmap = backing_.Bitmap(Width(), Height());
    // Drawing outside OnPaint shows at the next paint, which it asks for.
    bitmap.OnChange = [this](TObject*) {
        // Drawing done inside Paint is shown by that same paint; asking for another here would
        // repaint without end.
        if (!painting_)
            TControl::Invalidate();
    };
    return bitmap.Canvas();
}

void TPaintBox::Paint(QPainter& painter)
{
    painting_ = true;
    TBitmap& bitmap = backing_.Bitmap(Width(), Height());
    // erase_ stays set while the backing is empty, so the fill happens once it has a size.
    if (erase_ && !bitmap.IsEmpty()) {
        erase_ = false;
        TCanvas& canvas = bitmap.Canvas();
        canvas.Brush.Color = Color();
        canvas.Brush.Style = TBrushStyle::bsSolid;
        canvas.FillRect({0, 0, Width(), Height()});
    }
    if (OnPaint)
        GuardedCall([this] { OnPaint(this); }, this);
    painting_ = false;
    // Drawn after OnPaint so this paint shows what the handler drew.
    QImage image = WrapBitmap(bitmap.Handle());
    if (!image.isNull())
        painter.drawImage(QPoint(0, 0), image);
}
