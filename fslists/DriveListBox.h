#pragma once

#include "DriveTable.h"
#include "forms/Control.h"

#include <string>
#include <string_view>

class QComboBox;

namespace fslists {

/**
 * The drive list, shown as a drop-down; Change follows every change of the selection. Opening it
 * reads the mount table again, so that the drives are those mounted now; the selected drive stays
 * selected while it is mounted. The mouse wheel changes the drive only while the list has the
 * focus, so that scrolling past it does not.
 */
class DriveListBox : public forms::Control {
    Q_OBJECT

public:
    /** Shows the drives of table with the drive that holds startPath selected. */
    DriveListBox(QWidget* container, DriveTable& drives, std::string_view startPath);

    /** The selected drive's current folder, in the form the folder list's path takes. */
    std::string drive() const;
    /** Selects the drive that holds path. */
    void setDrive(std::string_view path);

    int listIndex() const { return m_selected; }
    /** Selects the drive at index and raises Change if the selection changed; raises error 9 outside. */
    void setListIndex(int index);

    void setChangeHandler(forms::EventHandler handler) { m_change = std::move(handler); }

    /**
     * Reads the mount table again, as opening the list does, and shows the drives mounted now with
     * their labels as they can be had: see DriveTable::rereadMounts.
     */
    void rereadMounts();

protected:
    void syncWidget() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillItems();

    DriveTable& m_drives;
    QComboBox* m_combo;
    int m_selected;
    forms::EventHandler m_change;
};

} // namespace fslists
