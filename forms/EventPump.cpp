#include "EventPump.h"

#include <QCoreApplication>

namespace forms {

void doEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace forms
