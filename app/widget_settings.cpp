// What the window keeps between sessions, in QSettings: its size and place, the folders its
// dialogs last opened, the options, the keyword lists used last, and the pairs of mode 1.
#include "app/widget.h"
#include "ui_widget.h"

#include "app/widget_common.h"

#include <QCheckBox>
#include <QSettings>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace {

// Carries the window's state from one session to the next through QSettings. Restoring and saving
// share these keys, so a renamed key loses what was stored under the old one and the read falls
// back to its default. Restoring fills the option boxes and the recent lists' menu, so
// setUpOptions must have made them before. The pairs are stored as an array of keyword and
// replacement; they return to the table even when they were saved from the text boxes.
const QString geometryKey = QStringLiteral("window/geometry");
const QString documentsFolderKey = QStringLiteral("folders/documents");
const QString listsFolderKey = QStringLiteral("folders/keywordLists");
const QString matchCaseKey = QStringLiteral("search/matchCase");
const QString wholeWordKey = QStringLiteral("search/matchWholeWord");
const QString subfoldersKey = QStringLiteral("documents/subfolders");
const QString recentListsKey = QStringLiteral("keywordLists/recent");
const QString pairsKey = QStringLiteral("session/pairs");

} // namespace

void Widget::restoreSettings()
{
    QSettings settings;
    // On a first start the value is an empty array, which restoreGeometry turns down, leaving the
    // window's size and place alone.
    restoreGeometry(settings.value(geometryKey).toByteArray());
    lastFolder = settings.value(documentsFolderKey).toString();
    lastListFolder = settings.value(listsFolderKey).toString();
    // The fallbacks repeat the states setUpOptions gives the boxes; a default changed there has to
    // change here too.
    matchCaseBox->setChecked(settings.value(matchCaseKey, true).toBool());
    wholeWordBox->setChecked(settings.value(wholeWordKey, false).toBool());
    subfoldersBox->setChecked(settings.value(subfoldersKey, false).toBool());
    // The same limit of five as in rememberKeywordList, applied to a longer stored list as well.
    recentLists = settings.value(recentListsKey).toStringList().mid(0, 5);
    updateRecentListsMenu();

    ReplacementPairs pairs;
    const int count = settings.beginReadArray(pairsKey);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        pairs.append(qMakePair(settings.value(QStringLiteral("keyword")).toString(),
                               settings.value(QStringLiteral("replacement")).toString()));
    }
    settings.endArray();
    // Nothing stored leaves the table as it was built.
    if (pairs.isEmpty())
        return;
    QTableWidget *table = ui->tableWidget_key;
    // One row more than there are pairs: three pairs fill rows 0 to 2, and row 3 is the entry row
    // that the loops over pairs leave out.
    table->setRowCount(pairs.size() + 1);
    for (int i = 0; i < pairs.size(); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(pairs.at(i).first));
        table->setItem(i, 1, new QTableWidgetItem(pairs.at(i).second));
    }
    table->setItem(pairs.size(), 0, new QTableWidgetItem(QString()));
    table->setItem(pairs.size(), 1, new QTableWidgetItem(QString()));
}

void Widget::saveSettings()
{
    QSettings settings;
    settings.setValue(geometryKey, saveGeometry());
    settings.setValue(documentsFolderKey, lastFolder);
    settings.setValue(listsFolderKey, lastListFolder);
    settings.setValue(matchCaseKey, matchCaseBox->isChecked());
    settings.setValue(wholeWordKey, wholeWordBox->isChecked());
    settings.setValue(subfoldersKey, subfoldersBox->isChecked());
    settings.setValue(recentListsKey, recentLists);

    // The pairs as the user sees them: the text style's lines while that page is up and they
    // face each other, the table otherwise.
    ReplacementPairs pairs;
    const QStringList keywords = ui->plainTextEdit_s1->toPlainText().split(QLatin1Char('\n'));
    const QStringList replacements = ui->plainTextEdit_s2->toPlainText().split(QLatin1Char('\n'));
    // Splitting an empty text still gives one empty line, so two empty boxes would match at 1 and
    // 1 and save nothing; the last test sends that case to the table. Boxes with unequal line
    // counts go there too, and what is saved then is the table's content, not the text on the
    // screen.
    if (ui->tabWidget_2->currentIndex() == 1 && keywords.size() == replacements.size()
        && !ui->plainTextEdit_s1->toPlainText().isEmpty()) {
        for (int i = 0; i < keywords.size(); ++i)
            pairs.append(qMakePair(keywords.at(i), replacements.at(i)));
    } else {
        const QTableWidget *table = ui->tableWidget_key;
        for (int i = 0; i < table->rowCount() - 1; ++i)
            pairs.append(qMakePair(cellText(table, i, 0), cellText(table, i, 1)));
    }
    // Rows left wholly empty carry nothing; the others keep their places.
    while (!pairs.isEmpty() && pairs.last().first.isEmpty() && pairs.last().second.isEmpty())
        pairs.removeLast();
    // Writing a shorter array does not erase the entries beyond its end: two pairs saved over five
    // would leave three old ones in the store.
    settings.remove(pairsKey);
    settings.beginWriteArray(pairsKey, pairs.size());
    for (int i = 0; i < pairs.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("keyword"), pairs.at(i).first);
        settings.setValue(QStringLiteral("replacement"), pairs.at(i).second);
    }
    settings.endArray();
}
