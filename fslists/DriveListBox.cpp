#include "DriveListBox.h"

#include "forms/RuntimeError.h"
#include "forms/TextCodec.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QEvent>
#include <QSignalBlocker>

#include <functional>
#include <utility>

namespace fslists {

namespace {

// A drop-down that lets its owner bring the items up to date just before they are shown.
class DriveCombo : public QComboBox {
public:
    DriveCombo(QWidget* container, std::function<void()> beforeOpening)
        : QComboBox(container)
        , m_beforeOpening(std::move(beforeOpening))
    {
    }

    void showPopup() override
    {
        m_beforeOpening();
        QComboBox::showPopup();
    }

private:
    std::function<void()> m_beforeOpening;
};

// Qt names a drop-down by its current item on this platform, so a screen reader would read the drive
// twice and never what the list is for: this one is named by its accessible name and keeps the current
// item as its value. Its one child is the list it drops down.
class DriveComboAccessible : public QAccessibleWidget {
public:
    explicit DriveComboAccessible(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            return combo()->currentText();
        }
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child != nullptr && child->object() == combo()->view() ? 0 : -1;
    }

    QStringList actionNames() const override { return {showMenuAction(), setFocusAction()}; }
    void doAction(const QString& actionName) override
    {
        if (actionName == showMenuAction()) {
            combo()->showPopup();
        } else {
            QAccessibleWidget::doAction(actionName);
        }
    }

private:
    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* driveComboInterface(const QString& /*className*/, QObject* object)
{
    auto* combo = dynamic_cast<DriveCombo*>(object);
    return combo != nullptr ? new DriveComboAccessible(combo) : nullptr;
}

QComboBox* newDriveCombo(QWidget* container, std::function<void()> beforeOpening)
{
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(driveComboInterface);
        return true;
    }();
    return new DriveCombo(container, std::move(beforeOpening));
}

} // namespace

DriveListBox::DriveListBox(QWidget* container, DriveTable& drives, std::string_view startPath)
    : forms::Control(newDriveCombo(container, [this] { rereadMounts(); }))
    , m_drives(drives)
    , m_combo(static_cast<QComboBox*>(widget()))
    , m_selected(drives.driveOf(startPath))
{
    fillItems();
    // A wheel neither gives the list the focus nor, without it, changes the drive.
    m_combo->setFocusPolicy(Qt::StrongFocus);
    connect(m_combo, &QComboBox::activated, this, &DriveListBox::setListIndex);
    scheduleSync();
}

void DriveListBox::fillItems()
{
    const QSignalBlocker blocker(m_combo);
    m_combo->clear();
    for (int i = 0; i < m_drives.count(); ++i) {
        m_combo->addItem(forms::visibleText(m_drives.drive(i).shownName));
    }
    m_combo->setCurrentIndex(m_selected);
}

void DriveListBox::rereadMounts()
{
    const Drive selected = m_drives.drive(m_selected);
    if (!m_drives.rereadMounts()) {
        return;
    }
    // A drive that went away leaves its folder on the drive that holds it now; no folder changes.
    m_selected = m_drives.driveOf(selected.mountPoint);
    if (m_drives.drive(m_selected).mountPoint != selected.mountPoint) {
        m_selected = m_drives.driveOf(selected.currentDirectory);
        m_drives.recordCurrentDirectory(selected.currentDirectory);
    }
    fillItems();
}

std::string DriveListBox::drive() const
{
    return m_drives.drive(m_selected).currentDirectory;
}

void DriveListBox::setDrive(std::string_view path)
{
    setListIndex(m_drives.driveOf(path));
}

void DriveListBox::setListIndex(int index)
{
    if (index < 0 || index >= m_drives.count()) {
        throw forms::subscriptOutOfRange(index);
    }
    if (index == m_selected) {
        return;
    }
    m_selected = index;
    scheduleSync();
    raise(m_change);
}

bool DriveListBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_combo && event->type() == QEvent::Wheel && !m_combo->hasFocus()) {
        event->ignore();
        return true;
    }
    return Control::eventFilter(watched, event);
}

void DriveListBox::syncWidget()
{
    const QSignalBlocker blocker(m_combo);
    m_combo->setCurrentIndex(m_selected);
}

} // namespace fslists
