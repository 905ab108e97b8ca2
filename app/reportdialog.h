#pragma once

#include "run/documentoutcome.h"

#include <QDialog>
#include <QVector>

#include <memory>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class RunBackup;

// The result report shown after every run: one summary line, then every document in the order of
// its list with what each keyword did there or the one reason it failed, and a button that
// undoes the run. Its size fits a small screen whatever the number of documents; the list scrolls.
class ReportDialog : public QDialog
{
    Q_OBJECT
public:
    // `backup` may be null (no backups were taken); the undo button is then disabled.
    ReportDialog(const QVector<DocumentOutcome> &outcomes, std::shared_ptr<RunBackup> backup,
                 const QString &backupProblem, QWidget *parent);

    // The summary line, as shown at the top.
    static QString summary(const QVector<DocumentOutcome> &outcomes);

private:
    void undo();
    void fill();

    QVector<DocumentOutcome> outcomes;
    std::shared_ptr<RunBackup> backup;
    QLabel *summaryLabel;
    QTreeWidget *tree;
    QLabel *backupLabel;
    QPushButton *undoButton;
    QPushButton *closeButton;
    QVector<QTreeWidgetItem *> documentItems;  // one per outcome, same order
};
