#include <gtest/gtest.h>

#include <future>

#include <wx/statusbr.h>

#include <GL/glew.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "GLTestSupport.h"
#include "GuiTestSupport.h"
#include "NBTBuilder.h"
#include "ResourceFixture.h"
#include "app/MaterialsDialog.h"
#include "app/MyApp.h"
#include "app/MyFrame.h"
#include "app/Settings.h"
#include "mesh/ChunkCache.h"
#include "render/GLThread.h"
#include "render/PngImage.h"
#include "render/wxGLRenderer.h"
#include "viewport/wxControl2D.h"
#include "viewport/wxViewportGLCanvas.h"
#include "world/Schematic.h"

namespace {

const Rgba kSky{0x85, 0xcc, 0xeb, 0xff};

bool Near(Rgba a, Rgba b) {
    return std::abs(a.r - b.r) < 4 && std::abs(a.g - b.g) < 4 && std::abs(a.b - b.b) < 4;
}

// One working directory for the binary (the chunk cache folder is made once per process), with a
// renderer module that draws block 1 as a cube showing "tex.png", and a blue "tex.png" on disk.
const TempDir& Workspace() {
    static TempDir dir;
    static ScopedWorkingDirectory cwd(dir.Path());
    static bool written = [] {
        WriteModule(
            "cube", "Cube", "",
            {{"Cube.as",
              "class TexCube : IBlockRenderer {\n"
              "  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {\n"
              "    r.Draw(Box(r.GetTexture(\"tex.png\")).SetAll(Point2i(0, 0)));\n"
              "  }\n}\n"
              "void Init(RendererBase &r) { AddRenderer(1, TexCube()); }\n"}});
        const auto png = SolidPng(16, 16, {0, 0, 255, 255});
        WriteFile("tex.png", png);
        return true;
    }();
    (void)written;
    return dir;
}

std::string WriteSchematic(const std::string& name, int w, int h, int l) {
    SchematicLayout layout;
    layout.width = int16_t(w), layout.height = int16_t(h), layout.length = int16_t(l);
    layout.blocks.assign(size_t(w) * h * l, 1);
    layout.data.assign(layout.blocks.size(), 0);
    const std::string path = Workspace().File(name);
    WriteFile(path, Compress(BuildSchematicNBT(layout), Compression::Gzip));
    return path;
}

class FrameTest : public testing::Test {
protected:
    void SetUp() override {
        Workspace();
        // Settings of the tests' own, from nothing for each test.
        CloseSettings();
        const std::string config = Workspace().File("config");
        std::filesystem::remove_all(config);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        packs = FixtureAppdata() + "/.minecraft/texturepacks";
        std::filesystem::remove_all(packs);
    }
    void TearDown() override { CloseFrame(); }

