#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

// 替换记录: the runs whose backups are kept, newest first (when, which mode, how many documents
// changed, the first pairs), each with its report again and its undo; the backups' folder and the
// room they take. Reads everything from the folders themselves, so runs of an earlier start of
// the program are there too.
class HistoryDialog : public QDialog
{
    Q_OBJECT
public:
    HistoryDialog(const QString &backupRoot, QWidget *parent);

    // Asked before an undo writes, with the number of documents it will put back and of those
    // it will leave alone; true to go on. Unset: a question box (undoQuestionText()).
    void setUndoQuestion(std::function<bool(int restore, int leaveAlone)> ask);
    // "将恢复 N 个文档到替换前的内容", and how many stay as they are.
    static QString undoQuestionText(int restore, int leaveAlone);
    // Asks before an undo: the question box, or the one set for the tests. True to go on.
    bool ask(int restore, int leaveAlone);
    // Reads the kept runs again.
    void reload();
    // "1.5 MB" and the like.
    static QString sizeText(qint64 bytes);

private:
    void showReport();
    void undoRun();
    QString selectedFolder() const;

    QString root;
    std::function<bool(int, int)> undoQuestion;
    QStringList folders;  // per row, newest first
    QTreeWidget *list;
    QLabel *folderLabel;
    QLabel *resultLabel;
    QPushButton *reportButton;
    QPushButton *undoButton;
    QPushButton *closeButton;
};
