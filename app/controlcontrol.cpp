// The remote-control panel: walks the item tree group by group, shows the editor
// that fits the selected item and hands every change to the storage, which talks
// to the generator (and may run the message loop while it waits).
#include "app/controlcontrol.h"

#include "app/adddialog.h"
#include "app/controlcommunication.h"
#include "app/controlgrid.h"
#include "app/controlitem.h"
#include "app/remotectrlitem.h"
#include "toolkit/application.h"

namespace {

// The storage knows items as the tree's own class; the panel only reads them
// through ControlItem, and every item it is given comes from that tree.
RemoteCtrlItem* TreeItem(ControlItem* item) { return static_cast<RemoteCtrlItem*>(item); }

const char* const kGroupFontName = "Arial";
constexpr int32_t kGroupFontHeight = 18;

}  // namespace

ControlControl::ControlControl(sv::Window* parent_, ControlItemStorage* storage_)
    : parent(parent_),
      grid(nullptr),
      description(parent_, sv::WB_BORDER | sv::WB_READONLY),
      storage(storage_),
      // Names and values are the generator's data: a "~" in them is no mnemonic.
      groupName(parent_, sv::WB_CENTER | sv::WB_NOLABEL),
      valueText(parent_, sv::WB_LEFT | sv::WB_NOLABEL),
      valueField(parent_, sv::WB_BORDER),
      secretField(parent_, sv::WB_BORDER | sv::WB_PASSWORD),
      choiceList(parent_, sv::WB_BORDER | sv::WB_DROPDOWN),
      okButton(parent_, sv::ResId(kOkButtonRes)),
      cancelButton(parent_, sv::ResId(kCancelButtonRes)),
      backButton(parent_),
      addButton(parent_),
      removeButton(parent_),
      descriptionButton(parent_) {
    grid = new ControlGrid(parent_, this);
    grid->Show();
    description.SetReadOnly(true);

    backButton.SetText("~Back");
    addButton.SetText("~Add");
    removeButton.SetText("~Remove");
    descriptionButton.SetText("~Description");
    descriptionButton.AddWindow(&description);
    // Nothing to describe until a group is shown.
    descriptionButton.Disable();

    okButton.SetClickHdl(LINK(this, ControlControl, OkClick));
    cancelButton.SetClickHdl(LINK(this, ControlControl, CancelClick));
    backButton.SetClickHdl(LINK(this, ControlControl, BackClick));
    addButton.SetClickHdl(LINK(this, ControlControl, AddClick));
    removeButton.SetClickHdl(LINK(this, ControlControl, RemoveClick));
    // The Description button opens and closes the box by its own click.

    accel.InsertItem(AccelOk, sv::KeyCode(sv::KEY_RETURN));
    accel.InsertItem(AccelCancel, sv::KeyCode(sv::KEY_ESCAPE));
    accel.InsertItem(AccelBack, sv::KeyCode('B', sv::KEY_MOD2));
    accel.InsertItem(AccelDescription, sv::KeyCode('D', sv::KEY_MOD2));
    accel.InsertItem(AccelAdd, sv::KeyCode('A', sv::KEY_MOD2));
    accel.InsertItem(AccelRemove, sv::KeyCode('R', sv::KEY_MOD2));
    accel.SetSelectHdl(LINK(this, ControlControl, AcceleratorSelect));

    parent->SetBackgroundBrush(sv::Brush(sv::Color::ButtonFace()));
    sv::GetpApp()->InsertAccel(&accel);
}

ControlControl::~ControlControl() {
    delete grid;
    sv::GetpApp()->RemoveAccel(&accel);
    path.Clear();
}

int32_t ControlControl::GetRowHeight() const { return 3 * valueText.GetTextHeight() / 2; }

bool ControlControl::IsItemComplete(ControlItem* item) const {
    return !storage || storage->IsComplete(TreeItem(item)) != 0;
}

long ControlControl::AcceleratorSelect(sv::Accelerator* a) {
    // The keys work whether the button is enabled or not; each operation makes
    // its own tests.
    switch (a->GetCurItemId()) {
        case AccelOk: Ok(); break;
        case AccelCancel: Cancel(); break;
        case AccelBack: Back(); break;
        case AccelDescription: ToggleDescription(); break;
        case AccelAdd: AddItem(); break;
        case AccelRemove: RemoveItem(); break;
        default: break;
    }
    return 0;
}