    MyFrame& OpenFrame() {
        frame = new MyFrame(wxSize(700, 700));
        MainFrame = frame;
        frame->Show(true);
        EXPECT_TRUE(PumpUntil([&] { return Controller().EnsureGL(); })) << "the canvas never came on screen";
        return *frame;
    }
    void CloseFrame() {
        if (frame != nullptr) {
            frame->Destroy();
            wxTheApp->ProcessIdle();  // deletes it
            frame = nullptr;
        }
    }
    wxControl2D& Controller() { return *frame->GetCanvas()->GetController(); }
    wxMenu& PackMenu() {
        wxMenu* view = frame->GetMenuBar()->GetMenu(1);
        return *view->FindItemByPosition(0)->GetSubMenu();
    }
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    bool WaitForBuilds() {
        return PumpUntil([&] { return Controller().IsIdle(); });
    }
    // The frame as the paint handler draws it, read back before the swap.
    std::vector<uint8_t> Frame(int& width, int& height) {
        wxViewportGLCanvas* canvas = frame->GetCanvas();
        canvas->DrawFrame();
        width = Controller().GetViewWidth();
        height = Controller().GetViewHeight();
        std::vector<uint8_t> rows(size_t(width) * height * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        std::vector<uint8_t> topDown(rows.size());
        for (int y = 0; y < height; ++y) {
            std::copy_n(&rows[size_t(height - 1 - y) * width * 4], size_t(width) * 4,
                        &topDown[size_t(y) * width * 4]);
        }
        return topDown;
    }
    Rgba Pixel(int x, int y) {
        int w = 0, h = 0;
        const auto pixels = Frame(w, h);
        return PixelAt(pixels, w, x < 0 ? w / 2 : x, y < 0 ? h / 2 : y);
    }
    // Opens a 17 x 5 x 33 stone schematic and looks at it from outside, in front of its -z side.
    void OpenAndLook() {
        ASSERT_TRUE(frame->OpenSchematic(WriteSchematic("stone.schematic", 17, 5, 33)));
        ASSERT_TRUE(WaitForBuilds());
        Controller().SetCamera({0, 0, -(33 * 8 + 150)}, 0, 180);
    }

    MyFrame* frame = nullptr;
    std::string packs;
};

TEST_F(FrameTest, MenusCarryTheirLabelsIdsAndAccelerators) {
    OpenFrame();
    EXPECT_EQ(frame->GetTitle(), "Cubiscope Beta 0.0.0.6");
    EXPECT_EQ(frame->GetMinSize(), wxSize(150, 150));
    EXPECT_EQ(frame->GetName(), "frame");
    EXPECT_TRUE(frame->GetIcon().IsOk());
    EXPECT_EQ(frame->GetIcons().GetIconCount(), 3u);

    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    EXPECT_EQ(bar->GetMenuLabel(1), "&View");
    EXPECT_EQ(bar->GetMenuLabel(2), "&Help");

    wxMenu* file = bar->GetMenu(0);
    ASSERT_EQ(file->GetMenuItemCount(), 5u);
    wxMenuItem* open = file->FindItemByPosition(0);
    EXPECT_EQ(open->GetId(), 1);
    EXPECT_EQ(open->GetItemLabelText(), "Open...");
    std::unique_ptr<wxAcceleratorEntry> openKey(open->GetAccel());
    ASSERT_TRUE(openKey);
    EXPECT_EQ(openKey->GetFlags(), wxACCEL_CTRL);
    EXPECT_EQ(openKey->GetKeyCode(), 'O');
    EXPECT_EQ(file->FindItemByPosition(1)->GetItemLabelText(), "Open Recent");
    EXPECT_NE(file->FindItemByPosition(1)->GetSubMenu(), nullptr);
    EXPECT_EQ(file->FindItemByPosition(2)->GetId(), ID_SavePicture);
    EXPECT_TRUE(file->FindItemByPosition(3)->IsSeparator());
    EXPECT_EQ(file->FindItemByPosition(4)->GetId(), wxID_EXIT);
    EXPECT_EQ(file->FindItemByPosition(4)->GetItemLabelText(), "Quit");

    wxMenu* view = bar->GetMenu(1);
    ASSERT_EQ(view->GetMenuItemCount(), 8u);
    EXPECT_EQ(view->FindItemByPosition(6)->GetItemLabelText(), "Layers");
    wxMenu* layers = view->FindItemByPosition(6)->GetSubMenu();
    ASSERT_NE(layers, nullptr);
    std::vector<std::string> labels;
    for (size_t i = 0; i < layers->GetMenuItemCount(); ++i) {
        labels.push_back(layers->FindItemByPosition(i)->GetItemLabelText().utf8_string());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"All", "Single layer", "All below", "All above", "Range...",
                                                "", "Along Y (layers)", "Along X", "Along Z"}));
    EXPECT_EQ(view->FindItemByPosition(7)->GetId(), ID_Materials);
    EXPECT_EQ(view->FindItemByPosition(7)->GetItemLabelText(), "Materials...");
    EXPECT_EQ(view->FindItemByPosition(0)->GetItemLabelText(), "Texture Packs");
    EXPECT_TRUE(view->FindItemByPosition(1)->IsSeparator());
    const std::pair<int, int> zoom[] = {{wxID_ZOOM_OUT, ','}, {wxID_ZOOM_IN, '.'}};
    for (int i = 0; i < 2; ++i) {
        wxMenuItem* item = view->FindItemByPosition(size_t(i) + 2);
        EXPECT_EQ(item->GetId(), zoom[i].first);
        std::unique_ptr<wxAcceleratorEntry> key(item->GetAccel());
        ASSERT_TRUE(key);
        EXPECT_EQ(key->GetKeyCode(), zoom[i].second);
        EXPECT_EQ(key->GetFlags(), wxACCEL_NORMAL);
    }
    EXPECT_EQ(view->FindItemByPosition(2)->GetItemLabelText(), "Zoom Out");
    EXPECT_EQ(view->FindItemByPosition(3)->GetItemLabelText(), "Zoom In");
    wxMenuItem* frameAll = view->FindItemByPosition(4);
    EXPECT_EQ(frameAll->GetId(), ID_FrameAll);
    EXPECT_EQ(frameAll->GetItemLabelText(), "Frame All");
    std::unique_ptr<wxAcceleratorEntry> home(frameAll->GetAccel());
    ASSERT_TRUE(home);
    EXPECT_EQ(home->GetKeyCode(), WXK_HOME);
    EXPECT_EQ(wxID_ZOOM_IN, 5137);
    EXPECT_EQ(wxID_ZOOM_OUT, 5138);

    wxMenu* help = bar->GetMenu(2);
    ASSERT_EQ(help->GetMenuItemCount(), 2u);
    EXPECT_EQ(help->FindItemByPosition(0)->GetId(), ID_Controls);
    EXPECT_EQ(help->FindItemByPosition(0)->GetItemLabelText(), "Controls");
    EXPECT_EQ(help->FindItemByPosition(1)->GetId(), wxID_ABOUT);
    EXPECT_EQ(help->FindItemByPosition(1)->GetItemLabelText(), "About");

    // No texture pack folder: "Default", checked, and a separator.
    ASSERT_EQ(PackMenu().GetMenuItemCount(), 2u);
    wxMenuItem* def = PackMenu().FindItemByPosition(0);
    EXPECT_EQ(def->GetId(), 10000);
    EXPECT_EQ(def->GetItemLabelText(), "Default");
    EXPECT_TRUE(def->IsChecked());
    EXPECT_EQ(frame->CheckedPackItem(), def);
    EXPECT_TRUE(PackMenu().FindItemByPosition(1)->IsSeparator());
    EXPECT_EQ(frame->PackPaths(), (std::map<int, wxString>{{10000, ""}}));
}

