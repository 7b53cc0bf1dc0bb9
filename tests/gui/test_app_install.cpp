// What the program needs from its installation: the application icon on its
// windows, and the help books found from where the program is installed.
#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/frame.h>

#include "app/app.h"
#include "app/help_books.h"
#include "display/map_frame.h"
#include "gui_test_util.h"

TEST(AppIcon, TheBundleHoldsEverySizeOfTheIcon) {
    const wxIconBundle& icons = TarnivoIcons();
    ASSERT_EQ(6u, icons.GetIconCount());
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const wxIcon icon = icons.GetIconOfExactSize(size);
        ASSERT_TRUE(icon.IsOk()) << size;
        EXPECT_EQ(size, icon.GetWidth());
        EXPECT_EQ(size, icon.GetHeight());
    }
    // The 256-pixel icon is the drawing, not a blank square: its centre is
    // opaque and its corner transparent.
    const wxImage image = icons.GetIconOfExactSize(256).ConvertToImage();
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(255, image.GetAlpha(128, 128));
    EXPECT_EQ(0, image.GetAlpha(0, 0));
}

TEST(AppIcon, AWindowShownWithoutAnIconGetsTarnivos) {
    wxFrame* plain = new wxFrame(nullptr, wxID_ANY, "plain");
    plain->Bind(wxEVT_SHOW, [](wxShowEvent& event) {
        GiveTarnivoIcon(event);
        event.Skip();
    });
    EXPECT_TRUE(plain->GetIcons().IsEmpty());
    plain->Show();
    guitest::flushEvents();
    EXPECT_EQ(6u, plain->GetIcons().GetIconCount());
    plain->Destroy();

    // The main window and the map windows, as the application's event
    // filter sees them shown.
    guitest::FramePtr frame = guitest::makeFrame();
    for (wxTopLevelWindow* window : std::initializer_list<wxTopLevelWindow*>{
             frame.get(), frame->bandwidthWindow, frame->systemicWindow}) {
        ASSERT_NE(nullptr, window);
        wxShowEvent shown(window->GetId(), true);
        shown.SetEventObject(window);
        GiveTarnivoIcon(shown);
        EXPECT_EQ(6u, window->GetIcons().GetIconCount()) << window->GetTitle();
    }
}

TEST(AppIcon, AWindowWithItsOwnIconOrHiddenKeepsIt) {
    wxFrame* own = new wxFrame(nullptr, wxID_ANY, "own");
    wxBitmap square(8, 8);
    wxIcon icon;
    icon.CopyFromBitmap(square);
    own->SetIcon(icon);
    wxShowEvent shown(own->GetId(), true);
    shown.SetEventObject(own);
    GiveTarnivoIcon(shown);
    ASSERT_EQ(1u, own->GetIcons().GetIconCount());
    EXPECT_EQ(8, own->GetIcons().GetIconByIndex(0).GetWidth());
    own->Destroy();

    wxFrame* hidden = new wxFrame(nullptr, wxID_ANY, "hidden");
    wxShowEvent hiding(hidden->GetId(), false);
    hiding.SetEventObject(hidden);
    GiveTarnivoIcon(hiding);
    EXPECT_TRUE(hidden->GetIcons().IsEmpty());
    hidden->Destroy();
    guitest::flushEvents();
}

// The help books are found beside the executable (the build tree), else in
// share/tarnivo/Help at the install tree's place relative to the executable,
// whatever the prefix; else Help/ in the current folder.
TEST(AppHelp, BooksAreFoundFromWhereTheProgramIs) {
    guitest::TempDir dir;
    const std::string root = dir.path();
    auto makeBook = [](const std::string& folder) {
        wxFileName::Mkdir(wxString::FromUTF8(folder), 0700, wxPATH_MKDIR_FULL);
        guitest::writeFile(folder + "/use.hhp", "[OPTIONS]\n");
    };
    makeBook(root + "/build/Help");
    makeBook(root + "/prefix/share/tarnivo/Help");
    wxFileName::Mkdir(wxString::FromUTF8(root + "/prefix/bin"), 0700, wxPATH_MKDIR_FULL);
    wxFileName::Mkdir(wxString::FromUTF8(root + "/bare/bin"), 0700, wxPATH_MKDIR_FULL);
    makeBook(root + "/cwd/Help");

    const wxString previous = wxGetCwd();
    ASSERT_TRUE(wxSetWorkingDirectory(wxString::FromUTF8(root + "/cwd")));
    const struct {
        const char* executable;
        const char* book;
    } cases[] = {
        {"/build/tarnivo", "/build/Help/use.hhp"},
        {"/prefix/bin/tarnivo", "/prefix/share/tarnivo/Help/use.hhp"},
        {"/bare/bin/tarnivo", "/cwd/Help/use.hhp"},
    };
    for (const auto& c : cases) {
        // A program installed at the configured prefix would be found there.
        if (std::string(c.book) == "/cwd/Help/use.hhp" &&
            wxFileExists(wxString::FromUTF8(TARNIVO_HELP_INSTALL_DIR) + "/Help/use.hhp")) {
            continue;
        }
        const wxString found = FindHelpBookFor(wxString::FromUTF8(root + c.executable), "use.hhp");
        EXPECT_TRUE(wxFileName(found).SameAs(wxFileName(wxString::FromUTF8(root + c.book))))
            << c.executable << " -> " << found;
    }
    wxSetWorkingDirectory(previous);
}
