#pragma once

#include "run/documentoutcome.h"

#include <QDialog>
#include <QVector>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTabWidget;
class QTableView;
class QTreeView;
class ReportDocumentFilter;
class ReportDocumentModel;
class ReportPairModel;
class RunBackup;

// The result report shown after every run: one summary line, then every document in the order of
// its list with what each keyword did there or the one reason it failed, and a button that
// undoes the run. A second view shows each pair's totals over all documents, those that matched
// nowhere first; the documents can be filtered and searched, copied and exported as CSV. Its
// size fits a small screen whatever the number of documents; the list scrolls.
// The same dialog shows a preview (nothing written: the run's counts, with a button that starts
// the real run) and a kept run's report again from the history.
class ReportDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Kind {
        AfterRun,  // the run just made
        Preview,   // a run that wrote nothing; 开始替换 starts the real one
        Kept       // a kept run shown again; its undo asks first
    };
    // Which documents the list shows, in the order of the filter box (ReportDocumentFilter's).
    enum Filter { AllDocuments, FailedDocuments, NoMatchDocuments, ChangedDocuments };

    // `backup` may be null (no backups were taken); the undo button is then disabled.
    ReportDialog(const QVector<DocumentOutcome> &outcomes, std::shared_ptr<RunBackup> backup,
                 const QString &backupProblem, QWidget *parent, Kind kind = Kind::AfterRun);

    // The summary line, as shown at the top.
    static QString summary(const QVector<DocumentOutcome> &outcomes);
    // A preview's title and summary line: what the run would do.
    static QString previewTitle(const QVector<DocumentOutcome> &outcomes);
    static QString previewSummary(const QVector<DocumentOutcome> &outcomes);

    // Kind::Kept: asked before the undo writes, with the number of documents it will put back
    // and leave alone; true to go on.
    void setUndoQuestion(std::function<bool(int restore, int leaveAlone)> ask);

signals:
    // Preview: the user pressed 开始替换; the dialog has closed.
    void runRequested();
    // The run was undone from this dialog (some documents may have been left alone).
    void undone();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void undo();
    void applyFilter();
    void copySelection();
    void exportCsv();

    QVector<DocumentOutcome> outcomes;
    std::shared_ptr<RunBackup> backup;
    Kind kind;
    std::function<bool(int, int)> undoQuestion;
    QLabel *summaryLabel;
    QComboBox *filterBox;
    QLineEdit *searchBox;
    QTabWidget *views;
    QTreeView *tree;
    ReportDocumentModel *documentModel;
    ReportDocumentFilter *documentFilter;
    QTableView *pairView;
    ReportPairModel *pairModel;
    QSortFilterProxyModel *pairProxy;
    QLabel *backupLabel;
    QPushButton *exportButton;
    QPushButton *undoButton = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *closeButton;
};
