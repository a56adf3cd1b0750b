#include "plots/PlotWindowBase.h"

namespace {

QList<PlotWindowBase *> &registry()
{
    static QList<PlotWindowBase *> open;
    return open;
}

} // namespace

PlotWindowBase::PlotWindowBase(const QString &title) : QWidget(nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The program ends with its main window; open plots do not keep it alive.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(title);
    registry().append(this);
}

PlotWindowBase::~PlotWindowBase()
{
    registry().removeOne(this);
}

QList<PlotWindowBase *> PlotWindowBase::windows()
{
    return registry();
}

void PlotWindowBase::closeAll()
{
    // Closing may delete a window later, never now; the copy keeps the walk independent of the registry.
    const QList<PlotWindowBase *> open = registry();
    for (PlotWindowBase *w : open)
        w->close();
}
