/*
 * Runs an Open dialog by embedding Qt's non-native file dialog in a QDialog, optionally inside a
 * window laid out from a DIALOG resource. Filter strings become Qt name filters. A
 * TDialogTemplateWindow places the template's items around a place-holder that holds the file
 * dialog, and grows the place-holder to fit it. Each Execute builds a Session that owns the window
 * for the modal run and forwards show, selection-change and close to the owner's handlers.
 */
#include "platform/ui/Dialogs.h"

#include "platform/core/Resources.h"
#include "platform/ui/Application.h"
#include "platform/ui/ControlWidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QResizeEvent>

#include <algorithm>
#include <functional>

QStringList NameFiltersFromFilter(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Parts pair up as description and patterns: "Text|*.txt;*.log|All|*.*" gives "Text (*.txt
    // *.log)" and "All (*.*)". An unpaired last part is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return filters;
}

namespace {

// Items to the right of (below) the place-holder follow its right (bottom)
// edge when it grows by dx (dy).
gdi::RECT FollowPlaceHolder(const gdi::RECT& item, const gdi::RECT& placeHolder, int dx, int dy)
{
    // Only items whose left (top) edge is at or past the place-holder's right (bottom) edge move;
    // the others stay put.
    const int x = item.left >= placeHolder.right ? dx : 0;
    const int y = item.top >= placeHolder.bottom ? dy : 0;
    return {item.left + x, item.top + y, item.right + x, item.bottom + y};
}

} // namespace

TDialogTemplateWindow::TDialogTemplateWindow(QWidget& host, const TDialogTemplate& dialogTemplate,
                                             QWidget& standardControls)
    : standard_(standardControls)
{
    const gdi::RECT area =
        DialogUnitsToPixels({0, 0, dialogTemplate.bounds.Width(), dialogTemplate.bounds.Height()});
    for (const TDialogTemplateItem& item : dialogTemplate.items)
        items_.push_back({item.id, DialogUnitsToPixels(item.bounds)});
    // Without a place-holder the standard controls go above the template's area.
    if (ItemRect(StandardControlsItem) == gdi::RECT{})
        items_.push_back({StandardControlsItem, {0, 0, area.right, 0}});

    // Example: area 300x100 with the added strip 300 wide, and a file dialog wanting 400x300. That
    // gives dx 100 and dy 300, so the laid-out size is 400x400, and every item at or below the
    // strip's bottom moves down 300.
    const QSize natural = standard_.sizeHint().expandedTo(standard_.minimumSizeHint());
    const gdi::RECT placeHolder = PlaceHolder();
    GrowPlaceHolder(std::max(0, natural.width() - placeHolder.Width()),
                    std::max(0, natural.height() - placeHolder.Height()));
    // The template's area plus whatever the place-holder grew by.
    laidOutWidth_ = area.right + PlaceHolder().Width() - placeHolder.Width();
    laidOutHeight_ = area.bottom + PlaceHolder().Height() - placeHolder.Height();
    AdoptWidget(std::make_unique<ControlWidget>(*this, &host));
    // The laid-out size is set first, so the BoundsChanged this SetBounds triggers sees no
    // difference and does not grow the place-holder a second time.
    SetBounds(0, 0, laidOutWidth_, laidOutHeight_);
    standard_.setParent(Widget());
    PlaceStandardControls();
    standard_.show();
}

void TDialogTemplateWindow::GrowPlaceHolder(int dx, int dy)
{
    // The old place-holder is read once, so every item and child is judged against the same edges.
    const gdi::RECT old = PlaceHolder();
    for (Item& item : items_)
        item.bounds = item.id == StandardControlsItem
                          ? gdi::RECT{old.left, old.top, old.right + dx, old.bottom + dy}
                          : FollowPlaceHolder(item.bounds, old, dx, dy);
    // Child controls move by the same rule as the template items.
    for (int i = 0; i < ControlCount(); ++i) {
        TControl& control = *Controls(i);
        const gdi::RECT moved = FollowPlaceHolder(control.BoundsRect(), old, dx, dy);
        control.SetBounds(moved.left, moved.top, moved.Width(), moved.Height());
    }
}

