#pragma once
// The picture-open dialog: the file-open dialog with a picture panel to the
// right of the standard controls. While the user moves through files the
// panel loads the selected one as a picture, tells its size (and an AVI
// video's frame count) above a preview box, and offers a larger preview
// window that stretches a still picture or plays the video.

#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"

#include <memory>

class TLabel;
class TPicture;
class TSpeedButton;

class TQxOpenPictureDialog : public TOpenDialog {
public:
    TQxOpenPictureDialog();
    // Defined where the parts' classes are complete.
    ~TQxOpenPictureDialog() override;
    GLINTARA_CLASS_NAME(TQxOpenPictureDialog)

    // Runs the dialog with the extension template "QXDLGTEMPLATE" unless
    // the options ask for the old style.
    bool Execute() override;
    // The picture of the current selection; empty outside a run.
    const TPicture& PreviewPicture() const { return *FPreviewPicture; }

protected:
    // Places the picture panel into the free area of the extension window
    // and empties the picture; the label and the button keep their state.
    // The label's text keeps left of the button.
    void DoShow() override;
    // Loads the selected file into the picture and tells its size; a
    // selection that is no loadable picture shows "Picture:" and "(None)".
    // No load error leaves the dialog.
    void DoSelectionChange() override;
    // Empties the picture, whose box goes with the dialog's window, and
    // hides any hint.
    void DoClose() override;

private:
    void PaintBoxPaint(TObject* sender);
    // The preview window (the button's click, the box's double click).
    void PreviewClick(TObject* sender);
    void LoadPreview(const std::string& path);
    void ShowNoPicture();

    std::unique_ptr<TPicture> FPreviewPicture;
    std::unique_ptr<TPanel> FPicturePanel;
    std::unique_ptr<TLabel> FPictureLabel;
    std::unique_ptr<TSpeedButton> FPreviewButton;
    std::unique_ptr<TPanel> FPaintPanel;
    std::unique_ptr<TPaintBox> FPaintBox;
};
