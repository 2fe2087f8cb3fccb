#include "SyncBatch.h"

#include "Control.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

namespace forms {

namespace {

// Twenty-five updates a second still show the folder and the count moving smoothly.
std::chrono::milliseconds repaintInterval = std::chrono::milliseconds(40);

struct Batch {
    QTimer timer;
    std::vector<QPointer<Control>> held;
};

int depth = 0;
std::unique_ptr<Batch> current;

// The controls update at the next pass of the event loop, in the order they were held.
void release(Batch& batch)
{
    std::vector<QPointer<Control>> held;
    held.swap(batch.held);
    for (const QPointer<Control>& control : held) {
        if (control != nullptr) {
            QMetaObject::invokeMethod(control, "syncNow", Qt::QueuedConnection);
        }
    }
}

} // namespace

SyncBatch::SyncBatch()
{
    if (depth++ > 0) {
        return;
    }
    current = std::make_unique<Batch>();
    current->timer.setSingleShot(true);
    QObject::connect(&current->timer, &QTimer::timeout, [] { release(*current); });
}

SyncBatch::~SyncBatch()
{
    if (--depth > 0) {
        return;
    }
    const std::unique_ptr<Batch> ending = std::move(current);
    release(*ending);
}

bool SyncBatch::hold(Control& control)
{
    if (current == nullptr || repaintInterval.count() == 0) {
        return false;
    }
    current->held.emplace_back(&control);
    if (!current->timer.isActive()) {
        current->timer.start(repaintInterval);
    }
    return true;
}

void setRepaintInterval(std::chrono::milliseconds interval)
{
    repaintInterval = interval;
}

} // namespace forms
