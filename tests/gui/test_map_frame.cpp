// The map windows: created hidden with their menus, the message boxes of
// their menu items, "View points", and hiding instead of closing.
#include <gtest/gtest.h>

#include <wx/html/helpctrl.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>

#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "test_compute_support.h"

using namespace computetest;

namespace {

class MapFrameTest : public ::testing::Test {
protected:
    void SetUp() override { frame = guitest::makeFrame(); }
    void TearDown() override { guitest::flushEvents(); }
    guitest::FramePtr frame;
};

TEST_F(MapFrameTest, TwoWindowsCreatedHiddenWithTheirMenus) {
    ASSERT_NE(frame->bandwidthWindow, nullptr);
    ASSERT_NE(frame->systemicWindow, nullptr);
    // Kind 1 is the bandwidth map and kind 2 the systemic map. The loop below picks the expected
    // title from the kind.
    EXPECT_EQ(frame->bandwidthWindow->GetKind(), 1);
    EXPECT_EQ(frame->systemicWindow->GetKind(), 2);

    for (myMapFrame* map : {frame->bandwidthWindow, frame->systemicWindow}) {
        EXPECT_FALSE(map->IsShown());
        EXPECT_EQ(map->GetTitle(), map->GetKind() == 1 ? "Bandwidth map" : "Systemic map");
        EXPECT_EQ(map->GetParent(), frame.get());
        EXPECT_FALSE(map->HasGrid());
        EXPECT_FALSE(map->GetViewPoints());

        wxMenuBar* bar = map->GetMenuBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->GetMenuCount(), 3u);
        EXPECT_EQ(bar->GetMenuLabelText(0), "File");
        EXPECT_EQ(bar->GetMenuLabelText(1), "Map");
        EXPECT_EQ(bar->GetMenuLabelText(2), "Help");

        wxMenu* file = bar->GetMenu(0);
        ASSERT_EQ(file->GetMenuItemCount(), 2u);
        EXPECT_EQ(file->FindItemByPosition(0)->GetId(), myMapFrame::ID_MAP_SAVE);
        EXPECT_EQ(file->FindItemByPosition(0)->GetItemLabelText(), "Save");
        EXPECT_EQ(file->FindItemByPosition(1)->GetId(), myMapFrame::ID_MAP_EXIT);
        EXPECT_EQ(file->FindItemByPosition(1)->GetItemLabelText(), "Close");

        wxMenu* mapMenu = bar->GetMenu(1);
        // View points, then the three colour scales (the full range checked),
        // the three ramps (viridis checked), the whole grid or the sampled
        // area (the whole grid checked), then the map-wide check.
        ASSERT_EQ(mapMenu->GetMenuItemCount(), 15u);
        EXPECT_EQ(mapMenu->FindItemByPosition(14)->GetId(), myMapFrame::ID_MAP_CHECK);
        EXPECT_EQ(std::string(mapMenu->FindItemByPosition(14)->GetItemLabelText().utf8_str()),
                  "Map-wide check\xE2\x80\xA6");
        // The three radio groups sit at positions 2–4, 6–8 and 10–12. The check below requires
        // that, in each group, only its first item is checked.
        for (std::size_t k : {2, 3, 4, 6, 7, 8, 10, 11, 12}) {
            const wxMenuItem* radio = mapMenu->FindItemByPosition(k);
            EXPECT_TRUE(radio->IsRadio());
            EXPECT_EQ(radio->IsChecked(), k == 2 || k == 6 || k == 10) << radio->GetItemLabelText();
        }
        EXPECT_EQ(mapMenu->FindItemByPosition(6)->GetId(), myMapFrame::ID_RAMP_VIRIDIS);
        EXPECT_EQ(mapMenu->FindItemByPosition(8)->GetId(), myMapFrame::ID_RAMP_CLASSIC);
        EXPECT_EQ(mapMenu->FindItemByPosition(10)->GetId(), myMapFrame::ID_MASK_NONE);
        EXPECT_EQ(mapMenu->FindItemByPosition(12)->GetId(), myMapFrame::ID_MASK_DISTANCE);
        EXPECT_EQ(mapMenu->FindItemByPosition(2)->GetId(), myMapFrame::ID_SCALE_FULL);
        EXPECT_EQ(mapMenu->FindItemByPosition(4)->GetId(), myMapFrame::ID_SCALE_LOG);
        wxMenuItem* points = mapMenu->FindItemByPosition(0);
        EXPECT_EQ(points->GetId(), myMapFrame::ID_VIEW_POINTS);
        EXPECT_EQ(points->GetItemLabelText(), "View points");
        EXPECT_TRUE(points->IsCheckable());
        EXPECT_FALSE(points->IsChecked());
        EXPECT_EQ(points->GetHelp(), "Shows or hides points on the map");
        // GetAccel returns a new entry that the caller must delete, hence the unique_ptr.
        std::unique_ptr<wxAcceleratorEntry> accel(points->GetAccel());
        ASSERT_TRUE(accel);
        EXPECT_EQ(accel->GetFlags(), wxACCEL_CTRL);
        EXPECT_EQ(accel->GetKeyCode(), 'P');

        wxMenu* help = bar->GetMenu(2);
        ASSERT_EQ(help->GetMenuItemCount(), 3u);
        EXPECT_EQ(help->FindItemByPosition(0)->GetItemLabelText(), "Contents");
        EXPECT_TRUE(help->FindItemByPosition(1)->IsSeparator());
        EXPECT_EQ(help->FindItemByPosition(2)->GetId(), myMapFrame::ID_MAP_ABOUT);
        EXPECT_EQ(help->FindItemByPosition(2)->GetItemLabelText(), "About Tarnivo...");

        ASSERT_NE(map->GetStatusBar(), nullptr);
        EXPECT_EQ(map->GetStatusBar()->GetFieldsCount(), 1);
        EXPECT_EQ(map->GetStatusBar()->GetStatusText(), "");
    }
}

