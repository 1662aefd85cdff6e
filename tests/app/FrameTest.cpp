/*
 * Drives the viewer's main window inside the test process through menu commands, synthetic events
 * and simulated mouse and keyboard input, then checks menus, titles, dialogs, the status bar and
 * pixels read back from OpenGL. The scenes are files in one workspace folder whose scripts and
 * images give a few block ids known colours, so an expected pixel can be worked out beforehand. A
 * typical test opens a frame, loads a schematic and waits for the mesh builds before it relies on
 * a pixel or a counter. The workspace and the working directory last for the whole process, while
 * the settings and the texture pack folder are cleared before a fixture test. A test whose window
 * closes by itself has to set the fixture's pointer to null, because the teardown would otherwise
 * destroy it again.
 */
#include <gtest/gtest.h>

#include <future>

#include <wx/statusbr.h>

#include <GL/glew.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include <wx/checklst.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <nlohmann/json.hpp>

#include "GLTestSupport.h"
#include "GuiTestSupport.h"
#include "NBTBuilder.h"
#include "ResourceFixture.h"
#include "app/CubiscopeApp.h"
#include "app/LooksDialog.h"
#include "app/MainFrame.h"
#include "app/MaterialsDialog.h"
#include "app/SaveAsDialog.h"
#include "app/Settings.h"
#include "mesh/ChunkCache.h"
#include "render/GLChunkRenderData.h"
#include "render/GLThread.h"
#include "render/PngImage.h"
#include "render/wxGLRenderer.h"
#include "viewport/wxViewportController.h"
#include "viewport/wxViewportGLCanvas.h"
#include "world/GameVersions.h"
#include "world/Schematic.h"
#include "world/WholeFile.h"

namespace {

// The colour of a pixel where no block is drawn. The outline and coverage checks take a pixel as
// part of the model when it is not Near this, so a test block must not be given a similar colour.
const Rgba kSky{0x85, 0xcc, 0xeb, 0xff};

// Alpha is left out and a channel may be off by at most 3: a red of 136 matches the sky's 133,
// while 137 does not. The subtraction is done in int, so a negative difference does not wrap
// before std::abs.
bool Near(Rgba a, Rgba b) {
    return std::abs(a.r - b.r) < 4 && std::abs(a.g - b.g) < 4 && std::abs(a.b - b.b) < 4;
}

// The characters alone, without a terminating zero, since the result becomes the whole content of
// a zip entry.
std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A 16 x 16 picture with a frame one texel wide of `frame`, clear inside.
std::vector<uint8_t> FramePng(Rgba frame) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // A corner meets two of the conditions but is one texel, so 60 of the 256 texels get
            // the frame's colour and the other 196 have alpha 0.
            const bool edge = x == 0 || y == 0 || x == 15 || y == 15;
            const Rgba c = edge ? frame : Rgba{0, 0, 0, 0};
            pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
        }
    }
    return EncodePng(16, 16, PNG_FORMAT_RGBA, pixels);
}

// One working directory for the binary (the chunk cache folder is made once per process), with a
// renderer module that draws block 1 as a cube showing "tex.png" (blue on disk) and block 9 as a
// see-through one showing "water.png", and declares block 2 a native opaque cube showing the
// checks of "floor.png" and block 20 a native cube showing the frame of "glass.png".
const TempDir& Workspace() {
    // The three statics are initialised once, in this order, and the order matters: the folder
    // must exist before it becomes the working directory, and the directory must be set before the
    // lambda writes files by relative name. They are destroyed in reverse, so the working
    // directory object goes before the folder it stands in.
    static TempDir dir;
    static ScopedWorkingDirectory cwd(dir.Path());
    static bool written = [] {
        WriteModule(
            "cube", "Cube", "",
            {{"Cube.as",
              "class TexCube : IBlockRenderer {\n"
              "  string file;\n"
              "  uint8 alpha;\n"
              "  TexCube(const string &in f, uint8 a) { file = f; alpha = a; }\n"
              "  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {\n"
              "    r.Draw(Box(r.GetTexture(file)).SetAll(Point2i(0, 0), Colorb(255, 255, 255, alpha)));\n"
              "  }\n}\n"
              "void Native(RendererBase &r, int id, const string &in file, bool opaque) {\n"
              "  FullCube c;\n"
              "  for (int k = 0; k < 6; ++k) c.SetFace(k, r.GetTexture(file), Point2i(0, 0));\n"
              "  c.Opaque = opaque;\n"
              "  AddCube(id, 0, 15, c);\n"
              "}\n"
              "void Init(RendererBase &r) {\n"
              "  AddRenderer(1, TexCube(\"tex.png\", 255));\n"
              "  AddRenderer(9, TexCube(\"water.png\", 170));\n"
              "  Native(r, 2, \"floor.png\", true);\n"
              "  Native(r, 20, \"glass.png\", false);\n"
              "}\n"}});
        // A relative name, which lands in the workspace because the working directory was switched
        // above. The pixel checks on stone expect exactly this blue after Lit, so a change of
        // colour here has to be made in them too.
        WriteFile("tex.png", SolidPng(16, 16, {0, 0, 255, 255}));
        std::vector<uint8_t> checks;
        for (int i = 0; i < 16 * 16; ++i) {
            // Squares of 4 x 4 texels: i % 16 / 4 is the square's column and i / 64 its row, as
            // four rows of 16 texels make 64. Texel 4 gives 1 + 0, odd, so 90; texel 68 gives 1 +
            // 1, even, so 200.
            const uint8_t v = (i % 16 / 4 + i / 64) % 2 == 0 ? 200 : 90;
            checks.insert(checks.end(), {v, uint8_t(v - 40), 60, 255});
        }
        WriteFile("floor.png", EncodePng(16, 16, PNG_FORMAT_RGBA, checks));
        WriteFile("glass.png", FramePng({220, 230, 240, 255}));
        WriteFile("water.png", SolidPng(16, 16, {40, 90, 220, 255}));
        return true;
    }();
    (void)written;
    return dir;
}

// Makes a solid box of block 1 with data value 0. The sides go through int16_t, so they have to
// stay within 32767. A 17 x 5 x 33 box has 2805 cells, the number the build counter and the status
// bar are checked against.
std::string WriteSchematic(const std::string& name, int w, int h, int l) {
    SchematicLayout layout;
    layout.width = int16_t(w), layout.height = int16_t(h), layout.length = int16_t(l);
    layout.blocks.assign(size_t(w) * h * l, 1);
    layout.data.assign(layout.blocks.size(), 0);
    const std::string path = Workspace().File(name);
    WriteFile(path, Compress(BuildSchematicNBT(layout), Compression::Gzip));
    return path;
}

// A floor of block 2, a room of glass (20) walls around a pool of see-through water (9) and a
// pillar: cut-out, see-through and merged faces, large and small on screen.
std::string WriteScene(const std::string& name) {
    constexpr int w = 64, h = 6, l = 48;
    SchematicLayout layout;
    layout.width = w, layout.height = h, layout.length = l;
    layout.blocks.assign(size_t(w) * h * l, 0);
    // Cells are stored layer by layer, then row by row along z, then along x. With these sizes the
    // cell 30, 1, 20 is at (1 * 48 + 20) * 64 + 30 = 4382. Nothing is checked against the bounds,
    // so the loops below have to stay inside 64 x 6 x 48.
    auto put = [&](int x, int y, int z, uint8_t id) { layout.blocks[(size_t(y) * l + z) * w + x] = id; };
    for (int x = 0; x < w; ++x) {
        for (int z = 0; z < l; ++z) {
            put(x, 0, z, 2);
        }
    }
    // The walls form a square ring four blocks high: i runs from 16 to 47 along x, and i - 8 runs
    // from 8 to 39 along z, so the four sides meet at the corners. A corner is written twice with
    // the same id. Layer 5 stays air, which leaves the room open at the top.
    for (int y = 1; y < 5; ++y) {
        for (int i = 16; i < 48; ++i) {
            put(i, y, 8, 20), put(i, y, 39, 20);
            put(16, y, i - 8, 20), put(47, y, i - 8, 20);
        }
        put(30, y, 20, 2);
    }
    // The pool is 24 x 12 cells in the layer above the floor. It lies inside the glass ring and
    // starts at z 24, clear of the pillar at z 20, so water, glass and opaque faces overlap in the
    // view without sharing cells.
    for (int x = 20; x < 44; ++x) {
        for (int z = 24; z < 36; ++z) {
            put(x, 1, z, 9);
        }
    }
    layout.data.assign(layout.blocks.size(), 0);
    const std::string path = Workspace().File(name);
    WriteFile(path, Compress(BuildSchematicNBT(layout), Compression::Gzip));
    return path;
}

// What `cubiscope-cli render` draws of `schematic` at `width` x `height`, with the viewer's
// modules and images (it runs in the same working directory).
RgbaImage RenderHeadless(const std::string& schematic, int width, int height) {
    const std::string out = Workspace().File("headless.png");
    // The picture of an earlier call has the same name. Were it left in place, a run that writes
    // nothing could be compared against the old picture and pass.
    std::filesystem::remove(out);
    const std::string command = std::string("'") + CUBISCOPE_CLI + "' render '" + schematic + "' -o '" + out +
                                "' --size " + std::to_string(width) + "x" + std::to_string(height) +
                                " > /dev/null 2>&1";
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns a picture. After a failure the function goes on, so the
    // caller's comparisons may report further failures for the same cause.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RgbaImage picture;
    std::string error;
    EXPECT_TRUE(DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), picture, error))
        << error;
    return picture;
}