TEST_F(FrameTest, PackMenuListsTheZipFilesOfTheGamesPackFolder) {
    std::filesystem::create_directories(packs + "/folder.zip");
    for (const char* name : {"alpha.zip", "beta.zip", "gamma.zip", "notes.txt", ".hidden.zip"}) {
        WriteText(packs + "/" + name, "x");
    }
    OpenFrame();
    ASSERT_EQ(PackMenu().GetMenuItemCount(), 5u);
    std::set<wxString> labels;
    for (int id = 10001; id <= 10003; ++id) {
        wxMenuItem* item = PackMenu().FindChildItem(id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_TRUE(item->IsCheckable());
        EXPECT_FALSE(item->IsChecked());
        labels.insert(item->GetItemLabelText());
        EXPECT_EQ(frame->PackPaths().at(id), wxString::FromUTF8(packs) + "/" + item->GetItemLabelText());
    }
    EXPECT_EQ(labels, (std::set<wxString>{"alpha.zip", "beta.zip", "gamma.zip"}));
}

TEST_F(FrameTest, OpeningASchematicShowsItsNameAndBuildsEveryChunk) {
    OpenFrame();
    EXPECT_TRUE(Near(Pixel(-1, -1), kSky)) << "an empty scene is sky";
    OpenAndLook();
    EXPECT_EQ(frame->GetTitle(), "Cubiscope Beta 0.0.0.6 - stone.schematic");
    EXPECT_EQ(Controller().ChunksX(), 2);
    EXPECT_EQ(Controller().ChunksZ(), 3);
    for (int z = 0; z < 3; ++z) {
        for (int x = 0; x < 2; ++x) {
            EXPECT_NE(Controller().ChunkAt(x, z), nullptr) << x << "," << z;
        }
    }
    EXPECT_EQ(Controller().Stats().blocksRendered, 17u * 5 * 33);
    EXPECT_GT(Controller().RepaintsDelivered(), 0u);
    const Rgba centre = Pixel(-1, -1);
    EXPECT_TRUE(Near(centre, Lit({0, 0, 255, 255}))) << centre << ": the blue texture of the module's cube";
    EXPECT_TRUE(Near(Pixel(3, 3), kSky)) << Pixel(3, 3);

    // Opening the same file again makes a new schematic; the title names the file once.
    Schematic* first = Controller().GetSchematic();
    ASSERT_TRUE(frame->OpenSchematic(Workspace().File("stone.schematic")));
    EXPECT_NE(Controller().GetSchematic(), first);
    EXPECT_EQ(frame->GetTitle(), "Cubiscope Beta 0.0.0.6 - stone.schematic");
    ASSERT_TRUE(WaitForBuilds());
}

TEST_F(FrameTest, AFileIsReadWhileTheWindowGoesOnHandlingEventsAndASecondOpenWaits) {
    OpenFrame();
    OpenAndLook();
    Schematic* shown = Controller().GetSchematic();
    std::promise<void> windowRan;
    std::future<void> ran = windowRan.get_future();
    bool loadingSeen = false, secondOpened = true;
    const std::string second = WriteSchematic("second.schematic", 3, 3, 3);
    frame->whileLoading = [&] {
        // On the loader: the window's thread runs this while the file is still unread.
        frame->CallAfter([&] {
            loadingSeen = frame->IsLoading();
            secondOpened = frame->OpenSchematic(second);
            windowRan.set_value();
        });
        EXPECT_EQ(ran.wait_for(std::chrono::seconds(60)), std::future_status::ready)
            << "the window's thread was held up by the load";
    };
    ASSERT_TRUE(frame->OpenSchematic(WriteSchematic("big.schematic", 40, 8, 40)));
    frame->whileLoading = nullptr;
    EXPECT_TRUE(loadingSeen);
    EXPECT_FALSE(secondOpened) << "an open during a load is refused";
    EXPECT_FALSE(frame->IsLoading());
    EXPECT_NE(Controller().GetSchematic(), shown);
    EXPECT_EQ(Controller().GetSchematic()->Width, 40);
    EXPECT_EQ(frame->GetTitle(), "Cubiscope Beta 0.0.0.6 - big.schematic");
    ASSERT_TRUE(WaitForBuilds());
}

TEST(FileArguments, AreMadeAbsoluteFromWhereTheViewerStarted) {
    const char* argv[] = {"cubiscope", "castle.schematic", "--sync", "../b/x.schem", "/abs/c.nbt", ""};
    EXPECT_EQ(
        FileArguments(6, const_cast<char**>(argv), "/home/u/builds"),
        (std::vector<std::string>{"/home/u/builds/castle.schematic", "/home/u/b/x.schem", "/abs/c.nbt"}));
}

TEST_F(FrameTest, OpenRecentKeepsTheLastFilesAcrossRunsAndDropsOnesThatAreGone) {
    OpenFrame();
    const std::string first = WriteSchematic("first.schematic", 3, 3, 3);
    const std::string second = WriteSchematic("second.schematic", 3, 3, 3);
    ASSERT_TRUE(frame->OpenSchematic(first));
    ASSERT_TRUE(frame->OpenSchematic(second));
    ASSERT_TRUE(frame->OpenSchematic(first));  // again: first once, on top
    ASSERT_EQ(frame->RecentFiles().GetCount(), 2u);
    EXPECT_EQ(frame->RecentFiles().GetHistoryFile(0).utf8_string(), first);
    EXPECT_EQ(frame->RecentFiles().GetHistoryFile(1).utf8_string(), second);
    wxMenu* file = frame->GetMenuBar()->GetMenu(0);
    wxMenu* recent = file->FindItem(ID_OpenRecent)->GetSubMenu();
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->GetMenuItemCount(), 2u);
    EXPECT_NE(recent->FindItemByPosition(1)->GetItemLabelText().Find("second.schematic"), wxNOT_FOUND);

    // The next run (a new window after the settings were written out) has them, and File > Open
    // starts in their folder.
    CloseFrame();
    CloseSettings();
    OpenFrame();
    ASSERT_EQ(frame->RecentFiles().GetCount(), 2u);
    EXPECT_EQ(frame->RecentFiles().GetHistoryFile(1).utf8_string(), second);
    DialogRecorder dialogs;
    wxString folder;
    dialogs.answer = [&](wxDialog* dialog) {
        if (auto* chooser = dynamic_cast<wxFileDialog*>(dialog)) {
            folder = chooser->GetDirectory();
        }
        return wxID_CANCEL;
    };
    Command(ID_Open);
    EXPECT_EQ(folder.utf8_string(), Workspace().Path());

    // A file gone since: one message, and it is off the list; the view stays empty.
    std::filesystem::remove(second);
    dialogs.answer = nullptr;
    Command(wxID_FILE1 + 1);
    ASSERT_EQ(dialogs.seen.size(), 2u);
    EXPECT_NE(dialogs.seen[1].message.find("no longer there"), std::string::npos) << dialogs.seen[1].message;
    EXPECT_EQ(frame->RecentFiles().GetCount(), 1u);
    EXPECT_EQ(Controller().GetSchematic(), nullptr);
    Command(wxID_FILE1);
    EXPECT_EQ(frame->GetTitle(), "Cubiscope Beta 0.0.0.6 - first.schematic");
}

