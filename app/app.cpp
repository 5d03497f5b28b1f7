// The program's main function on the toolkit: builds the main window and the menu,
// runs the loop, and takes them down again (the window saves the list and closes
// the connection as it goes).
#include "app/app.h"

#include <csignal>
#include <memory>

#include "app/mainwindow.h"
#include "toolkit/bitmap.h"
#include "toolkit/help.h"
#include "toolkit/menu.h"

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

void App::Main() {
    sv::Font font("MS Sans Serif", sv::Size(0, 10));
    font.SetFamily(sv::FontFamily::Swiss);
    SetAppFont(font);

    auto help = std::make_unique<sv::Help>();
    SetHelp(help.get());
    EnableHelp(kHelpMode);

    auto window = std::make_unique<MainWindow>();
    window->SetText(sv::String(sv::ResId(MainWindow::kTitleString)));
    window->SetIcon(sv::Icon(sv::ResId(MainWindow::kIconRes)));

    EnableSVLook();

    auto menu = std::make_unique<sv::MenuBar>(sv::ResId(kMenuRes));
    window->InstallMenuHandlers(menu.get());
    SetAppMenu(menu.get());

    Execute();

    SetAppMenu(nullptr);
    menu.reset();
    window.reset();
    SetHelp(nullptr);
    help.reset();
    SetAppFont(sv::Font());
}