// Gives a test its own window and clean settings. The window belongs to wxWidgets, which deletes
// it; the fixture keeps a plain pointer for access and for the teardown. Most tests start with
// OpenFrame, while those that need a first size or a failing GL start create the frame themselves
// and set TheMainFrame in the same way.
class FrameTest : public testing::Test {
protected:
    // The settings are closed before their folder is deleted and the variable is pointed at it, so
    // that the next access opens them anew instead of going on with those of the previous test.
    // The variable is overwritten if set and stays set after the test.
    void SetUp() override {
        Workspace();
        // Settings of the tests' own, from nothing for each test.
        CloseSettings();
        const std::string config = Workspace().File("config");
        std::filesystem::remove_all(config);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        // The game's pack folder is removed but not created again. A test that wants packs creates
        // it before it opens the frame, as the menu is checked right after the window opens.
        packs = FixtureAppdata() + "/.minecraft/texturepacks";
        std::filesystem::remove_all(packs);
    }
    // gtest runs this after a failed ASSERT too, so a test that stops half way does not leave its
    // window to the next one. With the pointer null it does nothing.
    void TearDown() override { CloseFrame(); }

    MainFrame& OpenFrame() {
        frame = new MainFrame(wxSize(700, 700));
        TheMainFrame = frame;
        frame->Show(true);
        // The canvas has to be on screen before a context can be used with it, so events are
        // pumped until GL starts. The check is an EXPECT because the function returns a reference.
        EXPECT_TRUE(PumpUntil([&] { return Controller().EnsureGL(); })) << "the canvas never came on screen";
        return *frame;
    }
    void CloseFrame() {
        if (frame != nullptr) {
            // For a top-level window wxWidgets defers the deletion to idle time. Running the idle
            // handlers here completes it at once, so the window's destructor has finished before a
            // caller closes the settings or opens the next frame.
            frame->Destroy();
            wxTheApp->ProcessIdle();  // deletes it
            frame = nullptr;
        }
    }
    wxViewportController& Controller() { return *frame->GetCanvas()->GetController(); }
    // Gives the window another size, as a window manager or the user does, and waits until the
    // canvas has it, on the display server too (where the GL driver reads the drawable's size).
    void Resize(const wxSize& size) {
        wxViewportGLCanvas* canvas = frame->GetCanvas();
        const wxSize before = canvas->GetClientSize();
        frame->SetSize(size);
        // Called in a helper, ASSERT ends the helper and not the test that called it; the test
        // goes on with the failure recorded.
        ASSERT_TRUE(PumpUntil([&] {
            const wxSize now = canvas->GetClientSize();
            // The old client size means the change has not arrived yet. It also means the caller
            // has to ask for a size that really alters the canvas: asking for the present one
            // would wait until the time runs out.
            if (now == before) {
                return false;
            }
            // CurrentDrawableSize asks about whichever drawable is current in this thread, so the
            // canvas's context is made current first. Its answer comes from the X server, which
            // can be behind the size the toolkit already reports.
            SharedRenderer->MakeCurrent(*canvas, *canvas->GetContext());
            int width = 0, height = 0;
            return CurrentDrawableSize(width, height) && width == now.x && height == now.y;
        }));
    }
    // Found by position: View is the second menu of the bar and the pack list its first entry.
    // Moving either one breaks the tests that go through here.
    wxMenu& PackMenu() {
        wxMenu* view = frame->GetMenuBar()->GetMenu(1);
        return *view->FindItemByPosition(0)->GetSubMenu();
    }
    // The handler has run when this returns, including a modal dialog that a DialogRecorder
    // answers. It sends the bare event and does not flip a check item as a real click would, so a
    // test of a checkable entry sets the mark itself first.
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    // The wait pumps events, so what the build workers post to the window is handled meanwhile.
    // Pixels and build counters are read after this, as chunks still in work would be absent from
    // them.
    bool WaitForBuilds() {
        return PumpUntil([&] { return Controller().IsIdle(); });
    }
    // The frame as the paint handler draws it, read back before the swap.
    std::vector<uint8_t> Frame(int& width, int& height) {
        wxViewportGLCanvas* canvas = frame->GetCanvas();
        canvas->DrawFrame();
        // The size is read after the drawing, so that it is the one the frame was drawn with. The
        // caller's width and height are overwritten, which the comparisons rely on to index the
        // rows.
        width = Controller().GetViewWidth();
        height = Controller().GetViewHeight();
        std::vector<uint8_t> rows(size_t(width) * height * 4);
        glReadBuffer(GL_BACK);
        // Rows of four-byte pixels come out unpadded at an alignment of 1, 2 or 4. Setting it
        // keeps an 8 left behind by other code from padding the rows of an odd width, for which
        // the buffer has no room.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        std::vector<uint8_t> topDown(rows.size());
        // OpenGL returns the bottom row first, and the tests count from the top as the window
        // does. In a picture 4 rows high, row 0 of the result is row 3 of what was read.
        for (int y = 0; y < height; ++y) {
            std::copy_n(&rows[size_t(height - 1 - y) * width * 4], size_t(width) * 4,
                        &topDown[size_t(y) * width * 4]);
        }
        return topDown;
    }
    // A negative coordinate stands for the middle of the view, so Pixel(-1, -1) is the centre
    // whatever size the window got. A whole frame is drawn and read back for the one pixel, so
    // loops over many pixels use Frame and PixelAt.
    Rgba Pixel(int x, int y) {
        int w = 0, h = 0;
        const auto pixels = Frame(w, h);
        return PixelAt(pixels, w, x < 0 ? w / 2 : x, y < 0 ? h / 2 : y);
    }
    // Opens a 17 x 5 x 33 stone schematic and looks at it from outside, in front of its -z side.
    void OpenAndLook() {
        ASSERT_TRUE(frame->OpenSchematic(WriteSchematic("stone.schematic", 17, 5, 33)));
        ASSERT_TRUE(WaitForBuilds());
        // The 33 is the length of the schematic opened above: 33 * 8 + 150 is 414, which puts the
        // camera at z -414. Change the two together. The last arguments are yaw 0 and pitch 180,
        // the angles from which the drag and click tests measure.
        Controller().SetCamera({0, 0, -(33 * 8 + 150)}, 0, 180);
    }

    // Null when no window is open. It is not cleared by the window's own closing, so a test that
    // quits or closes the window sets it to null after the idle step.
    MainFrame* frame = nullptr;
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
    ASSERT_EQ(file->GetMenuItemCount(), 8u);
    wxMenuItem* open = file->FindItemByPosition(0);
    EXPECT_EQ(open->GetId(), 1);
    EXPECT_EQ(open->GetItemLabelText(), "Open...");
    // GetAccel returns a new object that the caller has to delete, hence the unique_ptr. It is
    // null for an item without a shortcut, so that is asserted before the key is read.
    std::unique_ptr<wxAcceleratorEntry> openKey(open->GetAccel());
    ASSERT_TRUE(openKey);
    EXPECT_EQ(openKey->GetFlags(), wxACCEL_CTRL);
    EXPECT_EQ(openKey->GetKeyCode(), 'O');
    EXPECT_EQ(file->FindItemByPosition(1)->GetItemLabelText(), "Open Recent");
    EXPECT_NE(file->FindItemByPosition(1)->GetSubMenu(), nullptr);
    EXPECT_EQ(file->FindItemByPosition(2)->GetId(), ID_CompareWith);
    EXPECT_EQ(file->FindItemByPosition(2)->GetItemLabelText(), "Compare With...");
    EXPECT_EQ(file->FindItemByPosition(3)->GetId(), ID_SaveAs);
    EXPECT_EQ(file->FindItemByPosition(3)->GetItemLabelText(), "Save As...");
    EXPECT_EQ(file->FindItemByPosition(4)->GetId(), ID_SavePicture);
    EXPECT_EQ(file->FindItemByPosition(5)->GetId(), ID_ExportModel);
    EXPECT_EQ(file->FindItemByPosition(5)->GetItemLabelText(), "Export Model...");
    EXPECT_TRUE(file->FindItemByPosition(6)->IsSeparator());
    EXPECT_EQ(file->FindItemByPosition(7)->GetId(), wxID_EXIT);
    EXPECT_EQ(file->FindItemByPosition(7)->GetItemLabelText(), "Quit");

