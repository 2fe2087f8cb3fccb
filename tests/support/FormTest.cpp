#include "FormTest.h"

#include "forms/MessageBox.h"
#include "forms/ProgramEnd.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <QTimer>

namespace testing_support {

void FormTest::SetUp()
{
    forms::MessageBox::takeShown();
    forms::replaceProgramEnd([this](int status) { m_endStatus = status; });
}

void FormTest::TearDown()
{
    m_watchers.clear();
    m_form.reset();
    forms::replaceProgramEnd({});
}

Form1& FormTest::start(const std::string& relative, fslists::FolderReader* reader)
{
    m_tree.folder(relative).folder("Volume");
    const std::vector<fslists::Volume> volumes = {{"/", "root"}, {m_tree.path("Volume"), "Volume"}};
    m_form = std::make_unique<Form1>(reader != nullptr ? *reader : m_reader,
                                     fslists::DriveTable(volumes, {}, m_tree.path(relative)),
                                     m_tree.path(relative));
    m_form->Form_Load();
    m_form->show();
    QApplication::setActiveWindow(m_form.get());
    pump();
    return *m_form;
}

void FormTest::pump()
{
    QApplication::processEvents();
}

void FormTest::clickRow(const char* listName, int row)
{
    pump();
    auto* view = widget<QAbstractItemView>(listName);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, 0)).center());
}

void FormTest::typePattern(const char* pattern)
{
    QWidget* box = widget("txtSearchSpec");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, QString::fromUtf8(pattern));
}

void FormTest::clickSearch()
{
    QTest::mouseClick(widget("cmdSearch"), Qt::LeftButton);
    pump();
}

void FormTest::duringSearch(const std::function<bool()>& condition, const std::function<void()>& action)
{
    // A timer with no interval fires each time the event loop runs, which during a search is at a
    // yield of the walk.
    auto& watcher = m_watchers.emplace_back(std::make_unique<QTimer>());
    QTimer* timer = watcher.get();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, condition, action] {
        if (condition()) {
            timer->stop();
            action();
        }
    });
    timer->start(0);
}

std::vector<std::string> FormTest::results() const
{
    std::vector<std::string> entries;
    entries.reserve(static_cast<std::size_t>(m_form->lstFoundFiles.listCount()));
    for (int i = 0; i < m_form->lstFoundFiles.listCount(); ++i) {
        entries.push_back(m_form->lstFoundFiles.list(i));
    }
    return entries;
}

} // namespace testing_support
