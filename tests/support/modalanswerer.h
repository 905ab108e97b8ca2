#pragma once

#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

// What a modal dialog looked like when it came up.
struct SeenModal
{
    QString className;
    const QWidget *parent = nullptr;
    QString title;
    // Message boxes only.
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // File dialogs only.
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QStringList nameFilters;
    QString directoryPath;     // as set, e.g. "."
    QString directoryAbsolute; // resolved against the current directory
};

// While alive, answers every modal dialog that comes up, however deeply nested: a message box
// gets `boxAnswer` clicked, a file dialog gets the next queued action, the run's result report
// (object name "dialog_report") is handed to `reportAction` or closed with its close button,
// anything else (or a file dialog with no action left) is rejected and counted in `unexpected`,
// so a test never hangs.
class ModalAnswerer : public QObject
{
public:
    using FileDialogAction = std::function<void(QFileDialog *)>;

    explicit ModalAnswerer(QObject *parent = nullptr);

    void queueFileDialog(FileDialogAction action);
    int pendingFileDialogActions() const { return fileActions.size(); }

    QList<SeenModal> seen;
    int unexpected = 0;
    QMessageBox::StandardButton boxAnswer = QMessageBox::Ok;
    // Called as each dialog is recorded, while it is still open: lets a test note the state
    // of the window at that moment.
    std::function<void(const SeenModal &)> onSeen;
    // What to do with a result report (recorded with its summary line as text); it must end
    // closing the dialog. Unset: the report's close button is clicked.
    std::function<void(QDialog *)> reportAction;

    // Object names of modal dialogs the test drives itself (the history): left open, not
    // recorded; the dialogs they open are answered as any other.
    QStringList leftToTest;

    // The result reports among `seen`.
    QList<SeenModal> reports() const;

    // The message boxes among `seen`, in the order they came up.
    QList<SeenModal> boxes() const;
    QStringList boxTexts() const;

private:
    void poll();

    QTimer timer;
    QList<FileDialogAction> fileActions;
    QPointer<QWidget> handling;
};

// Actions for a file dialog, done through its own widgets as a user would.
namespace FileDialogActions {
// Types the names (relative to the dialog's folder, or absolute) and presses Open.
ModalAnswerer::FileDialogAction chooseFiles(const QStringList &names);
// Types the folder's path and presses Choose.
ModalAnswerer::FileDialogAction chooseFolder(const QString &folder);
// Presses Cancel.
ModalAnswerer::FileDialogAction cancel();
} // namespace FileDialogActions
