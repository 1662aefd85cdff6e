// The main window's menu commands.
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>
#include <wx/progdlg.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "app/LooksChoice.h"
#include "app/LooksDialog.h"
#include "app/MainFrame.h"
#include "app/MaterialsDialog.h"
#include "app/SaveAsDialog.h"
#include "app/Settings.h"
#include "render/RendererBase.h"
#include "render/TextureArrays.h"
#include "resources/GameLooks.h"
#include "resources/PackArchive.h"
#include "resources/ResourceHub.h"
#include "resources/TexturePackSource.h"
#include "viewport/ChunkBuildWorker.h"
#include "viewport/ModelExport.h"
#include "viewport/wxViewportController.h"
#include "viewport/wxViewportGLCanvas.h"
#include "world/Contents.h"
#include "world/Schematic.h"
#include "world/WholeFile.h"

// The start folder comes from /LastFolder, which only Remember writes, after a load that
// succeeded. A cancelled chooser or a file that fails to load therefore leaves the next start
// folder as it was. A folder that has since been deleted is replaced by an empty one, which leaves
// the choice to the chooser.
void MainFrame::OnOpen(wxCommandEvent&) {
    if (loading) {
        return;  // a file is being read; its window comes first
    }
    // In the folder last opened from.
    const wxString folder = Settings().Read("/LastFolder", "");
    auto* dialog = new wxFileDialog(
        this, "Choose a file to open", wxDirExists(folder) ? folder : wxString(), "",
        "Schematics (*.schematic;*.schem;*.litematic;*.nbt)|*.schematic;*.schem;*.litematic;*.nbt|All "
        "files|*",
        wxFD_OPEN, wxDefaultPosition, wxDefaultSize, "filedlg");
    // Both answers are copied out of the dialog here, since it must not be touched after Destroy
    // below.
    const bool chosen = dialog->ShowModal() == wxID_OK;
    const wxString path = dialog->GetPath();
    // The chooser goes before the load starts: a big file would leave it painted on the window.
    dialog->Destroy();
    if (chosen) {
        // Repaints at once what the chooser had covered, before the load begins.
        Update();
        OpenSchematic(path);
    }
}

// The pack items are check items, not radio items, so the toolkit does not keep them exclusive:
// this handler keeps exactly the item in checkedPackItem marked. A click has already toggled the
// clicked item when the handler runs, so both paths below set the marks explicitly. The Default
// item maps to an empty path and skips the archive test.
void MainFrame::OnTexturePack(wxCommandEvent& event) {
    const int id = event.GetId();
    const auto entry = packPaths.find(id);
    const wxString path = entry != packPaths.end() ? entry->second : wxString();
    if (!path.IsEmpty()) {
        // A pack that cannot be used is said once, and the one in use stays checked and drawn.
        PackArchive pack;
        // A zip that opens but holds no images is refused as well, before anything about the pack
        // in use has changed.
        if (!pack.Open(std::string(path.fn_str())) || pack.ImageCount() == 0) {
            checkedPackItem->Check(true);
            // The refused item can be the checked one itself, when its file was spoiled after it
            // was chosen and it is clicked again. Its mark must then stay, hence the second
            // condition.
            if (wxMenuItem* refused = checkedPackItem->GetMenu()->FindChildItem(id);
                refused != nullptr && refused != checkedPackItem) {
                refused->Check(false);
            }
            wxMessageBox(wxFileName(path).GetFullName() +
                             " is not a texture pack: it is not a zip archive of images. The pack in use "
                             "stays " +
                             checkedPackItem->GetItemLabelText() + ".",
                         "Texture Packs", wxOK | wxICON_WARNING, this);
            return;
        }
    }
    if (wxMenu* menu = checkedPackItem->GetMenu()) {
        if (wxMenuItem* chosen = menu->FindChildItem(id)) {
            checkedPackItem->Check(false);
            checkedPackItem = chosen;
        }
    }
    // Needed also when the item in use is clicked again: the click took its mark off, and it is
    // still the pack in use.
    checkedPackItem->Check(true);

    // A waiting worker stays asleep, and the build under way finishes before the hub reloads
    // (ResourceHub::SetTexturePack holds the builds off).
    wxMutexLocker wake(WakeMutex());
    // The GL context has to be current on this thread before the textures are exchanged.
    SharedRenderer->MakeCurrent(*canvas, *canvas->GetContext());
    // The counter is read before and after the load. If it stands at 3 both times, the meshes
    // still point at the right arrays and a repaint is enough; if it went from 3 to 4, they are
    // rebuilt.
    const unsigned moves = TextureArrays::Moves();
    LoadTexturePack(std::string(path.fn_str()), *SharedRenderer);
    if (TextureArrays::Moves() != moves) {
        // A picture of another size is in another array: the meshes that drew it are built again.
        canvas->GetController()->RebuildChunks();
    }
    canvas->GetController()->RequestRepaint();
}