    wxMenu* view = bar->GetMenu(1);
    ASSERT_EQ(view->GetMenuItemCount(), 12u);
    EXPECT_EQ(view->FindItemByPosition(7)->GetItemLabelText(), "Layers");
    wxMenu* layers = view->FindItemByPosition(7)->GetSubMenu();
    ASSERT_NE(layers, nullptr);
    std::vector<std::string> labels;
    for (size_t i = 0; i < layers->GetMenuItemCount(); ++i) {
        labels.push_back(layers->FindItemByPosition(i)->GetItemLabelText().utf8_string());
    }
    // The empty label is the separator between the five layer modes and the three axes; a
    // separator counts as an item and reports no text.
    EXPECT_EQ(labels, (std::vector<std::string>{"All", "Single layer", "All below", "All above", "Range...",
                                                "", "Along Y (layers)", "Along X", "Along Z"}));
    EXPECT_EQ(view->FindItemByPosition(8)->GetItemLabelText(), "Regions");
    EXPECT_NE(view->FindItemByPosition(8)->GetSubMenu(), nullptr);
    EXPECT_EQ(view->FindItemByPosition(9)->GetItemLabelText(), "Differences Only");
    EXPECT_TRUE(view->FindItemByPosition(9)->IsCheckable());
    EXPECT_EQ(view->FindItemByPosition(10)->GetId(), ID_ShowHidden);
    EXPECT_EQ(view->FindItemByPosition(10)->GetItemLabelText(), "Show Hidden Blocks");
    EXPECT_TRUE(view->FindItemByPosition(10)->IsCheckable());
    EXPECT_EQ(view->FindItemByPosition(11)->GetId(), ID_Materials);
    EXPECT_EQ(view->FindItemByPosition(11)->GetItemLabelText(), "Materials...");
    EXPECT_EQ(view->FindItemByPosition(0)->GetItemLabelText(), "Texture Packs");
    EXPECT_EQ(view->FindItemByPosition(1)->GetId(), ID_Looks);
    EXPECT_EQ(view->FindItemByPosition(1)->GetItemLabelText(), "Looks...");
    EXPECT_TRUE(view->FindItemByPosition(2)->IsSeparator());
    const std::pair<int, int> zoom[] = {{wxID_ZOOM_OUT, ','}, {wxID_ZOOM_IN, '.'}};
    for (int i = 0; i < 2; ++i) {
        // The two zoom entries follow the separator at position 2, so the table's index 0 is
        // position 3 and index 1 is position 4. The keys are plain, without a modifier, unlike the
        // Ctrl of Open.
        wxMenuItem* item = view->FindItemByPosition(size_t(i) + 3);
        EXPECT_EQ(item->GetId(), zoom[i].first);
        std::unique_ptr<wxAcceleratorEntry> key(item->GetAccel());
        ASSERT_TRUE(key);
        EXPECT_EQ(key->GetKeyCode(), zoom[i].second);
        EXPECT_EQ(key->GetFlags(), wxACCEL_NORMAL);
    }
    EXPECT_EQ(view->FindItemByPosition(3)->GetItemLabelText(), "Zoom Out");
    EXPECT_EQ(view->FindItemByPosition(4)->GetItemLabelText(), "Zoom In");
    wxMenuItem* frameAll = view->FindItemByPosition(5);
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
    // The default pack has id 10000, and packs from the folder are numbered from 10001 up. Other
    // tests send these numbers as commands.
    EXPECT_EQ(def->GetId(), 10000);
    EXPECT_EQ(def->GetItemLabelText(), "Default");
    EXPECT_TRUE(def->IsChecked());
    EXPECT_EQ(frame->CheckedPackItem(), def);
    EXPECT_TRUE(PackMenu().FindItemByPosition(1)->IsSeparator());
    EXPECT_EQ(frame->PackPaths(), (std::map<int, wxString>{{10000, ""}}));
}

TEST_F(FrameTest, PackMenuListsTheZipFilesOfTheGamesPackFolder) {
    // A folder with a .zip name, a text file and a hidden .zip file must all stay out of the list.
    // Three files remain, which with Default and the separator make the five items expected below.
    std::filesystem::create_directories(packs + "/folder.zip");
    for (const char* name : {"alpha.zip", "beta.zip", "gamma.zip", "notes.txt", ".hidden.zip"}) {
        WriteText(packs + "/" + name, "x");
    }
    OpenFrame();
    ASSERT_EQ(PackMenu().GetMenuItemCount(), 5u);
    // Gathered in a set, so the test pins which ids exist and which names are listed but not which
    // name gets which id.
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
    // A chunk covers 16 x 16 columns and a part of one counts as a whole: 17 cells across need 2
    // chunks and 33 cells along need 3, so the file is built as 6 chunks.
    EXPECT_EQ(Controller().ChunksX(), 2);
    EXPECT_EQ(Controller().ChunksZ(), 3);
    for (int z = 0; z < 3; ++z) {
        for (int x = 0; x < 2; ++x) {
            EXPECT_NE(Controller().ChunkAt(x, z), nullptr) << x << "," << z;
        }
    }
    // The count is of all 2805 cells, those enclosed by other stone included, so block 1's script
    // is run for cells whose faces cannot be seen.
    EXPECT_EQ(Controller().Stats().blocksRendered, 17u * 5 * 33);
    // The workers' repaint requests reach the window through its event queue: the builds may all
    // be done before the first of them is delivered.
    EXPECT_TRUE(PumpUntil([&] { return Controller().RepaintsDelivered() > 0; }));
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
    // Carries the word from the window's thread back to the loader. OpenSchematic runs on the
    // window's thread, the hook runs on the loader and posts a call to the window, and set_value
    // in that call lets the loader go on. This can work only if OpenSchematic handles events while
    // it waits.
    std::promise<void> windowRan;
    std::future<void> ran = windowRan.get_future();
    // The starting values are the wrong answers on purpose: if the posted call never ran, both
    // checks after the load would fail instead of passing by default.
    bool loadingSeen = false, secondOpened = true;
    const std::string second = WriteSchematic("second.schematic", 3, 3, 3);
    frame->whileLoading = [&] {
        // On the loader: the window's thread runs this while the file is still unread.
        frame->CallAfter([&] {
            loadingSeen = frame->IsLoading();
            secondOpened = frame->OpenSchematic(second);
            windowRan.set_value();
        });
        // The wait has a limit, so a window that is blocked by the load gives a failed check after
        // a minute and not a test that hangs. EXPECT lets the loader finish its work after that.
        EXPECT_EQ(ran.wait_for(std::chrono::seconds(60)), std::future_status::ready)
            << "the window's thread was held up by the load";
    };
    ASSERT_TRUE(frame->OpenSchematic(WriteSchematic("big.schematic", 40, 8, 40)));
    // The hook refers to locals of this test and fulfils a promise that can be fulfilled once.
    // Left in place, a later open would call set_value again, which throws.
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
    const char* argv[] = {"cubiscope", "castle.schematic", "--sync", "../b/x.schem", "--display",
                          ":1",        "/abs/c.nbt",       "",       "--",           "-dash.nbt"};
    // The program's own name is skipped, --sync takes no value and --display swallows the \":1\"
    // after it. The empty argument is dropped. What follows \"--\" is a file even with a leading
    // dash. The relative path climbs out of the start folder: ../b/x.schem from /home/u/builds
    // becomes /home/u/b/x.schem.
    EXPECT_EQ(FileArguments(10, const_cast<char**>(argv), "/home/u/builds"),
              (std::vector<std::string>{"/home/u/builds/castle.schematic", "/home/u/b/x.schem", "/abs/c.nbt",
                                        "/home/u/builds/-dash.nbt"}));
}

TEST(FileArguments, AnOptionTheViewerDoesNotKnowIsNamed) {
    // An empty string as the expected result means that no option was unknown. The rows cover a
    // value given after a space and after an equals sign, and a \"--\" that turns a would-be
    // option into a file name.
    const struct {
        std::vector<const char*> argv;
        std::string unknown;
    } cases[] = {
        {{"cubiscope", "a.schem", "--sync", "--display=:1", "--name", "x", "--version"}, ""},
        {{"cubiscope", "--memory-limit", "2G", "--memory-limit=512M", "a.schem"}, ""},
        {{"cubiscope", "--bogus", "a.schem"}, "--bogus"},
        {{"cubiscope", "-x"}, "-x"},
        {{"cubiscope", "--", "--bogus"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnknownOption(static_cast<int>(c.argv.size()), const_cast<char**>(c.argv.data())),
                  c.unknown);
    }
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
    // The frame has to be gone by now, so that what it keeps is in the settings before they are
    // closed. The next OpenFrame then reads the list back from disk and not from memory.
    CloseSettings();
    OpenFrame();
    ASSERT_EQ(frame->RecentFiles().GetCount(), 2u);
    EXPECT_EQ(frame->RecentFiles().GetHistoryFile(1).utf8_string(), second);
    DialogRecorder dialogs;
    wxString folder;
    // The folder is read while the file dialog is open, as the dialog does not outlive the
    // command. The answer is Cancel, so nothing is opened and the list of recent files stays as it
    // was.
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
    // The entries take consecutive ids from wxID_FILE1, so this is the second file, the one just
    // deleted. The recorder has also kept the Open dialog from before, which is why two dialogs
    // are expected and the message is at index 1.
    Command(wxID_FILE1 + 1);
    ASSERT_EQ(dialogs.seen.size(), 2u);
    EXPECT_NE(dialogs.seen[1].message.find("no longer there"), std::string::npos) << dialogs.seen[1].message;
    EXPECT_EQ(frame->RecentFiles().GetCount(), 1u);
    EXPECT_EQ(Controller().GetSchematic(), nullptr);
    // Sent after the removal to show that the remaining entry still answers to its id and opens
    // its file.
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
    // The value is the number of layers left from the bottom, so 1 keeps a single layer of 17 x 33
    // = 561 blocks. The dialog counts what is shown, not what the file holds.
    Controller().SetClipTop(1);
    ASSERT_TRUE(WaitForBuilds());
    std::vector<std::string> cells, sorted, stateCells;
    std::string csv;
    // Runs while the modal dialog is up, and its pointer is not valid after the command returns.
    // For that reason the cells, the sorted name and the file's text are copied into locals here
    // and compared afterwards.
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
        // One click away, the blocks by id and data value.
        materials->ShowByState(true);
        for (int column = 0; column < list->GetColumnCount(); ++column) {
            stateCells.push_back(list->GetItemText(0, column).utf8_string());
        }
        const std::string file = Workspace().File("materials.csv");
        EXPECT_TRUE(materials->SaveCsv(file));
        std::ifstream in(file);
        csv.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // The CSV was saved in the view by state, which is why it has an id:data column. Back in
        // the view by item, the text table has to start with that view's heading.
        materials->ShowByState(false);
        EXPECT_TRUE(materials->TableText().StartsWith("Item\tCount\t")) << materials->TableText();
        return wxID_CLOSE;
    };
    Command(ID_Materials);
    ASSERT_EQ(dialogs.seen.size(), 2u);
    EXPECT_NE(dialogs.seen[1].title.find("layers 1-1 of 5"), std::string::npos) << dialogs.seen[1].title;
    // One layer of the 17 x 5 x 33 stone: 561 blocks.
    EXPECT_EQ(cells, (std::vector<std::string>{"minecraft:stone", "561", "8 x 64 + 49", "0.32"}));
    // 561 is 8 stacks of 64, which is 512, and 49 more. A shulker box has 27 slots, so it takes 27
    // * 64 = 1728 blocks, and 561 / 1728 rounds to 0.32.
    EXPECT_EQ(stateCells, (std::vector<std::string>{"minecraft:stone", "1:0", "561", "8 x 64 + 49", "0.32"}));
    EXPECT_EQ(sorted, std::vector<std::string>{"minecraft:stone"});
    EXPECT_EQ(csv,
              "name,id:data,count,stacks of 64,shulker boxes\nminecraft:stone,1:0,561,8 x 64 + 49,0.32\n");
}

