/*
 * Builds the star window in code: the constructor sets the designed geometry, menu, client-filling
 * image and open dialog, and wires the events to the member handlers. Creation paints Image1 black
 * and puts the built-in star into the off-screen FStarImage. Every change of offset, size or star
 * ends in RedrawStar, which repaints Image1 whole from FDX, FDY and FStarImage. Loads from the
 * menu, a dropped file or the command line all go through LoadStarFile, whose progress
 * LabelAreaProgress writes over the label and takes back on failure.
 */
#include "app/Unit1.h"

#include "app/BuiltInStar.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "platform/ui/LoadFeedback.h"
#include "platform/ui/MessageBoxes.h"

#include <algorithm>
#include <cstdio>

TForm1* Form1 = nullptr;

const char* const MakerNotice = "(c) 2026 The Glintara Team";
// Pairs of description and pattern list, all separated by "|"; the first pair gathers every
// pattern of the pairs after it.
const char* const StarFilter =
    "All (*.gif;*.avi;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.gif;*.avi;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|"
    "GIF Image (*.gif)|*.gif|AVI Video (*.avi)|*.avi|JPEG Image File (*.jpg)|*.jpg|"
    "JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|"
    "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf";

namespace {

// The form was designed at 680 x 480 with a 672 x 453 client area; the
// frame is the window manager's, so the client size is what is kept.
constexpr int DesignedLeft = 200;
constexpr int DesignedTop = 107;
constexpr int DesignedClientWidth = 672;
constexpr int DesignedClientHeight = 453;

std::string OffsetLabel(int dx, int dy)
{
    // 32 chars hold the longest output: two ints of at most 11 characters each plus "[", ", " and
    // "]" make 26.
    char text[32];
    std::snprintf(text, sizeof text, "[%d, %d]", dx, dy);
    return text;
}

// The cell of a text written as the label is: right-aligned two pixels
// from the lower right corner.
TRect LabelCell(TImage& image, const std::string& text)
{
    const gdi::SIZE extent = image.Canvas().TextExtent(text);
    const int left = image.Width() - extent.cx - 2;
    const int top = image.Height() - extent.cy - 2;
    // Example: a 672 x 453 image and a 40 x 13 text give {630, 438, 670, 451}.
    return {left, top, left + extent.cx, top + extent.cy};
}

TRect Union(const TRect& a, const TRect& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// Writes a load's progress where the label is, silver on black as the
// label, and repaints just that. What it covered is kept and put back when
// it goes, unless the load succeeded (the window is redrawn then anyway).
class LabelAreaProgress {
public:
    LabelAreaProgress(TImage& image, const std::string& label) : image_(image), label_(label) {}
    ~LabelAreaProgress()
    {
        if (kept_)
            PutBack();
    }
    LabelAreaProgress(const LabelAreaProgress&) = delete;
    LabelAreaProgress& operator=(const LabelAreaProgress&) = delete;

    // The saved area only grows. The first text saves the union of the label's cell and its own; a
    // later text that sticks out puts the old area back before saving the larger union, so the
    // saved pixels are always those from before the first Show.
    void Show(const std::string& text)
    {
        const TRect cell = LabelCell(image_, text);
        if (!kept_) {
            Keep(Union(LabelCell(image_, label_), cell));
        } else if (Union(area_, cell) != area_) {
            PutBack();
            Keep(Union(area_, cell));
        }
        TCanvas& canvas = image_.Canvas();
        canvas.Brush.Color = clBlack;
        // The whole saved area is filled, so a shorter text leaves nothing of a longer one behind.
        canvas.FillRect(area_);
        canvas.Font.Color = clSilver;
        canvas.TextOut(cell.left, cell.top, text);
        image_.Repaint(area_);
    }
    // After Dismiss the destructor leaves the image as it is.
    void Dismiss() { kept_ = false; }

private:
    void Keep(const TRect& area)
    {
        area_ = area;
        covered_.SetPixelFormat(TPixelFormat::pf32bit);
        covered_.SetSize(area.Width(), area.Height());
        covered_.Canvas().CopyRect({0, 0, area.Width(), area.Height()}, image_.Canvas(), area);
        kept_ = true;
    }
    void PutBack()
    {
        image_.Canvas().CopyRect(area_, covered_.Canvas(), {0, 0, area_.Width(), area_.Height()});
        image_.Repaint(area_);
    }

    TImage& image_;
    std::string label_;
    TBitmap covered_;
    TRect area_{};
    bool kept_ = false;
};

} // namespace

TForm1::TForm1()
{
    Name = "Form1";
    SetLeft(DesignedLeft);
    SetTop(DesignedTop);
    SetClientWidth(DesignedClientWidth);
    SetClientHeight(DesignedClientHeight);
    SetCaption(std::string("Glintara - ") + MakerNotice);
    SetColor(clBlack);
    SetFont(TFontSettings{"MS Sans Serif", -11, clWindowText, false});
    SetKeyPreview(true);
    SetPosition(poDesktopCenter);

    BuildMenu();
    SetPopupMenu(PopupMenu1.get());

    Image1 = std::make_unique<TImage>();
    Image1->Name = "Image1";
    // Image1 starts at the designed client size; alClient then keeps it filling the client as the
    // window resizes.
    Image1->SetBounds(0, 0, DesignedClientWidth, DesignedClientHeight);
    Image1->SetParent(this);
    Image1->SetAlign(alClient);
    Image1->SetAutoSize(true);
    Image1->SetPopupMenu(PopupMenu1.get());

    QxOpenPictureDialog1 = std::make_unique<TQxOpenPictureDialog>();
    QxOpenPictureDialog1->Filter = StarFilter;

    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnDestroy = [this](TObject* sender) { FormDestroy(sender); };
    OnKeyDown = [this](TObject* sender, Word& key, TShiftState shift) { FormKeyDown(sender, key, shift); };
    OnResize = [this](TObject* sender) { FormResize(sender); };
    SetOnDropFiles([this](TObject* sender, const std::vector<std::string>& files) { FormDropFiles(sender, files); });
}

TForm1::~TForm1() = default;

void TForm1::BuildMenu()
{
    PopupMenu1 = std::make_unique<TPopupMenu>();
    PopupMenu1->Name = "PopupMenu1";
    // handler turns a member-function pointer into a callback bound to this form, so each menu
    // item below names only its method.
    auto handler = [this](void (TForm1::*method)(TObject*)) {
        return [this, method](TObject* sender) { (this->*method)(sender); };
    };
    LoadStar1 = &PopupMenu1->Add("LoadStar1", "&Load Star(s)...", scNone, handler(&TForm1::LoadStar1Click));
    ResetPosition1 = &PopupMenu1->Add("ResetPosition1", "&Reset Position", scCtrl | 'R',
                                      handler(&TForm1::ResetPosition1Click));
    FullScreen1 = &PopupMenu1->Add("FullScreen1", "&FullScreen", scCtrl | 'F', handler(&TForm1::FullScreen1Click));
    N1 = &PopupMenu1->Add("N1", "-");
    About1 = &PopupMenu1->Add("About1", "&About...", scNone, handler(&TForm1::About1Click));
    N2 = &PopupMenu1->Add("N2", "-");
    Exit1 = &PopupMenu1->Add("Exit1", "E&xit", scNone, handler(&TForm1::Exit1Click));
}

void TForm1::FormCreate(TObject*)
{
    // FStarImage is only made here, so RedrawStar and LoadStarFile need FormCreate to have run.
    TCanvas& canvas = Image1->Canvas();
    canvas.Brush.Color = clBlack;
    canvas.Pen.Color = clBlack;
    canvas.Rectangle(0, 0, Image1->Width(), Image1->Height());

    FStarImage = std::make_unique<TImage>();
    FStarImage->SetAutoSize(true);
    // Progress of every later load into the star picture is handed to TLoadFeedback::Forward.
    FStarImage->Picture().OnProgress = TLoadFeedback::Forward;
    PutBuiltInStar(*FStarImage);
    // ResetOffset also draws the window's first picture.
    ResetOffset();
}

void TForm1::FormDestroy(TObject*)
{
    FStarImage.reset();
}

void TForm1::ResetOffset()
{
    FDX = 0;
    FDY = 0;
    RedrawStar();
}

// Draws the star centred, plus the offset. Example: a 672 x 453 image and a 105 x 105 star give cx
// = 283 and cy = 174, so offset [3, -1] puts the star's corner at 286, 173; a star larger than the
// image gives a negative centre.
void TForm1::RedrawStar()
{
    // C++ integer division truncates toward zero, as the centring wants.
    const int cx = (Image1->Width() - FStarImage->Width()) / 2;
    const int cy = (Image1->Height() - FStarImage->Height()) / 2;
    TCanvas& canvas = Image1->Canvas();
    canvas.Brush.Color = clBlack;
    canvas.Pen.Color = clBlack;
    // Everything is wiped first, so the old star and label vanish wherever the star moved.
    canvas.Rectangle(0, 0, Image1->Width(), Image1->Height());
    canvas.Draw(FDX + cx, FDY + cy, FStarImage->Picture().Graphic());
    canvas.Font.Color = clSilver;
    const std::string label = OffsetLabel(FDX, FDY);
    const gdi::SIZE extent = canvas.TextExtent(label);
    canvas.TextOut(Image1->Width() - extent.cx - 2, Image1->Height() - extent.cy - 2, label);
}

void TForm1::FormKeyDown(TObject*, Word& key, TShiftState)
{
    switch (key) {
    case VK_LEFT: --FDX; break;
    case VK_RIGHT: ++FDX; break;
    case VK_UP: --FDY; break;
    case VK_DOWN: ++FDY; break;
    // Other keys change nothing and skip the redraw.
    default: return;
    }
    RedrawStar();
}

void TForm1::FormResize(TObject*)
{
    // The backing bitmap follows Image1's new size before the redraw, so the whole client is drawn
    // on.
    TBitmap& bitmap = Image1->Picture().Bitmap();
    bitmap.SetPixelWidth(Image1->Width());
    bitmap.SetPixelHeight(Image1->Height());
    RedrawStar();
}

void TForm1::LoadStar1Click(TObject*)
{
    if (!QxOpenPictureDialog1->Execute())
        return;
    LoadStarFile(QxOpenPictureDialog1->FileName);
}

// A long load shows the busy cursor and its progress in the label area;
// a failed one leaves the window as it was.
void TForm1::LoadStarFile(const std::string& path)
{
    // The progress object is made with the offset shown now, so its saved area covers the label.
    // If LoadFromFile throws, Dismiss and ResetOffset are skipped and its destructor puts the
    // covered pixels back.
    LabelAreaProgress label(*Image1, OffsetLabel(FDX, FDY));
    {
        TLoadFeedback feedback([&label](const std::string& text) { label.Show(text); });
        FStarImage->Picture().LoadFromFile(path);
    }
    // Reached only on success: the feedback is gone, and ResetOffset repaints the whole image over
    // the progress text.
    label.Dismiss();
    ResetOffset();
}

// Of several files the first becomes the star, as on the command line.
void TForm1::FormDropFiles(TObject*, const std::vector<std::string>& files)
{
    if (!files.empty())
        LoadStarFile(files.front());
}

void TForm1::LoadStarWhenShown(const std::string& path)
{
    // The path is captured by value, since the call runs after this one has returned.
    WhenShown([this, path] { LoadStarFile(path); });
}

void TForm1::ResetPosition1Click(TObject*)
{
    ResetOffset();
}

void TForm1::FullScreen1Click(TObject*)
{
    FFullScreen = !FFullScreen;
    FullScreen1->SetChecked(FFullScreen);
    if (FFullScreen) {
        // The bounds are taken before maximising, so leaving full screen can put the window back
        // where it was.
        FSavedBounds = BoundsRect();
        SetWindowState(wsMaximized);
        SetBorderStyle(bsNone);
    } else {
        // Border and normal state come back before SetBounds, so the bounds apply to the restored
        // window.
        SetBorderStyle(bsSizeable);
        SetWindowState(wsNormal);
        SetBounds(FSavedBounds.left, FSavedBounds.top, FSavedBounds.right - FSavedBounds.left,
                  FSavedBounds.bottom - FSavedBounds.top);
    }
}

void TForm1::About1Click(TObject*)
{
    const std::string text = std::string("Glintara\r\n") + MakerNotice +
                             "\r\n\r\nProgram control:\r\nMouse right click - menu\r\nArrow keys - star movement";
    Application->MessageBox(text, Application->Title(), MB_OK);
}

void TForm1::Exit1Click(TObject*)
{
    Close();
}