// One step doubles the zoom and OnZoomOut halves it: 1, 2, 4 and back. Both factors are powers of
// two, so the float steps are exact, and one step in followed by one out returns to the same value
// as long as SetZoom takes both. The chunks are queued after the zoom is set so that the queue is
// made for the new view.
void MainFrame::OnZoomIn(wxCommandEvent&) {
    wxViewportController* controller = canvas->GetController();
    controller->SetZoom(controller->Zoom() * 2.0f);
    controller->QueueChunks(false);
    controller->RequestRepaint();
}

void MainFrame::OnZoomOut(wxCommandEvent&) {
    wxViewportController* controller = canvas->GetController();
    controller->SetZoom(controller->Zoom() * 0.5f);
    controller->QueueChunks(false);
    controller->RequestRepaint();
}

void MainFrame::OnFrameAll(wxCommandEvent&) {
    wxViewportController* controller = canvas->GetController();
    controller->FrameAll();
    controller->RequestRepaint();
}

// The keys named here are set elsewhere: Ctrl+O, Home, "." and "," are accelerators in the menus
// that the MainFrame constructor builds. A key changed there has to be changed here too.
const char* const MainFrame::ControlsText =
    "Look around: drag with the left or middle mouse button\n"
    "Fly: the arrow keys or W, A, S, D (forward, left, back, right)\n"
    "Rise and sink: Page Up and Page Down\n"
    "Fly faster: hold Shift\n"
    "Hide the top layers: the mouse wheel (down hides one more, up shows it again)\n"
    "Zoom in and out: . and , (View > Zoom In, Zoom Out)\n"
    "The whole schematic in view again: Home (View > Frame All)\n"
    "Open a schematic: Ctrl+O";

void MainFrame::OnControls(wxCommandEvent&) {
    wxMessageBox(wxString::FromUTF8(ControlsText), "Controls", wxOK | wxICON_INFORMATION, this);
}

void MainFrame::OnAbout(wxCommandEvent&) {
    wxBusyCursor busy;
    bool launched = false;
    {
        // No browser is not worth a dialog.
        wxLogNull quiet;
        // The result leaves the block while wxLogNull does not, so logging is on again by the time
        // the fallback dialog is shown.
        launched = wxLaunchDefaultBrowser(AboutPage());
    }
    if (!launched) {
        // Without a browser, what the page would say first, here.
        wxMessageDialog dialog(this, AboutText(), "About Cubiscope", wxOK | wxICON_INFORMATION);
        dialog.ShowModal();
    }
}

wxString MainFrame::AboutText() {
    return WindowTitle + " (version " + CUBISCOPE_VERSION + ")\n" +
           "A viewer for Minecraft schematics: .schematic, .schem, .litematic and structure .nbt files.\n\n" +
           CUBISCOPE_LICENCE + "\n" +
           "Block names and shapes come from minecraft-data (MIT licence). Every image is drawn by "
           "Cubiscope's own "
           "tools.\n\n" +
           AboutPage();
}

void MainFrame::OnQuit(wxCommandEvent&) {
    // Closing goes through OnClose, which saves the window's size and place before the window is
    // destroyed.
    Close(true);
}

// The common guard of the commands that need a model. With none shown it tells the user so, under
// the command's name as title, and returns null; the caller then just returns without a message of
// its own. The pointer is borrowed from the controller and goes stale once another model is set or
// exchanged.
Schematic* MainFrame::ShownSchematicFor(const wxString& command) {
    wxViewportController* controller = canvas->GetController();
    Schematic* schematic = controller != nullptr ? controller->GetSchematic() : nullptr;
    if (schematic == nullptr) {
        wxMessageDialog dialog(this, "Open a schematic first: File > Open.", command,
                               wxOK | wxICON_INFORMATION);
        dialog.ShowModal();
    }
    return schematic;
}

