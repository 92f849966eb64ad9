/*
 * Builds the preview window around one of two contents: a stretched copy of a still picture, or a
 * media player that draws the video file onto the panel. The constructor makes the panel, picks
 * the content by IsAviPicture, and only then sizes the window, because FitClientTo measures the
 * panel's client area. For a video, the panel's OnPaint shows the player's current frame again
 * after each repaint while it is not playing.
 */
#include "dialogs/QxPreview.h"

#include "avi/QxAVIImage.h"
#include "platform/core/StringTable.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/Colors.h"
#include "platform/ui/MediaPlayer.h"

#include <cstdint>

namespace {

constexpr char EscapeKey = 27;

} // namespace

bool IsAviPicture(const TGraphic& graphic)
{
    return &graphic.ClassType() == &TQxAVIImage::ClassInfo();
}

void TQxPaintPanel::Paint(QPainter& painter)
{
    TPanel::Paint(painter);
    if (OnPaint)
        OnPaint(this);
}

TQxPreviewForm::TQxPreviewForm(const TPicture& picture, const std::string& path)
{
    Name = "PreviewForm";
    SetCaption(LoadStr(SPreview));
    SetBorderStyle(bsSizeToolWin);
    // Key preview lets the form see Esc before the focused control, such as one of the player's
    // buttons, takes it.
    SetKeyPreview(true);
    SetPosition(poScreenCenter);
    OnKeyPress = [this](TObject*, char& key) {
        if (key == EscapeKey)
            Close();
    };

    FPanel = std::make_unique<TQxPaintPanel>();
    FPanel->Name = "Panel";
    FPanel->SetBevelOuter(bvNone);
    FPanel->SetBorderStyle(bsSingle);
    FPanel->SetBorderWidth(5);
    FPanel->SetColor(clWindow);
    FPanel->SetFullRepaint(false);
    FPanel->SetParent(this);
    FPanel->SetAlign(alClient);

    if (IsAviPicture(*picture.Graphic())) {
        ShowVideo(path);
        // The video ignores the panel's border.
        FitClientTo(picture, 0);
        // Set after the fit, from the panel's new height: 4 px above its bottom edge. The bottom
        // anchor keeps it there as the window is resized.
        FMediaPlayer->SetTop(FPanel->Height() - FMediaPlayer->Height() - 4);
        FMediaPlayer->SetAnchors(akLeft | akBottom);
    } else {
        ShowStill(picture);
        // The 10 matches the panel's 5 px border on both sides.
        FitClientTo(picture, 10);
    }
}

TQxPreviewForm::~TQxPreviewForm() = default;

void TQxPreviewForm::ShowStill(const TPicture& picture)
{
    FImage = std::make_unique<TImage>();
    FImage->Name = "Image";
    FImage->SetParent(FPanel.get());
    FImage->SetAlign(alClient);
    FImage->SetStretch(true);
    FImage->Picture().CopyFrom(&picture);
}

void TQxPreviewForm::ShowVideo(const std::string& path)
{
    FMediaPlayer = std::make_unique<TMediaPlayer>();
    FPanel->OnPaint = [this](TObject* sender) { PaintPanelPaint(sender); };
    FMediaPlayer->Name = "MediaPlayer";
    FMediaPlayer->SetShowHint(true);
    FMediaPlayer->SetHeight(20);
    FMediaPlayer->SetWidth(85);
    FMediaPlayer->SetParent(FPanel.get());
    FMediaPlayer->SetVisibleButtons(MediaButtons({btPlay, btPause, btStop}));
    FMediaPlayer->SetDisplay(FPanel.get());
    FMediaPlayer->FileName = path;
    FMediaPlayer->Open();
    // Starts the video at its first frame.
    FMediaPlayer->SetPosition(0);
}

// The panel's client area becomes the picture's size, plus `border` all
// round.
void TQxPreviewForm::FitClientTo(const TPicture& picture, int border)
{
    // A picture with no width leaves the form at its own size.
    if (picture.Width() <= 0)
        return;
    // Form client minus panel client is the frame around the panel. With a form client of 300, a
    // panel client of 280 and a picture 100 wide, 300 - 280 + 100 + 10 gives 130, so the panel's
    // client becomes 110.
    SetClientWidth(ClientWidth() - FPanel->ClientWidth() + picture.Width() + border);
    SetClientHeight(ClientHeight() - FPanel->ClientHeight() + picture.Height() + border);
}

void TQxPreviewForm::PaintPanelPaint(TObject*)
{
    // While the video plays, the player draws its own frames.
    if (FMediaPlayer == nullptr || FMediaPlayer->Mode() == mpPlaying)
        return;
    // Playing from the current position to that same position shows that one frame again without
    // moving on.
    MCI_PLAY_PARMS params;
    params.dwFrom = static_cast<std::uint32_t>(FMediaPlayer->Position());
    params.dwTo = params.dwFrom;
    mciSendCommandA(FMediaPlayer->DeviceID(), MCI_PLAY, MCI_FROM | MCI_TO, &params);
}
