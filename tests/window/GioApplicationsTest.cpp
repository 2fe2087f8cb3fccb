// The desktop's programs for a file's type through GIO, over desktop entries and a mimeapps.list of
// the test's own: the XDG folders point into a temporary tree before GIO is first used, since it
// reads them only once, so no program installed on the machine takes part.

#include "window/GioApplications.h"
#include "ScopedVariable.h"
#include "TempTree.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

/** The tree the XDG folders point into, made by main before anything uses GIO. */
testing_support::TempTree* desktopTree = nullptr;

void write(const std::string& path, const std::string& contents)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

std::string contentsOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

/** The desktop the tests run on, by XDG_CURRENT_DESKTOP. */
constexpr const char* thisDesktop = "VastroTest";

/**
 * Makes the desktop of the tests: a viewer (the default for plain text, by mimeapps.list) and an
 * editor for plain text, a recorder for plain text that writes the paths it is given to "opened", a
 * program for pictures only, one whose program is missing and one that runs in a terminal; programs
 * for plain text that menus hide (NoDisplay, only for another desktop, not for this one) and one only
 * for this desktop; and points GIO at it.
 */
void makeDesktop(testing_support::TempTree& tree)
{
    const std::string data = tree.path("data");
    // The MIME database is the system's; the programs are the test's alone.
    if (fs::exists("/usr/share/mime/mime.cache")) {
        tree.folder("data");
        tree.link("/usr/share/mime", "data/mime");
    }
    const auto entry = [&](const std::string& folder, const std::string& id, const std::string& lines) {
        write(tree.path(folder + "/applications/" + id), "[Desktop Entry]\nType=Application\n" + lines);
    };
    entry("data", "viewer.desktop",
          "Name=Viewer\nExec=true %U\nIcon=" + tree.path("viewer.png") + "\nMimeType=text/plain;\n");
    entry("data", "pictures.desktop", "Name=Pictures\nExec=true %U\nMimeType=image/png;\n");
    entry("data", "folders.desktop", "Name=Folders\nExec=true %U\nMimeType=inode/directory;\n");
    entry("data", "gone.desktop",
          "Name=Gone\nExec=" + tree.path("no-such-program") + " %F\nMimeType=text/plain;\n");
    entry("data", "terminal.desktop",
          "Name=Terminal\nExec=\"" + tree.path("record") + "\" %F\nTerminal=true\nMimeType=text/x-log;\n");

    entry("data", "hidden.desktop", "Name=Hidden\nExec=true %F\nNoDisplay=true\nMimeType=text/plain;\n");
    entry("data", "elsewhere.desktop",
          "Name=Elsewhere\nExec=true %F\nOnlyShowIn=OtherDesktop;\nMimeType=text/plain;\n");
    entry("data", "nothere.desktop",
          "Name=Not here\nExec=true %F\nNotShowIn=" + std::string(thisDesktop) + ";\nMimeType=text/plain;\n");
    entry("data", "onlyhere.desktop",
          "Name=Only here\nExec=true %F\nOnlyShowIn=" + std::string(thisDesktop) +
              ";\nMimeType=text/plain;\n");
    entry("home", "editor.desktop", "Name=Editor\nExec=true %F\nMimeType=text/plain;\n");
    entry("home", "recorder.desktop",
          "Name=Recorder\nExec=\"" + tree.path("record") + "\" %F\nMimeType=text/plain;\n");
    write(tree.path("record"),
          "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$0.tmp\" && mv \"$0.tmp\" \"" + tree.path("opened") + "\"\n");
    fs::permissions(tree.path("record"), fs::perms::owner_all);

    // GIO takes which entry opens which type from the index update-desktop-database writes.
    write(tree.path("data/applications/mimeinfo.cache"),
          "[MIME Cache]\ntext/plain=viewer.desktop;gone.desktop;hidden.desktop;elsewhere.desktop;"
          "nothere.desktop;onlyhere.desktop;\nimage/png=pictures.desktop;\ntext/x-log=terminal.desktop;\n"
          "inode/directory=folders.desktop;\n");
    write(tree.path("home/applications/mimeinfo.cache"),
          "[MIME Cache]\ntext/plain=editor.desktop;recorder.desktop;\n");
    write(tree.path("config/mimeapps.list"), "[Default Applications]\ntext/plain=viewer.desktop;\n");
    tree.folder("config-dirs");

    setenv("XDG_DATA_DIRS", data.c_str(), 1);
    setenv("XDG_DATA_HOME", tree.path("home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", tree.path("config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", tree.path("config-dirs").c_str(), 1);
    // A desktop with no defaults of its own, and no session bus that a launch would announce itself on.
    setenv("XDG_CURRENT_DESKTOP", thisDesktop, 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + tree.path("no-bus")).c_str(), 1);
}

std::vector<std::string> idsOf(const std::vector<Desktop::Application>& applications)
{
    std::vector<std::string> ids;
    ids.reserve(applications.size());
    for (const Desktop::Application& application : applications) {
        ids.push_back(application.id);
    }
    return ids;
}

class GioApplicationsTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(desktopTree->path("data/mime"))) {
            GTEST_SKIP() << "no MIME database in /usr/share/mime (Debian: shared-mime-info)";
        }
    }
};

/** Gives bytes when called, counting the calls. */
struct FirstBytesGiven {
    std::optional<std::string> bytes;
    int calls = 0;

