#pragma once

#include "run/documenttask.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

class QCloseEvent;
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
    // The folder last chosen in one of this window's dialogs; empty until the first choice.
    QString lastFolder;

    // The tests' window onto the members above (tests/support/widgetprobe.h).
    friend class WidgetProbe;
};