TEST_F(FrameTest, WhatAContainerHoldsIsListedWithTheMaterialsAndWhenItIsSelected) {
    OpenFrame();
    // A chest of diamonds and apples in a 3 x 1 x 3 stone floor.
    SchematicLayout layout;
    layout.width = 3, layout.height = 1, layout.length = 3;
    layout.blocks.assign(9, 1);
    // Index 4 of a 3 x 3 layer is row 1, column 1, the cell 1, 0, 1. The chest's block entity
    // below has to name the same cell, or its contents would belong to a block that is stone.
    layout.blocks[4] = 54;
    layout.data.assign(9, 0);
    NBTBuilder items;
    // The list's element type is 10, the NBT compound, and it announces two elements; each of the
    // two lines below builds one and closes it with End.
    items.List("Items", 10, 2);
    items.Byte("Slot", 0).String("id", "minecraft:diamond").Byte("Count", 64).End();
    // This entry spells its amount as an int \"count\", the one above as a byte \"Count\". Both
    // have to be understood for the text and the table to show 64 and 3.
    items.Byte("Slot", 1).String("id", "minecraft:apple").Int("count", 3).End();
    layout.tileEntities = {{1, 0, 1, "Chest", items.Bytes()}};
    const std::string path = Workspace().File("store.schematic");
    WriteFile(path, Compress(BuildSchematicNBT(layout), Compression::Gzip));
    ASSERT_TRUE(frame->OpenSchematic(path));
    ASSERT_TRUE(WaitForBuilds());
    Controller().Select(Point3i{1, 0, 1});
    // Select changes the controller's state alone here, without a click in the window, so the text
    // of the panel is brought up to date by hand before it is read.
    frame->ShowSelection();
    EXPECT_NE(frame->SelectionText().utf8_string().find("  holds 64 minecraft:diamond, 3 minecraft:apple"),
              std::string::npos)
        << frame->SelectionText();

    DialogRecorder dialogs;
    std::vector<std::string> held;
    std::string csv;
    dialogs.answer = [&](wxDialog* dialog) {
        auto* materials = dynamic_cast<MaterialsDialog*>(dialog);
        if (materials == nullptr || materials->ContentsList() == nullptr) {
            return wxID_CANCEL;
        }
        wxListCtrl* list = materials->ContentsList();
        for (int row = 0; row < list->GetItemCount(); ++row) {
            held.push_back(list->GetItemText(row, 0).utf8_string() + " " +
                           list->GetItemText(row, 1).utf8_string());
        }
        const std::string file = Workspace().File("store.csv");
        EXPECT_TRUE(materials->SaveCsv(file));
        std::ifstream in(file);
        csv.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return wxID_CLOSE;
    };
    Command(ID_Materials);
    EXPECT_EQ(held, (std::vector<std::string>{"minecraft:diamond 64", "minecraft:apple 3"}));
    EXPECT_NE(csv.find("\nin containers,minecraft:diamond,64\nin containers,minecraft:apple,3\n"),
              std::string::npos)
        << csv;
}

TEST_F(FrameTest, ViewRegionsShowsOrHidesEachRegionOfALitematicAndKeepsTheView) {
    OpenFrame();
    ASSERT_TRUE(frame->OpenSchematic(std::string(CUBISCOPE_EXAMPLES) + "/castle.litematic"));
    ASSERT_TRUE(WaitForBuilds());
    wxMenu* regions = frame->GetMenuBar()->GetMenu(1)->FindItemByPosition(8)->GetSubMenu();
    ASSERT_EQ(regions->GetMenuItemCount(), 2u);
    EXPECT_EQ(regions->FindItemByPosition(0)->GetItemLabelText(), "lower");
    EXPECT_EQ(regions->FindItemByPosition(1)->GetItemLabelText(), "upper");
    EXPECT_TRUE(regions->IsChecked(ID_FirstRegion) && regions->IsChecked(ID_FirstRegion + 1));
    Schematic* whole = Controller().GetSchematic();
    Controller().SetCamera({10, 20, 300}, 15, 200);
    // Flips the mark and then sends the command, which is what the toolkit does for a click; the
    // bare event would leave the marks as they were and the window would read the old choice.
    const auto toggle = [&](int region) {
        regions->Check(ID_FirstRegion + region, !regions->IsChecked(ID_FirstRegion + region));
        Command(ID_FirstRegion + region);
    };
    // The lower region hidden: the upper's 442 blocks, seen from where the camera was.
    toggle(0);
    EXPECT_EQ(Controller().GetSchematic()->CountBlocks(), 442);
    EXPECT_EQ(Controller().Position().Z, 300);
    EXPECT_EQ(Controller().Yaw(), 15);
    toggle(1);
    EXPECT_EQ(Controller().GetSchematic()->CountBlocks(), 0) << "none shown";
    // Both regions are hidden at this point. This brings back the lower one and the next line the
    // upper one, and with the full set shown the very object from the start must be in use again,
    // not a copy with the same blocks.
    toggle(0);
    toggle(1);
    EXPECT_EQ(Controller().GetSchematic(), whole) << "all shown: the whole model again";
    ASSERT_TRUE(WaitForBuilds());
    // A file without regions says so.
    ASSERT_TRUE(frame->OpenSchematic(WriteSchematic("plain.schematic", 3, 3, 3)));
    // The same submenu is filled again for the new file, so the pointer taken at the start still
    // serves. Its one entry is a disabled placeholder.
    ASSERT_EQ(regions->GetMenuItemCount(), 1u);
    EXPECT_FALSE(regions->FindItemByPosition(0)->IsEnabled());
}