void ControlControl::HideEditors() {
    valueText.Hide();
    valueField.Hide();
    secretField.Hide();
    choiceList.Hide();
}

void ControlControl::ShowGroup(ControlItem* group) {
    ++viewCount;
    currentGroup = group;
    rowItem = nullptr;
    rowIndex = 0;
    description.SetText(sv::String());

    // A group bearing the name of one already on the path cuts the path back to
    // that entry's place.
    const VTEXT name(group->GetName());
    for (uint16_t i = 0; i < path.Count(); ++i)
        if (name == path[i]->GetName()) {
            while (path.Count() > i)
                path.RemoveLast();
            break;
        }
    path.Append(group);

    // A root reset when the session ended holds nothing to describe: its box
    // closes (the window gives back its room before the buttons are set).
    if (!HasDescriptions())
        descriptionButton.ChangeState(false);
    descriptionButton.Enable(HasDescriptions());
    backButton.Enable(path.Count() > 1);
    HideEditors();
    addButton.Enable((group->GetType() & ControlTypeAddable) != 0);
    removeButton.Disable();
    grid->Clear();
    FitValueColumn();
    groupName.SetText(group->GetName());
    // The keys work on the new group at once: the first Down selects its first row.
    grid->GrabFocus();
}

void ControlControl::DropRow() {
    ++viewCount;
    rowItem = nullptr;
    rowIndex = 0;
    HideEditors();
    removeButton.Disable();
    description.SetText(sv::String());
    grid->Clear();
    FitValueColumn();
}

void ControlControl::RowSelected(ControlItem* item) {
    if (rowItem) {
        const uint32_t view = viewCount;
        CommitEdit();
        // The commit may wait in the message loop, where the tree can be reset or
        // the group read again: the item picked before belongs to a view that is
        // gone and may be freed at any moment.
        if (view != viewCount)
            return;
    }
    rowItem = item;
    const int32_t row = grid->GetCurRow();
    rowIndex = row > 0 ? static_cast<uint16_t>(row) : 0;
    removeButton.Enable((item->GetType() & ControlTypeRemovable) && grid->GetSelectRowCount() > 0);
    ShowEditor();
}

void ControlControl::ShowEditor() {
    if (!rowItem)
        return;
    HideEditors();
    const bool masked = rowItem->GetType() & ControlTypeMasked;
    if (rowItem->GetChoice(0)) {
        // Choices win over the read-only and group letters.
        choiceList.Show();
        choiceList.Clear();
        for (uint16_t i = 0; const char* choice = rowItem->GetChoice(i); ++i)
            choiceList.InsertEntry(choice);
        choiceList.SelectEntry(rowItem->GetValue());
    } else if (rowItem->GetType() & ControlTypeReadOnly) {
        valueText.SetText(masked ? ControlGrid::kMask : rowItem->GetValue());
        valueText.Show();
    } else if (!(rowItem->GetType() & ControlTypeGroup)) {
        sv::Edit& field = masked ? secretField : valueField;
        field.SetText(rowItem->GetValue());
        field.Show();
    }
    description.SetText(rowItem->GetDescription());
}

void ControlControl::CommitEdit() {
    if (!rowItem || !storage || !storage->IsComplete(TreeItem(rowItem)))
        return;
    // The storage may run the message loop; the row may change or go meanwhile,
    // so act on the outcome only while the panel still shows the same row.
    ControlItem* item = rowItem;
    const uint16_t row = rowIndex;
    if (IsValueFieldVisible()) {
        sv::Edit& field = GetValueField();
        const sv::String text = field.GetText();
        const int16_t ok = storage->SetValue(TreeItem(item), text.c_str());
        if (rowItem != item || rowIndex != row)
            return;
        if (ok)
            grid->RowModified(row);
        else
            field.SetText(item->GetValue());
    } else if (choiceList.IsVisible()) {
        // A value that is none of the choices leaves the list without a
        // selection: that is no choice of the operator's, and no empty value.
        if (choiceList.GetSelectEntryCount() == 0)
            return;
        const sv::String text = choiceList.GetSelectEntry();
        const int16_t ok = storage->SetValue(TreeItem(item), text.c_str());
        if (rowItem != item || rowIndex != row)
            return;
        if (ok)
            grid->RowModified(row);
        else
            // The refused choice is dropped: the list shows the stored value
            // again, so the next row selection does not send it once more.
            choiceList.SelectEntry(item->GetValue());
    }
}

