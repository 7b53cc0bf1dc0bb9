// The toolkit has nothing to complain about on the usual road: start, open
// a project, compute its maps, close the project and quit. A warning or a
// critical message of GTK, GDK or GLib names a fault of ours (a widget used
// after its destruction, a size it cannot take, ...).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include <wx/html/helpctrl.h>
#include <wx/weakref.h>

#include "test_compute_support.h"

using namespace computetest;

namespace {

// Everything written to the standard error stream while it lives.
class CapturedStderr {
public:
    explicit CapturedStderr(const std::string& path) : path_(path) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~CapturedStderr() { Stop(); }
    std::string Stop() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
        return guitest::readFile(path_);
    }

private:
    std::string path_;
    int saved_ = -1;
};

std::string toolkitComplaints(const std::string& text) {
    std::string found;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        for (const char* mark : {"-CRITICAL", "-WARNING", "Gtk-Message"}) {
            if (line.find(mark) != std::string::npos) {
                found += line + "\n";
                break;
            }
        }
        start = end + 1;
    }
    return found;
}

}  // namespace

TEST(GtkMessages, NoneOnStartOpenComputeCloseAndQuit) {
    guitest::TempDir dir;
    const std::string log = dir.file("stderr.txt");
    std::string output;
    {
        CapturedStderr captured(log);
        guitest::FramePtr frame = guitest::makeFrame();
        const Data data = makeData(12, 3, 7);
        Settings settings;
        settings.nbLines = 3;
        settings.nbColumns = 3;
        loadProject(*frame, data, settings, dir);
        // Its genotype file, for the open below.
        writeGenotypeFile(data, frame->record.inputFile);
        // Opened again from its file, as "Open existing project..." does.
        const std::string project = frame->record.workingFile;
        frame->CloseProject();
        bool opened = false;
        WITHOUT_BOX(opened = frame->OpenProjectFile(wxString::FromUTF8(project)));
        ASSERT_TRUE(opened);
        wxCommandEvent view(wxEVT_MENU, ID_VIEW_BANDWIDTH);
        frame->OnViewBandwidth(view);
        guitest::flushEvents();

        myProgressDialog* dlg = startCompute(*frame);
        ASSERT_NE(dlg, nullptr);
        guitest::flushEvents();
        click(dlg->GetStartButton());
        ASSERT_EQ(dlg->GetStartButton()->GetLabel(), "Close");
        click(dlg->GetStartButton());
        guitest::flushEvents();
        // Both maps on screen, as after a computation.
        wxCommandEvent systemic(wxEVT_MENU, ID_VIEW_SYSTEMIC);
        frame->OnViewSystemic(systemic);
        frame->bandwidthWindow->Raise();
        guitest::flushEvents();
        wxMilliSleep(200);
        guitest::flushEvents();

        guitest::sendCommand(frame.get(), ID_CLOSE_PROJECT);
        guitest::flushEvents();
        ASSERT_EQ(frame->commandState, 0);
        // Quit: the close box of the main window.
        wxWeakRef<myFrame> alive(frame.get());
        frame->Close();
        guitest::flushEvents();
        EXPECT_FALSE(alive);
        if (!alive) frame.release();
        output = captured.Stop();
    }
    EXPECT_EQ("", toolkitComplaints(output)) << "everything written:\n" << output;
}

// The help window, opened from the main window's Help menu and from a map
// window's: its first showing is silent too (the lists of its pages not on
// view once met GTK at their default size, too small for their scroll bars).
TEST(GtkMessages, NoneWhenHelpOpens) {
    struct Road {
        const char* name;
        std::function<wxWindow*(myFrame&)> window;
        int command;
    };
    const Road roads[] = {
        {"Help > Contents of the main window", [](myFrame& f) -> wxWindow* { return &f; },
         ID_HELP_CONTENTS},
        {"Help > Contents of the bandwidth map window",
         [](myFrame& f) -> wxWindow* { return f.bandwidthWindow; }, myMapFrame::ID_MAP_HELP},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        guitest::TempDir dir;
        const std::string log = dir.file("stderr.txt");
        std::string output;
        {
            // The books as the application finds them when started in its folder.
            const wxString previous = wxGetCwd();
            wxSetWorkingDirectory(TARNIVO_SOURCE_DIR);
            guitest::FramePtr frame = guitest::makeFrame();
            wxSetWorkingDirectory(previous);
            CapturedStderr captured(log);
            guitest::sendCommand(road.window(*frame), road.command);
            for (int i = 0; i < 5; ++i) {
                guitest::flushEvents();
                wxMilliSleep(50);
            }
            wxWindow* help = frame->helpController->GetFrame();
            ASSERT_NE(nullptr, help);
            EXPECT_TRUE(help->IsShown());
            output = captured.Stop();
        }
        EXPECT_EQ("", toolkitComplaints(output)) << "everything written:\n" << output;
    }
}