void MainFrame::OnMaterials(wxCommandEvent&) {
    wxViewportController* controller = canvas->GetController();
    Schematic* schematic = ShownSchematicFor("Materials");
    if (schematic == nullptr) {
        return;
    }
    // The clip box limits both counts below, so hidden layers are left out. Its low corner is
    // inside the box and its high corner is one past it.
    const Point3i low = controller->ClipMin();
    const Point3i high = controller->ClipMax();
    wxBusyCursor busy;
    std::vector<MaterialRow> rows =
        CountMaterials(*schematic, {low.X, low.Y, low.Z}, {high.X, high.Y, high.Z});
    wxString title = "Materials of " + shownName;
    // The title names the layers only when some are hidden. With low.Y 4, high.Y 10 and a height
    // of 20 it reads "layers 5-10 of 20": adding 1 to the low end makes it count from 1, and the
    // high end, being one past the last, already does.
    if (high.Y - low.Y < schematic->Height) {
        title += wxString::Format(", layers %d-%d of %d", low.Y + 1, high.Y, schematic->Height);
    }
    MaterialsDialog dialog(this, title, std::move(rows),
                           CountContents(*schematic, {low.X, low.Y, low.Z}, {high.X, high.Y, high.Z}));
    dialog.ShowModal();
}

// Draws the view at the given size, turns the pixels into a PNG in memory and writes that out in
// one go. Returns true only when the file is written; on false the user has already seen the
// reason, so callers need no dialog of their own.
bool MainFrame::SavePicture(const wxString& path, int width, int height) {
    std::vector<uint8_t> rgba;
    std::string error;
    bool saved = false;
    bool drawn = false;
    try {
        drawn = canvas->DrawPicture(width, height, rgba, error);
    } catch (const std::bad_alloc&) {
        error = "there is not enough memory for a picture of that size";
    }
    if (drawn) {
        wxImage picture(width, height);
        unsigned char* rgb = picture.GetData();
        picture.InitAlpha();
        unsigned char* alpha = picture.GetAlpha();
        // The drawn pixels are four interleaved bytes each, while wxImage keeps colour and alpha
        // in separate buffers. Pixel 2, for instance, is read from bytes 8 to 10 and goes to bytes
        // 6 to 8 of the colours and byte 2 of the alpha.
        for (size_t i = 0; i < size_t(width) * height; ++i) {
            rgb[3 * i] = rgba[4 * i];
            rgb[3 * i + 1] = rgba[4 * i + 1];
            rgb[3 * i + 2] = rgba[4 * i + 2];
            alpha[i] = 255;  // the sky is part of the picture
        }
        // Registered on the first picture only; later calls find it. wxImage owns the handler from
        // then on.
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) {
            wxImage::AddHandler(new wxPNGHandler);
        }
        wxLogNull quiet;  // said once, below
        wxMemoryOutputStream png;
        std::string reason;
        // The write runs only if the encoding succeeded, so a picture that cannot be encoded
        // leaves an existing file at this path untouched. In that case reason stays empty and the
        // message below goes without a cause.
        saved = picture.SaveFile(png, wxBITMAP_TYPE_PNG) &&
                WriteWholeFile(std::string(path.fn_str()), png.GetOutputStreamBuffer()->GetBufferStart(),
                               static_cast<size_t>(png.GetLength()), reason);
        if (!saved) {
            error = "the file could not be written" + (reason.empty() ? std::string() : ": " + reason);
        }
    }
    if (!saved) {
        wxMessageDialog dialog(this, wxString::FromUTF8(error),
                               "Cannot save " + wxFileName(path).GetFullName(), wxOK | wxICON_ERROR);
        dialog.ShowModal();
    }
    return saved;
}