TEST_F(FrameTest, MaterialsListsTheBlocksOfTheLayersShownSortedAndSavedAsCsv) {
    OpenFrame();
    DialogRecorder dialogs;
    Command(ID_Materials);
    ASSERT_EQ(dialogs.seen.size(), 1u) << "no schematic: a word on what to do";

    // The stone of OpenAndLook, all but the bottom layer hidden.
    OpenAndLook();
    Controller().SetClipTop(1);
    ASSERT_TRUE(WaitForBuilds());
    std::vector<std::string> cells, sorted;
    std::string csv;
    dialogs.answer = [&](wxDialog* dialog) {
        auto* materials = dynamic_cast<MaterialsDialog*>(dialog);
        if (materials == nullptr) {
            return wxID_CANCEL;
        }
        wxListCtrl* list = materials->List();
        for (int column = 0; column < list->GetColumnCount(); ++column) {
            cells.push_back(list->GetItemText(0, column).utf8_string());
        }
        materials->SortBy(0);
        sorted.push_back(list->GetItemText(0, 0).utf8_string());
        const std::string file = Workspace().File("materials.csv");
        EXPECT_TRUE(materials->SaveCsv(file));
        std::ifstream in(file);
        csv.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return wxID_CLOSE;
    };
    Command(ID_Materials);
    ASSERT_EQ(dialogs.seen.size(), 2u);
    EXPECT_NE(dialogs.seen[1].title.find("layers 1-1 of 5"), std::string::npos) << dialogs.seen[1].title;
    // One layer of the 17 x 5 x 33 stone: 561 blocks.
    EXPECT_EQ(cells, (std::vector<std::string>{"minecraft:stone", "1:0", "561", "8 x 64 + 49", "0.32"}));
    EXPECT_EQ(sorted, std::vector<std::string>{"minecraft:stone"});
    EXPECT_EQ(csv,
              "name,id:data,count,stacks of 64,shulker boxes\nminecraft:stone,1:0,561,8 x 64 + 49,0.32\n");
}

TEST_F(FrameTest, AFileDroppedOnTheWindowOpens) {
    OpenFrame();
    const std::string dropped = WriteSchematic("dropped.schematic", 3, 3, 3);
    auto* target = dynamic_cast<wxFileDropTarget*>(frame->GetCanvas()->GetDropTarget());
    ASSERT_NE(target, nullptr);
    wxArrayString files;
    files.Add(Workspace().File("missing.schematic"));
    files.Add(dropped);
    EXPECT_TRUE(target->OnDropFiles(20, 20, files));
    ASSERT_TRUE(PumpUntil([&] { return frame->GetTitle().EndsWith("dropped.schematic"); }));
    EXPECT_EQ(Controller().GetSchematic()->Width, 3);
}

TEST_F(FrameTest, TheWindowComesBackWithItsSizeAndPlace) {
    OpenFrame();
    frame->SetSize(50, 60, 640, 480);
    PumpPending();
    const wxRect before = frame->GetRect();
    frame->Close(true);  // as the user closes it: the settings are written
    wxTheApp->ProcessIdle();
    frame = nullptr;
    CloseSettings();
    OpenFrame();
    EXPECT_EQ(frame->GetSize(), before.GetSize());
    EXPECT_EQ(frame->GetPosition(), before.GetPosition());
}

TEST_F(FrameTest, ABadFileShowsOneErrorAndKeepsTheView) {
    OpenFrame();
    OpenAndLook();
    Schematic* shown = Controller().GetSchematic();
    IChunkRenderData* mesh = Controller().ChunkAt(0, 0);
    WriteText(Workspace().File("broken.schematic"), "this is not a schematic");

    DialogRecorder dialogs;
    EXPECT_FALSE(frame->OpenSchematic(Workspace().File("broken.schematic")));
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_NE(dialogs.seen[0].message.find("broken.schematic"), std::string::npos) << dialogs.seen[0].message;
    EXPECT_NE(dialogs.seen[0].title.find("broken.schematic"), std::string::npos) << dialogs.seen[0].title;
    EXPECT_EQ(frame->GetTitle(), "Cubiscope Beta 0.0.0.6 - stone.schematic");
    EXPECT_EQ(Controller().GetSchematic(), shown);
    EXPECT_EQ(Controller().ChunkAt(0, 0), mesh);
    EXPECT_TRUE(Near(Pixel(-1, -1), Lit({0, 0, 255, 255})));

    // Cancelling the Open dialog changes nothing either.
    dialogs.answer = [](wxDialog*) { return wxID_CANCEL; };
    Command(ID_Open);
    ASSERT_EQ(dialogs.seen.size(), 2u);
    EXPECT_EQ(dialogs.seen[1].message, "Choose a file to open");
    EXPECT_EQ(frame->GetTitle(), "Cubiscope Beta 0.0.0.6 - stone.schematic");
    EXPECT_EQ(Controller().GetSchematic(), shown);
}

