// Where the viewer and the command-line tool find their renderers and images.
#include <gtest/gtest.h>

#include <filesystem>

#include "ResourceTestSupport.h"
#include "WorldTestSupport.h"
#include "resources/RuntimeFolder.h"

namespace {

namespace fs = std::filesystem;

// Enters `folder` for the scope.
struct ScopedWorkingFolder {
    explicit ScopedWorkingFolder(const fs::path& folder) : previous(fs::current_path()) {
        fs::current_path(folder);
    }
    ~ScopedWorkingFolder() { fs::current_path(previous); }
    fs::path previous;
};

TEST(RuntimeFolder, TheWorkingFolderThenTheSettingThenTheSourceTree) {
    TempDir here, configured, elsewhere;
    fs::create_directories(fs::path(here.Path()) / "renderers");
    fs::create_directories(fs::path(configured.Path()) / "renderers");
    {
        ScopedWorkingFolder in(here.Path());
        ScopedEnv setting("CUBISCOPE_DATA", configured.Path().c_str());
        EXPECT_EQ(FindRuntimeFolder(), fs::canonical(here.Path()).string());  // started in one
    }
    ScopedWorkingFolder in(elsewhere.Path());
    {
        ScopedEnv setting("CUBISCOPE_DATA", configured.Path().c_str());
        EXPECT_EQ(FindRuntimeFolder(), configured.Path());
    }
    ScopedEnv none("CUBISCOPE_DATA", nullptr);
    const std::string found = FindRuntimeFolder();  // nothing beside the test binary: the source tree
    EXPECT_TRUE(fs::is_directory(fs::path(found) / "renderers" / "base")) << found;
    ASSERT_TRUE(EnterRuntimeFolder());
    EXPECT_EQ(fs::current_path().string(), found);
}

}  // namespace
