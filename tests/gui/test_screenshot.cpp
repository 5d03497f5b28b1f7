// The real main window on the FLTK backend under a virtual X server, connected to
// the test generator with the tree shown: a screenshot of it must show the panel,
// not a blank or empty window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/controlgrid.h"
#include "app/mainwindow.h"
#include "platform/tick.h"
#include "resources/resources.h"
#include "tests/toolkit/fltk/ppmimage.h"
#include "toolkit/application.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/fltk/fltkbackend.h"
#include "toolkit/fltk/fltkprobes.h"
#include "toolkit/menu.h"
#include "toolkit/timer.h"
#include "tools/testgen/controltree.h"
#include "tools/testgen/ttxnetserver.h"

// The font library keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

class TestApp : public sv::Application {
public:
    void Main() override {}
};

const char kTree[] =
    "Main                 | ga |            |     | Demo generator |\n"
    "Main.Output          | g  |            |     | Video output |\n"
    "Main.Output.Standard |    | PAL        | PAL | Line standard | PAL,NTSC\n"
    "Main.Station         |    | Studio One |     | Station name |\n"
    "Main.Serial          | r  | 12345      |     | Serial number |\n"
    "Main.Key             | p  | secret     |     | Access key |\n"
    "Main.Magazines       | ga |            |     | Magazines |\n"
    "Main.Magazines.1     | m  | on         | on  | Magazine 1 | on,off\n";

template <class T>
T* Find(sv::Window& parent, sv::WindowType type, uint16_t id) {
    for (uint16_t i = 0; i < parent.GetChildCount(); ++i)
        if (sv::Window* w = parent.GetChild(i); w->GetType() == type && w->GetId() == id) return static_cast<T*>(w);
    return nullptr;
}

TEST(Screenshot, MainWindowWithTheTreeShown) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    static TestApp app;
    InstallProgramResources();
    ASSERT_TRUE(sv::UseFltkBackend());

    testgen::ControlTree tree;
    std::string error;
    ASSERT_TRUE(tree.Parse(kTree, &error)) << error;
    testgen::TTXNetServer server(tree);
    ASSERT_TRUE(server.Listen(0));
    char tmpl[] = "/tmp/pelura-shot-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = std::string(tmpl) + "/";
    std::ofstream(dir + "pelura.ini", std::ios::binary)
        << "[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\n"
        << "[Studio]\r\nIPAddress=127.0.0.1\r\nPort=" << server.Port() << "\r\n";

    auto window = std::make_unique<MainWindow>(dir.c_str());
    window->SetText(sv::String(sv::ResId(MainWindow::kTitleString)));
    window->SetIcon(sv::Icon(sv::ResId(MainWindow::kIconRes)));
    // The real fonts make the button row wider than with the headless metrics:
    // the first size still holds the whole panel.
    const sv::Size first = window->GetOutputSizePixel(), min = window->GetMinOutputSizePixel();
    EXPECT_GE(first.Width(), min.Width());
    EXPECT_GE(first.Height(), min.Height());
    sv::MenuBar menu(sv::ResId(1000));
    window->InstallMenuHandlers(&menu);
    app.SetAppMenu(&menu);

    // The generator lives in this process: poll it often.
    sv::AutoTimer generator;
    generator.SetTimeout(2);
    generator.SetTimeoutHdl(sv::Link([&] { server.Poll(); }));
    generator.Start();

    // The operator: connects, answers the two dialogs, then waits for the tree
    // and takes the picture once it has been drawn.
    const std::string path = "main_window.ppm";
    std::remove(path.c_str());
    enum { Start, Connecting, Drawing, Done } step = Start;
    uint32_t drawnAt = 0;
    bool saved = false;
    sv::AutoTimer op;
    op.SetTimeout(20);
    op.SetTimeoutHdl(sv::Link([&] {
        if (sv::Window* modal = app.GetModalWindow(); modal && modal->GetType() == sv::WindowType::ModalDialog) {
            auto& d = *static_cast<sv::ModalDialog*>(modal);
            if (d.GetResourceId() == 23449) {
                Find<sv::Edit>(d, sv::WindowType::Edit, 32)->UserSetText("operator");
                Find<sv::Edit>(d, sv::WindowType::Edit, 36)->UserSetText("secret");
            }
            if (auto* ok = Find<sv::OKButton>(d, sv::WindowType::OKButton, 1)) ok->UserClick();
            return;
        }
        switch (step) {
            case Start:
                step = Connecting;
                menu.UserSelect(MainWindow::MenuConnect);
                break;
            case Connecting:
                if (window->GetMode() == MainWindow::ModeTreeShown && !window->GetCommunication().IsReading()) {
                    window->GetPanel().GetGrid()->UserClickRow(1);  // the station name in its editor
                    step = Drawing;
                    drawnAt = plat::GetTickCount();
                }
                break;
            case Drawing:
                if (plat::GetTickCount() - drawnAt >= 500) {
                    saved = sv::SaveWindowImage(*window, path.c_str());
                    step = Done;
                    window->Close();
                }
                break;
            case Done:
                break;
        }
    }));
    op.Start();
    sv::Timer guard;  // a test that cannot hang
    guard.SetTimeout(20000);
    guard.SetTimeoutHdl(sv::Link([&] { app.Quit(); }));
    guard.Start();

    app.Execute();
    op.Stop();
    generator.Stop();
    guard.Stop();
    ASSERT_EQ(step, Done) << "the tree never arrived";
    ASSERT_TRUE(saved);
    EXPECT_EQ(window->GetRoot().ChildCount(), 5);

    Image img;
    ASSERT_TRUE(ReadPpm(path, img));
    EXPECT_EQ(img.width, window->GetSizePixel().Width());
    EXPECT_GE(img.height, window->GetSizePixel().Height());  // with the menu bar
    std::set<uint32_t> colours;
    size_t dark = 0, light = 0;
    for (size_t i = 0; i + 2 < img.rgb.size(); i += 3) {
        colours.insert(uint32_t(img.rgb[i]) << 16 | uint32_t(img.rgb[i + 1]) << 8 | img.rgb[i + 2]);
        const int sum = img.rgb[i] + img.rgb[i + 1] + img.rgb[i + 2];
        dark += sum < 200;
        light += sum > 600;
    }
    const size_t pixels = img.rgb.size() / 3;
    EXPECT_GE(colours.size(), 4u);  // face, table, fields, text
    EXPECT_GT(dark, 500u);          // names, values and buttons were drawn
    EXPECT_LT(dark, pixels / 2);
    EXPECT_GT(light, pixels / 20);  // the table's white cells

    window.reset();
    app.SetAppMenu(nullptr);
    std::remove((dir + "pelura.ini").c_str());
    rmdir(dir.c_str());
}

}  // namespace
