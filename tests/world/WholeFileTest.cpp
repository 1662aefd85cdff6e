#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "WorldTestSupport.h"
#include "world/WholeFile.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names in a folder, one a line, in order.
std::string Listing(const std::string& folder) {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names += entry.path().filename().string() + "\n";
    }
    return names;
}

TEST(WholeFile, ReplacesTheFileOnlyOnceEveryByteIsWritten) {
    TempDir dir;
    const std::string path = dir.File("out.png");
    std::string error;
    ASSERT_TRUE(WriteWholeFile(path, "first", 5, error)) << error;
    EXPECT_EQ(ReadAll(path), "first");
    {
        WholeFile file(path);
        file.Stream() << "second " << 2;
        EXPECT_EQ(ReadAll(path), "first");  // not yet
        ASSERT_TRUE(file.Commit(error)) << error;
    }
    EXPECT_EQ(ReadAll(path), "second 2");
    {
        WholeFile dropped(path);
        dropped.Write("third", 5);
    }
    EXPECT_EQ(ReadAll(path), "second 2");
    EXPECT_EQ(Listing(dir.Path()), "out.png\n");  // nothing else left behind

    EXPECT_FALSE(WriteWholeFile(dir.File("no/such/folder.png"), "x", 1, error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(WriteWholeFile(dir.Path(), "x", 1, error));  // a folder is not replaced
    EXPECT_EQ(error, "Is a directory");
}

// Under a limit on file sizes (as a full disk fails a write): the write fails with the system's
// reason, the old file stays as it was, and no piece of the new one is left.
void WriteOverTheLimit(const std::string& folder) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string big(100000, 'x');
    std::string error;
    WholeFile file(folder + "/out.glb");
    file.Stream() << big;
    WholeFile other(folder + "/out.bin");
    other.Write("small", 5);
    const bool together = CommitTogether({&other, &file}, error);
    std::fprintf(stderr, "%s %s|%s", together ? "committed" : "refused", error.c_str(),
                 Listing(folder).c_str());
    std::exit(together ? 1 : 0);
}

TEST(WholeFileDeathTest, AFailedWriteLeavesNothingBehind) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteWholeFile(dir.File("out.glb"), "old", 3, error));
    EXPECT_EXIT(WriteOverTheLimit(dir.Path()), testing::ExitedWithCode(0),
                "^refused File too large\\|out.glb\n$");
    EXPECT_EQ(ReadAll(dir.File("out.glb")), "old");
}

}  // namespace
