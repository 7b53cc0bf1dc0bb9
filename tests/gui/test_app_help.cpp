// The help books: complete HTML help projects, found from the source folder.
#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/dir.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpdata.h>
#include <wx/regex.h>
#include <wx/textfile.h>

#include "gui/help_books.h"
#include "gui/ids.h"
#include "gui_test_util.h"


// Each book must load as HTML help data with at least 3 contents entries and 5 index entries, and
// every page it names must exist.
TEST(AppHelp, BooksAreCompleteHtmlHelpProjects) {
    // Run from the source folder, as the fallback lookup allows.
    const wxString previous = wxGetCwd();
    // Run from the source folder so the lookup's fallback, Help/ under the current folder, finds
    // the books.
    wxSetWorkingDirectory(TARNIVO_SOURCE_DIR);
    for (const char* book : {"method.hhp", "use.hhp"}) {
        const wxString path = FindHelpBook(book);
        ASSERT_TRUE(wxFileExists(path)) << book;
        wxHtmlHelpData data;
        ASSERT_TRUE(data.AddBook(path)) << book;
        EXPECT_GE(data.GetContentsArray().size(), 3u) << book;
        EXPECT_GE(data.GetIndexArray().size(), 5u) << book;
        // Every page named by the contents and the index exists.
        for (const wxHtmlHelpDataItems* items : {&data.GetContentsArray(), &data.GetIndexArray()}) {
            for (size_t i = 0; i < items->size(); ++i) {
                // The anchor after '#' is dropped, and the page is resolved relative to the folder
                // of the .hhp file.
                wxFileName file((*items)[i].page.BeforeFirst('#'));
                file.MakeAbsolute(wxFileName(path).GetPath());
                EXPECT_TRUE(file.FileExists()) << book << ": " << (*items)[i].page;
            }
        }
    }
    wxSetWorkingDirectory(previous);
}

TEST(AppHelp, EveryLinkOfEveryPageLeadsToAPage) {
    const wxString folder = wxString(TARNIVO_SOURCE_DIR) + "/Help";
    wxArrayString pages;
    wxDir::GetAllFiles(folder, &pages, "*.html", wxDIR_FILES);
    ASSERT_GE(pages.size(), 10u);
    // Captures an href value up to a quote or '#'. For example, "use.html#top" gives "use.html",
    // and a bare "#top" gives an empty target, which is skipped.
    wxRegEx href("href=\"([^\"#]*)");
    for (const wxString& page : pages) {
        wxTextFile text;
        ASSERT_TRUE(text.Open(page)) << page;
        for (size_t n = 0; n < text.GetLineCount(); ++n) {
            wxString rest = text[n];
            while (href.Matches(rest)) {
                size_t start, length;
                href.GetMatch(&start, &length, 0);
                const wxString target = href.GetMatch(rest, 1);
                if (!target.empty()) {
                    EXPECT_TRUE(wxFileExists(folder + "/" + target)) << page << " -> " << target;
                }
                // The search continues past the whole match so that further links on the same line
                // are checked.
                rest = rest.Mid(start + length);
            }
        }
    }
}

TEST(AppHelp, TheMainWindowHoldsBothBooksInOrder) {
    const wxString previous = wxGetCwd();
    wxSetWorkingDirectory(TARNIVO_SOURCE_DIR);
    guitest::FramePtr frame = guitest::makeFrame();
    // The working folder only needs to be the source folder while the frame is built, since the
    // books are added then.
    wxSetWorkingDirectory(previous);
    const wxHtmlBookRecArray& books = frame->helpController->GetHelpData()->GetBookRecArray();
    ASSERT_EQ(2u, books.size());
    EXPECT_EQ("Tarnivo: the method", books[0].GetTitle());
    EXPECT_EQ("Tarnivo: using the program", books[1].GetTitle());

    // "Contents" opens the help window; it goes away with the main window.
    guitest::sendCommand(frame.get(), ID_HELP_CONTENTS);
    guitest::flushEvents();
    wxWindow* help = frame->helpController->GetFrame();
    ASSERT_NE(nullptr, help);
    EXPECT_TRUE(help->IsShown());
    frame.reset();
}
