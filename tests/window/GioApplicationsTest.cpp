// The desktop's programs for a file's type through GIO, over desktop entries and a mimeapps.list of
// the test's own: the XDG folders point into a temporary tree before GIO is first used, since it
// reads them only once, so no program installed on the machine takes part.

#include "window/GioApplications.h"
#include "TempTree.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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

/**
 * Makes the desktop of the tests: a viewer (the default for plain text, by mimeapps.list) and an
 * editor for plain text, a recorder for plain text that writes the paths it is given to "opened", a
 * program for pictures only and one whose program is missing; and points GIO at it.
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
    entry("data", "gone.desktop",
          "Name=Gone\nExec=" + tree.path("no-such-program") + " %F\nMimeType=text/plain;\n");
    entry("home", "editor.desktop", "Name=Editor\nExec=true %F\nMimeType=text/plain;\n");
    entry("home", "recorder.desktop",
          "Name=Recorder\nExec=\"" + tree.path("record") + "\" %F\nMimeType=text/plain;\n");
    write(tree.path("record"),
          "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$0.tmp\" && mv \"$0.tmp\" \"" + tree.path("opened") + "\"\n");
    fs::permissions(tree.path("record"), fs::perms::owner_all);
    // GIO takes which entry opens which type from the index update-desktop-database writes.
    write(tree.path("data/applications/mimeinfo.cache"),
          "[MIME Cache]\ntext/plain=viewer.desktop;gone.desktop;\nimage/png=pictures.desktop;\n");
    write(tree.path("home/applications/mimeinfo.cache"),
          "[MIME Cache]\ntext/plain=editor.desktop;recorder.desktop;\n");
    write(tree.path("config/mimeapps.list"), "[Default Applications]\ntext/plain=viewer.desktop;\n");
    tree.folder("config-dirs");

    setenv("XDG_DATA_DIRS", data.c_str(), 1);
    setenv("XDG_DATA_HOME", tree.path("home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", tree.path("config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", tree.path("config-dirs").c_str(), 1);
    // No desktop's own defaults, and no session bus that a launch would announce itself on.
    unsetenv("XDG_CURRENT_DESKTOP");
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

TEST_F(GioApplicationsTest, TheProgramsForAFilesTypeComeDefaultFirstEachOnce)
{
    const std::vector<Desktop::Application> applications =
        gio_applications::applicationsFor(desktopTree->path("Work/notes.txt"));
    ASSERT_FALSE(applications.empty());
    EXPECT_EQ(applications[0].id, "viewer.desktop");
    EXPECT_EQ(applications[0].name.toStdString(), "Viewer");
    EXPECT_TRUE(applications[0].isDefault);
    EXPECT_FALSE(applications[0].icon.isNull()) << "the icon of its file";
    const std::vector<std::string> ids = idsOf(applications);
    EXPECT_EQ(std::multiset<std::string>(ids.begin(), ids.end()),
              (std::multiset<std::string>{"viewer.desktop", "editor.desktop", "recorder.desktop"}))
        << "neither the program for pictures nor the one that is missing";
    for (std::size_t i = 1; i < applications.size(); ++i) {
        EXPECT_FALSE(applications[i].isDefault) << applications[i].id;
    }
}

TEST_F(GioApplicationsTest, AFileOfATypeNoProgramTakesHasNone)
{
    EXPECT_TRUE(gio_applications::applicationsFor(desktopTree->path("Work/data.unknown-to-anyone")).empty());
}

TEST_F(GioApplicationsTest, TheChosenProgramGetsTheFilesByTheirBytes)
{
    const std::vector<std::string> paths = {desktopTree->path("Work/a\xff b.txt"),
                                            desktopTree->path("Work/c.txt")};
    ASSERT_TRUE(gio_applications::openWith("recorder.desktop", paths));
    const std::string opened = desktopTree->path("opened");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(opened) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(contentsOf(opened), paths[0] + "\n" + paths[1] + "\n");
}

TEST_F(GioApplicationsTest, AProgramThatIsNotThereCannotOpen)
{
    EXPECT_FALSE(gio_applications::openWith("no-such-entry.desktop", {desktopTree->path("Work/a.txt")}));
    EXPECT_FALSE(gio_applications::openWith("gone.desktop", {desktopTree->path("Work/a.txt")}));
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
