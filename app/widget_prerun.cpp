// The question asked before a run that would do what the user likely does not expect.
#include "app/widget.h"
#include "ui_widget.h"

#include "app/widget_common.h"

#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Gathers what the user may not expect of a run and asks about it in a single box. The finished
// tasks pass through three independent checks: documents listed more than once, empty replacements
// on the tab with index 1, and .doc files while the support check says no. Each check adds at most
// one paragraph to a shared list, and an empty list lets the run go ahead unasked. The support
// check is one function shared by the whole process, and it is consulted anew before each run.
std::function<bool(QString *)> &docSupportCheck()
{
    static std::function<bool(QString *)> check;
    return check;
}

// The canonical path resolves links, so two routes to one file count as the same. It is empty for
// a file that does not exist; without the fallback, two missing files would share the empty name
// and pass for duplicates.
QString identityOf(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

// A long list is cut so that the box stays on the screen.
QString shortList(const QStringList &items)
{
    const int shown = 8;
    if (items.size() <= shown)
        return items.join(QLatin1Char('\n'));
    // Ten items give eight lines and a ninth naming the total of 10, not the two left out.
    return (items.mid(0, shown) << QStringLiteral("……等共 %1 项").arg(items.size())).join(QLatin1Char('\n'));
}

} // namespace

void Widget::setDocSupportCheck(std::function<bool(QString *why)> check)
{
    docSupportCheck() = std::move(check);
}

bool Widget::confirmRun(const QVector<DocumentTask> &tasks)
{
    QStringList points;

    QHash<QString, int> times;
    // QHash has no fixed order, so the order of first appearance is kept apart.
    QStringList order;
    for (const auto &task : tasks) {
        const QString file = identityOf(task.path);
        if (times[file]++ == 0)
            order << file;
    }
    QStringList twice;
    for (const QString &file : qAsConst(order)) {
        if (times.value(file) > 1)
            twice << QStringLiteral("%1（%2 次）").arg(QFileInfo(file).fileName()).arg(times.value(file));
    }
    if (!twice.isEmpty())
        points << QStringLiteral("以下文件在列表中出现了不止一次，会被重复替换：\n") + shortList(twice);

    if (ui->tabWidget->currentIndex() == 1) {
        QStringList emptied;
        for (const auto &task : tasks) {
            QStringList keywords;
            for (const auto &pair : task.pairs) {
                if (!pair.first.isEmpty() && pair.second.isEmpty())
                    keywords << QStringLiteral("“%1”").arg(pair.first);
            }
            if (!keywords.isEmpty())
                emptied << QStringLiteral("%1：%2").arg(QFileInfo(task.path).fileName(), keywords.join(QStringLiteral("、")));
        }
        if (!emptied.isEmpty())
            points << QStringLiteral("方式2中以下文档的替换内容为空，这些关键字将从文档中删除：\n") + shortList(emptied);
    }

    QString why;
    // With no check installed the point is skipped; calling an empty std::function would throw.
    if (docSupportCheck() && !docSupportCheck()(&why)) {
        QStringList legacy;
        for (const auto &task : tasks) {
            if (QFileInfo(task.path).suffix().compare(QLatin1String("doc"), Qt::CaseInsensitive) == 0)
                legacy << QFileInfo(task.path).fileName();
        }
        if (!legacy.isEmpty()) {
            QString point = QStringLiteral("当前无法处理 .doc 格式的文档");
            if (!why.isEmpty())
                point += QStringLiteral("（%1）").arg(why);
            points << point + QStringLiteral("，以下文档将处理失败：\n") + shortList(legacy);
        }
    }

    if (points.isEmpty())
        return true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("请确认"),
                    points.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n是否继续替换？"),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("继续"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    box.setDefaultButton(QMessageBox::Cancel);
    // Escape counts as Cancel, so the run starts on an explicit yes alone.
    return box.exec() == QMessageBox::Ok;
}