void TDialogTemplateWindow::PlaceStandardControls()
{
    const gdi::RECT standard = PlaceHolder();
    standard_.setGeometry(standard.left, standard.top, standard.Width(), standard.Height());
}

gdi::RECT TDialogTemplateWindow::ItemRect(int id) const
{
    for (const Item& item : items_)
        if (item.id == id)
            return item.bounds;
    return {};
}

gdi::RECT TDialogTemplateWindow::PlaceHolder() const
{
    return ItemRect(StandardControlsItem);
}

void TDialogTemplateWindow::BoundsChanged(bool resized)
{
    const int dx = Width() - laidOutWidth_;
    const int dy = Height() - laidOutHeight_;
    // Any size change after construction goes wholly to the place-holder. Widening the window by
    // 50 pixels widens the file dialog by 50 and moves the items right of it by 50.
    if (resized && (dx != 0 || dy != 0)) {
        GrowPlaceHolder(dx, dy);
        laidOutWidth_ = Width();
        laidOutHeight_ = Height();
        PlaceStandardControls();
    }
    // The aligned children are then laid out and OnResize fires.
    TWinControl::BoundsChanged(resized);
}

namespace {

// The dialog window: Qt's file dialog inside, alone or in the place-holder
// of an extension window that fills the window.
class OpenDialogWindow : public QDialog {
public:
    explicit OpenDialogWindow(QWidget* parent) : QDialog(parent) {}

    std::function<void()> Shown;
    std::function<void(int width, int height)> Resized;

protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        // Fires on every show event; Session::Show acts on the first one only.
        if (Shown)
            Shown();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QDialog::resizeEvent(event);
        if (Resized)
            Resized(event->size().width(), event->size().height());
    }
};

} // namespace

class TOpenDialog::Session {
public:
    // The outer window is parented to whatever window is active when Execute runs.
    explicit Session(TOpenDialog& owner) : owner_(owner), window_(QApplication::activeWindow())
    {
        window_.setWindowTitle(owner.Title.empty() ? QStringLiteral("Open") : QString::fromStdString(owner.Title));
        // Qt::Widget makes the file dialog a plain child rather than a window of its own.
        files_ = new QFileDialog(&window_, Qt::Widget);  // the window owns it
        SetUpFiles();
        // ofOldStyleDialog turns the template off.
        if (!owner.Template.empty() && !(owner.Options & ofOldStyleDialog))
            AddExtension(owner.Template);
        QSize size = extension_ ? QSize(extension_->Width(), extension_->Height())
                                : files_->sizeHint().expandedTo(files_->minimumSizeHint());
        window_.resize(size);
        // With sizing enabled the starting size is the minimum; otherwise the window cannot be
        // resized.
        if (owner.Options & ofEnableSizing)
            window_.setMinimumSize(size);
        else
            window_.setFixedSize(size);
        window_.Resized = [this](int width, int height) { Fit(width, height); };
        window_.Shown = [this] { Show(); };
        // Accepting or cancelling the inner file dialog ends the outer modal loop with the same
        // result.
        QObject::connect(files_, &QDialog::finished, &window_, [this](int result) { window_.done(result); });
        ConnectSelection();
    }

