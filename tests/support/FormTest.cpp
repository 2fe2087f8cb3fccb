/*
 * Opens a real search window over a temporary tree and gives tests typing and path helpers for it.
 * Both ways of starting end in the same steps: build the form, load it, show it, open its start
 * folder, then pump events before handing it back.
 */
#include "FormTest.h"

#include <QTest>

#include <memory>
#include <vector>

namespace testing_support {

Form1& FormTest::start(const std::string& relative, engine::ListingSource* source)
{
    m_tree.folder(relative);
    return startAt(m_tree.path(relative), source);
}

Form1& FormTest::startAt(const std::string& folder, engine::ListingSource* source)
{
    m_tree.folder("Volume");
    const std::vector<fslists::Volume> volumes = {{"/", "root"}, {m_tree.path("Volume"), "Volume"}};
    auto form = std::make_unique<Form1>(source != nullptr ? *source : m_source,
                                        fslists::DriveTable(volumes, {}, folder), folder, m_desktop);
    form->Form_Load();
    // Taken before the call that moves form away, where form may already be null; the window
    // itself stays put, so the reference holds.
    const forms::ListBox& resultList = form->lstFoundFiles;
    m_form = &show(std::move(form), resultList);
    m_form->openStartFolder();
    pump();
    return *m_form;
}

void FormTest::typePattern(const char* pattern)
{
    QWidget* box = widget("txtSearchSpec");
    box->setFocus();
    // Selecting all and deleting first means that an empty pattern leaves the box empty.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, QString::fromUtf8(pattern));
}

std::vector<std::string> FormTest::pathsIn(const std::string& relative,
                                           const std::vector<std::string>& names) const
{
    std::vector<std::string> full;
    full.reserve(names.size());
    const std::string folder = m_tree.path(relative) + "/";
    for (const std::string& name : names) {
        full.push_back(folder);
        full.back() += name;
    }
    return full;
}

} // namespace testing_support
