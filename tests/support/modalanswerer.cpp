/*
 * Answers modal dialogs from a timer, so a test can call code that blocks in a dialog's own event
 * loop. Each poll looks at the active modal widget, records it in seen, prepares an answer for its
 * type and runs that from a later event, while handling keeps the same dialog from being taken
 * twice in between. The functions in FileDialogActions only build closures; these run once poll()
 * has matched them to an open file dialog, in the order they were queued.
 */
#include "support/modalanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

ModalAnswerer::ModalAnswerer(QObject *parent) : QObject(parent)
{
    // A poll rather than one single-shot: it keeps working for boxes opened one after another
    // and for boxes opened by an action it took itself.
    connect(&timer, &QTimer::timeout, this, [this] { poll(); });
    timer.start(10);
}

void ModalAnswerer::queueFileDialog(FileDialogAction action)
{
    fileActions.append(std::move(action));
}

QList<SeenModal> ModalAnswerer::boxes() const
{
    QList<SeenModal> result;
    for (const SeenModal &s : seen) {
        // The recorded name is the exact class, whereas poll() casts and so also treats subclasses
        // as message boxes; a subclass with its own meta-object is answered but not listed here.
        if (s.className == QLatin1String("QMessageBox"))
            result.append(s);
    }
    return result;
}

QList<SeenModal> ModalAnswerer::reports() const
{
    QList<SeenModal> result;
    for (const SeenModal &s : seen) {
        // poll() recognises a report by its object name but this filter goes by class name, so a
        // report is listed only while both names hold.
        if (s.className == QLatin1String("ReportDialog"))
            result.append(s);
    }
    return result;
}

QStringList ModalAnswerer::boxTexts() const
{
    QStringList result;
    for (const SeenModal &s : boxes())
        result.append(s.text);
    return result;
}

void ModalAnswerer::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal == handling || leftToTest.contains(modal->objectName()))
        return;

    SeenModal s;
    s.className = QString::fromLatin1(modal->metaObject()->className());
    s.parent = modal->parentWidget();
    s.title = modal->windowTitle();
    std::function<void()> act;
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        s.text = box->text();
        s.icon = box->icon();
        s.buttons = box->standardButtons();
        s.defaultButton = box->standardButton(box->defaultButton());
        QPointer<QAbstractButton> answer = box->button(boxAnswer);
        // When the box has no boxAnswer button, its first button is clicked instead and the case
        // is counted; a box with no buttons at all is ended with done(0).
        if (!answer) {
            ++unexpected;
            const QList<QAbstractButton *> all = box->buttons();
            answer = all.isEmpty() ? nullptr : all.first();
        }
        QPointer<QMessageBox> guard(box);
        act = [answer, guard] {
            if (answer)
                answer->click();
            else if (guard)
                guard->done(0);
        };
    } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
        s.fileMode = dialog->fileMode();
        s.nameFilters = dialog->nameFilters();
        s.directoryPath = dialog->directory().path();
        s.directoryAbsolute = dialog->directory().absolutePath();
        QPointer<QFileDialog> guard(dialog);
        if (fileActions.isEmpty()) {
            ++unexpected;
            act = [guard] {
                if (guard)
                    guard->reject();
            };
        } else {
            // Taken off the queue as the dialog is recorded, so pendingFileDialogActions() has
            // already dropped by the time onSeen runs.
            FileDialogAction action = fileActions.takeFirst();
            act = [guard, action] {
                if (guard)
                    action(guard);
            };
        }
    } else if (modal->objectName() == QLatin1String("dialog_report")) {
        auto *summary = modal->findChild<QLabel *>(QStringLiteral("label_summary"));
        s.text = summary ? summary->text() : QString();
        QPointer<QDialog> guard(qobject_cast<QDialog *>(modal));
        std::function<void(QDialog *)> action = reportAction;
        act = [guard, action] {
            if (!guard)
                return;
            if (action) {
                action(guard);
            } else if (auto *close = guard->findChild<QPushButton *>(QStringLiteral("pushButton_close"))) {
                close->click();
            } else {
                guard->reject();
            }
        };
    } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
        // Message boxes and file dialogs are QDialogs too, so this catch-all has to come after
        // their branches.
        ++unexpected;
        QPointer<QDialog> guard(dialog);
        act = [guard] {
            if (guard)
                guard->reject();
        };
    } else {
        return;
    }
    // act already holds its button or action, so changes onSeen makes to boxAnswer, reportAction
    // or the file queue take effect from the next dialog on.
    seen.append(s);
    if (onSeen)
        onSeen(s);

    // Act from a fresh zero-timer: Qt does not fire a timer again while its slot is still on
    // the stack, so a dialog opened by the action itself would otherwise never be answered.
    handling = modal;
    QPointer<QWidget> guard(modal);
    QTimer::singleShot(0, this, [this, guard, act] {
        // Cleared before acting: a dialog that its action leaves open, such as a file dialog after
        // a name it refused, is picked up again by a later poll and gets the next queued action or
        // a reject.
        handling = nullptr;
        if (guard && guard->isVisible())
            act();
    });
}

namespace {

QPushButton *dialogButton(QFileDialog *dialog, QDialogButtonBox::StandardButton which)
{
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    return buttons ? buttons->button(which) : nullptr;
}

// Types into the name field and presses the dialog's Open (or Choose) button. A name that does
// not exist disables the button; it is then accepted through QDialog so that Qt's own complaint
// shows up among the seen dialogs instead of hanging the test.
void typeAndAccept(QFileDialog *dialog, const QString &typed)
{
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!edit) {
        qWarning("ModalAnswerer: not Qt's own file dialog (set Qt::AA_DontUseNativeDialogs)");
        dialog->reject();
        return;
    }
    edit->setFocus();
    edit->selectAll();
    edit->insert(typed);
    QPushButton *open = dialogButton(dialog, QDialogButtonBox::Open);
    // accept() is protected in QFileDialog but public in QDialog, hence the cast; the call is
    // virtual, so the file dialog's own check of the name still runs.
    if (open && open->isEnabled())
        open->click();
    else
        static_cast<QDialog *>(dialog)->accept();
}

} // namespace

namespace FileDialogActions {

ModalAnswerer::FileDialogAction chooseFiles(const QStringList &names)
{
    return [names](QFileDialog *dialog) {
        if (names.size() == 1) {
            typeAndAccept(dialog, names.first());
            return;
        }
        // Several names are typed as one quoted list: a.docx and b.docx become "a.docx" "b.docx".
        // A single name goes in without quotes.
        QStringList quoted;
        for (const QString &name : names)
            quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
        typeAndAccept(dialog, quoted.join(QLatin1Char(' ')));
    };
}

ModalAnswerer::FileDialogAction chooseFolder(const QString &folder)
{
    return [folder](QFileDialog *dialog) { typeAndAccept(dialog, folder); };
}

ModalAnswerer::FileDialogAction cancel()
{
    return [](QFileDialog *dialog) {
        if (QPushButton *button = dialogButton(dialog, QDialogButtonBox::Cancel))
            button->click();
        else
            dialog->reject();
    };
}

} // namespace FileDialogActions