    bool Run()
    {
        bool accepted = window_.exec() == QDialog::Accepted;
        // OnClose fires whether or not the dialog was accepted, and before FileName is updated.
        owner_.DoClose();
        if (!accepted || files_->selectedFiles().isEmpty())
            return false;
        owner_.FileName = files_->selectedFiles().first().toStdString();
        // The filter combo is found by its object name; if it is absent, FilterIndex keeps its
        // value. The index is 1-based, so the first filter is 1.
        if (auto* types = files_->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
            owner_.FilterIndex = types->currentIndex() + 1;
        return true;
    }

    std::string SelectedPath() const { return files_->selectedFiles().value(0).toStdString(); }
    TDialogTemplateWindow* Extension() const { return extension_.get(); }

private:
    void SetUpFiles()
    {
        // The widget-based dialog is needed both to embed it and to find its children by name.
        files_->setOption(QFileDialog::DontUseNativeDialog, true);
        files_->setOption(QFileDialog::HideNameFilterDetails, true);
        files_->setAcceptMode(QFileDialog::AcceptOpen);
        files_->setFileMode(owner_.Options & ofFileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        filters_ = NameFiltersFromFilter(owner_.Filter);
        files_->setNameFilters(filters_);
        // An out-of-range index leaves the filter Qt picks by default.
        if (owner_.FilterIndex >= 1 && owner_.FilterIndex <= filters_.size())
            files_->selectNameFilter(filters_[owner_.FilterIndex - 1]);
        QString start = QString::fromStdString(owner_.InitialDir);
        // The folder of an existing FileName wins over InitialDir.
        if (!owner_.FileName.empty())
            start = QFileInfo(QString::fromStdString(owner_.FileName)).absolutePath();
        if (!start.isEmpty())
            files_->setDirectory(start);
    }

    void AddExtension(const std::string& name)
    {
        TResourceStream resource("DIALOG", name);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(resource.Size()));
        resource.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        // A bad template throws out of the Session constructor, before the window runs.
        const TDialogTemplate parsed = ParseDialogTemplate(bytes);
        extension_ = std::make_unique<TDialogTemplateWindow>(window_, parsed, *files_);
    }

    void Fit(int width, int height)
    {
        // Keeps the file dialog, or the extension holding it, filling the window.
        if (extension_)
            extension_->SetBounds(0, 0, width, height);
        else
            files_->setGeometry(0, 0, width, height);
    }

    void Show()
    {
        if (shown_)
            return;
        shown_ = true;
        // Recording the path present at show time means a later change event reporting the same
        // path is not announced.
        announced_ = SelectedPath();
        GuardedCall([this] { owner_.DoShow(); });
    }

    // Qt tells of a changed selection in several ways (the list's
    // selection, the typed name, another folder); the owner hears of each
    // new path once.
    void ConnectSelection()
    {
        auto changed = [this] {
            // Changes before the first show are ignored.
            if (!shown_)
                return;
            std::string path = SelectedPath();
            if (path == announced_)
                return;
            announced_ = std::move(path);
            GuardedCall([this] { owner_.DoSelectionChange(); });
        };
        if (auto* list = files_->findChild<QListView*>(QStringLiteral("listView")); list && list->selectionModel())
            QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, &window_, changed);
        if (auto* edit = files_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            QObject::connect(edit, &QLineEdit::textChanged, &window_, changed);
        QObject::connect(files_, &QFileDialog::currentChanged, &window_, changed);
        QObject::connect(files_, &QFileDialog::directoryEntered, &window_, changed);
    }

    TOpenDialog& owner_;
    OpenDialogWindow window_;
    QFileDialog* files_ = nullptr;
    QStringList filters_;
    std::unique_ptr<TDialogTemplateWindow> extension_;  // goes before the window holding its widget
    std::string announced_;
    bool shown_ = false;
};

TOpenDialog::TOpenDialog() = default;
TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute()
{
    Session session(*this);
    // Set while Run is on the stack, so handlers can ask for SelectedPath and ExtensionWindow.
    // Forget is destroyed before session, so the pointer is cleared on return or exception before
    // the Session goes away.
    session_ = &session;
    struct Forget {
        TOpenDialog& dialog;
        ~Forget() { dialog.session_ = nullptr; }
    } forget{*this};
    return session.Run();
}

std::string TOpenDialog::SelectedPath() const
{
    // Outside Execute this falls back to the last accepted FileName.
    return session_ != nullptr ? session_->SelectedPath() : FileName;
}

TDialogTemplateWindow* TOpenDialog::ExtensionWindow() const
{
    return session_ != nullptr ? session_->Extension() : nullptr;
}

void TOpenDialog::DoShow()
{
    if (OnShow)
        OnShow(this);
}

void TOpenDialog::DoSelectionChange()
{
    if (OnSelectionChange)
        OnSelectionChange(this);
}

void TOpenDialog::DoClose()
{
    if (OnClose)
        OnClose(this);
}
