#pragma once
// The preview window of the picture-open dialog, built anew for each
// preview from the picture and its file: a still picture is stretched over
// the window, at first at its own size; an AVI video plays in it, with
// play, pause and stop buttons. Esc closes it.

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Form.h"

#include <memory>
#include <string>

class TGraphic;
class TImage;
class TMediaPlayer;
class TPicture;

// True for a picture of exactly the AVI class, not of one derived from it.
bool IsAviPicture(const TGraphic& graphic);

// A panel that tells of each of its paintings, after its own.
class TQxPaintPanel : public TPanel {
public:
    GLINTARA_CLASS_NAME(TQxPaintPanel)
    TNotifyEvent OnPaint;

protected:
    void Paint(QPainter& painter) override;
};

class TQxPreviewForm : public TForm {
public:
    // `picture` must hold a graphic; a video is opened from `path`. The
    // client area takes the picture's size.
    TQxPreviewForm(const TPicture& picture, const std::string& path);
    ~TQxPreviewForm() override;
    GLINTARA_CLASS_NAME(TQxPreviewForm)

private:
    void ShowStill(const TPicture& picture);
    void ShowVideo(const std::string& path);
    void FitClientTo(const TPicture& picture, int border);
    // Shows the player's current frame again while the video stands still.
    void PaintPanelPaint(TObject* sender);

    // Destroyed before the form they sit on.
    std::unique_ptr<TQxPaintPanel> FPanel;
    std::unique_ptr<TImage> FImage;
    std::unique_ptr<TMediaPlayer> FMediaPlayer;
};