TEST_F(FrameTest, ADragTurnsTheViewAndKeepsThePointerAtTheCentre) {
    OpenFrame();
    OpenAndLook();
    wxViewportGLCanvas* canvas = frame->GetCanvas();
    const wxSize size = canvas->GetClientSize();
    const wxPoint centre = canvas->ClientToScreen(wxPoint(size.x / 2, size.y / 2));
    wxUIActionSimulator sim;
    struct Case {
        int button;
        float turn;
    };
    for (const Case c :
         {Case{wxMOUSE_BTN_LEFT, 10}, Case{wxMOUSE_BTN_MIDDLE, 10}, Case{wxMOUSE_BTN_RIGHT, 0}}) {
        Controller().SetCamera(Controller().Position(), 0, 180);
        sim.MouseMove(centre);
        ASSERT_TRUE(PumpUntil([&] { return wxGetMousePosition() == centre; }));
        PumpPending();
        sim.MouseDown(c.button);
        ASSERT_TRUE(
            PumpUntil([&] { return Controller().IsLookDragging() || c.button == wxMOUSE_BTN_RIGHT; }));
        PumpPending();
        sim.MouseMove(centre + wxPoint(40, 0));
        if (c.turn != 0) {
            ASSERT_TRUE(PumpUntil([&] { return Controller().Yaw() != 0 && wxGetMousePosition() == centre; }))
                << "button " << c.button;
        } else {
            ASSERT_TRUE(PumpUntil([&] { return wxGetMousePosition() == centre + wxPoint(40, 0); }));
        }
        PumpPending();
        EXPECT_FLOAT_EQ(Controller().Yaw(), c.turn) << "button " << c.button;
        EXPECT_FLOAT_EQ(Controller().Pitch(), 180) << "button " << c.button;
        sim.MouseUp(c.button);
        ASSERT_TRUE(PumpUntil([&] { return !Controller().IsLookDragging(); }));
        PumpPending();
    }
}

// A drag holds the pointer (so the release reaches the canvas wherever it happens) and ends when
// the focus or the pointer is taken away, instead of staying on with the pointer trapped.
TEST_F(FrameTest, ADragHoldsThePointerAndEndsWhenTheFocusOrThePointerIsTakenAway) {
    OpenFrame();
    OpenAndLook();
    wxViewportGLCanvas* canvas = frame->GetCanvas();
    const wxSize size = canvas->GetClientSize();
    const wxPoint centre = canvas->ClientToScreen(wxPoint(size.x / 2, size.y / 2));
    wxUIActionSimulator sim;
    sim.MouseMove(centre);
    ASSERT_TRUE(PumpUntil([&] { return wxGetMousePosition() == centre; }));
    PumpPending();
    const struct {
        const char* name;
        std::function<void()> takeAway;  // null: the button is simply released
    } cases[] = {
        {"Released", nullptr},
        {"FocusLost",
         [&] {
             wxFocusEvent lost(wxEVT_KILL_FOCUS, canvas->GetId());
             lost.SetEventObject(canvas);
             canvas->GetEventHandler()->ProcessEvent(lost);
         }},
        {"PointerTaken",
         [&] {
             wxMouseCaptureLostEvent lost(canvas->GetId());
             lost.SetEventObject(canvas);
             canvas->GetEventHandler()->ProcessEvent(lost);
         }},
    };
    for (const auto& c : cases) {
        sim.MouseDown(wxMOUSE_BTN_LEFT);
        ASSERT_TRUE(PumpUntil([&] { return Controller().IsLookDragging(); })) << c.name;
        EXPECT_TRUE(canvas->HasCapture()) << c.name;
        if (c.takeAway) {
            c.takeAway();
            EXPECT_FALSE(Controller().IsLookDragging()) << c.name;
        }
        sim.MouseUp(wxMOUSE_BTN_LEFT);
        ASSERT_TRUE(PumpUntil([&] { return !Controller().IsLookDragging() && !canvas->HasCapture(); }, 10))
            << c.name;
        PumpPending();
    }
}

TEST_F(FrameTest, ArrowKeysFlyAndTheWheelPeelsALayerWithoutRunningScripts) {
    OpenFrame();
    OpenAndLook();
    Controller().SetCamera({0, 0, 0}, 0, 180);
    frame->GetCanvas()->SetFocus();
    wxUIActionSimulator sim;
    sim.KeyDown(WXK_UP);
    const bool flew = PumpUntil([&] { return Controller().Position().Z >= 25; });
    sim.KeyUp(WXK_UP);
    EXPECT_TRUE(flew) << "position z " << Controller().Position().Z;
    EXPECT_FLOAT_EQ(Controller().Position().X, 0);

    const uint64_t blocks = Controller().Stats().blocksRendered;
    const uint64_t recompiled = Controller().Stats().chunksRecompiled;
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = -120;
    frame->GetCanvas()->GetEventHandler()->ProcessEvent(wheel);
    EXPECT_EQ(Controller().ClipMax().Y, 4);
    ASSERT_TRUE(WaitForBuilds());
    ASSERT_TRUE(PumpUntil([&] { return Controller().Stats().chunksRecompiled == recompiled + 6; }));
    EXPECT_EQ(Controller().Stats().blocksRendered, blocks);
}

TEST_F(FrameTest, TheFirstViewFramesTheSchematicAndHomeComesBackToIt) {
    OpenFrame();
    ASSERT_TRUE(frame->OpenSchematic(WriteSchematic("stone.schematic", 17, 5, 33)));
    const Point3f framed = Controller().Position();
    EXPECT_EQ(Controller().Yaw(), Control2DBase::kFrameYaw);
    EXPECT_EQ(Controller().Pitch(), 180 + Control2DBase::kFrameDown);
    EXPECT_LT(framed.Y, 0) << "above the centre (scene y grows downward)";

    Controller().SetCamera({5, 0, 5}, 0, 180);
    frame->GetCanvas()->SetFocus();
    wxUIActionSimulator sim;
    sim.Char(WXK_HOME);
    EXPECT_TRUE(PumpUntil([&] { return Controller().Position() == framed; }))
        << Controller().Position().X << " " << Controller().Position().Y << " " << Controller().Position().Z;
    EXPECT_EQ(Controller().Pitch(), 180 + Control2DBase::kFrameDown);
}

