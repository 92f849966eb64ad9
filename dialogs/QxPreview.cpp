// The preview window of the picture-open dialog: built anew for each
// preview, shown modally over the dialog and destroyed when it closes. A
// still picture is stretched over the window, at first at its own size; an
// AVI video plays in it, with play, pause and stop buttons.

#include "dialogs/QxOPDlg.h"

#include "platform/core/StringTable.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Form.h"
#include "platform/ui/LoadFeedback.h"
#include "platform/ui/MediaPlayer.h"

#include <optional>

namespace {

constexpr char kEscape = 27;

// The window and its parts; the parts go first.
struct PreviewWindow {
    std::unique_ptr<TForm> form;
    std::unique_ptr<TQxPaintPanel> panel;
    std::unique_ptr<TImage> image;
    std::unique_ptr<TMediaPlayer> player;
};

std::unique_ptr<TForm> MakeForm()
{
    auto form = std::make_unique<TForm>();
    form->Name = "PreviewForm";
    form->SetCaption(LoadStr(SPreview));
    form->SetBorderStyle(bsSizeToolWin);
    form->SetKeyPreview(true);
    form->SetPosition(poScreenCenter);
    TForm* raw = form.get();
    form->OnKeyPress = [raw](TObject*, char& key) {
        if (key == kEscape)
            raw->Close();
    };
    return form;
}

std::unique_ptr<TQxPaintPanel> MakePanel(TForm& form)
{
    auto panel = std::make_unique<TQxPaintPanel>();
    panel->Name = "Panel";
    panel->SetBevelOuter(bvNone);
    panel->SetBorderStyle(bsSingle);
    panel->SetBorderWidth(5);
    panel->SetColor(clWindow);
    panel->SetFullRepaint(false);
    panel->SetParent(&form);
    panel->SetAlign(alClient);
    return panel;
}

} // namespace

void TQxOpenPictureDialog::PreviewClick(TObject*)
{
    TGraphic* graphic = FPreviewPicture->Graphic();
    if (graphic == nullptr)
        return;
    FMediaPlayer = nullptr;
    struct ForgetPlayer {
        TMediaPlayer*& player;
        ~ForgetPlayer() { player = nullptr; }
    } forget{FMediaPlayer};

    // Copying a large picture or opening a video may take a while.
    std::optional<TLoadFeedback> busy(std::in_place, nullptr);
    PreviewWindow window;
    window.form = MakeForm();
    window.panel = MakePanel(*window.form);
    const bool video = IsAviPicture(*graphic);
    if (!video) {
        window.image = std::make_unique<TImage>();
        window.image->Name = "Image";
        window.image->SetParent(window.panel.get());
        window.image->SetAlign(alClient);
        window.image->SetStretch(true);
        window.image->Picture().CopyFrom(FPreviewPicture.get());
    } else {
        window.player = std::make_unique<TMediaPlayer>();
        FMediaPlayer = window.player.get();
        window.panel->OnPaint = [this](TObject* sender) { PaintPanelPaint(sender); };
        window.player->Name = "MediaPlayer";
        window.player->SetShowHint(true);
        window.player->SetHeight(20);
        window.player->SetWidth(85);
        window.player->SetParent(window.panel.get());
        window.player->SetVisibleButtons(MediaButtons({btPlay, btPause, btStop}));
        window.player->SetDisplay(window.panel.get());
        window.player->FileName = SelectedPath();
        window.player->Open();
        window.player->SetPosition(0);
    }

    // The panel's client area becomes the picture's size, plus the border
    // width all round for a still picture; the video ignores that border.
    if (FPreviewPicture->Width() > 0) {
        const int border = video ? 0 : 10;
        TForm& form = *window.form;
        form.SetClientWidth(form.ClientWidth() - window.panel->ClientWidth() + FPreviewPicture->Width() + border);
        form.SetClientHeight(form.ClientHeight() - window.panel->ClientHeight() + FPreviewPicture->Height() +
                             border);
    }
    if (video) {
        window.player->SetTop(window.panel->Height() - window.player->Height() - 4);
        window.player->SetAnchors(akLeft | akBottom);
    }
    busy.reset();
    window.form->ShowModal();
}

void TQxOpenPictureDialog::PaintPanelPaint(TObject*)
{
    if (FMediaPlayer == nullptr || FMediaPlayer->Mode() == mpPlaying)
        return;
    MCI_PLAY_PARMS params;
    params.dwFrom = static_cast<std::uint32_t>(FMediaPlayer->Position());
    params.dwTo = params.dwFrom;
    mciSendCommandA(FMediaPlayer->DeviceID(), MCI_PLAY, MCI_FROM | MCI_TO, &params);
}