TEST_F(MapFrameTest, SaveContentsAndAboutOnlyShowTheirMessages) {
    myMapFrame* map = frame->systemicWindow;
    struct Case {
        int id;
        const char* message;
        const char* caption;
    } cases[] = {
        {myMapFrame::ID_MAP_SAVE, "There is no computed map to save yet.", "Save map"},
        {myMapFrame::ID_MAP_ABOUT, "...sources...", "About Tarnivo"},
    };
    for (const Case& c : cases) {
        SeenBox seen;
        // ExpectBox records the box it answers in seen. This is how the test checks that exactly
        // one box appeared, and its message, caption and style.
        wxTEST_DIALOG(menu(map, c.id), ExpectBox(&seen));
        EXPECT_EQ(seen.count, 1);
        EXPECT_EQ(seen.message, c.message);
        EXPECT_EQ(seen.caption, c.caption);
        EXPECT_TRUE(seen.style & wxICON_INFORMATION) << c.message;
        EXPECT_TRUE(seen.style & wxOK);
        // Neither menu item creates a grid or shows the window, which stays hidden as created.
        EXPECT_FALSE(map->HasGrid());
        EXPECT_FALSE(map->IsShown());
    }
}

TEST_F(MapFrameTest, ExitAndTheCloseBoxHideTheWindowWithoutDestroyingIt) {
    for (myMapFrame* map : {frame->bandwidthWindow, frame->systemicWindow}) {
        // A weak reference becomes null if the window is destroyed. This is how the test tells
        // hiding apart from closing.
        wxWeakRef<myMapFrame> alive(map);
        // Hidden again at once, before the window system has shown it: the
        // window stays hidden.
        map->Show();
        menu(map, myMapFrame::ID_MAP_EXIT);
        EXPECT_FALSE(map->IsShown());
        guitest::flushEvents();
        EXPECT_FALSE(map->IsShown());
        map->Show();
        guitest::flushEvents();
        EXPECT_TRUE(map->IsShown());
        // Close returns false because the close request is vetoed. The window is hidden at once,
        // before any events are processed.
        EXPECT_FALSE(map->Close());  // the close request is refused: hidden instead
        EXPECT_FALSE(map->IsShown()) << "right after Close";
        guitest::flushEvents();
        ASSERT_TRUE(alive);
        EXPECT_FALSE(map->IsShown());
    }
}

TEST_F(MapFrameTest, ViewPointsTogglesAndSurvivesAReload) {
    guitest::TempDir dir;
    const Data data = makeData(10, 2, 3);
    loadProject(*frame, data, Settings(), dir);
    myMapFrame* map = frame->systemicWindow;
    // Showing the map after loadProject gives the systemic window a grid. Without one, View points
    // would have nothing to act on.
    frame->ShowSystemicMap(true);
    ASSERT_TRUE(map->HasGrid());

    menu(map, myMapFrame::ID_VIEW_POINTS);
    EXPECT_TRUE(map->GetViewPoints());
    // Reloading the map, and then hiding and showing it, must all keep the points setting the user
    // chose.
    frame->LoadSystemicMap();
    EXPECT_TRUE(map->GetViewPoints());
    frame->ShowSystemicMap(false);
    frame->ShowSystemicMap(true);
    EXPECT_TRUE(map->GetViewPoints());
    menu(map, myMapFrame::ID_VIEW_POINTS);
    EXPECT_FALSE(map->GetViewPoints());
}

TEST_F(MapFrameTest, CtrlPTogglesTheCheckMarkAndThePoints) {
    myMapFrame* map = frame->bandwidthWindow;
    map->Show();
    map->Raise();
    map->SetFocus();
    guitest::flushEvents();
    // Simulated keys need keyboard focus. When neither the map nor any other window has it, the
    // test is skipped rather than failed.
    if (!map->HasFocus() && wxWindow::FindFocus() == nullptr) {
        GTEST_SKIP() << "no keyboard focus under this X server";
    }
    wxMenuItem* item = map->GetMenuBar()->FindItem(myMapFrame::ID_VIEW_POINTS);
    wxUIActionSimulator sim;
    for (bool expected : {true, false, true}) {
        // Each Ctrl+P flips the setting once: on, off, on. The menu check mark must follow the
        // map's flag at every step.
        sim.Char('p', wxMOD_CONTROL);
        guitest::flushEvents();
        EXPECT_EQ(map->GetViewPoints(), expected);
        EXPECT_EQ(item->IsChecked(), expected);
    }
}

}  // namespace

TEST(MapFrameHelp, HelpOpensTheBookAtThePageOnTheMaps) {
    // The books as the application finds them when started in its folder.
    const wxString previous = wxGetCwd();
    // The working directory is changed only while the frame is built, so the help books are found
    // as they would be at start-up. It is restored right after.
    wxSetWorkingDirectory(TARNIVO_SOURCE_DIR);
    guitest::FramePtr frame = guitest::makeFrame();
    wxSetWorkingDirectory(previous);
    menu(frame->bandwidthWindow, myMapFrame::ID_MAP_HELP);
    guitest::flushEvents();
    wxWindow* help = frame->helpController->GetFrame();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->IsShown());
    wxHtmlHelpWindow* window = frame->helpController->GetHelpWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->GetHtmlWindow(), nullptr);
    // The map window's Help item must open the book at use_maps.html, not at its first page.
    EXPECT_TRUE(window->GetHtmlWindow()->GetOpenedPage().EndsWith("use_maps.html"))
        << window->GetHtmlWindow()->GetOpenedPage();
}
