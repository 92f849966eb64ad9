#pragma once
// The star window: a black window with a star picture in its middle, moved
// by the arrow keys, its offset written in silver in the lower right
// corner, and a context menu with the commands.

#include "dialogs/QxOPDlg.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"

#include <memory>
#include <string>
#include <vector>

class TForm1 : public TForm {
public:
    TForm1();
    ~TForm1() override;
    GLINTARA_CLASS_NAME(TForm1)

    // The window's parts, as its form description lays them out.
    std::unique_ptr<TPopupMenu> PopupMenu1;
    TMenuItem* LoadStar1 = nullptr;
    TMenuItem* ResetPosition1 = nullptr;
    TMenuItem* FullScreen1 = nullptr;
    TMenuItem* N1 = nullptr;
    TMenuItem* About1 = nullptr;
    TMenuItem* N2 = nullptr;
    TMenuItem* Exit1 = nullptr;
    std::unique_ptr<TImage> Image1;
    std::unique_ptr<TQxOpenPictureDialog> QxOpenPictureDialog1;

    void FormCreate(TObject* sender);
    void FormDestroy(TObject* sender);
    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    void FormResize(TObject* sender);
    void LoadStar1Click(TObject* sender);
    void ResetPosition1Click(TObject* sender);
    void FullScreen1Click(TObject* sender);
    void About1Click(TObject* sender);
    void Exit1Click(TObject* sender);
    void FormDropFiles(TObject* sender, const std::vector<std::string>& files);

    // Loads the file as the star once the window is on the screen (a file
    // named on the command line); a failure shows the error box and the
    // built-in star stays.
    void LoadStarWhenShown(const std::string& path);

    // The state the window shows, for those who check it.
    int DX() const { return FDX; }
    int DY() const { return FDY; }
    bool FullScreen() const { return FFullScreen; }
    TImage* StarImage() const { return FStarImage.get(); }

private:
    void ResetOffset();
    void RedrawStar();
    // The load of the load command, also for files named or dropped.
    void LoadStarFile(const std::string& path);
    void BuildMenu();

    std::unique_ptr<TImage> FStarImage;
    int FDX = 0;
    int FDY = 0;
    bool FFullScreen = false;
    gdi::RECT FSavedBounds;
};

extern TForm1* Form1;

// The maker's notice of the caption and the About box.
extern const char* const MakerNotice;
// The filter of the star window's open dialog.
extern const char* const StarFilter;
