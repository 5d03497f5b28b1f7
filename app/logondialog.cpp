// Presets the fields only when the logon is remembered; OK writes the flag and
// both texts back at once, empty ones included, unless a text to be remembered
// is one the settings file cannot hold.
#include "app/logondialog.h"

#include "app/brivelconnection.h"
#include "foundation/vtext.h"

LogonDialog::LogonDialog(sv::Window* parent, VTEXT* user_, VTEXT* password_, int16_t* remember_)
    : sv::ModalDialog(parent, sv::ResId(kResource)),
      userLabel(this, sv::ResId(1)),
      userField(this, sv::ResId(32)),
      passwordLabel(this, sv::ResId(2)),
      passwordField(this, sv::ResId(36)),
      rememberBox(this, sv::ResId(40)),
      ok(this, sv::ResId(1)),
      cancel(this, sv::ResId(1)),
      help(this, sv::ResId(1)),
      user(user_),
      password(password_),
      remember(remember_) {
    ok.SetClickHdl(LINK(this, LogonDialog, Ok));
    bool on = (*remember & 0xFF) != 0;
    rememberBox.Check(on);
    if (*remember) {
        userField.SetText(sv::String(user->Text(), user->Length()));
        passwordField.SetText(sv::String(password->Text(), password->Length()));
    }
}

void LogonDialog::Ok(sv::Button*) {
    const bool keep = rememberBox.IsChecked();
    sv::String u = userField.GetText();
    sv::String p = passwordField.GetText();
    // Remembered, both go to the settings file: a text it would not give back as
    // typed is refused, and the field to mend gets the focus with its text selected.
    sv::Edit* refused = nullptr;
    if (keep && !UserNameStorable(u.data(), u.size()))
        refused = &userField;
    else if (keep && (!VTEXT::Fits(p.size()) || !PasswordStorable(VTEXT(p.data(), p.size()))))
        refused = &passwordField;
    if (refused) {
        refused->GrabFocus();
        refused->SetSelection(sv::Selection(0, static_cast<uint32_t>(refused->GetText().size())));
        return;
    }
    *remember = keep ? 1 : 0;
    *user = VTEXT(u.data(), u.size());
    *password = VTEXT(p.data(), p.size());
    EndDialog(1);
}