TEST_F(FrameTest, TheStatusBarSaysTheFileTheBuildTheZoomAndTheLayers) {
    OpenFrame();
    ASSERT_TRUE(frame->OpenSchematic(WriteSchematic("stone.schematic", 17, 5, 33)));
    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(status->GetFieldsCount(), 5);
    EXPECT_EQ(status->GetStatusText(0), "stone.schematic: 17 x 5 x 33, 2,805 blocks");
    ASSERT_TRUE(WaitForBuilds());
    frame->UpdateStatus();
    EXPECT_EQ(status->GetStatusText(1), "6 chunks");
    EXPECT_EQ(status->GetStatusText(2), "Zoom 1x");
    EXPECT_EQ(status->GetStatusText(3), "Layers 1-5 of 5");
    // A wheel notch down hides the top layer: the range says so at once.
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = -120;
    frame->GetCanvas()->GetEventHandler()->ProcessEvent(wheel);
    frame->UpdateStatus();
    EXPECT_EQ(status->GetStatusText(3), "Layers 1-4 of 5");
    Command(wxID_ZOOM_IN);
    frame->UpdateStatus();
    EXPECT_EQ(status->GetStatusText(2), "Zoom 2x");
    EXPECT_EQ(MyFrame::Thousands(1234567), "1,234,567");
    EXPECT_EQ(MyFrame::Thousands(-1000), "-1,000");
    EXPECT_EQ(MyFrame::Thousands(999), "999");
}

TEST_F(FrameTest, TheBlockUnderThePointerIsNamedAndAClickSelectsIt) {
    OpenFrame();
    OpenAndLook();  // looking at the stone box's side
    wxViewportGLCanvas* canvas = frame->GetCanvas();
    const wxSize size = canvas->GetClientSize();
    const wxPoint inside(size.x / 2, size.y / 2);
    const std::optional<Point3i> cell = Controller().PickCell({inside.x, inside.y});
    ASSERT_TRUE(cell) << "the middle of the view shows the box";
    const std::string expected = std::to_string(cell->X) + ", " + std::to_string(cell->Y) + ", " +
                                 std::to_string(cell->Z) + "  1:0  minecraft:stone";
    wxUIActionSimulator sim;
    sim.MouseMove(canvas->ClientToScreen(inside));
    ASSERT_TRUE(PumpUntil([&] { return wxGetMousePosition() == canvas->ClientToScreen(inside); }));
    frame->UpdateStatus();
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(4).utf8_string(), expected);

    // A click (no turn) selects it: the panel under the view says the same, until the next click.
    EXPECT_FALSE(frame->SelectionPanel()->IsShown());
    sim.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return frame->SelectionPanel()->IsShown(); }));
    EXPECT_EQ(frame->SelectionText().utf8_string(), "Selected: " + expected);
    EXPECT_EQ(Controller().Selected(), cell);
    EXPECT_FLOAT_EQ(Controller().Yaw(), 0) << "a click does not turn the view";
    // The sky: the pointer names nothing, and a click there clears the selection.
    const wxPoint sky(2, 2);
    ASSERT_FALSE(Controller().PickCell({sky.x, sky.y}));
    sim.MouseMove(canvas->ClientToScreen(sky));
    ASSERT_TRUE(PumpUntil([&] { return wxGetMousePosition() == canvas->ClientToScreen(sky); }));
    frame->UpdateStatus();
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(4), "");
    sim.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return !frame->SelectionPanel()->IsShown(); }));
    EXPECT_FALSE(Controller().Selected());
}

TEST_F(FrameTest, SavePictureDrawsTheViewOffscreenAtTheSizeAsked) {
    OpenFrame();
    OpenAndLook();
    const std::string path = Workspace().File("picture.png");
    std::filesystem::remove(path);
    // The command asks for the size (the view's to begin with), then for the file.
    DialogRecorder dialogs;
    wxString offered, name;
    dialogs.answer = [&](wxDialog* dialog) {
        if (auto* size = dynamic_cast<wxTextEntryDialog*>(dialog)) {
            offered = size->GetValue();
            size->SetValue("1200 x 900");
            return wxID_OK;
        }
        if (auto* chooser = dynamic_cast<wxFileDialog*>(dialog)) {
            name = chooser->GetFilename();
        }
        return wxID_CANCEL;
    };
    Command(ID_SavePicture);
    ASSERT_EQ(dialogs.seen.size(), 2u) << "the size, then the file";
    const wxSize view = frame->GetCanvas()->GetClientSize();
    EXPECT_EQ(offered, wxString::Format("%dx%d", view.x, view.y));
    EXPECT_EQ(name, "stone.png");
    // Drawn offscreen, larger than the window.
    ASSERT_TRUE(frame->SavePicture(path, 1200, 900));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RgbaImage picture;
    std::string error;
    ASSERT_TRUE(DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), picture, error))
        << error;
    EXPECT_EQ(picture.width, 1200);
    EXPECT_EQ(picture.height, 900);
    auto at = [&](int x, int y) {
        const uint8_t* p = &picture.pixels[(size_t(y) * picture.width + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    EXPECT_TRUE(Near(at(600, 450), Lit({0, 0, 255, 255}))) << at(600, 450) << ": the box in the middle";
    EXPECT_TRUE(Near(at(2, 2), kSky)) << at(2, 2);
    // The window's own view is as it was.
    EXPECT_TRUE(Near(Pixel(-1, -1), Lit({0, 0, 255, 255})));
}

TEST_F(FrameTest, LayerModesFromTheMenuAlongAnyAxisAndTheWheelMovesTheirLimit) {
    OpenFrame();
    ASSERT_TRUE(frame->OpenSchematic(WriteSchematic("stone.schematic", 17, 5, 33)));
    ASSERT_TRUE(WaitForBuilds());
    const uint64_t blocks = Controller().Stats().blocksRendered;
    wxStatusBar* status = frame->GetStatusBar();
    auto layers = [&] {
        EXPECT_TRUE(WaitForBuilds());
        frame->UpdateStatus();
        return status->GetStatusText(3).utf8_string();
    };
    Command(ID_LayersSingle);
    EXPECT_EQ(layers(), "Layers 5-5 of 5");
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_LayersSingle));
    Command(ID_AlongX);
    EXPECT_EQ(layers(), "X 9-9 of 17");  // one layer of another axis: the middle one
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_AlongX));
    // A wheel notch up (the toolkit's simulator has no wheel: the canvas gets the event): the one
    // layer moves.
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = 120;
    frame->GetCanvas()->GetEventHandler()->ProcessEvent(wheel);
    EXPECT_EQ(layers(), "X 10-10 of 17");
    // A range asks for its layers.
    DialogRecorder dialogs;
    dialogs.answer = [](wxDialog* dialog) {
        if (auto* ask = dynamic_cast<wxTextEntryDialog*>(dialog)) {
            ask->SetValue("2-3");
            return wxID_OK;
        }
        return wxID_CANCEL;
    };
    Command(ID_LayersRange);
    EXPECT_EQ(layers(), "X 2-3 of 17");
    Command(ID_LayersAll);
    EXPECT_EQ(layers(), "X 1-17 of 17");
    Command(ID_AlongY);
    EXPECT_EQ(layers(), "Layers 1-5 of 5");
    EXPECT_EQ(Controller().Stats().blocksRendered, blocks) << "no block renderer runs for a layer change";
}

