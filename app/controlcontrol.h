// The remote-control panel that fills the main window: one group of the generator's
// item tree with its name, an editor for the selected row, the item table, the
// Description, Add, Remove and Back buttons and the description box. It changes
// nothing itself: every read and change goes through ControlItemStorage.
#pragma once

#include <cstdint>

#include "foundation/vec.h"
#include "toolkit/accel.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/fixed.h"
#include "toolkit/lstbox.h"

class ControlGrid;
class ControlItem;
class ControlItemStorage;

class ControlControl {
public:
    // Accelerator ids; the keys work application-wide.
    enum AccelId : uint16_t {
        AccelOk = 1000,           // Return
        AccelCancel = 1001,       // Escape
        AccelBack = 1002,         // Alt+B
        AccelDescription = 1003,  // Alt+D
        AccelAdd = 1004,          // Alt+A
        AccelRemove = 1005        // Alt+R
    };
    // Picture buttons of the editor row (button resources).
    static constexpr uint32_t kOkButtonRes = 8547;
    static constexpr uint32_t kCancelButtonRes = 8548;

    // parent: the window the panel lies in (not owned). storage may be null until
    // SetStorage; nothing reaches it before the panel shows a group.
    ControlControl(sv::Window* parent, ControlItemStorage* storage);
    ~ControlControl();
    ControlControl(const ControlControl&) = delete;
    ControlControl& operator=(const ControlControl&) = delete;

    void SetStorage(ControlItemStorage* storage_) { storage = storage_; }

    // Shows a group from its first row, with no row selected and no editor; the
    // table has the focus.
    void ShowGroup(ControlItem* group);
    ControlItem* GetCurrentGroup() const { return currentGroup; }
    // Lays the panel out in a rectangle of the parent (pixels).
    void Arrange(const sv::Rectangle& rect);
    // Over the parent's whole output area.
    void ArrangeInParent();
    sv::Size GetMinSize() const;

    void ShowDescriptionButton(bool show);
    void ShowBackButton(bool show);
    bool IsDescriptionButtonVisible() const { return descriptionButton.IsVisible(); }
    bool IsBackButtonVisible() const { return backButton.IsVisible(); }

    // Lets go of the selected row and hides its editor: the caller is about to
    // have the group read again, which deletes the items the row points to.
    void DropRow();

    // --- from the table ---
    void RowSelected(ControlItem* item);
    void GridKeyInput(const sv::KeyEvent& event);
    bool IsItemComplete(ControlItem* item) const;

    // --- the operations behind the buttons and keys ---
    void Ok();
    void Cancel();
    void Back();
    void AddItem();
    void RemoveItem();
    void ToggleDescription();

    // --- what the panel shows (for the main window and tests) ---
    ControlGrid* GetGrid() const { return grid; }
    ControlItem* GetRowItem() const { return rowItem; }
    uint16_t GetRowIndex() const { return rowIndex; }
    uint16_t GetPathCount() const { return path.Count(); }
    ControlItem* GetPathEntry(uint16_t i) const { return i < path.Count() ? path[i] : nullptr; }
    // The value field in use: the masked one for a masked item.
    sv::Edit& GetValueField() { return secretField.IsVisible() ? secretField : valueField; }
    bool IsValueFieldVisible() const { return valueField.IsVisible() || secretField.IsVisible(); }
    sv::Edit& GetPlainValueField() { return valueField; }
    sv::Edit& GetSecretValueField() { return secretField; }
    sv::FixedText& GetValueText() { return valueText; }
    sv::ListBox& GetChoiceList() { return choiceList; }
    sv::FixedText& GetGroupName() { return groupName; }
    sv::MultiLineEdit& GetDescriptionBox() { return description; }
    sv::ImageButton& GetOkButton() { return okButton; }
    sv::ImageButton& GetCancelButton() { return cancelButton; }
    sv::PushButton& GetBackButton() { return backButton; }
    sv::PushButton& GetAddButton() { return addButton; }
    sv::PushButton& GetRemoveButton() { return removeButton; }
    sv::MoreButton& GetDescriptionButton() { return descriptionButton; }
    // The row height of the editor row and the table's button row.
    int32_t GetRowHeight() const;

private:
    void ShowEditor();
    void HideEditors();
    // The shown group is one the generator described (a group), whose rows have
    // descriptions to show; a root reset after the session ended is none.
    bool HasDescriptions() const;
    void CommitEdit();
    // The value column fills the table's output area (with or without the
    // scrollbar, as the group's rows need).
    void FitValueColumn();
    void EnterGroup(ControlItem* item);
    long AcceleratorSelect(sv::Accelerator* accel);
    void OkClick(sv::Button*) { Ok(); }
    void CancelClick(sv::Button*) { Cancel(); }
    void BackClick(sv::Button*) { Back(); }
    void AddClick(sv::Button*) { AddItem(); }
    void RemoveClick(sv::Button*) { RemoveItem(); }

    sv::Window* parent;
    ControlGrid* grid;
    sv::MultiLineEdit description;
    ControlItem* currentGroup = nullptr;
    ControlItemStorage* storage;
    sv::FixedText groupName;
    sv::FixedText valueText;
    sv::Edit valueField;
    // A masked item's value is edited here: it shows only mask characters, and
    // what it commits is what was typed.
    sv::Edit secretField;
    sv::ListBox choiceList;
    sv::ImageButton okButton;
    sv::ImageButton cancelButton;
    ControlItem* rowItem = nullptr;
    uint16_t rowIndex = 0;
    // Counts the views started afresh (a group shown, the row dropped): a row
    // picked before a wait in the message loop is stale once this has moved.
    uint32_t viewCount = 0;
    sv::Accelerator accel;
    sv::PushButton backButton;
    sv::PushButton addButton;
    sv::PushButton removeButton;
    sv::MoreButton descriptionButton;
    VEC<ControlItem*> path;
};
