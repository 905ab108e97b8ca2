// Which stories a run searches: the check box that takes in headers, footers, notes, comments
// and text boxes, remembered between sessions.
#include "app/widget.h"
#include "ui_widget.h"

#include <QCheckBox>
#include <QSettings>

namespace {

const char storyScopeKey[] = "search/allStories";

// The program's own settings, wherever main() names the application.
QSettings settings()
{
    return QSettings(QStringLiteral("VelqorWORD"), QStringLiteral("VelqorWORD"));
}

} // namespace

void Widget::restoreStoryScope()
{
    ui->checkBox_allStories->setChecked(settings().value(QLatin1String(storyScopeKey), false).toBool());
    // Connected here rather than by name, so that the window's slots stay what they were.
    connect(ui->checkBox_allStories, &QCheckBox::toggled, this,
            [](bool checked) { settings().setValue(QLatin1String(storyScopeKey), checked); });
}

void Widget::applyStoryScope(QVector<DocumentTask> *tasks) const
{
    for (DocumentTask &task : *tasks)
        task.search.allStories = ui->checkBox_allStories->isChecked();
}
