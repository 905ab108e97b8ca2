#include "run/rep.h"

#include "word/wordautomation.h"

#include <QDebug>
#include <QFileInfo>

#include <exception>

Rep::Rep(QObject *parent) : QThread(parent) {}

Rep::Rep(QString docPath, QVector<QPair<QString, QString>> replacePairs, QObject *parent)
    : QThread(parent)
{
    setTask(docPath, replacePairs);
}

void Rep::setTask(QString docPath, QVector<QPair<QString, QString>> replacePairs)
{
    this->docPath = docPath;
    this->replacePairs = replacePairs;
}

QString Rep::documentPath() const
{
    return docPath;
}

QStringList Rep::failures() const
{
    return failureMessages;
}

void Rep::run()
{
    // Whatever happens to the document, the window counts on exactly one done() per worker.
    try {
        auto *word = new WordAutomation;
        const std::shared_ptr<const QVector<WordFailure>> log = word->failures();
        word->setWordVisible(false);
        const bool opened = word->openDocument(docPath) != nullptr;
        const int reportedBeforeFirstPair = log->size();
        for (int i = 0; i < replacePairs.size(); ++i) {
            qDebug() << replacePairs.at(i).first << replacePairs.at(i).second;
            word->replaceAll(replacePairs.at(i).first, replacePairs.at(i).second, true);
        }
        delete word;  // saves, quits and releases the session; what that reports lands in the log
        // A document that never opened makes every later step fail for that same reason: the
        // user is told why it did not open, not once more per pair and for the save.
        const int kept = opened || reportedBeforeFirstPair == 0 ? log->size() : reportedBeforeFirstPair;
        for (int i = 0; i < kept; ++i)
            failureMessages << log->at(i).message;
        if (!opened && failureMessages.isEmpty())
            failureMessages << QStringLiteral("打开文档失败：没有得到文档");
    } catch (const std::exception &error) {
        failureMessages << QStringLiteral("处理“%1”时出错：%2").arg(QFileInfo(docPath).fileName(),
                                                                   QString::fromLocal8Bit(error.what()));
    } catch (...) {
        failureMessages << QStringLiteral("处理“%1”时出现未知错误。").arg(QFileInfo(docPath).fileName());
    }
    emit done(this);
}
