/*
 * Checks FileManager against a real message bus: which URIs reach a file manager over D-Bus, and
 * when folders go to a fallback opener instead. The fixture starts a dbus-daemon for each test and
 * reads the address it prints; a test then connects a fake service, a client or both to it by
 * name. The fake and the opener record what they are given, in order. Calls made over the bus are
 * answered later, so a test turns the event loop with qWaitFor before it reads those records.
 */
#include "window/FileManager.h"
#include "RecordingTest.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The upper bound in milliseconds for one wait on the daemon or on a recorded call. A wait ends as
// soon as its condition holds, so a passing test seldom comes near it.
constexpr int waitMs = 5000;

// The name the fake claims on the bus. The interface in its Q_CLASSINFO is the same text, written
// out again because the macro takes a literal.
const QString serviceName = QStringLiteral("org.freedesktop.FileManager1");
const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");

/** A file manager on the bus that records the URIs it is asked to show. */
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // URIs are appended over all calls in the order they arrive, so a comparison covers the whole
    // history and not just the last call.
    QStringList shown;
    QStringList folders;
    // Counts both slots together: one showItems and one openFolder bring it to 2.
    int calls = 0;

public slots:
    // QtDBus exports the slot under its own name, with a signature taken from its parameter types,
    // so the unused second parameter has to stay for the call to match.
    void ShowItems(const QStringList& uris, const QString& /*startupId*/)
    {
        shown += uris;
        ++calls;
    }
    void ShowFolders(const QStringList& uris, const QString& /*startupId*/)
    {
        folders += uris;
        ++calls;
    }
};

/**
 * Runs each test on a session bus of its own, from which D-Bus can start no service on demand, so
 * that no file manager installed on the machine takes part.
 */
class FileManagerTest : public testing_support::RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The configuration names no service directory, so the bus has nothing to start on demand.
        // The policy lets clients send, receive and own names, which the fake needs to claim its
        // service name.
        file.write("<busconfig><type>session</type><listen>unix:path=" +
                   QFile::encodeName(m_dir.filePath(QStringLiteral("bus"))) +
                   "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
                   "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>");
        // Closing writes out what is still buffered, so the daemon reads a complete configuration.
        file.close();
        // With --nofork the daemon stays the process that QProcess started, so terminate and kill
        // reach it. The address goes to standard output, where it is read below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForStarted(waitMs)) << "dbus-daemon did not start";
        // Output can arrive in pieces, so this waits until a whole line is there before reading
        // it.
        while (!m_daemon.canReadLine()) {
            ASSERT_TRUE(m_daemon.waitForReadyRead(waitMs)) << "dbus-daemon printed no address";
        }
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }

    void TearDown() override
    {
        // Qt keeps connections by name for the whole process. Left in place, "client" would give
        // the next test a connection to this test's stopped daemon.
        for (const QString& name : m_connections) {
            QDBusConnection::disconnectFromBus(name);
        }
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(waitMs)) {
            m_daemon.kill();
            m_daemon.waitForFinished(waitMs);
        }
        RecordingTest::TearDown();
    }

    /** A new connection to the test's bus, named name. */
    QDBusConnection connect(const QString& name)
    {
        // Noted before connecting, so a connection that fails is removed in TearDown too.
        m_connections.append(name);
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, name);
        EXPECT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
        return bus;
    }

    /** An opener that records each folder in m_openedFolders, as its encoded URL, and answers m_opens. */
    FileManager::FolderOpener recordFolders()
    {
        // The function reads m_opens and appends to the fixture's list at each call, so it must
        // not be called after the fixture is gone.
        return [this](const QUrl& folder) {
            m_openedFolders.push_back(folder.toEncoded().toStdString());
            return m_opens;
        };
    }

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
    std::vector<std::string> m_openedFolders;
    /** Whether the opener can open folders. */
    bool m_opens = true;
};

TEST_F(FileManagerTest, ShowsTheFilesInTheFileManagerByTheirExactBytes)
{
    FakeFileManager fake;
    QDBusConnection service = connect(QStringLiteral("service"));
    ASSERT_TRUE(service.registerObject(objectPath, &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(serviceName));
    FileManager fileManager(connect(QStringLiteral("client")), recordFolders());

    // The byte 0xFF is not valid UTF-8 and must arrive as %FF, not as a replacement character. "#"
    // and "?" become %23 and %3F, or they would begin a fragment or a query. The space after \xff
    // also ends the escape, which would otherwise take in the "b".
    fileManager.showItems({"/tmp/a\xff b.txt", "/tmp/line\nbreak", "/srv/\xc3\xa9#1?.txt"});
    EXPECT_EQ(fake.calls, 0) << "showItems waited for the file manager";
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.calls == 1; }, waitMs));
    EXPECT_EQ(fake.shown, QStringList({QStringLiteral("file:///tmp/a%FF%20b.txt"),
                                       QStringLiteral("file:///tmp/line%0Abreak"),
                                       QStringLiteral("file:///srv/%C3%A9%231%3F.txt")}));

    // Once the file manager has quit, the next files' folder opens instead; the bus hands back the
    // first answer before that error, so a folder opened for the first call would show up first.
    ASSERT_TRUE(service.unregisterService(serviceName));
    // True here means the call went out; its failure arrives later, and the opener then gets
    // /srv/gone.
    EXPECT_TRUE(fileManager.showItems({"/srv/gone/c.txt"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_openedFolders.empty(); }, waitMs));
    EXPECT_EQ(m_openedFolders, std::vector<std::string>{"file:///srv/gone"});
    EXPECT_EQ(fake.calls, 1);
}

