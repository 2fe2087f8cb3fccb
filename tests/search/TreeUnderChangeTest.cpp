#include "QtPrinters.h"
#include "SearchRig.h"
#include "TempTree.h"
#include "WidgetTest.h"
#include "engine/ListingSource.h"
#include "engine/PosixFolderReader.h"
#include "forms/MessageBox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int treeFolders = 60;
constexpr int filesPerFolder = 8;

std::string folderName(int index)
{
    return "f" + std::to_string(index);
}

// Changes the tree under Work as fast as it can until told to stop, choosing each change with a
// seeded generator: files come and go, folders are renamed, removed and made again, and folders
// are swapped for links to a folder outside Work, holding files named "secret", and back.
class TreeChanger {
public:
    TreeChanger(const std::string& work, const std::string& outside, unsigned seed)
        : m_work(work)
        , m_outside(outside)
        , m_random(seed)
    {
    }

    void run(const std::atomic<bool>& stop)
    {
        std::error_code ignored;
        std::uniform_int_distribution<int> pickFolder(0, treeFolders - 1);
        std::uniform_int_distribution<int> pickChange(0, 5);
        while (!stop.load()) {
            const fs::path folder =
                fs::path(m_work) / folderName(pickFolder(m_random)) / folderName(pickFolder(m_random) % 4);
            const fs::path aside = folder.string() + ".aside";
            switch (pickChange(m_random)) {
            case 0:
                fs::create_directories(folder, ignored);
                std::ofstream(folder / ("new" + std::to_string(++m_made) + ".txt")).flush();
                break;
            case 1:
                fs::remove_all(folder, ignored);
                break;
            case 2:
                fs::rename(folder, aside, ignored);
                break;
            case 3:
                fs::rename(aside, folder, ignored);
                break;
            case 4:
                // The swap a racing attacker makes: the folder goes aside and a link takes its place.
                fs::rename(folder, aside, ignored);
                fs::create_directory_symlink(m_outside, folder, ignored);
                break;
            default:
                if (fs::is_symlink(fs::symlink_status(folder, ignored))) {
                    fs::remove(folder, ignored);
                    fs::rename(aside, folder, ignored);
                }
                break;
            }
        }
    }

private:
    std::string m_work;
    std::string m_outside;
    std::mt19937 m_random;
    int m_made = 0;
};

class TreeUnderChangeTest : public testing_support::WidgetTest {
protected:
    testing_support::TempTree m_tree;
};

// Searches run while another thread changes the tree: whatever the timing, no search crashes,
// finds a file through a link or outside its folder, or lists an entry twice.
TEST_F(TreeUnderChangeTest, SearchesOfATreeChangingUnderThemStayInsideItAndListNoEntryTwice)
{
    for (int i = 0; i < treeFolders; ++i) {
        for (int j = 0; j < filesPerFolder; ++j) {
            m_tree.file("Work/" + folderName(i) + "/" + folderName(j % 4) + "/file" + std::to_string(j) +
                        ".txt");
        }
    }
    for (int j = 0; j < filesPerFolder; ++j) {
        m_tree.file("Outside/secret" + std::to_string(j) + ".txt");
    }
    const std::string work = m_tree.path("Work");
    engine::PosixFolderReader posix;
    engine::ListingSource source(posix, {3, 0});
    auto rig = std::make_unique<testing_support::SearchRig>(
        source, fslists::DriveTable({{"/", "root"}}, {}, work), work);
    const forms::ListBox& resultList = rig->lstFoundFiles;
    testing_support::SearchRig& shown = show(std::move(rig), resultList);
    shown.txtSearchSpec.setText("*.*");

    std::atomic<bool> stop{false};
    TreeChanger changer(work, m_tree.path("Outside"), 20261218);
    std::thread changing([&] { changer.run(stop); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int searches = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        clickSearch();
        ++searches;
        const std::vector<std::string> found = results();
        std::set<std::string> distinct;
        for (const std::string& entry : found) {
            EXPECT_EQ(entry.rfind(work + "/", 0), 0U) << entry;
            EXPECT_EQ(entry.find("secret"), std::string::npos) << "found through a link: " << entry;
            EXPECT_TRUE(distinct.insert(entry).second) << "listed twice: " << entry;
        }
        // Folders that vanished or turned into links are reported after the search; that is all.
        forms::MessageBox::takeShown();
        if (HasFailure()) {
            break;
        }
    }
    stop.store(true);
    changing.join();
    EXPECT_GT(searches, 1);
    EXPECT_EQ(takeEndStatus(), std::nullopt);
    destroyWindow();
}

} // namespace