TEST_F(FrameTest, TheZoomKeysWorkWithTheFocusOnTheCanvas) {
    OpenFrame();
    OpenAndLook();
    frame->GetCanvas()->SetFocus();
    wxUIActionSimulator sim;
    sim.Char('.');
    EXPECT_TRUE(PumpUntil([&] { return Controller().Zoom() == 2.0f; })) << Controller().Zoom();
    sim.Char(',');
    EXPECT_TRUE(PumpUntil([&] { return Controller().Zoom() == 1.0f; })) << Controller().Zoom();
    // A key with a modifier runs its command once, not once for the canvas and once for the menu.
    DialogRecorder dialogs;
    dialogs.answer = [](wxDialog*) { return wxID_CANCEL; };
    sim.Char('o', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([&] { return !dialogs.seen.empty(); }));
    PumpPending();
    EXPECT_EQ(dialogs.seen.size(), 1u);
}

TEST_F(FrameTest, HelpControlsListsEveryKeyAndMouseAction) {
    OpenFrame();
    DialogRecorder dialogs;
    Command(ID_Controls);
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].title, "Controls");
    for (const char* action : {"drag", "arrow keys", "W, A, S, D", "Page Up", "Page Down", "Shift",
                               "mouse wheel", ". and ,", "Home", "Ctrl+O"}) {
        EXPECT_NE(dialogs.seen[0].message.find(action), std::string::npos) << action;
    }
}

TEST_F(FrameTest, ZoomNarrowsTheViewStopsAtItsWidestAndComesBack) {
    OpenFrame();
    OpenAndLook();
    int w = 0, h = 0;
    const auto before = Frame(w, h);
    Command(wxID_ZOOM_IN);
    EXPECT_EQ(Controller().Zoom(), 2.0f);
    EXPECT_NE(Frame(w, h), before) << "Zoom In changes the picture";
    Command(wxID_ZOOM_OUT);
    for (int i = 0; i < 10; ++i) {
        Command(wxID_ZOOM_OUT);
    }
    EXPECT_EQ(Controller().Zoom(), Control2DBase::kMinZoom);  // held there, not halved to nothing
    for (int i = 0; i < 3; ++i) {
        Command(wxID_ZOOM_IN);  // 1/8 -> 1
    }
    EXPECT_EQ(Controller().Zoom(), 1.0f);
    EXPECT_EQ(Frame(w, h), before);
}

TEST_F(FrameTest, APackThatIsNoZipOfImagesIsRefusedOnceAndThePackInUseStays) {
    std::filesystem::create_directories(packs);
    WriteText(packs + "/broken.zip", "not a zip");
    WriteZip(packs + "/words.zip", {{"readme.txt", {'h', 'i'}}});
    OpenFrame();
    DialogRecorder dialogs;
    for (int id : {10001, 10002}) {  // broken.zip, words.zip
        Command(id);
        EXPECT_EQ(frame->CheckedPackItem()->GetId(), 10000) << id;
        EXPECT_TRUE(PackMenu().FindChildItem(10000)->IsChecked()) << id;
        EXPECT_FALSE(PackMenu().FindChildItem(id)->IsChecked()) << id;
    }
    ASSERT_EQ(dialogs.seen.size(), 2u);
    EXPECT_NE(dialogs.seen[0].message.find("broken.zip is not a texture pack"), std::string::npos)
        << dialogs.seen[0].message;
    EXPECT_NE(dialogs.seen[0].message.find("stays Default"), std::string::npos) << dialogs.seen[0].message;
    EXPECT_NE(dialogs.seen[1].message.find("words.zip is not a texture pack"), std::string::npos);
}

