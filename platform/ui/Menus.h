#pragma once
// Popup menus: items with captions ("&" marks the access key, "-" is a
// separator), shortcuts that work whenever the window holding the menu is
// active, and check marks.

#include "platform/core/Object.h"
#include "platform/ui/Keys.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QWidget;

class TMenuItem : public TPersistent {
public:
    explicit TMenuItem(std::string name = {});
    ~TMenuItem() override;
    GLINTARA_CLASS_NAME(TMenuItem)

    std::string Name;
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    TShortCut ShortCut() const { return shortcut_; }
    void SetShortCut(TShortCut shortcut);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsLine() const { return caption_ == "-"; }

    std::function<void(TObject* sender)> OnClick;
    // Runs the item's handler; an escaping error goes to the error box.
    void Click();

    QAction& Action() { return *action_; }

private:
    std::unique_ptr<QAction> action_;
    std::string caption_;
    TShortCut shortcut_ = scNone;
    bool checked_ = false;
    bool enabled_ = true;
};

class TPopupMenu : public TPersistent {
public:
    TPopupMenu();
    ~TPopupMenu() override;
    GLINTARA_CLASS_NAME(TPopupMenu)

    std::string Name;
    bool AutoPopup = true;

    // Appends an item; the menu owns it.
    TMenuItem& Add(std::unique_ptr<TMenuItem> item);
    TMenuItem& Add(const std::string& name, const std::string& caption, TShortCut shortcut = scNone,
                   std::function<void(TObject*)> onClick = {});
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem& Items(int index) const { return *items_.at(static_cast<std::size_t>(index)); }

    // Opens the menu with its top-left corner at a desktop point.
    void Popup(int x, int y);
    // Makes the items' shortcuts work while that window is active.
    void AttachShortcutsTo(QWidget& window);
    QMenu& Menu() { return *menu_; }

private:
    std::unique_ptr<QMenu> menu_;
    std::vector<std::unique_ptr<TMenuItem>> items_;
};