TEST_F(FrameTest, CompareWithDrawsTheChangesCountsThemAndSaysWhatABlockWas) {
    OpenFrame();
    // Old: a 3 x 1 x 3 floor of stone. New: its middle dirt and one corner gone.
    auto floor = [&](const std::string& name, uint8_t middle, uint8_t corner) {
        SchematicLayout layout;
        layout.width = 3, layout.height = 1, layout.length = 3;
        layout.blocks.assign(9, 1);
        // Index 4 is the middle cell 1, 0, 1 and index 0 the corner 0, 0, 0. The old file has
        // stone in both. The new one has dirt and air there, which gives one changed cell, one
        // removed cell and 8 blocks left.
        layout.blocks[4] = middle;
        layout.blocks[0] = corner;
        layout.data.assign(9, 0);
        const std::string path = Workspace().File(name);
        WriteFile(path, Compress(BuildSchematicNBT(layout), Compression::Gzip));
        return path;
    };
    const std::string before = floor("before.schematic", 1, 1), after = floor("after.schematic", 3, 0);
    ASSERT_TRUE(frame->OpenSchematic(before));
    ASSERT_FALSE(frame->GetMenuBar()->IsEnabled(ID_DifferencesOnly));
    ASSERT_TRUE(frame->CompareWith(after));
    ASSERT_TRUE(WaitForBuilds());
    EXPECT_TRUE(frame->IsComparing());
    EXPECT_NE(Controller().Overlay(), nullptr);
    EXPECT_EQ(Controller().GetSchematic()->CountBlocks(), 8) << "the new version is shown";
    frame->UpdateStatus();
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0),
              "before.schematic compared with after.schematic: 0 added, 1 changed, 1 removed");
    EXPECT_NE(frame->DescribeShownCell({1, 0, 1}).find("(was minecraft:stone)"), std::string::npos)
        << frame->DescribeShownCell({1, 0, 1});
    EXPECT_EQ(frame->DescribeShownCell({2, 0, 2}).find("was"), std::string::npos) << "unchanged";
    // The marks follow the layers shown: with none shown, none.
    auto* marks = dynamic_cast<GLChunkRenderData*>(Controller().Overlay());
    ASSERT_NE(marks, nullptr);
    auto markFaces = [&] {
        size_t faces = 0;
        for (const auto& batch : marks->DrawBatches()) {
            // A face has four vertices in a batch, so the vertex count divided by 4 is the number
            // of faces drawn.
            faces += static_cast<size_t>(batch.vertexCount) / 4;
        }
        return faces;
    };
    EXPECT_GT(markFaces(), 0u);
    // No layer is left at 0, so the marks have to vanish with the blocks. The step back to 1 shows
    // that they were hidden by the limit and not thrown away.
    Controller().SetClipTop(0);
    EXPECT_EQ(markFaces(), 0u);
    Controller().SetClipTop(1);
    EXPECT_GT(markFaces(), 0u);
    // Only the differences: the dirt alone is left.
    frame->ShowDifferencesOnly(true);
    // The corner that was removed is a difference too, but it is air in the new version and adds
    // no block to the count.
    EXPECT_EQ(Controller().GetSchematic()->CountBlocks(), 1);
    // A file that does not load says so and the comparison stays.
    DialogRecorder dialogs;
    WriteText(Workspace().File("broken.schematic"), "no");
    EXPECT_FALSE(frame->CompareWith(Workspace().File("broken.schematic")));
    EXPECT_EQ(dialogs.seen.size(), 1u);
    EXPECT_TRUE(frame->IsComparing());
    // Opening a file ends it.
    ASSERT_TRUE(frame->OpenSchematic(before));
    EXPECT_FALSE(frame->IsComparing());
    EXPECT_EQ(Controller().Overlay(), nullptr);
    EXPECT_EQ(Controller().GetSchematic()->CountBlocks(), 9);
}

// The model written is what the window draws at full detail: two triangles a face, the layers
// shown applied; a file that cannot be written is said once.
TEST_F(FrameTest, ExportModelWritesTheFacesTheWindowDraws) {
    OpenFrame();
    ASSERT_TRUE(frame->OpenSchematic(std::string(CUBISCOPE_EXAMPLES) + "/cottage.schematic"));
    ASSERT_TRUE(WaitForBuilds());
    auto drawnFaces = [&] {
        size_t faces = 0;
        for (int z = 0; z < Controller().ChunksZ(); ++z) {
            for (int x = 0; x < Controller().ChunksX(); ++x) {
                if (auto* mesh = dynamic_cast<GLChunkRenderData*>(Controller().ChunkAt(x, z))) {
                    for (const auto& batch : mesh->DrawBatches()) {
                        // Faces are counted from the meshes the window draws, as four vertices
                        // each. The exported file holds triangles, two to a face, hence the factor
                        // 2 in the comparisons.
                        faces += static_cast<size_t>(batch.vertexCount) / 4;
                    }
                }
            }
        }
        return faces;
    };
    auto triangles = [&](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The JSON chunk of the .glb: its length at byte 12, its text from byte 20.
        EXPECT_GT(bytes.size(), 20u);
        uint32_t length = 0;
        // Copied with memcpy, as the bytes of a string need not be aligned for a 32-bit read. The
        // .glb format stores its numbers in little-endian order, so this reads them correctly on a
        // little-endian machine.
        std::memcpy(&length, bytes.data() + 12, 4);
        const nlohmann::json json = nlohmann::json::parse(bytes.substr(20, length));
        size_t count = 0;
        for (const auto& primitive : json.at("meshes").at(0).at("primitives")) {
            // A primitive names its index accessor by number, and that accessor's count is the
            // number of indices. Three indices make a triangle.
            count +=
                json.at("accessors").at(primitive.at("indices").get<size_t>()).at("count").get<size_t>() / 3;
        }
        return count;
    };
    const std::string whole = Workspace().File("cottage.glb");
    ASSERT_TRUE(frame->ExportModel(whole));
    EXPECT_EQ(triangles(whole), 2 * drawnFaces());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Exported cottage.glb");

    Controller().SetClipTop(2);
    // The faces compared next come from the window's meshes, so the rebuild for two layers must be
    // finished before they are counted.
    ASSERT_TRUE(WaitForBuilds());
    const std::string cut = Workspace().File("cut.glb");
    ASSERT_TRUE(frame->ExportModel(cut));
    EXPECT_EQ(triangles(cut), 2 * drawnFaces());
    EXPECT_LT(triangles(cut), triangles(whole));

    DialogRecorder dialogs;
    EXPECT_FALSE(frame->ExportModel("/nonexistent/folder/x.glb"));
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].title, "Cannot export x.glb");
}

// Save As shows what a format and a release would not keep before anything is written, and writes
// the whole file opened.
TEST_F(FrameTest, SaveAsShowsWhatWouldBeLostAndWritesTheModel) {
    OpenFrame();
    ASSERT_TRUE(frame->OpenSchematic(std::string(CUBISCOPE_EXAMPLES) + "/castle.litematic"));
    ASSERT_TRUE(WaitForBuilds());
    // A reference to the model the window shows. It is read again after the saves, so no other
    // file may be opened in this test while it is in use.
    const Schematic& opened = *Controller().GetSchematic();
    {
        // The dialog is created but never shown, as its choices can be made by calls. The inner
        // scope ends it before the window itself is asked to save.
        SaveAsDialog dialog(frame, opened, "castle.litematic");
        EXPECT_EQ(dialog.Format(), WriteFormat::Sponge3);
        EXPECT_TRUE(dialog.LossText().StartsWith("everything kept")) << dialog.LossText();
        EXPECT_FALSE(dialog.Document().empty());
        dialog.Choose(WriteFormat::Structure, GameVersions::Table().Find("1.13"));
        EXPECT_TRUE(dialog.LossText().Contains("no place for the file's name")) << dialog.LossText();
        const std::string made = Workspace().File("made.nbt");
        std::string error;
        ASSERT_TRUE(WriteWholeFile(made, dialog.Document().data(), dialog.Document().size(), error));
        // Loading the file back checks what reached the disk and not what the dialog reports. The
        // number 1519 has to be the DataVersion the table holds for the release 1.13 chosen above.
        const Schematic written(made);
        EXPECT_EQ(written.DataVersion(), 1519);
        EXPECT_EQ(written.Format(), "structure");
    }
    const std::string path = Workspace().File("castle.schem");
    // A release of -1 keeps that of the model, which is why the DataVersion read back is compared
    // with the opened file's and not with a fixed number.
    ASSERT_TRUE(frame->SaveModelAs(path, WriteFormat::Sponge3, -1));
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Saved castle.schem");
    const Schematic saved(path);
    EXPECT_EQ(saved.Format(), "sponge-3");
    EXPECT_EQ(saved.CountBlocks(), opened.CountBlocks());
    EXPECT_EQ(saved.DataVersion(), opened.DataVersion());

    DialogRecorder dialogs;
    EXPECT_FALSE(frame->SaveModelAs("/nonexistent/folder/x.schem", WriteFormat::Sponge3, -1));
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].title, "Cannot save x.schem");
}

TEST_F(FrameTest, AFileDroppedOnTheWindowOpens) {
    OpenFrame();
    const std::string dropped = WriteSchematic("dropped.schematic", 3, 3, 3);
    auto* target = dynamic_cast<wxFileDropTarget*>(frame->GetCanvas()->GetDropTarget());
    ASSERT_NE(target, nullptr);
    wxArrayString files;
    // Nothing writes this file. Placed first, it shows that a path that does not exist is passed
    // over and the next one is opened.
    files.Add(Workspace().File("missing.schematic"));
    files.Add(dropped);
    EXPECT_TRUE(target->OnDropFiles(20, 20, files));
    // Waits for the title instead of reading it at once, so the test holds whether the file opens
    // inside the drop or in an event after it.
    ASSERT_TRUE(PumpUntil([&] { return frame->GetTitle().EndsWith("dropped.schematic"); }));
    EXPECT_EQ(Controller().GetSchematic()->Width, 3);
}

TEST_F(FrameTest, TheWindowComesBackWithItsSizeAndPlace) {
    OpenFrame();
    frame->SetSize(50, 60, 640, 480);
    PumpPending();
    // The window manager may not grant exactly what was asked, so the rectangle the window really
    // has is recorded after the events are handled, and the second window is compared with that.
    const wxRect before = frame->GetRect();
    frame->Close(true);  // as the user closes it: the settings are written
    wxTheApp->ProcessIdle();
    // Close has led to the window's deletion by now. With the old pointer kept, OpenFrame would
    // replace it here, but a failure before that would leave the teardown with a window that is
    // gone.
    frame = nullptr;
    CloseSettings();
    OpenFrame();
    EXPECT_EQ(frame->GetSize(), before.GetSize());
    EXPECT_EQ(frame->GetPosition(), before.GetPosition());
}