TEST_F(FrameTest, APackSwitchRedrawsInPlaceWithoutRebuildingAChunk) {
    // A pack replaces only images the game's own pack has.
    std::filesystem::create_directories(packs);
    std::filesystem::create_directories(std::filesystem::path(DefaultPackFile()).parent_path());
    WriteZip(DefaultPackFile(), {{"tex.png", SolidPng(16, 16, {0, 0, 255, 255})}});
    WriteZip(packs + "/red.zip", {{"tex.png", SolidPng(16, 16, {255, 0, 0, 255})}});
    OpenFrame();
    OpenAndLook();
    EXPECT_TRUE(Near(Pixel(-1, -1), Lit({0, 0, 255, 255}))) << Pixel(-1, -1);
    const uint64_t built = Controller().Stats().chunksBuilt;

    Command(10001);
    EXPECT_TRUE(Near(Pixel(-1, -1), Lit({255, 0, 0, 255}))) << Pixel(-1, -1);
    EXPECT_EQ(frame->CheckedPackItem()->GetId(), 10001);
    EXPECT_FALSE(PackMenu().FindChildItem(10000)->IsChecked());
    // The pack already in use, chosen again, stays the only checked one.
    Command(10001);
    EXPECT_TRUE(PackMenu().FindChildItem(10001)->IsChecked());
    Command(10000);
    EXPECT_TRUE(Near(Pixel(-1, -1), Lit({0, 0, 255, 255}))) << Pixel(-1, -1);
    EXPECT_TRUE(PackMenu().FindChildItem(10000)->IsChecked());
    EXPECT_FALSE(PackMenu().FindChildItem(10001)->IsChecked());
    EXPECT_TRUE(WaitForBuilds());
    EXPECT_EQ(Controller().Stats().chunksBuilt, built);
    CloseFrame();
    std::filesystem::remove(DefaultPackFile());
}

TEST_F(FrameTest, AboutOpensTheProjectPageOrShowsTheVersionAndLicence) {
    OpenFrame();
    TempDir bin;
    const std::string record = bin.File("opened.txt");
    WriteText(bin.File("xdg-open"), "#!/bin/sh\necho \"$@\" > '" + record + "'\n");
    std::filesystem::permissions(bin.File("xdg-open"), std::filesystem::perms::owner_all);
    DialogRecorder dialogs;
    {
        ScopedEnv path("PATH", (bin.Path() + ":/usr/bin:/bin").c_str());
        Command(wxID_ABOUT);
        ASSERT_TRUE(PumpUntil(
            [&] { return std::filesystem::exists(record) && std::filesystem::file_size(record) > 0; }));
    }
    std::ifstream in(record);
    std::string url;
    std::getline(in, url);
    EXPECT_EQ(url, MyFrame::AboutPage().utf8_string());

    TempDir empty;
    ScopedEnv path("PATH", empty.Path().c_str());
    ScopedEnv browser("BROWSER", "");
    EXPECT_TRUE(dialogs.seen.empty()) << "no dialog with a browser";
    Command(wxID_ABOUT);
    PumpPending();
    ASSERT_EQ(dialogs.seen.size(), 1u) << "without one, a dialog";
    EXPECT_EQ(dialogs.seen[0].title, "About Cubiscope");
    for (const std::string& part : {std::string("version ") + CUBISCOPE_VERSION,
                                    std::string(CUBISCOPE_LICENCE), MyFrame::AboutPage().utf8_string()}) {
        EXPECT_NE(dialogs.seen[0].message.find(part), std::string::npos)
            << part << " in " << dialogs.seen[0].message;
    }
}

TEST_F(FrameTest, RepaintRequestsFromAnotherThreadCollapseWhileOneIsPending) {
    OpenFrame();
    PumpPending();
    const uint64_t delivered = Controller().RepaintsDelivered();
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            Controller().RequestRepaint();
        }
    });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return Controller().RepaintsDelivered() > delivered; }));
    PumpPending();
    EXPECT_EQ(Controller().RepaintsDelivered(), delivered + 1);
    // Once delivered, the next request is queued again.
    Controller().RequestRepaint();
    ASSERT_TRUE(PumpUntil([&] { return Controller().RepaintsDelivered() == delivered + 2; }));
}

TEST_F(FrameTest, WhenOpenGLCannotStartTheWindowSaysSoOnceAndStaysUsable) {
    GLThread::Release();  // as in a fresh process: no thread has drawn yet
    wxGLRenderer::failNextStartForTest = true;
    DialogRecorder dialogs;
    frame = new MyFrame(wxSize(700, 700));
    MainFrame = frame;
    frame->Show(true);
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.seen.empty(); })) << "no word of the failure";
    EXPECT_EQ(dialogs.seen[0].title, "OpenGL is not available");
    EXPECT_NE(dialogs.seen[0].message.find("could not be loaded"), std::string::npos)
        << dialogs.seen[0].message;
    EXPECT_FALSE(Controller().EnsureGL());
    // Opening a file and repainting work and say nothing more.
    ASSERT_TRUE(frame->OpenSchematic(WriteSchematic("stone.schematic", 17, 5, 33)));
    ASSERT_TRUE(WaitForBuilds());
    frame->GetCanvas()->Refresh();
    frame->GetCanvas()->Update();
    PumpPending();
    EXPECT_EQ(dialogs.seen.size(), 1u);
    Command(wxID_EXIT);
    wxTheApp->ProcessIdle();
    EXPECT_EQ(MainFrame, nullptr) << "the frame is gone";
    frame = nullptr;
}

TEST_F(FrameTest, QuitClosesTheWindowAndExitLeavesNoCacheBehind) {
    OpenFrame();
    OpenAndLook();
    const std::string cache = ChunkCache::Folder();
    ASSERT_FALSE(cache.empty());
    EXPECT_TRUE(std::filesystem::exists(cache));
    WriteText("temp/mine.txt", "the user's own file");

    Command(wxID_EXIT);
    wxTheApp->ProcessIdle();
    EXPECT_EQ(MainFrame, nullptr) << "the frame is gone";
    frame = nullptr;
    wxGetApp().OnExit();
    EXPECT_FALSE(std::filesystem::exists(cache));
    EXPECT_TRUE(std::filesystem::exists("temp/mine.txt"));
}

}  // namespace
