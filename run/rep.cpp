#include "run/rep.h"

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

QStringList Rep::failures() const
{
    return failureMessages;
}

void Rep::run()
{
    emit done(this);
}