void MainFrame::OnSavePicture(wxCommandEvent&) {
    if (ShownSchematicFor("Save Picture") == nullptr) {
        return;
    }
    const wxSize view = canvas->GetClientSize();
    wxTextEntryDialog sizeDialog(
        this,
        "The picture's size in pixels, width x height, each 1 to 8192 (larger than the window is fine):",
        "Save Picture", wxString::Format("%dx%d", view.x, view.y));
    int width = 0, height = 0;
    // Asks until the size is usable or the user cancels; nothing is drawn or written before that.
    for (;;) {
        if (sizeDialog.ShowModal() != wxID_OK) {
            return;
        }
        long w = 0, h = 0;
        const wxString text = sizeDialog.GetValue().Lower();
        // "1920 X 1080" is lowered, split at the first x and trimmed to 1920 and 1080. Text
        // without an x leaves the second half empty, which ToLong refuses. The range is tested on
        // the long values, before they are narrowed to int.
        if (text.BeforeFirst('x').Trim().Trim(false).ToLong(&w) &&
            text.AfterFirst('x').Trim().Trim(false).ToLong(&h) && w >= 1 && h >= 1 && w <= 8192 &&
            h <= 8192) {
            width = static_cast<int>(w);
            height = static_cast<int>(h);
            break;
        }
        // Text that does not parse is replaced by the window's own size, so the next round starts
        // from a valid value.
        sizeDialog.SetValue(wxString::Format("%dx%d", view.x, view.y));
    }
    const wxString folder = Settings().Read("/LastFolder", "");
    const wxString name = wxFileName(shownName).GetName() + ".png";
    wxFileDialog chooser(this, "Save the picture", wxDirExists(folder) ? folder : wxString(), name,
                         "PNG pictures (*.png)|*.png", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (chooser.ShowModal() != wxID_OK) {
        return;
    }
    wxString path = chooser.GetPath();
    // "castle" becomes "castle.png", while "castle.PNG" is kept because the comparison is made in
    // lower case.
    if (!path.Lower().EndsWith(".png")) {
        path += ".png";
    }
    wxBusyCursor busy;
    SavePicture(path, width, height);
}

// Exports through the canvas under a modal progress window and returns whether the file was
// written. A failure with text in error is shown; one that leaves error empty ends without a
// message.
bool MainFrame::ExportModel(const wxString& path) {
    wxProgressDialog progress("Export Model",
                              "Building " + wxFileName(path).GetFullName() + " at full detail...", 1, this,
                              wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME);
    std::string error;
    bool written = false;
    try {
        written = canvas->ExportModel(
            std::string(path.fn_str()),
            [&](int done, int total) {
                // The total is known only once the export calls back, so the range is set on each
                // call. It is kept at 1 or more, and the value is capped at the total so that it
                // never passes the range. Update returns false after the user presses Cancel, and
                // that answer goes straight back to the export.
                progress.SetRange(std::max(total, 1));
                return progress.Update(std::min(done, total));
            },
            error);
    } catch (const std::bad_alloc&) {
        error = "there is not enough memory for the model of this build";
    }
    // Hidden first, so that the application-modal progress window does not stand in the way of the
    // error dialog.
    progress.Hide();
    if (!written && !error.empty()) {
        wxMessageDialog dialog(this, wxString::FromUTF8(error),
                               "Cannot export " + wxFileName(path).GetFullName(), wxOK | wxICON_ERROR);
        dialog.ShowModal();
    }
    if (written) {
        SetStatusText("Exported " + wxFileName(path).GetFullName(), 0);
    }
    return written;
}

void MainFrame::OnExportModel(wxCommandEvent&) {
    if (ShownSchematicFor("Export Model") == nullptr) {
        return;
    }
    const wxString folder = Settings().Read("/LastFolder", "");
    const wxString kinds[] = {".glb", ".gltf", ".obj"};
    wxFileDialog chooser(this, "Export the model", wxDirExists(folder) ? folder : wxString(),
                         wxFileName(shownName).GetName() + ".glb",
                         "glTF binary, images inside (*.glb)|*.glb|glTF with .bin beside it (*.gltf)|*.gltf|"
                         "Wavefront OBJ with .mtl and images beside it (*.obj)|*.obj",
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (chooser.ShowModal() != wxID_OK) {
        return;
    }
    wxString path = chooser.GetPath();
    // The index picks from kinds, so the order of kinds and of the chooser's filters must stay the
    // same. The clamp keeps an index outside 0 to 2 from reading beyond the array.
    const int kind = std::clamp(chooser.GetFilterIndex(), 0, 2);
    // A typed name that already counts as a model file wins over the filter. Any other name gets
    // the filter's ending: "tower" with the second filter becomes "tower.gltf".
    if (!IsModelFileName(std::string(path.fn_str()))) {
        path += kinds[kind];
    }
    ExportModel(path);
}

// Picks what a save writes, which need not be what is drawn: during a comparison the controller
// holds the merged model, and with regions unticked it holds a part. The pointer is borrowed from
// this window or the controller, so it must not be kept across a load, a comparison or a change of
// regions.
Schematic* MainFrame::SavedModel() {
    Schematic* shown = ShownSchematicFor("Save As");
    if (shown == nullptr) {
        return nullptr;
    }
    // The whole file: every region of it, the version opened rather than the changes drawn.
    return compareOld != nullptr ? compareOld.get() : allRegions != nullptr ? allRegions.get() : shown;
}

bool MainFrame::WriteSaved(const wxString& path, const std::vector<uint8_t>& document) {
    std::string error;
    if (!WriteWholeFile(std::string(path.fn_str()), document.data(), document.size(), error)) {
        wxMessageDialog dialog(this, wxString::FromUTF8(error),
                               "Cannot save " + wxFileName(path).GetFullName(), wxOK | wxICON_ERROR);
        dialog.ShowModal();
        return false;
    }
    SetStatusText("Saved " + wxFileName(path).GetFullName(), 0);
    return true;
}

// Saves without asking anything. The whole document is made in memory first, so a model that
// cannot be written in this format leaves the target file alone.
bool MainFrame::SaveModelAs(const wxString& path, WriteFormat format, int release) {
    Schematic* model = SavedModel();
    if (model == nullptr) {
        return false;
    }
    WriteOptions options;
    options.release = release;
    WriteReport report;
    std::vector<uint8_t> document;
    // bad_alloc is caught ahead of std::exception, its base class, or its plainer message would
    // never be used. The busy cursor lives inside the try block and is gone before either dialog
    // opens.
    try {
        wxBusyCursor busy;
        document = WriteSchematic(*model, format, report, options);
    } catch (const std::bad_alloc&) {
        wxMessageDialog dialog(this, "There is not enough memory to make the file.",
                               "Cannot save " + wxFileName(path).GetFullName(), wxOK | wxICON_ERROR);
        dialog.ShowModal();
        return false;
    } catch (const std::exception& e) {
        wxMessageDialog dialog(this, wxString::FromUTF8(e.what()),
                               "Cannot save " + wxFileName(path).GetFullName(), wxOK | wxICON_ERROR);
        dialog.ShowModal();
        return false;
    }
    return WriteSaved(path, document);
}

void MainFrame::OnSaveAs(wxCommandEvent&) {
    Schematic* model = SavedModel();
    if (model == nullptr) {
        return;
    }
    SaveAsDialog choices(this, *model, shownName);
    // The dialog has made the document by the time it closes; an empty one is treated like a
    // cancel, so no empty file is written.
    if (choices.ShowModal() != wxID_OK || choices.Document().empty()) {
        return;
    }
    // The first format stands in if none in the table matches, so chosen is never null.
    const SaveAsFormat* chosen = &SaveAsFormats()[0];
    for (const SaveAsFormat& f : SaveAsFormats()) {
        if (f.format == choices.Format()) {
            chosen = &f;
        }
    }
    const wxString folder = Settings().Read("/LastFolder", "");
    wxFileDialog chooser(this, "Save the model", wxDirExists(folder) ? folder : wxString(),
                         wxFileName(shownName).GetName() + chosen->extension,
                         wxString(chosen->label) + "|*" + chosen->extension,
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (chooser.ShowModal() != wxID_OK) {
        return;
    }
    wxString path = chooser.GetPath();
    // Only the typed path is lowered, so the extensions in the format table have to be in lower
    // case to match.
    if (!path.Lower().EndsWith(chosen->extension)) {
        path += chosen->extension;
    }
    WriteSaved(path, choices.Document());
}

// Serves two groups of menu items by arithmetic on their ids: the modes, counted from ID_LayersAll
// in the order of LayerMode, and the axes, counted from ID_AlongX as 0 for X, 1 for Y and 2 for Z.
// Reordering either set of ids or the enum breaks it.
void MainFrame::OnLayers(wxCommandEvent& event) {
    wxViewportController* controller = canvas->GetController();
    Schematic* schematic = controller != nullptr ? controller->GetSchematic() : nullptr;
    if (schematic == nullptr) {
        return;
    }
    // A copy, so leaving early below changes nothing in the controller.
    Layers layers = controller->GetLayers();
    const int id = event.GetId();
    const Point3i lowCell = controller->ClipMin();
    const Point3i highCell = controller->ClipMax();
    const int sizes[3] = {schematic->Width, schematic->Height, schematic->Length};
    if (id >= ID_AlongX) {
        // Another axis: the same mode, from the whole of it (one layer: the middle one).
        layers.axis = id - ID_AlongX;
        layers.from = 0;
        // For a single layer, `to` holds the layer: 9 layers give index 4, the fifth. In the other
        // modes it is the last index, here 8.
        layers.to = layers.mode == LayerMode::Single ? sizes[layers.axis] / 2 : sizes[layers.axis] - 1;
    } else {
        layers.mode = static_cast<LayerMode>(id - ID_LayersAll);
        // A new mode starts from the layers shown now: the top one shown is the limit.
        const int top = Along(highCell, layers.axis) - 1;
        layers.from = layers.mode == LayerMode::Above ? top : Along(lowCell, layers.axis);
        layers.to = top;
        if (layers.mode == LayerMode::Range) {
            // Layers are counted from 1 for the user and from 0 inside. With a clip box from 2 up
            // to but not including 6, the indexes are 2 and 5 and the dialog offers "3-6"; the
            // subtraction below turns it back into 2 and 5.
            wxTextEntryDialog ask(
                this, wxString::Format("The layers to show, from-to (1 to %d):", sizes[layers.axis]),
                "Layers", wxString::Format("%d-%d", layers.from + 1, layers.to + 1));
            long from = 0, to = 0;
            if (ask.ShowModal() != wxID_OK ||
                !ask.GetValue().BeforeFirst('-').Trim().Trim(false).ToLong(&from) ||
                !ask.GetValue().AfterFirst('-').Trim().Trim(false).ToLong(&to) || from < 1 || to < from) {
                // The click has already moved the radio mark to Range, so it is put back to the
                // mode still in force.
                SyncLayersMenu();
                return;
            }
            layers.from = static_cast<int>(from) - 1;
            layers.to = static_cast<int>(to) - 1;
        }
    }
    controller->SetLayers(layers);
    SyncLayersMenu();
    UpdateStatus();
}

// Sets both radio marks from the controller's state, with the same id arithmetic as OnLayers.
// Checking one radio item clears the others in its group.
void MainFrame::SyncLayersMenu() {
    wxViewportController* controller = canvas->GetController();
    if (controller == nullptr) {
        return;
    }
    const Layers& layers = controller->GetLayers();
    GetMenuBar()->Check(ID_LayersAll + static_cast<int>(layers.mode), true);
    GetMenuBar()->Check(ID_AlongX + layers.axis, true);
}

void MainFrame::ApplyLooks(const std::vector<LooksSource>& sources) {
    std::vector<std::string> errors;
    // The packs are opened before the wake mutex is taken, so slow disks do not hold up the chunk
    // builds.
    std::unique_ptr<PackStack> packs = StackOf(sources, errors);
    ResourceHub* hub = HubOf(*SharedRenderer);
    if (hub == nullptr) {
        // Without a hub there is nothing to hold the messages for the status bar, so they go to
        // standard error.
        for (const std::string& error : errors) {
            std::fprintf(stderr, "Cubiscope: %s\n", error.c_str());
        }
        return;
    }
    {
        // As for a pack switch: a waiting worker stays asleep, the build under way finishes first.
        wxMutexLocker wake(WakeMutex());
        // Before the window is on screen (the frame being made) there is no context to make
        // current, nor a texture of the looks to release.
        if (canvas->IsShownOnScreen()) {
            SharedRenderer->MakeCurrent(*canvas, *canvas->GetContext());
        }
        hub->SetLooks(std::move(packs));
    }
    for (const std::string& error : errors) {
        hub->SayLooksTrouble(error);  // a pack that does not open
    }
    canvas->GetController()->RebuildChunks();
}

void MainFrame::OnLooks(wxCommandEvent&) {
    // The sources are searched for each time the dialog opens, so a pack added while the viewer
    // runs is listed. Cancelling leaves both the settings and the picture as they were.
    LooksDialog dialog(this, ChosenLooks(FindLooks(GameFolder()), Settings()));
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    SaveLooks(dialog.Sources(), Settings());
    ApplyLooks(dialog.Sources());
}
