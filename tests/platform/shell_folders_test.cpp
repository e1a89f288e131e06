// The user's pictures folder as SHGetFolderPathA gives it on POSIX: the XDG
// user directories' entry, read as the shell reads it, else ~/Pictures.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/win32_user.h"
#include "tests/support/test_files.h"

namespace {

// HOME and XDG_CONFIG_HOME for one test, put back afterwards.
class PicturesFolder : public ::testing::Test {
protected:
    // HOME points at a fresh folder, so the expected paths are known and the real user's settings
    // are not read. XDG_CONFIG_HOME is removed so that the file is looked for in .config under
    // HOME.
    void SetUp() override {
        savedHome = Get("HOME");
        savedConfig = Get("XDG_CONFIG_HOME");
        setenv("HOME", home.Path().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        Put("HOME", savedHome);
        Put("XDG_CONFIG_HOME", savedConfig);
    }
    // Returns a copy, because the pointer from getenv may no longer be valid once setenv changes
    // the variable. An unset variable stays distinct from an empty one.
    static std::optional<std::string> Get(const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    // A variable that was unset before is removed again and not set to an empty text.
    static void Put(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    void WriteDirs(const std::string& folder, const std::string& text) {
        std::filesystem::create_directories(folder);
        WriteBytes(folder + "/user-dirs.dirs", Bytes(text.begin(), text.end()));
    }
    // The folder asked for without CSIDL_FLAG_CREATE, or "failed".
    static std::string Asked(int folder = CSIDL_MYPICTURES) {
        // If the call reported success without writing a path, this text would come back and fail
        // the comparison.
        char path[MAX_PATH] = "unchanged";
        HRESULT result = SHGetFolderPathA(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path);
        return SUCCEEDED(result) ? std::string(path) : "failed";
    }

    // Made before SetUp and destroyed after TearDown, so HOME never names a removed folder while a
    // test runs.
    TempDir home;
    std::optional<std::string> savedHome, savedConfig;
};

TEST_F(PicturesFolder, EntriesOfTheUserDirectoriesAreReadAsTheShellReadsThem) {
    const std::string h = home.Path();
    struct Case {
        const char* dirs;  // the file's text; null for no file
        std::string expected;
    };
    // A closing slash is dropped, spaces around the name and "=" are allowed, and \" and \$ give
    // the plain characters. "$HOMEX/a" is refused because $HOME must be followed by a slash or the
    // closing quote.
    const Case cases[] = {
        {nullptr, h + "/Pictures"},
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", h + "/Bilder"},
        {"XDG_PICTURES_DIR=\"/srv/art/\"\n", "/srv/art"},
        {"  XDG_PICTURES_DIR = \"$HOME/Images\"", h + "/Images"},
        {"XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\" \\$1\"\n", h + "/My \"Pics\" $1"},
        {"XDG_PICTURES_DIR=\"$HOME/画像\"\n", h + "/画像"},
        {"XDG_PICTURES_DIR=\"$HOME\"\n", h},
        // The last entry wins; comments, other names and lines that are no
        // quoted absolute or $HOME path are passed over.
        {"XDG_PICTURES_DIR=\"$HOME/first\"\nXDG_PICTURES_DIR=\"$HOME/second\"\n", h + "/second"},
        {"# XDG_PICTURES_DIR=\"$HOME/No\"\nXDG_PICTURESX_DIR=\"$HOME/No\"\nXDG_MUSIC_DIR=\"$HOME/No\"\n",
         h + "/Pictures"},
        {"XDG_PICTURES_DIR=\"Pics\"\nXDG_PICTURES_DIR=$HOME/Bare\nXDG_PICTURES_DIR=\"$HOMEX/a\"\n"
         "XDG_PICTURES_DIR=\"$HOME/open\n",
         h + "/Pictures"},
    };
    for (const Case& c : cases) {
        // Removes the previous row's file, so that a row without one really tests the fallback.
        std::filesystem::remove_all(home.File(".config"));
        if (c.dirs != nullptr) WriteDirs(home.File(".config"), c.dirs);
        EXPECT_EQ(Asked(), c.expected) << (c.dirs != nullptr ? c.dirs : "(no file)");
    }
}

TEST_F(PicturesFolder, XdgConfigHomeHoldsTheFileWhenSet) {
    TempDir config;
    // Both files exist with different answers, so the result shows which one was read. $HOME in
    // the chosen file still means HOME, not the configuration folder.
    WriteDirs(home.File(".config"), "XDG_PICTURES_DIR=\"$HOME/Home\"\n");
    WriteDirs(config.Path(), "XDG_PICTURES_DIR=\"$HOME/Config\"\n");
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    EXPECT_EQ(Asked(), home.File("Config"));
}

TEST_F(PicturesFolder, WithoutHomeTheAccountsHomeIsUsed) {
    unsetenv("HOME");
    // The expected path comes from the account database entry of the effective user.
    struct passwd* account = getpwuid(geteuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(Asked(), std::string(account->pw_dir) + "/Pictures");
}

TEST_F(PicturesFolder, OnlyCreateMakesTheFolderAndEveryMissingLevel) {
    WriteDirs(home.File(".config"), "XDG_PICTURES_DIR=\"$HOME/a/b/c\"\n");
    EXPECT_EQ(Asked(), home.File("a/b/c"));
    // Checked before the call with the create flag: asking alone succeeds for a missing folder and
    // makes not even its first level.
    EXPECT_FALSE(std::filesystem::exists(home.File("a")));
    EXPECT_EQ(Asked(CSIDL_MYPICTURES | CSIDL_FLAG_CREATE), home.File("a/b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(home.File("a/b/c")));
    // A file in the way cannot become the folder.
    WriteDirs(home.File(".config"), "XDG_PICTURES_DIR=\"$HOME/taken\"\n");
    WriteBytes(home.File("taken"), Bytes{1});
    EXPECT_EQ(Asked(CSIDL_MYPICTURES | CSIDL_FLAG_CREATE), "failed");
}

TEST_F(PicturesFolder, OtherFoldersAndPathsThatDoNotFitFail) {
    EXPECT_EQ(Asked(0x0005), "failed");  // CSIDL_PERSONAL: not known here
    // The slash and MAX_PATH letters make 261 characters. A MAX_PATH buffer holds at most 259 and
    // the terminator, so the call has to fail and not return a cut path.
    WriteDirs(home.File(".config"), "XDG_PICTURES_DIR=\"/" + std::string(MAX_PATH, 'x') + "\"\n");
    EXPECT_EQ(Asked(), "failed");
}

}  // namespace