TEST_F(FrameTest, TheFirstWindowTakesThreeQuartersOfTheScreenInItsMiddle) {
    const wxRect work = wxDisplay(0u).GetClientArea();
    const wxSize first = MainFrame::FirstSize();
    // The divisions are in whole pixels: a work area of 1920 x 1040 gives 1440 x 780. The middle
    // is compared with a tolerance of 2, since halving odd sizes loses up to a pixel on either
    // side.
    EXPECT_EQ(first, wxSize(work.width * 3 / 4, work.height * 3 / 4));
    frame = new MainFrame(first);  // no size or place kept yet
    TheMainFrame = frame;
    frame->Show(true);
    PumpPending();
    const wxRect rect = frame->GetRect();
    EXPECT_EQ(rect.GetSize(), first);
    EXPECT_NEAR(rect.x + rect.width / 2, work.x + work.width / 2, 2);
    EXPECT_NEAR(rect.y + rect.height / 2, work.y + work.height / 2, 2);
}

TEST_F(FrameTest, ABadFileShowsOneErrorAndKeepsTheView) {
    OpenFrame();
    OpenAndLook();
    Schematic* shown = Controller().GetSchematic();
    // Kept to be compared after the failed open: the same mesh pointer, with the same schematic
    // and title, means the shown model was neither replaced nor built again.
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
    // A drag of 40 pixels turns the view by 10 degrees, so a quarter of a degree for a pixel. The
    // right button must not turn it, and its case expects 0.
    for (const Case c :
         {Case{wxMOUSE_BTN_LEFT, 10}, Case{wxMOUSE_BTN_MIDDLE, 10}, Case{wxMOUSE_BTN_RIGHT, 0}}) {
        Controller().SetCamera(Controller().Position(), 0, 180);
        sim.MouseMove(centre);
        // The turn is measured from where the pointer is, so the press must not come before the
        // move to the centre has arrived; otherwise the 40 pixels would not be the whole distance.
        ASSERT_TRUE(PumpUntil([&] { return wxGetMousePosition() == centre; }));
        PumpPending();
        sim.MouseDown(c.button);
        ASSERT_TRUE(
            PumpUntil([&] { return Controller().IsLookDragging() || c.button == wxMOUSE_BTN_RIGHT; }));
        PumpPending();
        sim.MouseMove(centre + wxPoint(40, 0));
        if (c.turn != 0) {
            // Both conditions are needed: the yaw shows that the move was handled and the position
            // that the pointer was put back. In the right button's case the pointer has to stay 40
            // pixels away, where it was moved.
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
    // The two events are built and sent to the canvas directly, so the test does not depend on a
    // window manager taking the focus or the capture at the right moment.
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
            // Checked without pumping events: the handler itself has to end the drag, while the
            // button is still down.
            EXPECT_FALSE(Controller().IsLookDragging()) << c.name;
        }
        // Sent in the two interrupted cases as well, so the simulated button is not still held
        // when the next case presses it.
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
    // The key is released before the result is checked, so that a failure does not leave it held
    // down for what follows.
    sim.KeyUp(WXK_UP);
    EXPECT_TRUE(flew) << "position z " << Controller().Position().Z;
    EXPECT_FLOAT_EQ(Controller().Position().X, 0);

    const uint64_t blocks = Controller().Stats().blocksRendered;
    const uint64_t recompiled = Controller().Stats().chunksRecompiled;
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    // Wheel rotation is reported in steps of 120, and a negative value is a notch towards the
    // user. It lowers the upper limit from 5 to 4.
    wheel.m_wheelRotation = -120;
    frame->GetCanvas()->GetEventHandler()->ProcessEvent(wheel);
    EXPECT_EQ(Controller().ClipMax().Y, 4);
    ASSERT_TRUE(WaitForBuilds());
    // Hiding a layer changes what each of the 2 x 3 chunks shows, so six recompiles are expected.
    // The block counter must stand still meanwhile, which shows that the stored blocks were used
    // again and no script ran.
    ASSERT_TRUE(PumpUntil([&] { return Controller().Stats().chunksRecompiled == recompiled + 6; }));
    EXPECT_EQ(Controller().Stats().blocksRendered, blocks);
}

TEST_F(FrameTest, TheFirstViewFramesTheSchematicAndHomeComesBackToIt) {
    OpenFrame();
    ASSERT_TRUE(frame->OpenSchematic(WriteSchematic("stone.schematic", 17, 5, 33)));
    // Taken before the camera is moved, as the place the Home key has to return to. The file's
    // first view is set when it opens, so no build has to be waited for.
    const Point3f framed = Controller().Position();
    EXPECT_EQ(Controller().Yaw(), ViewportController::kFrameYaw);
    EXPECT_EQ(Controller().Pitch(), 180 + ViewportController::kFrameDown);
    EXPECT_LT(framed.Y, 0) << "above the centre (scene y grows downward)";

    Controller().SetCamera({5, 0, 5}, 0, 180);
    frame->GetCanvas()->SetFocus();
    wxUIActionSimulator sim;
    sim.Char(WXK_HOME);
    EXPECT_TRUE(PumpUntil([&] { return Controller().Position() == framed; }))
        << Controller().Position().X << " " << Controller().Position().Y << " " << Controller().Position().Z;
    EXPECT_EQ(Controller().Pitch(), 180 + ViewportController::kFrameDown);
}

// The window is drawn as render draws the same file at the same size: the same first view (the
// window's canvas had another size when the file opened) and the same looks.
TEST_F(FrameTest, TheWindowShowsWhatRenderDrawsAtItsSize) {
    OpenFrame();
    const std::string scene = WriteScene("room.schematic");
    ASSERT_TRUE(frame->OpenSchematic(scene));
    ASSERT_TRUE(WaitForBuilds());
    Resize(wxSize(860, 520));  // as a window manager gives the window its place
    ASSERT_TRUE(WaitForBuilds());
    EXPECT_TRUE(Controller().IsFramedView());
    int w = 0, h = 0;
    const std::vector<uint8_t> window = Frame(w, h);
    const RgbaImage headless = RenderHeadless(scene, w, h);
    ASSERT_EQ(headless.width, w);
    ASSERT_EQ(headless.height, h);
    // The window's own framebuffer and an offscreen one rasterise the edges of triangles apart
    // by a pixel here and there (a line a pixel thin may show in one only); nothing else may
    // differ.
    auto at = [&](const std::vector<uint8_t>& pixels, int x, int y) {
        const uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
        // The alpha is replaced by 255, so what a framebuffer keeps in that channel plays no part
        // in the comparisons.
        return Rgba{p[0], p[1], p[2], 255};
    };
    int differ = 0, inside = 0, shown = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            shown += !Near(at(window, x, y), kSky);
            const Rgba expected = at(headless.pixels, x, y);
            if (Near(at(window, x, y), expected)) {
                continue;
            }
            ++differ;
            // A differing pixel is excused if, in either picture, one of its eight neighbours has
            // another colour than the pixel itself has in that picture. Positions are clamped, so
            // at the border a pixel is partly compared with itself, which never counts as an edge.
            bool edge = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = std::clamp(x + dx, 0, w - 1), ny = std::clamp(y + dy, 0, h - 1);
                    edge = edge || !Near(at(headless.pixels, nx, ny), expected) ||
                           !Near(at(window, nx, ny), at(window, x, y));
                }
            }
            inside += !edge;
        }
    }
    EXPECT_GT(shown, w * h / 4) << "the room fills the picture";
    // One pixel in a thousand may differ: in a view of 800 x 400 that is 320 of 320,000. The next
    // check allows none of them to lie within an area of even colour.
    EXPECT_LE(differ, w * h / 1000) << "of " << w * h << " pixels";
    EXPECT_EQ(inside, 0) << "pixels that differ away from an edge";
    // Save Picture draws offscreen in the window's context: the same as render, pixel for pixel,
    // at the window's size and, the view untouched, framed for a size of its own.
    std::vector<uint8_t> saved;
    std::string error;
    ASSERT_TRUE(frame->GetCanvas()->DrawPicture(w, h, saved, error)) << error;
    // Exact equality with no tolerance, unlike the comparison with the window, as both pictures
    // are drawn offscreen.
    EXPECT_TRUE(saved == headless.pixels);
    ASSERT_TRUE(frame->GetCanvas()->DrawPicture(300, 400, saved, error)) << error;
    // Another shape than the window's, so the first view has to be fitted for 300 x 400. This
    // works because the camera has not been moved since the file opened.
    EXPECT_TRUE(saved == RenderHeadless(scene, 300, 400).pixels);
    EXPECT_TRUE(at(window, w / 2, h / 2) == at(Frame(w, h), w / 2, h / 2)) << "the window's view stays";
}