    Desktop::FirstBytes reader()
    {
        return [this] {
            ++calls;
            return bytes;
        };
    }
};

TEST_F(GioApplicationsTest, TheProgramsForAFilesTypeComeDefaultFirstEachOnce)
{
    FirstBytesGiven given;
    const std::vector<Desktop::Application> applications =
        gio_applications::applicationsFor(desktopTree->path("Work/notes.txt"), given.reader());
    ASSERT_FALSE(applications.empty());
    EXPECT_EQ(applications[0].id, "viewer.desktop");
    EXPECT_EQ(applications[0].name.toStdString(), "Viewer");
    EXPECT_TRUE(applications[0].isDefault);
    EXPECT_FALSE(applications[0].icon.isNull()) << "the icon of its file";
    const std::vector<std::string> ids = idsOf(applications);
    EXPECT_EQ(std::multiset<std::string>(ids.begin(), ids.end()),
              (std::multiset<std::string>{"viewer.desktop", "editor.desktop", "recorder.desktop",
                                          "onlyhere.desktop"}))
        << "neither the program for pictures nor the one that is missing, nor those menus hide";
    for (std::size_t i = 1; i < applications.size(); ++i) {
        EXPECT_FALSE(applications[i].isDefault) << applications[i].id;
    }
    EXPECT_EQ(given.calls, 0) << "the name tells the type: the file is not read";
}

TEST_F(GioApplicationsTest, AFoundFolderGetsTheProgramsForFoldersWhateverItsNameLooksLike)
{
    FirstBytesGiven given;
    given.bytes = "plain text";
    for (const char* folder : {"Work/notes.txt/", "Work/Docs/"}) {
        EXPECT_EQ(idsOf(gio_applications::applicationsFor(desktopTree->path(folder), given.reader())),
                  std::vector<std::string>{"folders.desktop"})
            << folder;
    }
    EXPECT_EQ(given.calls, 0) << "a folder has no first bytes to read";
}

// A text file with no extension was typed by its name alone, which says nothing, and got no text program.
TEST_F(GioApplicationsTest, WhereTheNameTellsNoTypeTheFirstBytesDo)
{
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const std::set<std::string> textPrograms = {"viewer.desktop", "editor.desktop", "recorder.desktop",
                                                "onlyhere.desktop"};
    struct Case {
        const char* name;
        std::optional<std::string> bytes;
        std::set<std::string> programs;
        int reads;
    };
    const std::vector<Case> cases = {
        {"notes", "Dear diary,\nit rained.\n", textPrograms, 1},
        {"notes", "", textPrograms, 1},
        {"picture", png, {"pictures.desktop"}, 1},
        {"notes", std::nullopt, {}, 1},
        {"notes", std::string("\x01\x02\0\xff", 4), {}, 1},
        // The name's own type holds, whatever the bytes say.
        {"picture.png", "Dear diary,\n", {"pictures.desktop"}, 0},
    };
    for (const Case& row : cases) {
        FirstBytesGiven given{row.bytes};
        const std::vector<std::string> ids =
            idsOf(gio_applications::applicationsFor(desktopTree->path("Work/") + row.name, given.reader()));
        EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), row.programs)
            << row.name << " with " << row.bytes.value_or("nothing read");
        EXPECT_EQ(given.calls, row.reads) << row.name;
    }
}

TEST_F(GioApplicationsTest, AFileOfATypeNoProgramTakesHasNone)
{
    FirstBytesGiven given;
    EXPECT_TRUE(
        gio_applications::applicationsFor(desktopTree->path("Work/data.unknown-to-anyone"), given.reader())
            .empty());
}

TEST_F(GioApplicationsTest, TheChosenProgramGetsTheFilesByTheirBytes)
{
    const std::vector<std::string> paths = {desktopTree->path("Work/a\xff b.txt"),
                                            desktopTree->path("Work/c.txt")};
    std::string whyNot;
    ASSERT_TRUE(gio_applications::openWith("recorder.desktop", paths, whyNot)) << whyNot;
    const std::string opened = desktopTree->path("opened");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(opened) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(contentsOf(opened), paths[0] + "\n" + paths[1] + "\n");
}

// A program that could not be started said why on standard error only.
TEST_F(GioApplicationsTest, AProgramThatCannotStartSaysWhy)
{
    // No terminal can be found on a search path of an empty folder.
    desktopTree->folder("empty-bin");
    const testing_support::ScopedVariable searchPath("PATH", desktopTree->path("empty-bin"));
    struct Case {
        const char* id;
        std::string whyNot;
    };
    const std::vector<Case> cases = {
        {"no-such-entry.desktop",
         "Its desktop entry no-such-entry.desktop, or the program it names, is not there any more."},
        {"gone.desktop", "Its desktop entry gone.desktop, or the program it names, is not there any more."},
        {"terminal.desktop", "Unable to find terminal required for application"},
    };
    for (const Case& row : cases) {
        std::string whyNot;
        EXPECT_FALSE(gio_applications::openWith(row.id, {desktopTree->path("Work/a.log")}, whyNot)) << row.id;
        EXPECT_EQ(whyNot, row.whyNot) << row.id;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // Before the application: nothing may have asked GIO, or GLib, for the XDG folders yet.
    auto tree = std::make_unique<testing_support::TempTree>();
    makeDesktop(*tree);
    desktopTree = tree.get();
    QImage(16, 16, QImage::Format_ARGB32).save(QString::fromStdString(tree->path("viewer.png")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