void ControlControl::Ok() {
    CommitEdit();
    grid->GrabFocus();
    if (rowItem && (rowItem->GetType() & ControlTypeGroup))
        EnterGroup(rowItem);
}

void ControlControl::EnterGroup(ControlItem* item) {
    // Only group rows come here; an item that is no group is shown only while
    // its data is still arriving.
    if ((item->GetType() & ControlTypeGroup) || !IsItemComplete(item))
        ShowGroup(item);
}

void ControlControl::Cancel() {
    if (rowItem)
        ShowEditor();
}

void ControlControl::Back() {
    if (path.Count() < 2)
        return;
    path.RemoveLast();
    ShowGroup(path.Last());
}

bool ControlControl::HasDescriptions() const {
    return currentGroup && (currentGroup->GetType() & ControlTypeGroup);
}

void ControlControl::ToggleDescription() {
    // Alt+D works whether the button is enabled or not: it opens no box the
    // button could not open.
    if (descriptionButton.GetState() || HasDescriptions())
        descriptionButton.ChangeState(!descriptionButton.GetState());
}

void ControlControl::AddItem() {
    ControlItem* const shown = currentGroup;
    if (!shown)
        return;
    sv::String name;
    {
        AddDialog dialog(parent);
        dialog.SetOutputSizePixel(sv::Size(150, dialog.GetEntry().GetSizePixel().Height() +
                                                    dialog.GetOkButton().GetSizePixel().Height() + 30));
        dialog.ShowControls();
        if (!dialog.Execute())
            return;
        name = dialog.GetEntry().GetText();
    }
    // The dialog's loop may have shown another group, or another tree, meanwhile.
    ControlItem* group = currentGroup;
    if (name.empty() || group != shown || !storage)
        return;
    const ControlItem* first = group->GetChild(0);
    const char* value = first ? first->GetDefault() : nullptr;
    // The value text is copied: the storage may re-read the group it came from.
    const sv::String valueCopy = value ? sv::String(value) : sv::String();
    if (!storage->AddItem(TreeItem(group), name.c_str(), value ? valueCopy.c_str() : nullptr))
        return;
    if (currentGroup != group)
        return;
    // Reading the group deletes its children: nothing may point into them.
    DropRow();
    if (storage->ReceiveGroup(TreeItem(group)) && currentGroup == group)
        ShowGroup(group);
}

void ControlControl::RemoveItem() {
    if (!rowItem || grid->GetSelectRowCount() < 1 || !storage)
        return;
    ControlItem* group = currentGroup;
    if (!storage->RemoveItem(TreeItem(rowItem)) || !group || currentGroup != group)
        return;
    DropRow();
    if (storage->ReceiveGroup(TreeItem(group)) && currentGroup == group)
        ShowGroup(group);
}

void ControlControl::GridKeyInput(const sv::KeyEvent& event) {
    if (!rowItem)
        return;
    const signed char c = static_cast<signed char>(event.GetCharCode());
    const sv::KeyCode& key = event.GetKeyCode();
    // 32 to 127: codes above 127 are negative here. A letter with Alt or Ctrl is
    // a menu's or a button's key, not text for the value.
    const bool printable = c >= 32 && !key.IsMod1() && !key.IsMod2();
    const bool f2 = key.GetCode() == sv::KEY_F2;
    if (IsValueFieldVisible()) {
        sv::Edit& field = GetValueField();
        if (printable)
            field.SetText(field.GetText() + static_cast<char>(c));
        else if (!f2 || key.GetModifier() != 0)
            return;
        field.GrabFocus();
        field.SetSelection(sv::Selection(field.GetText().Len()));
    } else if (choiceList.IsVisible()) {
        if (printable || f2)
            choiceList.GrabFocus();
    }
}