TEST_F(FileManagerTest, AFoundFolderIsShownInItsParentAndOpenedAsAFolder)
{
    FakeFileManager fake;
    QDBusConnection service = connect(QStringLiteral("service"));
    ASSERT_TRUE(service.registerObject(objectPath, &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(serviceName));
    FileManager fileManager(connect(QStringLiteral("client")), recordFolders());

    // The same path goes both ways: showItems drops the final "/" so that the folder is selected
    // in its parent, while openFolder keeps it.
    fileManager.showItems({"/srv/Docs\xff/"});
    EXPECT_TRUE(fileManager.openFolder("/srv/Docs\xff/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.calls == 2; }, waitMs));
    EXPECT_EQ(fake.shown, QStringList{QStringLiteral("file:///srv/Docs%FF")}) << "selected in /srv";
    EXPECT_EQ(fake.folders, QStringList{QStringLiteral("file:///srv/Docs%FF/")});

    // Without the file manager, the folder's parent opens to show it, and the folder itself to open it.
    ASSERT_TRUE(service.unregisterService(serviceName));
    fileManager.showItems({"/srv/Docs/"});
    // Waiting here before openFolder fixes the order of the two records, whichever way the bus
    // would answer two calls in flight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_openedFolders.size() == 1; }, waitMs));
    EXPECT_TRUE(fileManager.openFolder("/srv/Docs/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_openedFolders.size() == 2; }, waitMs));
    EXPECT_EQ(m_openedFolders, (std::vector<std::string>{"file:///srv", "file:///srv/Docs/"}));
}

TEST_F(FileManagerTest, WithoutAFileManagerOpensEachFolderOnceInOrder)
{
    FileManager fileManager(connect(QStringLiteral("client")), recordFolders());

    // Eight paths in five folders, listed by first appearance. /a and the folder with the 0xFF
    // byte come back after others, so comparing neighbours alone would not remove the repeats, and
    // /x gives the root.
    fileManager.showItems(
        {"/a/x", "/a/y", "/b\xff c/z", "/q#r/f", "/line\nbreak/f", "/x", "/a/w", "/b\xff c/v"});
    EXPECT_TRUE(m_openedFolders.empty()) << "showItems waited for the bus";
    const std::vector<std::string> folders{"file:///a", "file:///b%FF%20c", "file:///q%23r",
                                           "file:///line%0Abreak", "file:///"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_openedFolders.size() >= folders.size(); }, waitMs));
    EXPECT_EQ(m_openedFolders, folders);
}

TEST_F(FileManagerTest, WithoutABusOpensTheFolder)
{
    // Nothing listens at this socket path, so the connection fails although the fixture's daemon
    // is running.
    const QDBusConnection noBus = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("nothing")), QStringLiteral("no bus"));
    // Noted by hand, because connect would count the failed connection as a test failure.
    m_connections.append(QStringLiteral("no bus"));
    ASSERT_FALSE(noBus.isConnected());
    FileManager fileManager(noBus, recordFolders());

    EXPECT_TRUE(fileManager.showItems({"/home/u/a.txt"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_openedFolders.empty(); }, waitMs));
    EXPECT_EQ(m_openedFolders, std::vector<std::string>{"file:///home/u"});
}

// With neither a file manager nor an opener of folders, showing files failed without a word.
TEST_F(FileManagerTest, SaysWhenNeitherTheFileManagerNorTheFoldersOpenerCanShowTheFiles)
{
    m_opens = false;
    const QDBusConnection noBus = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("nothing")), QStringLiteral("no bus"));
    m_connections.append(QStringLiteral("no bus"));
    ASSERT_FALSE(noBus.isConnected());
    int failures = 0;
    FileManager withoutBus(noBus, recordFolders());
    // Without a bus the opener runs inside showItems, as the check without a wait below shows, so
    // the refusal can be the return value.
    EXPECT_FALSE(
        withoutBus.showItems({"/home/u/a.txt"}, [&](const std::vector<std::string>&) { ++failures; }));
    EXPECT_EQ(m_openedFolders, std::vector<std::string>{"file:///home/u"});
    EXPECT_EQ(failures, 0) << "a failure known at once is told once, by the answer";

    m_openedFolders.clear();
    FileManager withoutFileManager(connect(QStringLiteral("client")), recordFolders());
    std::vector<std::vector<std::string>> failed;
    const std::vector<std::string> paths{"/a/x", "/b\xff c/z"};
    // Both folders are tried although the first is refused, and one callback then receives both
    // paths together.
    EXPECT_TRUE(withoutFileManager.showItems(paths, [&](const std::vector<std::string>& unshown) {
        failed.push_back(unshown);
    })) << "the file manager's answer comes later";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.empty(); }, waitMs));
    EXPECT_EQ(failed, std::vector<std::vector<std::string>>{paths});
    EXPECT_EQ(m_openedFolders, (std::vector<std::string>{"file:///a", "file:///b%FF%20c"}));
}

} // namespace

#include "FileManagerTest.moc"
