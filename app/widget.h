#pragma once

#include "run/documenttask.h"
#include "run/runrecord.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QCloseEvent;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QUrl;
class ReportDialog;
class ReplacementRun;
class WidgetProbe;

namespace Ui {
class Widget;
}

// The main window: the document lists of both modes, the replacement rules and the run.
// Its definitions are spread over widget.cpp and one widget_<subsystem>.cpp per subsystem.
class Widget : public QWidget
{
    Q_OBJECT

public:
    explicit Widget(QWidget *parent = nullptr);
    // Waits for the documents of the run still under way, however long they take.
    ~Widget() override;

    // Tells the window whether .doc documents can be processed: the check returns false, with the
    // reason in *why, when they cannot. Without one, .doc support counts as available.
    static void setDocSupportCheck(std::function<bool(QString *why)> check);

    // Says in the window, while a run is under way, that an office is starting (true) or that it
    // is up (false). Safe from any thread: the engine calls it from its own.
    void showOfficeStarting(bool starting);
    // Adds the Word documents and folders named on the command line (paths, absolute or relative
    // to the current folder, or file:// addresses) to the list of the mode in view, as dropping
    // them there would; anything else is skipped (widget_commandline.cpp).
    void addDocumentsFromCommandLine(const QStringList &arguments);

protected:
    // A close while documents remain asks whether to wait for them, stop after those under way,
    // or go back; the window closes only once the run has ended and its report has been seen.
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_pushButton_list1_Add_clicked();
    void on_pushButton_list1_Adds_clicked();
    void on_pushButton_list1_Remove_clicked();
    void on_pushButton_list1_Clear_clicked();
    void on_tableWidget_key_itemChanged(QTableWidgetItem *item);
    void on_pushButton_key_Clear_clicked();
    void on_pushButton_key_Remove_clicked();
    void on_tableWidget_list2_itemChanged(QTableWidgetItem *item);
    void on_pushButton_list2_Add_clicked();
    void on_pushButton_list2_Adds_clicked();
    void on_pushButton_list2_RemoveRow_clicked();
    void on_pushButton_list2_RemoveColumn_clicked();
    void on_pushButton_list2_Clear_clicked();
    void on_pushButton_ClearAll_clicked();
    void on_pushButton_replace_clicked();
    // The same run with nothing written, its report a preview (widget_preview.cpp).
    void on_pushButton_preview_clicked();
    // The kept runs, their reports and undo (widget_history.cpp).
    void on_pushButton_history_clicked();
    void on_tabWidget_2_currentChanged(int index);
    // Appends the Word documents found directly inside folder `path` to *saveList; an
    // unreadable or missing folder appends nothing.
    void ergodic(QString path, QStringList *saveList);

private:
    // The story scope check box as the last session left it, remembered from now on
    // (widget_storyscope.cpp).
    void restoreStoryScope();
    // Every task searches the stories the check box says.
    void applyStoryScope(QVector<DocumentTask> *tasks) const;
    void refuseRun(const QString &title, const QString &text);
    void returnToIdle();
    // The question asked before a run whose outcome the user likely does not expect; true to go on.
    bool confirmRun(const QVector<DocumentTask> &tasks);
    // The run is over: the backups are settled and the report is shown.
    void finishRun();
    // Just before a run starts (widget_preview.cpp): a preview's tasks write nothing; a real
    // run's time, mode and pairs are noted for its record.
    void prepareRun(QVector<DocumentTask> *tasks);
    // Once its report is made: a real run's record is kept beside its backups; a preview's
    // report can start the real run.
    void afterRunReport();

    // Everyday input beside the buttons: drops, the Delete key and pasted blocks
    // (widget_input.cpp, widget_dragdrop.cpp, widget_paste.cpp), keyword lists
    // (widget_keywordlists.cpp).
    bool eventFilter(QObject *watched, QEvent *event) override;
    void setUpEverydayInput();
    void addDroppedDocuments(const QList<QUrl> &urls, QTableWidget *table);
    void pasteBlock(QTableWidget *table, int row, int column, const QString &text);
    void saveKeywordList();
    void loadKeywordList();

    Ui::Widget *ui;
    QStringList fileList1;
    QStringList fileList2;
    bool handleTabChange = true;
    // The current run, or the last one with its outcomes until the next starts; null before the
    // first. It treats the documents; the window shows its progress and its report.
    std::unique_ptr<ReplacementRun> run;
    // Set when the user chose to quit once the run is over.
    bool closeAfterRun = false;
    // Whether the current run's report has been shown.
    bool runReported = false;
    QPointer<ReportDialog> report;
    // 预览 asked for the next run; the current (or last) run is a preview.
    bool previewRequested = false;
    bool runIsPreview = false;
    // The current run's time, mode and pairs, for its record beside its backups.
    RunRecord runRecord;
    // The folder last chosen in one of this window's dialogs; empty until the first choice.
    QString lastFolder;

    // The parts added beside the form (widget_options.cpp): the match options, the subfolder
    // option, the stop button, the status line, the document counts and the keyword lists' menu.
    void setUpOptions();
    void showDocumentCounts();
    void showStatus(const QString &text);
    void updateRecentListsMenu();
    void loadKeywordListFrom(const QString &path);
    void rememberKeywordList(const QString &path);
    SearchOptions searchOptions() const;
    // During a run (widget_runstate.cpp): what may change the run's documents is disabled, the
    // start button shows the progress and the stop button stops after the documents under way.
    void setRunning(bool running);
    void stopRun();
    void showProgress();
    void showReport();
    // The settings kept between sessions (widget_settings.cpp).
    void restoreSettings();
    void saveSettings();
    // The pair table's edits (widget_pairedits.cpp): Delete on cells, Ctrl+Z, clearing asked first.
    void setUpPairEdits();
    void notePairTableChange();
    void undoPairTableEdit();
    bool deleteSelectedPairCells();
    bool confirmClearing(const QString &what);

    QCheckBox *matchCaseBox = nullptr;
    QCheckBox *wholeWordBox = nullptr;
    QCheckBox *subfoldersBox = nullptr;
    QPushButton *stopButton = nullptr;
    QPushButton *keywordListsButton = nullptr;
    QMenu *recentListsMenu = nullptr;
    QLabel *statusLabel = nullptr;
    QLabel *list1Count = nullptr;
    QLabel *list2Count = nullptr;
    // The folder last chosen for a keyword list, apart from the documents' lastFolder.
    QString lastListFolder;
    // The keyword lists last loaded or saved, newest first, at most five.
    QStringList recentLists;
    // While an office starts, the start button says so instead of the count.
    bool officeStarting = false;
    bool documentCountsQueued = false;  // one count of the document lists is on its way
    // The close question is open: the run is paused and its report waits for the answer.
    bool closeQuestionOpen = false;
    bool reportWaiting = false;
    bool runStopped = false;
    // The pair table's states, oldest first, the last one what it shows now.
    QVector<QVector<QStringList>> pairTableStates;
    bool restoringPairTable = false;
    bool pairTableCapturePending = false;
    // 全部清空 asked already: the lists' own clearing does not ask again.
    bool clearingAll = false;

    // The tests' window onto the members above (tests/support/widgetprobe.h).
    friend class WidgetProbe;
};
