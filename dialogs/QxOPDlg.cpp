#include "dialogs/QxOPDlg.h"

#include "avi/QxAVIImage.h"
#include "dialogs/QxPreview.h"
#include "platform/core/MulDiv.h"
#include "platform/core/RegularFile.h"
#include "platform/core/Resources.h"
#include "platform/core/StringTable.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/metafile/Metafile.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/Application.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/LoadFeedback.h"
#include "platform/ui/StdCtrls.h"

#include <cstdint>
#include <cstdio>
#include <exception>

namespace {

// " 120 frames (320x240)" for a video, " (64x64)" for anything else.
std::string SizeCaption(const TPicture& picture)
{
    char text[96];
    if (IsAviPicture(*picture.Graphic()))
        std::snprintf(text, sizeof text, " %u frames (%dx%d)",
                      static_cast<const TQxAVIImage*>(picture.Graphic())->FrameCount(), picture.Width(),
                      picture.Height());
    else
        std::snprintf(text, sizeof text, LoadStr(SPictureSize).c_str(), picture.Width(), picture.Height());
    return text;
}

} // namespace

TQxOpenPictureDialog::TQxOpenPictureDialog()
{
    Filter = BuildPictureFilter(TGraphic::ClassInfo());

    FPreviewPicture = std::make_unique<TPicture>();
    FPreviewPicture->OnProgress = TLoadFeedback::Forward;

    FPicturePanel = std::make_unique<TPanel>();
    FPicturePanel->Name = "PicturePanel";
    FPicturePanel->SetBounds(204, 5, 169, 200);
    FPicturePanel->SetBevelOuter(bvNone);
    FPicturePanel->SetBorderWidth(6);

    FPictureLabel = std::make_unique<TLabel>();
    FPictureLabel->Name = "PictureLabel";
    FPictureLabel->SetAutoSize(false);
    FPictureLabel->SetCaption("");
    FPictureLabel->SetBounds(6, 6, 157, 23);
    FPictureLabel->SetAlign(alTop);
    FPictureLabel->SetParent(FPicturePanel.get());

    FPreviewButton = std::make_unique<TSpeedButton>();
    FPreviewButton->Name = "PreviewButton";
    FPreviewButton->SetBounds(77, 1, 23, 22);
    FPreviewButton->SetEnabled(false);
    TResourceStream glyph("BITMAP", "QXPREVIEWGLYPH");
    FPreviewButton->Glyph().LoadFromStream(glyph);
    FPreviewButton->SetHint(LoadStr(SPreview));
    FPreviewButton->SetShowHint(true);
    FPreviewButton->OnClick = [this](TObject* sender) { PreviewClick(sender); };
    FPreviewButton->SetParent(FPicturePanel.get());

    FPaintPanel = std::make_unique<TPanel>();
    FPaintPanel->Name = "PaintPanel";
    FPaintPanel->SetBounds(6, 29, 157, 145);
    FPaintPanel->SetBevelInner(bvRaised);
    FPaintPanel->SetBevelOuter(bvLowered);

    FPaintBox = std::make_unique<TPaintBox>();
    FPaintBox->Name = "PaintBox";
    FPaintBox->SetBounds(0, 0, 153, 141);
    FPaintBox->SetParent(FPaintPanel.get());
    FPaintBox->SetAlign(alClient);
    FPaintBox->OnDblClick = [this](TObject* sender) { PreviewClick(sender); };
    FPaintBox->OnPaint = [this](TObject* sender) { PaintBoxPaint(sender); };

    FPaintPanel->SetParent(FPicturePanel.get());
    FPaintPanel->SetAlign(alClient);
}

TQxOpenPictureDialog::~TQxOpenPictureDialog() = default;

bool TQxOpenPictureDialog::Execute()
{
    Template = (Options & ofOldStyleDialog) ? "" : "QXDLGTEMPLATE";
    // The preview of a metafile is then ready sooner.
    TMetafile::StartRendererAhead();
    return TOpenDialog::Execute();
}

