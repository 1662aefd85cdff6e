// Opening a large schematic in the real viewer window: the time from Open until every chunk is
// built, blocks per second, peak memory, the bytes in the chunk cache, and the longest time between
// two paints while the worker builds (the window repaints continuously, as while flying).
//
//   xvfb-run -a -s '-screen 0 1024x768x24' build/bench/viewer_bench [WIDTH HEIGHT LENGTH]
//
// The blocks are drawn by the bundled block renderers of the runtime folder.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <GL/glew.h>

#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/timer.h>

#include "Landscape.h"
#include "app/CubiscopeApp.h"
#include "app/MainFrame.h"
#include "mesh/ChunkCache.h"
#include "viewport/wxViewportController.h"
#include "viewport/wxViewportGLCanvas.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int width = argc > 3 ? std::atoi(argv[1]) : 512;
    const int height = argc > 3 ? std::atoi(argv[2]) : 64;
    const int length = argc > 3 ? std::atoi(argv[3]) : 512;

    const auto work =
        std::filesystem::temp_directory_path() / ("cubiscope-viewer-bench-" + std::to_string(getpid()));
    // The viewer's runtime folder: the bundled block renderers and textures.
    std::filesystem::create_directories(work);
    for (const auto& entry : std::filesystem::directory_iterator(CUBISCOPE_DATA_DIR)) {
        std::filesystem::copy(entry.path(), work / entry.path().filename(),
                              std::filesystem::copy_options::recursive);
    }
    const std::string file = (work / "landscape.schematic").string();
    const SchematicLayout layout = Landscape(width, height, length);
    const auto nonEmpty =
        std::count_if(layout.blocks.begin(), layout.blocks.end(), [](uint8_t id) { return id != 0; });
    WriteFile(file, Compress(BuildSchematicNBT(layout), Compression::Gzip));
    std::filesystem::current_path(work);

    wxDisableAsserts();
    wxApp::SetInstance(new CubiscopeApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "viewer_bench: no display (run it under xvfb-run)\n");
        return 2;
    }
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        auto pump = [&] {
            loop.DispatchTimeout(5);
            wxTheApp->ProcessPendingEvents();
        };
        auto* frame = new MainFrame(wxSize(700, 700));
        frame->Show(true);
        wxViewportController& control = *frame->GetCanvas()->GetController();
        while (!control.EnsureGL()) {
            pump();
        }

        // The canvas's own paint, with the drawing timed to its end (glFinish).
        std::vector<Clock::time_point> paints;
        std::vector<double> drawMs;
        wxViewportGLCanvas* canvas = frame->GetCanvas();
        canvas->Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
            wxPaintDC validate(canvas);
            const auto start = Clock::now();
            canvas->DrawFrame();
            glFinish();
            paints.push_back(start);
            drawMs.push_back(Ms(Clock::now() - start));
            canvas->SwapBuffers();
        });
        // Flying: a repaint asked for every 16 ms, whatever the worker does.
        wxTimer flying;
        flying.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { control.RequestRepaint(); });
        flying.Start(16);

        const auto opened = Clock::now();
        frame->OpenSchematic(file);
        const auto loaded = Clock::now();
        while (!control.IsIdle()) {
            pump();
        }
        const auto built = Clock::now();
        flying.Stop();

        double longestGap = 0;
        double longestGapAfterLoad = 0;
        double longestWait = 0;  // from the end of one paint's drawing to the start of the next
        double longestDraw = 0;
        for (size_t i = 1; i < paints.size(); ++i) {
            if (paints[i] < opened || paints[i - 1] > built) {
                continue;
            }
            const double gap = Ms(paints[i] - paints[i - 1]);
            longestGap = std::max(longestGap, gap);
            if (paints[i - 1] >= loaded) {
                longestGapAfterLoad = std::max(longestGapAfterLoad, gap);
                longestWait = std::max(longestWait, gap - drawMs[i - 1]);
                longestDraw = std::max(longestDraw, drawMs[i]);
            }
        }
        // A full frame of the finished scene, drawn to the end.
        std::vector<double> frames;
        for (int i = 0; i < 7; ++i) {
            const auto start = Clock::now();
            canvas->DrawFrame();
            glFinish();
            frames.push_back(Ms(Clock::now() - start));
        }
        std::sort(frames.begin(), frames.end());
        size_t paintsDuringBuild = 0;
        for (const auto& t : paints) {
            paintsDuringBuild += t >= loaded && t <= built ? 1 : 0;
        }

        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double buildSeconds = Ms(built - loaded) / 1000;
        std::printf("schematic            %d x %d x %d, %lld non-empty blocks, %d chunks\n", width, height,
                    length, static_cast<long long>(nonEmpty), control.ChunkCount());
        std::printf("load (Open)          %.0f ms\n", Ms(loaded - opened));
        std::printf("Open to all built    %.0f ms (build alone %.0f ms)\n", Ms(built - opened),
                    Ms(built - loaded));
        std::printf("blocks per second    %.2f M (through the scripts, build alone)\n",
                    double(control.Stats().blocksRendered) / buildSeconds / 1e6);
        std::printf("peak memory          %.0f MiB\n", usage.ru_maxrss / 1024.0);
        std::printf("cache folder         %.1f MiB\n", ChunkCache::Bytes() / 1048576.0);
        std::printf("paints during build  %zu (%.1f per second)\n", paintsDuringBuild,
                    paintsDuringBuild / buildSeconds);
        std::printf("longest paint gap    %.0f ms while building (%.0f ms counting the load)\n",
                    longestGapAfterLoad, longestGap);
        std::printf("  of which waiting   %.0f ms at most between the end of one paint and the next\n",
                    longestWait);
        std::printf("longest paint        %.0f ms while building; finished scene %.0f ms a frame (median)\n",
                    longestDraw, frames[frames.size() / 2]);

        frame->Destroy();
        wxTheApp->ProcessIdle();
        wxGetApp().OnExit();
    }
    wxEntryCleanup();
    std::filesystem::remove_all(work);
    return 0;
}
