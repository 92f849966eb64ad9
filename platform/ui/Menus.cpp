/*
 * Menu items each wrap a QAction and keep their own caption, shortcut, check and enabled state,
 * pushing every change onto the action. A popup menu owns its items and adds their actions to its
 * QMenu in order. It can also add the actions that have a shortcut to a window, so those keys fire
 * there.
 */
#include "platform/ui/Menus.h"

#include "platform/ui/Application.h"
#include "platform/ui/QtKeys.h"

#include <QAction>
#include <QMenu>

TMenuItem::TMenuItem(std::string name) : Name(std::move(name)), action_(std::make_unique<QAction>())
{
    // WindowShortcut makes the key work while the window holding the action is active, not only
    // while the menu is open.
    action_->setShortcutContext(Qt::WindowShortcut);
    // Qt flips a checkable action before it reports the click; the item's
    // own state decides, so put it back before the handler runs.
    QObject::connect(action_.get(), &QAction::triggered, [this] {
        action_->setChecked(checked_);
        Click();
    });
}

TMenuItem::~TMenuItem() = default;

void TMenuItem::SetCaption(const std::string& caption)
{
    caption_ = caption;
    // A caption of "-" turns the action into a separator with no text; any other caption turns it
    // back into an item.
    action_->setSeparator(IsLine());
    action_->setText(IsLine() ? QString() : QString::fromStdString(caption));
}

void TMenuItem::SetShortCut(TShortCut shortcut)
{
    shortcut_ = shortcut;
    action_->setShortcut(KeySequenceFromShortCut(shortcut));
}

void TMenuItem::SetChecked(bool checked)
{
    checked_ = checked;
    // Only a checked item shows a mark; an unchecked one shows no box.
    action_->setCheckable(checked);
    action_->setChecked(checked);
}

void TMenuItem::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    action_->setEnabled(enabled);
}

void TMenuItem::Click()
{
    // With no handler set, a click does nothing.
    if (OnClick)
        GuardedCall([this] { OnClick(this); }, this);
}

TPopupMenu::TPopupMenu() : menu_(std::make_unique<QMenu>()) {}

TPopupMenu::~TPopupMenu()
{
    // The items, and with them their actions, go before the menu that lists those actions.
    items_.clear();
    menu_.reset();
}

TMenuItem& TPopupMenu::Add(std::unique_ptr<TMenuItem> item)
{
    items_.push_back(std::move(item));
    menu_->addAction(&items_.back()->Action());
    return *items_.back();
}

TMenuItem& TPopupMenu::Add(const std::string& name, const std::string& caption, TShortCut shortcut,
                           std::function<void(TObject*)> onClick)
{
    auto item = std::make_unique<TMenuItem>(name);
    item->SetCaption(caption);
    item->SetShortCut(shortcut);
    item->OnClick = std::move(onClick);
    return Add(std::move(item));
}

void TPopupMenu::Popup(int x, int y)
{
    menu_->popup(QPoint(x, y));
}

void TPopupMenu::AttachShortcutsTo(QWidget& window)
{
    for (auto& item : items_)
        if (item->ShortCut() != scNone)
            window.addAction(&item->Action());
}