void TQxOpenPictureDialog::DoShow()
{
    if (TDialogTemplateWindow* window = ExtensionWindow()) {
        TRect area = window->ClientRect();
        const TRect standard = window->ItemRect(StandardControlsItem);
        area.left = standard.right;
        area.top += 4;
        FPicturePanel->SetBounds(area.left, area.top, area.Width(), area.Height());
        FPreviewButton->SetLeft(FPaintPanel->BoundsRect().right - FPreviewButton->Width() - 2);
        // The label runs under the button: its text takes a smaller font
        // where it would come within a few pixels of the button (a video's
        // frame count and size).
        constexpr int ButtonGap = 3;
        FPictureLabel->SetFitWidth(FPreviewButton->Left() - FPictureLabel->Left() - ButtonGap);
        FPreviewPicture->CopyFrom(nullptr);
        FPicturePanel->SetParent(window);
    } else {
        FPreviewPicture->CopyFrom(nullptr);
    }
    TOpenDialog::DoShow();
}

void TQxOpenPictureDialog::DoSelectionChange()
{
    const std::string path = SelectedPath();
    // Only regular files are loaded: a folder is no picture, and a pipe or
    // a device would never end.
    bool valid = IsReadableRegularFile(path);
    if (valid) {
        try {
            LoadPreview(path);
            FPictureLabel->SetCaption(SizeCaption(*FPreviewPicture));
            FPreviewButton->SetEnabled(true);
        } catch (const std::exception&) {
            valid = false;
        }
    }
    if (!valid)
        ShowNoPicture();
    FPaintBox->Invalidate();
    TOpenDialog::DoSelectionChange();
}

// A long load shows the busy cursor and its progress in the label.
void TQxOpenPictureDialog::LoadPreview(const std::string& path)
{
    TLoadFeedback feedback([this](const std::string& text) {
        FPictureLabel->SetCaption(text);
        FPictureLabel->Repaint();
    });
    FPreviewPicture->LoadFromFile(path);
}

void TQxOpenPictureDialog::ShowNoPicture()
{
    FPictureLabel->SetCaption(LoadStr(SPictureLabel));
    FPreviewButton->SetEnabled(false);
    FPreviewPicture->CopyFrom(nullptr);
}

void TQxOpenPictureDialog::DoClose()
{
    // The box goes with the dialog's window: an animated picture must not
    // go on painting into it until the next run.
    FPreviewPicture->CopyFrom(nullptr);
    TOpenDialog::DoClose();
    if (Application != nullptr)
        Application->CancelHint();
}

void TQxOpenPictureDialog::PreviewClick(TObject*)
{
    if (FPreviewPicture->Graphic() == nullptr)
        return;
    std::unique_ptr<TQxPreviewForm> form;
    {
        // Copying a large picture or opening a video may take a while.
        TLoadFeedback busy(nullptr);
        form = std::make_unique<TQxPreviewForm>(*FPreviewPicture, SelectedPath());
    }
    form->ShowModal();
}

void TQxOpenPictureDialog::PaintBoxPaint(TObject*)
{
    TCanvas& canvas = FPaintBox->Canvas();
    canvas.Brush.Color = FPaintBox->Color();
    TRect box{0, 0, FPaintBox->Width(), FPaintBox->Height()};
    const int boxWidth = box.Width();
    const int boxHeight = box.Height();
    const int width = FPreviewPicture->Width();
    const int height = FPreviewPicture->Height();
    if (width <= 0) {
        const std::string none = LoadStr(SPictureNone);
        canvas.TextOut(box.left + (boxWidth - canvas.TextWidth(none)) / 2,
                       box.top + (boxHeight - canvas.TextHeight(none)) / 2, none);
        return;
    }
    if (width <= boxWidth && height <= boxHeight) {
        canvas.Draw(box.left + (boxWidth - width) / 2, box.top + (boxHeight - height) / 2,
                    FPreviewPicture->Graphic());
        return;
    }
    // Too large: scaled by the smaller of the two ratios, so that the whole
    // picture shows, from the box's top-left corner.
    if (std::int64_t{width} * boxHeight > std::int64_t{height} * boxWidth)
        box.bottom = box.top + MulDiv(height, boxWidth, width);
    else
        box.right = box.left + MulDiv(width, boxHeight, height);
    canvas.StretchDraw(box, FPreviewPicture->Graphic());
}