// The untouched first view follows the canvas's size, centred and fitted; a camera the user has
// moved stays where it is.
TEST_F(FrameTest, TheFirstViewIsFittedToTheCanvasAsItIsUntilTheCameraMoves) {
    OpenFrame();
    ASSERT_TRUE(frame->OpenSchematic(WriteSchematic("stone.schematic", 17, 5, 33)));
    ASSERT_TRUE(WaitForBuilds());
    for (const wxSize size : {wxSize(900, 420), wxSize(420, 640)}) {
        Resize(size);
        int w = 0, h = 0;
        const std::vector<uint8_t> picture = Frame(w, h);
        // The box starts inside out, so the first pixel found sets its four sides. If nothing is
        // drawn, right stays at -1, and that is caught before the margins are computed.
        int left = w, right = -1, top = h, bottom = -1;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (!Near(PixelAt(picture, w, x, y), kSky)) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
            }
        }
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        ASSERT_GE(right, 0) << "the build is drawn";
        // The two margins of a direction added together. With w 900, left 20 and right 879 the
        // right margin is 900 - 1 - 879 = 20 and marginX is 40, which is 0.044 of the width and
        // within the 0.06 allowed.
        const int marginX = left + (w - 1 - right), marginY = top + (h - 1 - bottom);
        EXPECT_LE(std::abs(left - (w - 1 - right)), 2) << "centred across";
        EXPECT_LE(std::abs(top - (h - 1 - bottom)), 2) << "centred up and down";
        // Fitted: the tighter direction keeps only the few per cent of margin.
        EXPECT_LE(std::min(double(marginX) / w, double(marginY) / h), 0.06);
    }
    const Point3f framed = Controller().Position();
    // Any move of the camera by hand ends the framed state, so the next change of size must leave
    // the position alone. The offset of 40 is kept in the expected value.
    Controller().SetCamera({framed.X + 40, framed.Y, framed.Z}, Controller().Yaw(), Controller().Pitch());
    EXPECT_FALSE(Controller().IsFramedView());
    Resize(wxSize(700, 700));
    EXPECT_EQ(Controller().Position(), (Point3f{framed.X + 40, framed.Y, framed.Z}));
}

TEST_F(FrameTest, TheStatusBarSaysTheFileTheBuildTheZoomAndTheLayers) {
    OpenFrame();
    ASSERT_TRUE(frame->OpenSchematic(WriteSchematic("stone.schematic", 17, 5, 33)));
    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(status->GetFieldsCount(), 5);
    // The text is there straight after the open, before the builds are waited for; the chunk count
    // in the next field is read once they are done.
    EXPECT_EQ(status->GetStatusText(0), "stone.schematic: 17 x 5 x 33, 2,805 blocks");
    ASSERT_TRUE(WaitForBuilds());
    frame->UpdateStatus();
    EXPECT_EQ(status->GetStatusText(1), "6 chunks");
    EXPECT_EQ(status->GetStatusText(2), "Zoom 2x") << "the first view's lens";
    EXPECT_EQ(status->GetStatusText(3), "Layers 1-5 of 5");
    // A wheel notch down hides the top layer: the range says so at once.
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    // One notch down, sent to the canvas as an event. UpdateStatus is then called directly, so the
    // test does not have to wait for the window to refresh the bar by itself.
    wheel.m_wheelRotation = -120;
    frame->GetCanvas()->GetEventHandler()->ProcessEvent(wheel);
    frame->UpdateStatus();
    EXPECT_EQ(status->GetStatusText(3), "Layers 1-4 of 5");
    Command(wxID_ZOOM_IN);
    frame->UpdateStatus();
    EXPECT_EQ(status->GetStatusText(2), "Zoom 4x");
    EXPECT_EQ(MainFrame::Thousands(1234567), "1,234,567");
    // The sign must not count as a digit in the grouping: three digits after a minus get no comma
    // before them.
    EXPECT_EQ(MainFrame::Thousands(-1000), "-1,000");
    EXPECT_EQ(MainFrame::Thousands(999), "999");
}

TEST_F(FrameTest, TheBlockUnderThePointerIsNamedAndAClickSelectsIt) {
    OpenFrame();
    OpenAndLook();  // looking at the stone box's side
    wxViewportGLCanvas* canvas = frame->GetCanvas();
    const wxSize size = canvas->GetClientSize();
    const wxPoint inside(size.x / 2, size.y / 2);
    // The expected text is built from what the controller picks at the same point, so the test
    // does not fix which cell of the stone is in the middle of the view.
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
    // A click is a press and a release like a very short drag, so this makes sure that selecting
    // has no side effect on the camera.
    EXPECT_FLOAT_EQ(Controller().Yaw(), 0) << "a click does not turn the view";
    // The sky: the pointer names nothing, and a click there clears the selection.
    const wxPoint sky(2, 2);
    // Asserted first, as the rest has no meaning if the corner of the view showed a block.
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
    // One function answers both dialogs and tells them apart by type. The size is accepted, so the
    // command goes on to the file; that dialog is cancelled, so the command writes nothing and the
    // picture below is made by a direct call.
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
        // Waited for on each call, since a change of layers sends the chunks to be recompiled and
        // the counter compared at the end must have settled.
        EXPECT_TRUE(WaitForBuilds());
        frame->UpdateStatus();
        return status->GetStatusText(3).utf8_string();
    };
    Command(ID_LayersSingle);
    EXPECT_EQ(layers(), "Layers 5-5 of 5");
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_LayersSingle));
    Command(ID_AlongX);
    // Layers are counted from 1 in the text. Of 17 along x the middle one is 9, with eight on
    // either side.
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
    // Both ends of the range belong to it, and the numbers typed are those shown, counted from 1.
    // The axis chosen before stays in force.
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
    const float first = Controller().Zoom();
    sim.Char('.');
    // An exact comparison of floats is enough, since doubling and halving change the exponent
    // alone and lose no digits.
    EXPECT_TRUE(PumpUntil([&] { return Controller().Zoom() == 2 * first; })) << Controller().Zoom();
    sim.Char(',');
    EXPECT_TRUE(PumpUntil([&] { return Controller().Zoom() == first; })) << Controller().Zoom();
    // A key with a modifier runs its command once, not once for the canvas and once for the menu.
    DialogRecorder dialogs;
    dialogs.answer = [](wxDialog*) { return wxID_CANCEL; };
    sim.Char('o', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([&] { return !dialogs.seen.empty(); }));
    // Handles what is still queued before the count: a second run of the command would come as a
    // later event, and stopping at the first dialog would miss it.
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
    ASSERT_EQ(Controller().Zoom(), ViewportController::kFrameZoom);
    Command(wxID_ZOOM_IN);
    EXPECT_EQ(Controller().Zoom(), 2 * ViewportController::kFrameZoom);
    EXPECT_NE(Frame(w, h), before) << "Zoom In changes the picture";
    Command(wxID_ZOOM_OUT);
    // The step before this loop has brought the zoom back to 2. From there four halvings reach
    // 1/8, so the other six of the ten have to change nothing.
    for (int i = 0; i < 10; ++i) {
        Command(wxID_ZOOM_OUT);
    }
    EXPECT_EQ(Controller().Zoom(), ViewportController::kMinZoom);  // held there, not halved to nothing
    for (int i = 0; i < 4; ++i) {
        Command(wxID_ZOOM_IN);  // 1/8 -> 2
    }
    EXPECT_EQ(Controller().Zoom(), ViewportController::kFrameZoom);
    // The doublings undo the halvings exactly, so the picture has to be the same byte for byte and
    // no tolerance is used.
    EXPECT_EQ(Frame(w, h), before);
}

TEST_F(FrameTest, APackThatIsNoZipOfImagesIsRefusedOnceAndThePackInUseStays) {
    std::filesystem::create_directories(packs);
    WriteText(packs + "/broken.zip", "not a zip");
    WriteZip(packs + "/words.zip", {{"readme.txt", {'h', 'i'}}});
    OpenFrame();
    DialogRecorder dialogs;
    // The two ways to fail: a file that is no zip at all, and a readable zip without an image in
    // it. After either one Default has to be the checked entry, and the refused one must not keep
    // a mark.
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
    // The game's own pack gets the same blue as the image on disk, so the first picture looks as
    // it does without packs and the change to red can come from the chosen pack alone.
    WriteZip(DefaultPackFile(), {{"tex.png", SolidPng(16, 16, {0, 0, 255, 255})}});
    WriteZip(packs + "/red.zip", {{"tex.png", SolidPng(16, 16, {255, 0, 0, 255})}});
    OpenFrame();
    OpenAndLook();
    EXPECT_TRUE(Near(Pixel(-1, -1), Lit({0, 0, 255, 255}))) << Pixel(-1, -1);
    // Compared again after three switches. An equal count shows that a pack replaces the images
    // under the existing meshes and that no chunk is built for it.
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
    // The game folder outlives the test, and SetUp clears just the pack and settings folders. Left
    // there, this file would be the default pack of the tests that follow.
    std::filesystem::remove(DefaultPackFile());
}