void ControlControl::Arrange(const sv::Rectangle& rect) {
    const int32_t W = rect.GetWidth();
    const int32_t H = rect.GetHeight();
    const int32_t x0 = rect.Left() + 10;
    int32_t y = rect.Top() + 10;
    const int32_t R = GetRowHeight();

    sv::Font font(kGroupFontName, sv::Size(0, kGroupFontHeight));
    font.SetFillColor(parent->GetBackgroundColor());
    groupName.SetFont(font);
    groupName.SetBackgroundBrush(parent->GetBackgroundBrush());
    const int32_t T = groupName.GetTextHeight();
    groupName.SetPosSizePixel(sv::Point(x0, y), sv::Size(W - 20, T));
    groupName.SetText(currentGroup ? sv::String(currentGroup->GetName()) : groupName.GetText());
    groupName.Show();
    y += T + 10;

    okButton.SetPosPixel(sv::Point(x0, y + (R - okButton.GetSizePixel().Height()) / 2));
    cancelButton.SetPosPixel(sv::Point(x0 + 20, y + (R - cancelButton.GetSizePixel().Height()) / 2));
    okButton.Show();
    cancelButton.Show();
    valueText.SetPosSizePixel(sv::Point(x0 + 40, y), sv::Size(W - 60, R));
    valueField.SetPosSizePixel(sv::Point(x0 + 40, y), sv::Size(W - 60, R));
    secretField.SetPosSizePixel(sv::Point(x0 + 40, y), sv::Size(W - 60, R));
    choiceList.SetPosSizePixel(sv::Point(x0 + 40, y), sv::Size(W - 60, 4 * R));
    y += R + 10;

    int32_t G = H - y - 10 - R - 10;
    if (descriptionButton.IsVisible() && descriptionButton.GetState())
        G -= 3 * R + 10;
    // In a window too small for the rows the table shrinks to nothing.
    if (G < 0)
        G = 0;
    grid->SetPosSizePixel(sv::Point(x0, y), sv::Size(W - 20, G));
    FitValueColumn();
    y += G + 10;

    const int32_t textWidth = descriptionButton.GetTextSize().Width();
    const int32_t B = textWidth + textWidth / 2;
    // Below the smallest size the row would not fit; keep the buttons at the left.
    const uint32_t D = W - B - 20 > 0 ? static_cast<uint32_t>(W - B - 20) : 0;
    const sv::Size buttonSize(B, R);
    descriptionButton.SetPosSizePixel(sv::Point(x0, y), buttonSize);
    addButton.SetPosSizePixel(sv::Point(x0 + static_cast<int32_t>(D / 3), y), buttonSize);
    removeButton.SetPosSizePixel(sv::Point(x0 + static_cast<int32_t>(2 * (D / 3)), y), buttonSize);
    backButton.SetPosSizePixel(sv::Point(x0 + static_cast<int32_t>(D), y), buttonSize);
    backButton.Enable(path.Count() > 1);
    addButton.Disable();
    removeButton.Disable();
    addButton.Show();
    removeButton.Show();

    descriptionButton.SetDelta(3 * R + 10);
    y += R + 10;
    description.SetPosSizePixel(sv::Point(x0, y), sv::Size(W - 20, 3 * R));
}

void ControlControl::FitValueColumn() {
    // The output width leaves room for a scrollbar only while the rows do not
    // all fit; the count is known once the row past the last that fits has been
    // sought, so seek it before the value column is sized to fill the table.
    grid->SeekRow(grid->GetVisibleRows());
    const int32_t outWidth = grid->GetOutputSizePixel().Width();
    const int32_t nameWidth = grid->GetColumnWidth(ControlGrid::kNameColumn);
    if (nameWidth < outWidth)
        grid->SetColumnWidth(ControlGrid::kValueColumn, outWidth - nameWidth);
}

void ControlControl::ArrangeInParent() {
    const sv::Size out = parent->GetOutputSizePixel();
    Arrange(sv::Rectangle(sv::Point(0, 0), out));
}

sv::Size ControlControl::GetMinSize() const {
    const int32_t R = GetRowHeight();
    return sv::Size(6 * descriptionButton.GetTextSize().Width() + 30, 6 * R + 60);
}

void ControlControl::ShowDescriptionButton(bool show) {
    descriptionButton.Show(show);
    ArrangeInParent();
}

void ControlControl::ShowBackButton(bool show) {
    backButton.Show(show);
    ArrangeInParent();
}