// The game found draws stone from its model; View > Looks turns a resource pack on over it, kept
// in the settings; the chunks are built again and the camera stays.
TEST_F(FrameTest, LooksListsTheGamePacksAndModsAndAChangeRedrawsWithThem) {
    const std::string game = FixtureAppdata() + "/.minecraft";
    // Two sources with the same cube model and textures of different colours, so the centre pixel
    // tells which of them stone was taken from: magenta for the game, red for the pack.
    auto stonePack = [](Rgba colour) {
        return std::vector<std::pair<std::string, std::vector<uint8_t>>>{
            {"pack.mcmeta", {'{', '}'}},
            {"assets/minecraft/blockstates/stone.json",
             Bytes(R"({"variants": {"": {"model": "block/stone"}}})")},
            {"assets/minecraft/models/block/stone.json",
             Bytes(
                 R"({"textures": {"all": "block/stone"}, "elements": [{"from": [0, 0, 0], "to": [16, 16, 16],
               "faces": {"north": {"texture": "#all"}, "south": {"texture": "#all"}, "up": {"texture": "#all"},
                         "down": {"texture": "#all"}, "west": {"texture": "#all"}, "east": {"texture": "#all"}}}]})")},
            {"assets/minecraft/textures/block/stone.png", SolidPng(16, 16, colour)}};
    };
    WriteZip(game + "/versions/1.21/1.21.jar", stonePack({255, 0, 255, 255}));
    WriteZip(game + "/resourcepacks/Red.zip", stonePack({255, 0, 0, 255}));
    OpenFrame();
    OpenAndLook();
    EXPECT_TRUE(Near(Pixel(-1, -1), Lit({255, 0, 255, 255}))) << Pixel(-1, -1) << ": the game's stone";
    const Point3f camera = Controller().Position();
    const uint64_t built = Controller().Stats().chunksBuilt;

    DialogRecorder dialogs;
    std::vector<std::string> labels;
    dialogs.answer = [&](wxDialog* dialog) {
        auto* looks = dynamic_cast<LooksDialog*>(dialog);
        if (looks == nullptr) {
            return wxID_CANCEL;
        }
        for (const LooksSource& source : looks->Sources()) {
            labels.push_back(source.label + (source.on ? " on" : " off"));
        }
        // Turns on the first source, the resource pack, which stands above the game in the list. A
        // source higher up wins over those below, as the colours before and after show.
        looks->List()->Check(0, true);
        return wxID_OK;
    };
    Command(ID_Looks);
    EXPECT_EQ(labels, (std::vector<std::string>{"Resource pack Red.zip off", "Game 1.21 on"}));
    ASSERT_TRUE(WaitForBuilds());
    // Unlike a texture pack, looks can change the shape of a block as well as its image, so here
    // the counter has to rise.
    EXPECT_GT(Controller().Stats().chunksBuilt, built) << "built again";
    EXPECT_EQ(Controller().Position(), camera);
    EXPECT_TRUE(Near(Pixel(-1, -1), Lit({255, 0, 0, 255})))
        << Pixel(-1, -1) << ": the pack's over the game's";

    // Kept: the next window draws with the pack; moved below the game, the game's stone wins.
    CloseFrame();
    CloseSettings();
    OpenFrame();
    OpenAndLook();
    EXPECT_TRUE(Near(Pixel(-1, -1), Lit({255, 0, 0, 255}))) << Pixel(-1, -1);
    dialogs.answer = [&](wxDialog* dialog) {
        auto* looks = dynamic_cast<LooksDialog*>(dialog);
        looks->List()->SetSelection(0);
        // Moves the pack one place down, below the game. It stays on, so the change back to
        // magenta comes from the order and not from a source being turned off.
        looks->MoveSelected(1);
        return wxID_OK;
    };
    Command(ID_Looks);
    ASSERT_TRUE(WaitForBuilds());
    EXPECT_TRUE(Near(Pixel(-1, -1), Lit({255, 0, 255, 255}))) << Pixel(-1, -1);
    CloseFrame();
    // SetUp does not clear these folders, so they are removed here; a game found by a later test
    // would change how its stone is drawn.
    std::filesystem::remove_all(game + "/versions");
    std::filesystem::remove_all(game + "/resourcepacks");
}

// A broken file of the looks is said in the status bar where the block under the pointer is named,
// while none is; the rest draws.
TEST_F(FrameTest, ABrokenPackFileIsSaidInTheStatusBar) {
    const std::string game = FixtureAppdata() + "/.minecraft";
    WriteZip(game + "/versions/1.21/1.21.jar",
             {{"pack.mcmeta", {'{', '}'}},
              {"assets/minecraft/blockstates/stone.json", Bytes(R"({"variants": )")}});
    OpenFrame();
    OpenAndLook();
    wxViewportGLCanvas* canvas = frame->GetCanvas();
    const wxPoint sky(2, 2);
    wxUIActionSimulator sim;
    // The last field names the block under the pointer when there is one, and this would hide the
    // message. The pointer is therefore put over the sky in the corner.
    sim.MouseMove(canvas->ClientToScreen(sky));
    ASSERT_TRUE(PumpUntil([&] { return wxGetMousePosition() == canvas->ClientToScreen(sky); }));
    frame->UpdateStatus();
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).StartsWith("stone.schematic: "));
    const wxString line = frame->GetStatusBar()->GetStatusText(4);
    EXPECT_TRUE(line.StartsWith("Looks: ") && line.Contains("blockstates/stone.json")) << line;
    EXPECT_FALSE(Near(Pixel(-1, -1), {0, 0, 0, 255})) << "the bundled stone draws";
    CloseFrame();
    std::filesystem::remove_all(game + "/versions");
}

TEST_F(FrameTest, AboutOpensTheProjectPageOrShowsTheVersionAndLicence) {
    OpenFrame();
    TempDir bin;
    const std::string record = bin.File("opened.txt");
    // Stands in for the system's opener and writes its arguments to a file, so the address can be
    // checked without starting a browser.
    WriteText(bin.File("xdg-open"), "#!/bin/sh\necho \"$@\" > '" + record + "'\n");
    std::filesystem::permissions(bin.File("xdg-open"), std::filesystem::perms::owner_all);
    DialogRecorder dialogs;
    {
        ScopedEnv path("PATH", (bin.Path() + ":/usr/bin:/bin").c_str());
        Command(wxID_ABOUT);
        // The shell creates the file before echo writes into it, so waiting for its existence
        // alone could read an empty line.
        ASSERT_TRUE(PumpUntil(
            [&] { return std::filesystem::exists(record) && std::filesystem::file_size(record) > 0; }));
    }
    std::ifstream in(record);
    std::string url;
    std::getline(in, url);
    EXPECT_EQ(url, MainFrame::AboutPage().utf8_string());

    TempDir empty;
    // The search path holds one folder without any program, so no opener is found and the window
    // has to fall back to its own dialog.
    ScopedEnv path("PATH", empty.Path().c_str());
    ScopedEnv browser("BROWSER", "");
    EXPECT_TRUE(dialogs.seen.empty()) << "no dialog with a browser";
    Command(wxID_ABOUT);
    PumpPending();
    ASSERT_EQ(dialogs.seen.size(), 1u) << "without one, a dialog";
    EXPECT_EQ(dialogs.seen[0].title, "About Cubiscope");
    for (const std::string& part : {std::string("version ") + CUBISCOPE_VERSION,
                                    std::string(CUBISCOPE_LICENCE), MainFrame::AboutPage().utf8_string()}) {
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
    // The window's thread is blocked here until the worker ends, so it cannot deliver anything in
    // between. The 50 requests find the first one still pending, and a single delivery is
    // expected.
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return Controller().RepaintsDelivered() > delivered; }));
    PumpPending();
    EXPECT_EQ(Controller().RepaintsDelivered(), delivered + 1);
    // Once delivered, the next request is queued again.
    Controller().RequestRepaint();
    ASSERT_TRUE(PumpUntil([&] { return Controller().RepaintsDelivered() == delivered + 2; }));
}

TEST_F(FrameTest, WhenOpenGLCannotStartTheWindowSaysSoOnceAndStaysUsable) {
    // Comes before the window is made, so that GL is started anew and the failure set on the next
    // line applies to this start.
    GLThread::Release();  // as in a fresh process: no thread has drawn yet
    wxGLRenderer::failNextStartForTest = true;
    DialogRecorder dialogs;
    // Made by hand, as OpenFrame would report a failure when GL does not start.
    frame = new MainFrame(wxSize(700, 700));
    TheMainFrame = frame;
    frame->Show(true);
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.seen.empty(); })) << "no word of the failure";
    EXPECT_EQ(dialogs.seen[0].title, "OpenGL is not available");
    EXPECT_NE(dialogs.seen[0].message.find("could not be loaded"), std::string::npos)
        << dialogs.seen[0].message;
    // Asked again after the failure, it still says no, and the dialog count at the end shows that
    // the repeated tries brought no second message.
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
    EXPECT_EQ(TheMainFrame, nullptr) << "the frame is gone";
    // The window has been deleted by the Exit command, so the teardown must not touch it.
    frame = nullptr;
}

TEST_F(FrameTest, QuitClosesTheWindowAndExitLeavesNoCacheBehind) {
    OpenFrame();
    OpenAndLook();
    // Read while the window is open, for the check after the exit. It is asserted not to be empty,
    // as a test for a folder without a name would prove nothing.
    const std::string cache = ChunkCache::Folder();
    ASSERT_FALSE(cache.empty());
    EXPECT_TRUE(std::filesystem::exists(cache));
    // A relative path, so it lies in the workspace. The clean-up at exit has to remove the cache
    // and leave such a file alone.
    WriteText("temp/mine.txt", "the user's own file");

    Command(wxID_EXIT);
    wxTheApp->ProcessIdle();
    EXPECT_EQ(TheMainFrame, nullptr) << "the frame is gone";
    frame = nullptr;
    // Called directly, since the process goes on after the test; the clean-up would otherwise run
    // too late to be checked.
    wxGetApp().OnExit();
    EXPECT_FALSE(std::filesystem::exists(cache));
    EXPECT_TRUE(std::filesystem::exists("temp/mine.txt"));
}

}  // namespace
